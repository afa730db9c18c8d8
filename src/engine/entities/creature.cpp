/*
 * Draws a creature from the parts its kind returns by sprites(), and carries it through damage
 * effects to its death. One pair of fields, effect type and countdown, serves both the brief tint
 * of a wound and the delayed death: update() counts it down and, if is_dead() holds when it
 * reaches zero, bursts the sprite and removes the creature. Drawing, pixel tests and bursting use
 * the same parts and facing. Positions are worked out in 64 bits and saturated before they are
 * passed on.
 */
#include "engine/entities/creature.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/particle.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "util/static_strings.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane::quorvin {

namespace {

// The colour mode an effect tints with; -1 leaves the flags alone (physical,
// drowning and every type outside the table).
int tint_mode(int type)
{
    // The result goes into the colour mode bits of the draw flags, so it has to fit
    // draw_colour_mode_mask. Acid and gas share a mode.
    switch (type) {
    case damage_type::cold: return 1;
    case damage_type::electrical: return 7;
    case damage_type::light: return 4;
    case damage_type::acid: return 3;
    case damage_type::gas: return 3;
    case damage_type::fire: return 2;
    case damage_type::dark: return 5;
    default: return -1;
    }
}

// The blood of a physical hit, in this order.
constexpr std::array<std::array<int, 2>, 8> blood_velocities = {
    {{-32, 0}, {32, 0}, {0, 32}, {0, -32}, {-24, -24}, {24, -24}, {-24, 24}, {24, 24}}};

} // namespace

creature::creature(int px, int py, int flag_id) : entity(px, py, flag_id) {}

// Savegame

void creature::serialize(serializer& out) const
{
    entity::serialize(out);
    // read_fields() reads these in the same order, so a change here needs the same change there,
    // with a version test.
    out.write_int(effect_type_);
    out.write_int(effect_countdown_);
    out.write_int(radiance_);
}

void creature::read_fields(deserializer& in)
{
    entity::read_fields(in);
    // An older stream does not hold these values; the fields then keep what they had, and nothing
    // is read in their place, which would shift all later reads.
    if (in.version > 5) {
        effect_type_ = in.read_int();
        effect_countdown_ = in.read_int();
    }
    if (in.version > 11)
        radiance_ = in.read_int();
}

// Script

value creature::call_method(const qstring& name, const std::vector<value>& arguments)
{
    if (name.id() == ss_radiance)
        return radiance_;
    return entity::call_method(name, arguments);
}

void creature::set_attribute(const qstring& name, const value& v)
{
    if (name.id() == ss_radiance)
        radiance_ = v.to_int();
    else
        entity::set_attribute(name, v);
}

// Drawing

std::vector<part_draw> creature::part_draws(std::vector<sprite_part>& parts, int x, int y)
{
    std::vector<part_draw> draws;
    if (parts.empty())
        return draws;
    const bool right = faces_right();
    const std::int64_t mirrored_left = right ? 0 : std::int64_t{sprite_width()};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        sprite_part& part = parts[i];
        int flags = part.look.draw_flags();
        if (part.tintable && effect_countdown_ > 0) {
            const int mode = tint_mode(effect_type_);
            // The effect's mode replaces the part's own colour mode, while the other flags,
            // mirroring among them, stay.
            if (mode >= 0)
                flags = (flags & ~draw_colour_mode_mask) | mode;
        }
        std::int64_t px = 0;
        if (right) {
            px = x + 256 * std::int64_t{part.x_offset};
        } else {
            const Tile* tile = part.look.tile(read_need::shown);
            const int tile_width = tile != nullptr ? tile->width() : 0;
            // Reflects the part within the sprite's width. With a sprite 32 wide and a part 8 wide
            // at offset 4, the left edge is 32 - 8 - 4 = 20, so columns 4 to 11 land on 20 to 27.
            // A part without a tile counts as 0 wide.
            px = 256 * (mirrored_left - tile_width - part.x_offset) + x;
            // Toggled rather than set, so a part that is already mirrored turns back when the
            // creature faces left.
            flags ^= draw_mirror_x;
        }
        const std::int64_t py = y + 256 * std::int64_t{part.y_offset};
        draws.push_back({i, saturate(px), saturate(py), part.frame, flags, 255});
        // The glow is a second draw of the same part, 4096 / 256 = 16 pixels up and to the left,
        // with the glow's colour mode in place of any tint. Its opacity is twice the radiance: 100
        // gives 200, and from 128 on it stays at 255. Pushed directly after its part, it lies
        // under the parts that follow.
        if (radiance_ > 0 && part.tintable)
            draws.push_back({i, saturate(px - 4096), saturate(py - 4096), part.frame,
                             (flags & ~draw_colour_mode_mask) | glow_colour_mode,
                             static_cast<int>(std::min<std::int64_t>(2 * std::int64_t{radiance_}, 255))});
    }
    return draws;
}

