#pragma once
// The heroine in side-view levels: the one entity that reads the controls. Each
// tick she counts down the timed potion effects held in game flags, runs the
// creature layer, advances her magic, then moves by a posture machine (walking
// on slopes, jumping, falling, crouching, hard landings, doors, interaction,
// leaving the room over an edge, looking up and down, drowning, the quick-select
// grid). Her life and mana are the game's counters. Positions in 1/8 pixel,
// speeds in 1/8 pixel per tick. Also the air bubble a drowning creature lets go.
// Main thread only.

#include "engine/entities/creature.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

class Player : public creature {
public:
    enum posture_value : std::int32_t {
        standing,
        walking,
        walking_down,
        walking_up,
        jumping,
        falling,
        entering_door,
        crouched,
        rising,
        crouching,
        landing,
    };
    enum cast_phase_value : std::int32_t { idle, charging, charged, casting, recovering };
    enum spell_kind_value : std::int32_t { frost, spark, flame, cold_blast, lightning_ball, flame_beam, dark_bolt };

    // At pixel (px, py) facing dir (2 right, 6 left), no level flag; the
    // radiance comes from the game flag "player_radiance".
    Player(int px, int py, int dir);

    // Savegame: the creature part, then speed_x, speed_y, posture, posture_ticks,
    // facing, spell_kind, charge_limit, beam_length, underwater_ticks,
    // cast_ticks, cast_phase, aim, with the stream-version rules.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // "hp" and "mp": the game's life (given through game::set_life) and mana.
    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    void set_attribute(const qstring& name, const value& v) override;

    // Entity operations
    void draw(const draw_context& dc, int x, int y) override;
    void update() override;
    bool can_be_damaged(int type) override;
    void take_damage(int amount, int type) override;
    int z_order() override { return 12; }
    int width() override;
    int height() override;
    int corner_cutoff() override { return 8; }
    int y_offset() override;
    int sprite_width() override { return 64; }
    int sprite_height() override { return 64; }
    int sprite_x_offset() override { return 32; }
    int sprite_y_offset() override;
    bool always_active() override { return true; }
    int alignment() override { return 1; }
    bool never_solid() override { return true; }

    // Creature operations
    std::vector<sprite_part> sprites() override;
    bool faces_right() override { return facing == 2; }
    bool is_dead() override;

    // When the game flag "player_shadow" is set, the shadow companion ("cre0704b").
    void spawn_shadow();

    // Magic
    void magic_step();
    void try_start_cast();
    void start_cast();
    // The hand point in the 64 x 64 sprite as drawn facing right.
    int hand_point(bool want_x);
    // The same point one byte a coordinate (the table's values lie in 0..64).
    std::uint8_t hand_x();
    std::uint8_t hand_y();
    // Letting go of a charged spell: 4 mana for the kinds from cold_blast on, 1
    // for the basic ones (mana may go below 0); the cast starts at tick 0.
    void release_spell();
    // The head is under water: the water flag of the cell at the player's
    // position, 32 pixels lower when crouched.
    bool head_in_water();
    // The quick-select grid is open: "select" held, no speech bubble, and no
    // spell under way (idle or recovering).
    bool quick_selecting() const;
    void launch_from_hand(const std::string& missile_kind, int speed);
    void discharge(int dir);
    void flame_beam_step();
    void add_hand_glow(std::vector<sprite_part>& parts);
    void add_flame_beam(std::vector<sprite_part>& parts);
    // Charge levels, kept in beam_length: cast_ticks += amount, a level for
    // every 400, each costing 1 mana, up to charge_limit and at most 10; the
    // level reached.
    int add_charge(int amount);
    void emit_charge_particles();

    // State, read by the game, the spells and tests.
    std::int32_t posture = standing;
    // 0 level, 1 up, 2 down, 3 just interacted.
    std::int32_t aim = 0;
    std::int32_t cast_phase = idle;
    std::int32_t spell_kind = frost;
    std::int32_t charge_limit = 0;
    std::int32_t beam_length = 0;
    std::int32_t posture_ticks = 0;
    std::int32_t cast_ticks = 0;
    std::int32_t speed_x = 0;
    std::int32_t speed_y = 0;
    // 2 facing right, 6 facing left.
    std::int32_t facing = 2;
    std::int32_t underwater_ticks = 0;

protected:
    Player() = default;
    friend object_ref<object> deserialize_object<Player>(deserializer&);
};

// An air bubble rising from a drowning creature ("misc8x8" tile 0).
class Bubble : public entity {
public:
    Bubble(int px, int py, int flag_id);

    void read_fields(deserializer& in) { entity::read_fields(in); }
    void draw(const draw_context& dc, int x, int y) override;
    void update() override;
    int z_order() override { return 24; }
    int width() override { return 8; }
    int height() override { return 8; }
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

protected:
    Bubble() = default;
    friend object_ref<object> deserialize_object<Bubble>(deserializer&);
};

} // namespace corvane::quorvin
