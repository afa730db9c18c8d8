/*
 * Supplies what the world's entities share: position, level flag, script access, their part of the
 * savegame, and default behaviour that the kinds override. Positions are kept in eighths of a
 * pixel beside those of the previous tick; preupdate copies one to the other, and drawing blends
 * the two by the tick's fraction. Script calls and assignments fall through to object for names
 * not handled here. A negative flag id means the entity has no level flag.
 */
#include "engine/entities/entity.hpp"

#include "audio/engine_sound.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "core/tell_once.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/static_strings.hpp"

#include <algorithm>
#include <limits>

namespace corvane::quorvin {

namespace {

// One axis of the drawing position in 1/256 pixel: the whole pixel when the
// entity stood still, else the previous position moved by the tick's fraction.
int interpolate(std::int32_t previous, std::int32_t current, std::int32_t fraction)
{
    // Adding 4 before the shift rounds to the nearest pixel: 804 eighths, or 100.5 pixels, becomes
    // 101 * 256.
    if (previous == current)
        return saturate(((std::int64_t{current} + 4) >> 3) << 8);
    // One eighth of a pixel is 32/256, and the fraction counts in 256ths of a tick. From 800 to
    // 808 at fraction 128 the sum is 25600 + 128, which is 100.5 pixels.
    const std::int64_t moved = (std::int64_t{current} - previous) * 32 * fraction + 128;
    return saturate(std::int64_t{previous} * 32 + (moved >> 8));
}

// Without a collision map no tile has a flag, so the water and hazard tests answer no.
int tile_flags_at(int column, int row)
{
    const TileMap* map = game::state().collision_map;
    return map != nullptr ? map->tile_flags(column, row) : 0;
}

// The entity the keys steer (the heroine, the overland token) stays in the
// world whatever a script does: without it no death menu comes, nothing is
// drawn or moved, and the savegame keeps the game so. The engine's own
// removals (a level left, a killing blow, a second spawn) do not come here.
void refuse_heroine_removal(const entity& e)
{
    if (&e == game::player().get())
        throw scripting_error("the heroine cannot leave the world");
}

} // namespace

// Taking 64 bits lets a caller pass a sum beyond the 32-bit range; the result is meant to stop at
// the limit, not wrap.
std::int32_t to_fine(std::int64_t pixels) noexcept { return saturate(pixels * 8); }

// The previous position starts equal to the current one, so the first frame shows the entity at
// rest. The initialisers copy x_ and y_, which therefore have to be declared first.
entity::entity(int px, int py, int flag_id)
    : x_(to_fine(px)), y_(to_fine(py)), prev_x_(x_), prev_y_(y_), flag_id_(flag_id)
{
    if (flag_id_ >= 0)
        game::set_level_flag(flag_id_, true);
}

entity::~entity() = default;

// Savegame

void entity::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_int(x_);
    out.write_int(y_);
    out.write_int(flag_id_);
}

// The flag id is stored directly, not through set_flag_id, so loading does not turn the level flag
// on. The previous position is not saved; setting it here keeps the entity from sliding in from
// elsewhere.
void entity::read_fields(deserializer& in)
{
    x_ = in.read_int();
    y_ = in.read_int();
    flag_id_ = in.read_int();
    prev_x_ = x_;
    prev_y_ = y_;
    alive_ = true;
}

entity_ref read_entity_ref(deserializer& in) { return in.read_object_as<entity>(); }

// Script

value entity::call_method(const qstring& name, const std::vector<value>& arguments)
{
    switch (name.id()) {
    case ss_x: return px();
    case ss_y: return py();
    case ss_left: return left();
    case ss_right: return right();
    case ss_top: return top();
    case ss_bottom: return bottom();
    case ss_flag_id: return flag_id_;
    case ss_flag: return flag() ? 1 : 0;
    case ss_alignment: return alignment();
    case ss_class_name: return value(std::string());
    case ss_speak: speak(*this, arguments); return value();
    case ss_die:
        refuse_heroine_removal(*this);
        die();
        return value();
    case ss_deactivate:
        refuse_heroine_removal(*this);
        deactivate();
        return value();
    default: return object::call_method(name, arguments);
    }
}

void entity::set_attribute(const qstring& name, const value& v)
{
    switch (name.id()) {
    case ss_x: set_x(v.to_int()); return;
    case ss_y: set_y(v.to_int()); return;
    // Goes through set_flag_id, so assigning an id of 0 or more also turns that flag on; the flag
    // of the old id stays as it was.
    case ss_flag_id: set_flag_id(v.to_int()); return;
    case ss_flag: set_flag(v.truth()); return;
    default: object::set_attribute(name, v);
    }
}