void creature::draw(const draw_context& dc, int x, int y)
{
    std::vector<sprite_part> parts = sprites();
    // Each draw refers to its part by index, so the vector must be the one given to part_draws().
    for (const part_draw& d : part_draws(parts, x, y))
        dc.draw_appearance(parts[d.part].look, d.x, d.y, d.frame, d.flags, d.opacity);
}

// Ticks

void creature::update()
{
    if (radiance_ > 0) {
        --radiance_;
        if (game::periodic_tick()) {
            const int side = alignment();
            // A creature with alignment 0 burns whatever it overlaps here; others spare their own
            // side.
            for (const entity_ref& e : objects_overlapping(entity_filter::damaged))
                if (side == 0 || e->alignment() != side)
                    e->take_damage(2, damage_type::fire);
        }
    }
    // For a living creature this only lets the tint run out. For a dead one it delays the end, and
    // the return below skips the hazard test on each of those ticks.
    if (effect_countdown_ > 0) {
        --effect_countdown_;
        if (is_dead()) {
            if (effect_countdown_ == 0) {
                on_death();
                switch (effect_type_) {
                case damage_type::cold:
                    // The sound needs an area of at least 4096 pixels: 64 by 64 plays it, 63 by 65
                    // (4095) does not.
                    if (std::int64_t{width()} * height() > 4095)
                        play_sound(get_sound("window"), 255);
                    burst("frozen_shard", "frozen_shard", 0);
                    break;
                case damage_type::light: burst("white_gib", "white_gib", 1); break;
                case damage_type::acid:
                case damage_type::gas: burst("acid_gib", "acid_gib", 1); break;
                case damage_type::fire: burst("ash", "ash", 0); break;
                case damage_type::dark: burst("black_gib", "black_gib", 1); break;
                default: break;
                }
                die();
            }
            return;
        }
    }
    // The death test still counts here, for a dead creature with no countdown running, which the
    // block above lets through.
    if (!is_dead() && game::periodic_tick() && on_hazard_tile())
        take_damage(4, damage_type::fire);
}

std::vector<sprite_part> creature::sprites() { return {}; }
bool creature::faces_right() { return true; }
void creature::on_death() {}
bool creature::is_dead() { return false; }
int creature::splatter() { return 0; }

// Damage

void creature::kill(int type)
{
    switch (type) {
    case damage_type::cold:
    case damage_type::light:
    case damage_type::acid:
    case damage_type::fire:
    case damage_type::dark:
    case damage_type::gas:
        // These types only start the countdown; update() does the burst, on_death() and die() 32
        // ticks later. That relies on is_dead() being true by then, as otherwise the countdown
        // passes as a mere tint.
        effect_countdown_ = 32;
        effect_type_ = type;
        return;
    // Types not listed above, electrical, physical and drowning among them, end the creature
    // within this call, with no countdown.
    default: {
        const char* gore = splatter() == 1 ? "acid_gib" : "gib";
        burst(gore, gore, 2);
        on_death();
        die();
    }
    }
}

void creature::hurt(int type, int amount)
{
    if (type == damage_type::physical) {
        // One particle for each velocity in the table, all starting at the creature's position; a
        // null result is skipped.
        for (const auto& v : blood_velocities)
            if (entity_ref blood = make_known_particle("blood", px(), py(), v[0], v[1], {}))
                game::add_object(blood);
    } else if (type == damage_type::drowning) {
        game::add_object(entity_ref(new Bubble(px(), py(), -1)));
    } else {
        // Overwrites an effect that is still running, even a longer one. Each point of damage
        // gives 4 ticks, so 5 points tint for 20. Physical and drowning damage leave the running
        // effect alone.
        effect_type_ = type;
        effect_countdown_ = saturate(4 * std::int64_t{amount});
    }
}

