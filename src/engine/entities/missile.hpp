#pragma once
// Missiles: projectiles of the kinds in "missiles.txt" (picture, damage, box,
// gravity, floating, flying under water only, turning with the flight). A
// missile flies with a fixed velocity (changed only by gravity and buoyancy),
// vanishes when blocked and damages what it touches that is not on its side.
// Launched by monster scripts, the heroine's spells and light beams. Main
// thread only.

#include "engine/entities/entity.hpp"

#include <memory>
#include <string>

namespace corvane::quorvin {

struct missile_kind;
struct missile_kind_table;

class Missile : public entity {
public:
    // A missile of the kind at pixel (px, py), no level flag, velocity (dx, dy)
    // in pixels per tick (kept in 1/4 pixel). An unknown kind throws
    // std::runtime_error "Illegal missile name: 'NAME'".
    Missile(const std::string& kind_name, int px, int py, int dx, int dy, int alignment);

    // Builds the missile, moves it by the offsets (pixels) and adds it to the game
    // when both moves covered their whole distance; false (and not added)
    // otherwise. The heroine's spells launch so: a kind the table lacks is not
    // launched (missile_kind_known).
    static bool launch(const std::string& kind_name, int px, int py, int dx, int dy, int offset_x, int offset_y,
                       int alignment);

    // Savegame: the entity part, dx, dy, the kind's name, the alignment.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // The kind's name, which its record holds (the kind is the data's).
    std::int64_t kept_bytes() const override;

    void draw(const draw_context& dc, int x, int y) override;
    void update() override;
    bool is_underwater_only(int tile_row) override;
    int z_order() override { return 20; }
    int width() override;
    int height() override;
    int corner_cutoff() override { return 4; }
    int x_offset() override;
    int y_offset() override;
    bool in_spatial_index() override { return false; }
    int alignment() override { return alignment_; }

    // Velocity in 1/4 pixel per tick.
    std::int32_t dx() const noexcept { return dx_; }
    std::int32_t dy() const noexcept { return dy_; }
    // Index into the missile table.
    std::int32_t kind() const noexcept { return kind_; }
    // The tile draw flags of the flight: turned and mirrored as the kind says.
    int draw_flags();
    // A kind that turns with its flight swaps its box between two, filed by the larger reach.
    bool fixed_box() override;
    std::int64_t box_reach() override;
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

protected:
    Missile() = default;
    friend object_ref<object> deserialize_object<Missile>(deserializer&);

private:
    missile_kind& kind_data() const;

    // The table the kind index points into (kept: a reset table is read anew).
    std::shared_ptr<missile_kind_table> table_;
    std::int32_t dx_ = 0;
    std::int32_t dy_ = 0;
    std::int32_t kind_ = 0;
    std::int32_t alignment_ = 0;
};

// Whether "missiles.txt" holds the kind, for a missile the engine launches of
// its own accord (a spell, a beam's spark): a kind it lacks is told once by
// name ("Missile kind 'NAME' is not in missiles.txt: not launched";
// told_once.hpp: the table is its own index, so nothing more is kept) and the
// missile is left out. The table is what the game's state needs, read when
// asked (util/data_budget.hpp): while its read waits (past the frame's hang
// guard, or past the data's memory hard bound) the missile is left
// out this time, told once by name ("Missile kind 'NAME' left out this time:
// ...", core/data_failures.hpp), and the table is read at a later launch. A
// script's missile of an unknown kind, or one whose table waits, is the
// script's error (the constructor's).
bool missile_kind_known(const std::string& name);
// A missile as the constructor makes it, or null (told as above) for a kind
// the table lacks.
entity_ref make_known_missile(const std::string& kind_name, int px, int py, int dx, int dy, int alignment);

// Forgets the missile table ("missiles.txt" is read again on next use) and the
// kinds told missing (tests).
void reset_missile_table();

} // namespace corvane::quorvin