// Arguments are the text, a number, the listener, the value to notify it with, and then the
// choices. Three arguments leave the third unused, and fewer than two only clear the bubbles
// showing. A listener that is no entity becomes null.
void speak(entity& speaker, const std::vector<value>& arguments)
{
    entity_ref listener;
    std::int32_t notify_value = 0;
    std::vector<std::string> choices;
    if (arguments.size() > 3) {
        listener = entity_ref(dynamic_cast<entity*>(arguments[2].object_ptr()));
        notify_value = arguments[3].to_int();
        for (std::size_t i = 4; i < arguments.size(); ++i)
            choices.push_back(arguments[i].to_string());
    }
    // The new bubble is made first: one that is refused (its words too long,
    // the run's steps spent) leaves the bubbles showing as they were.
    std::shared_ptr<speech_bubble> said;
    if (arguments.size() >= 2)
        said =
            std::make_shared<speech_bubble>(entity_ref(&speaker), 0, 0, arguments[0].to_string(), arguments[1].to_int(),
                                            false, std::move(listener), notify_value, std::move(choices));
    game::state().speech_bubbles.clear();
    if (said)
        game::state().speech_bubbles.push_back(std::move(said));
}

// The kinds' operations: the base behaviour.

void entity::draw_overlay(const draw_context&) {}
void entity::update() {}
bool entity::can_be_damaged(int) { return false; }
bool entity::is_solid() { return false; }
bool entity::is_underwater_only(int) { return false; }
bool entity::is_ceiling_crawler() { return false; }
void entity::take_damage(int, int) {}
int entity::interact() { return 0; }
void entity::notify(int, int) {}
int entity::z_order() { return 16; }
int entity::width() { return 32; }
int entity::height() { return 32; }
int entity::corner_cutoff() { return 0; }
// By default the position is the middle of the box. The calls are virtual, so a kind that
// overrides only width or height stays centred.
int entity::x_offset() { return width() / 2; }
int entity::y_offset() { return height() / 2; }
int entity::speech_offset_x() { return 0; }
int entity::speech_offset_y() { return 0; }
int entity::sprite_width() { return width(); }
int entity::sprite_height() { return height(); }
int entity::sprite_x_offset() { return x_offset(); }
int entity::sprite_y_offset() { return y_offset(); }
bool entity::can_leave() { return true; }
bool entity::custom_move() { return false; }
bool entity::in_spatial_index() { return true; }
std::shared_ptr<Sound> entity::music() { return {}; }

void entity::deactivate()
{
    set_flag(false);
    alive_ = false;
}

bool entity::always_active() { return false; }
int entity::alignment() { return 0; }
bool entity::fixed_box() { return false; }
std::int64_t entity::box_reach() { return -1; }
bool entity::never_solid() { return false; }
bool entity::never_damaged() { return false; }

// Position

void entity::preupdate() noexcept
{
    // Has to run before the tick moves the entity; afterwards both positions would be equal and
    // the motion would be drawn as a jump.
    prev_x_ = x_;
    prev_y_ = y_;
}

bool entity::in_water() { return (tile_flags_at(tile_x(), tile_y()) & tile_flag_water) != 0; }

// bottom() is the first row below the box, so 1 is taken off: a box ending at 64 is tested in tile
// row 1, not row 2.
bool entity::on_hazard_tile() { return (tile_flags_at(tile_x(), (bottom() - 1) / 32) & tile_flag_hazard) != 0; }

// Level flag

void entity::set_flag_id(int n)
{
    flag_id_ = n;
    if (n >= 0)
        game::set_level_flag(n, true);
}

void entity::set_flag(bool on)
{
    if (flag_id_ >= 0)
        game::set_level_flag(flag_id_, on);
}

bool entity::flag() const { return flag_id_ >= 0 && game::level_flag(flag_id_); }

void entity::play_sound(const std::shared_ptr<Sound>& sound, int volume)
{
    game::play_sound_at(sound, px(), py(), volume);
}

// Drawing

int entity::draw_x(const draw_context& dc) const { return interpolate(prev_x_, x_, dc.tick_fraction); }

int entity::draw_y(const draw_context& dc) const { return interpolate(prev_y_, y_, dc.tick_fraction); }

void entity::draw_subpixel(const draw_context& dc)
{
    try {
        const int x = saturate(std::int64_t{draw_x(dc)} - std::int64_t{sprite_x_offset()} * 256);
        const int y = saturate(std::int64_t{draw_y(dc)} - std::int64_t{sprite_y_offset()} * 256);
        draw(dc, x, y);
    } catch (const quit_request&) {
        throw;
    } catch (...) {
        // Drawn again every frame, and failing again: told once per kind of entity.
        static told_places told(64);
        const std::string type = type_name_of(*this);
        tell_once(told, type, log_level::error, "Exception in %s::draw_subpixel...", type);
    }
}

void entity::draw_debug_box(int sprite_left, int sprite_top)
{
    // Adding the sprite's offset leads back to the entity's position, and subtracting the box's
    // offset gives the box's corner.
    const int left = sprite_left + sprite_x_offset() - x_offset();
    const int top = sprite_top + sprite_y_offset() - y_offset();
    const int cut = corner_cutoff();
    constexpr std::uint32_t red = 0xff0000;
    // Two crossing rectangles show the cut corners: a 32 by 32 box with a cut of 4 gives one of 32
    // by 24 and one of 24 by 32.
    draw_rect(left, top + cut, width(), height() - 2 * cut, red);
    draw_rect(left + cut, top, width() - 2 * cut, height(), red);
}

} // namespace corvane::quorvin