namespace {

// Whether a world pixel is covered by an opaque pixel of one of the parts.
bool opaque_in(std::vector<sprite_part>& parts, bool right, std::int64_t box_left, std::int64_t box_top, int width,
               std::int64_t px, std::int64_t py)
{
    // Turns the world pixel into a column of the unmirrored sprite, so that part offsets apply as
    // they stand. Facing left in a box 32 wide, column 4 becomes 32 - 4 - 1 = 27.
    std::int64_t column = px - box_left;
    if (!right)
        column = width - column - 1;
    const std::int64_t row = py - box_top;
    for (sprite_part& part : parts) {
        const Tile* tile = part.look.tile();
        if (tile == nullptr)
            continue;
        std::int64_t c = column - part.x_offset;
        std::int64_t r = row - part.y_offset;
        const int flags = part.look.draw_flags();
        // Undoes the part's own mirroring, separate from the facing handled above, to find the
        // pixel stored in the tile.
        if ((flags & draw_mirror_x) != 0)
            c = tile->width() - c - 1;
        if ((flags & draw_mirror_y) != 0)
            r = tile->height() - r - 1;
        // The pixel lies outside this part, but a later one may still cover it; this also keeps
        // alpha_at() within the tile.
        if (c < 0 || r < 0 || c >= tile->width() || r >= tile->height())
            continue;
        // Tests the bit worth 128, so in an alpha from 0 to 255 the upper half counts as opaque.
        if ((tile->alpha_at(int(c), int(r), part.frame) & 128) != 0)
            return true;
    }
    return false;
}

} // namespace

bool creature::pixel_opaque(int px, int py)
{
    std::vector<sprite_part> parts = sprites();
    if (parts.empty())
        return false;
    // The box starts at the position less the offsets, the same corner burst() measures from.
    return opaque_in(parts, faces_right(), std::int64_t{this->px()} - x_offset(), std::int64_t{this->py()} - y_offset(),
                     width(), px, py);
}

void creature::burst(const std::string& name8, const std::string& name16, int speed)
{
    // Fetched once and shared by all the probes below, so the whole burst works on one picture.
    std::vector<sprite_part> parts = sprites();
    if (parts.empty())
        return;
    const bool right = faces_right();
    const std::int64_t left = std::int64_t{px()} - x_offset();
    const std::int64_t top = std::int64_t{py()} - y_offset();
    const int w = width();
    const int h = height();
    const auto opaque = [&](std::int64_t x, std::int64_t y) { return opaque_in(parts, right, left, top, w, x, y); };
    // All four corners of the square of side n at (x, y).
    const auto solid = [&](std::int64_t x, std::int64_t y, int n) {
        // Four probes stand for the whole square; for n = 16 they lie at 0 and 15 on each axis.
        return opaque(x, y) && opaque(x + n - 1, y) && opaque(x, y + n - 1) && opaque(x + n - 1, y + n - 1);
    };
    const auto emit = [&](const std::string& name, std::int64_t x, std::int64_t y, int n) {
        // Separate statements fix the order in which random numbers are taken; swapping them would
        // change the result for the same random sequence.
        const std::int64_t ry = game::random(n);
        const std::int64_t rx = game::random(n);
        const std::int64_t ex = x + rx;
        const std::int64_t ey = y + ry;
        // The speed scales with the distance from the creature's position, which drives the pieces
        // outward: at speed 2, a piece 10 pixels to the right gets 20 plus the random part. At
        // speed 0 only the random part remains.
        const std::int64_t vx = std::int64_t{speed} * (ex - px()) + std::int64_t{game::random(32)} - 16;
        const std::int64_t vy = std::int64_t{speed} * (ey - py()) + std::int64_t{game::random(32)} - 16;
        if (entity_ref made =
                make_known_particle(name, saturate(ex), saturate(ey), saturate(vx), saturate(vy), entity_ref(this)))
            game::add_object(made);
    };
    // Cells start at the box's top-left corner and may reach past its far edge: a width of 40
    // starts them at 0, 16 and 32. A box without width or height gives none.
    for (std::int64_t y = top; y < top + h; y += 16)
        for (std::int64_t x = left; x < left + w; x += 16) {
            if (solid(x, y, 16)) {
                emit(name16, x, y, 16);
                continue;
            }
            // A cell that is not solid is split into four and tried again, so ragged edges break
            // into smaller pieces. The continue after each emit keeps an area from being used
            // twice, and a 4-pixel square that fails yields nothing.
            for (const std::int64_t y8 : {y, y + 8})
                for (const std::int64_t x8 : {x, x + 8}) {
                    if (solid(x8, y8, 8)) {
                        emit(name8, x8, y8, 8);
                        continue;
                    }
                    for (const std::int64_t y4 : {y8, y8 + 4})
                        for (const std::int64_t x4 : {x8, x8 + 4})
                            if (solid(x4, y4, 4))
                                emit(name16, x4, y4, 4);
                }
        }
}

} // namespace corvane::quorvin
