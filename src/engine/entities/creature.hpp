#pragma once
// The living kinds' base (the heroine and monsters): a picture of several sprite
// parts, mirrored by facing and tinted while an effect runs; a radiance that
// burns overlapping enemies every 8 frames; death by the damage type of the
// killing blow (gore at once, or 32 tinted ticks followed by shards, gibs or
// ash); the small effects of non-lethal damage (blood, air bubbles, tint); and
// a burn from hazard tiles. The kinds decide when damage is lethal and call kill
// or hurt. Main thread only.

#include "engine/entities/entity.hpp"
#include "engine/game/appearance.hpp"

#include <string>
#include <vector>

namespace corvane::quorvin {

// One part of a creature's picture: offsets in pixels from the sprite's top-left.
struct sprite_part {
    appearance look;
    int x_offset = 0;
    int y_offset = 0;
    int frame = 0;
    // Tinted by effects and glowing with radiance.
    bool tintable = true;
};

// One draw of a sprite part: positions in 1/256 pixel, tile draw flags.
struct part_draw {
    // Index into the parts drawn.
    std::size_t part = 0;
    int x = 0;
    int y = 0;
    int frame = 0;
    int flags = 0;
    int opacity = 255;
};

class creature : public entity {
public:
    creature(int px, int py, int flag_id);

    // Savegame: the entity part, then effect type, effect countdown and radiance
    // (the type and countdown from stream version 6 on, the radiance from 12 on).
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // "radiance" as method and attribute.
    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    void set_attribute(const qstring& name, const value& v) override;

    // The sprite parts, tinted and glowing as the effects say.
    void draw(const draw_context& dc, int x, int y) override;
    // Radiance, effect countdown and death effect, hazard tiles.
    void update() override;

    // The creature operations, with the base behaviour in the comments.
    virtual std::vector<sprite_part> sprites(); // empty: nothing drawn, no burst
    virtual bool faces_right();                 // true: false mirrors the drawing
    virtual void on_death();                    // nothing: a dead creature's death has ended
    virtual bool is_dead();                     // false
    virtual int splatter();                     // 0: red gore; 1 green

    // Ends the creature's life by the type of the killing blow.
    void kill(int type);
    // The visible effect of damage that does not kill.
    void hurt(int type, int amount);
    // Breaks the visible sprite into particles of the two kinds (8-pixel cells,
    // and 16- and 4-pixel cells) flying apart at the given speed.
    void burst(const std::string& name8, const std::string& name16, int speed);
    // A world pixel covered by an opaque pixel of a sprite part. The parts'
    // tilesets are what the world measures, read when asked
    // (appearance::tile, read_need::state); a part whose tileset's read waits
    // past the hang guard or for the data's memory covers nothing (told once).
    bool pixel_opaque(int px, int py);
    // The draws of draw() for these parts with the sprite's top-left at (x, y):
    // each part, then its glow while the radiance lasts.
    std::vector<part_draw> part_draws(std::vector<sprite_part>& parts, int x, int y);

    int radiance() const noexcept { return radiance_; }
    void set_radiance(int ticks) noexcept { radiance_ = ticks; }
    int effect_countdown() const noexcept { return effect_countdown_; }
    int effect_type() const noexcept { return effect_type_; }
    void set_effect(int type, int countdown) noexcept
    {
        effect_type_ = type;
        effect_countdown_ = countdown;
    }

protected:
    creature() = default;

private:
    int effect_countdown_ = 0;
    int effect_type_ = 0;
    int radiance_ = 0;
};

} // namespace corvane::quorvin
