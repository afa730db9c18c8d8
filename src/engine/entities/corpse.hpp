#pragma once
// Corpses: passive remains that slide, fall, float in water and lie still, made
// by the built-in "create_corpse". No script behaviour, no damage. Main thread
// only.

#include "engine/entities/entity.hpp"
#include "engine/game/appearance.hpp"

namespace corvane::quorvin {

class Corpse : public entity {
public:
    // At pixel (px, py) with speed (dx, dy) in 1/4 pixel per tick, the sprite
    // (its draw flags kept) and the level flag.
    Corpse(int px, int py, int dx, int dy, appearance sprite, int flag_id);

    // Savegame: the entity part, dx, dy, the sprite (tileset name and tile).
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // The sprite's tileset name.
    std::int64_t kept_bytes() const override { return sprite_.kept_bytes(); }

    void draw(const draw_context& dc, int x, int y) override;
    void update() override;
    // The tile size of the sprite's tileset, looked up once: read when asked
    // (tileset_to_measure); 0 while its read waits past the hang guard or for
    // the data's memory (told once), and looked up again at the next ask.
    int width() override;
    int height() override;
    bool fixed_box() override { return true; }
    bool never_solid() override { return true; }
    bool never_damaged() override { return true; }

    std::int32_t dx() const noexcept { return dx_; }
    std::int32_t dy() const noexcept { return dy_; }

protected:
    Corpse() = default;
    friend object_ref<object> deserialize_object<Corpse>(deserializer&);

private:
    // The tile size of the sprite's tileset, looked up once (-1: not yet).
    void find_size();

    appearance sprite_;
    int width_ = -1;
    int height_ = -1;
    std::int32_t dx_ = 0;
    std::int32_t dy_ = 0;
};

} // namespace corvane::quorvin
