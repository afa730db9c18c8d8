/*
 * Runs the heroine: her movement, spells, damage and pictures, and the air bubbles she lets out
 * under water. Each tick counts the timed effects down, advances the spell, reads the controls
 * into one small struct, moves her by her posture and sets the aim last, so a spell goes out by
 * the aim of the tick before. Life, mana, effects and inventory live in the game's state; posture,
 * aim, cast phase and their tick counters live in her and pick the entries of the sprite and hand
 * tables. Changing the numbering of postures or spells therefore means changing those tables too.
 */
#include "engine/entities/player.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/actions.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "util/data_budget.hpp"
#include "util/static_strings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

// The monster that follows her while the shadow potion lasts.
const char* const shadow_monster = "cre0704b";

// v moved towards target by at most step.
int towards(int v, int target, int step)
{
    // A negative step counts as 0, and the result stops at the target: from 30 towards 32 by 8
    // gives 32. The sums are done in 64 bits, so they cannot overflow.
    step = std::max(step, 0);
    if (v < target)
        return saturate(std::min(std::int64_t{v} + step, std::int64_t{target}));
    if (v > target)
        return saturate(std::max(std::int64_t{v} - step, std::int64_t{target}));
    return v;
}

// The smallest int has no positive counterpart, so it is negated in 64 bits and saturated.
int magnitude(int v) { return v < 0 ? saturate(-std::int64_t{v}) : v; }

void play(entity& e, const char* sound) { e.play_sound(get_sound(sound), 255); }

// Inventory questions by item name. A game whose item table lacks a name the
// heroine asks about (a ring, the medallion, a door's key) has none of it.
int item_number(const std::string& name) { return find_item(name); }
int carried(const std::string& name)
{
    // A negative number from find_item must not reach the inventory's index; it counts as none
    // carried.
    const int item = item_number(name);
    return item >= 0 ? game::player_inventory()[item].count : 0;
}
bool owns(const std::string& name) { return carried(name) > 0; }
bool equipped(const std::string& name)
{
    const int item = item_number(name);
    return item >= 0 && game::player_inventory()[item].equipped;
}

bool speech_bubble_shown() { return !game::state().speech_bubbles.empty(); }

// Chapter tables: the box and, per posture, the sprite tileset and the tiles
// for (aim group 0..2, pose 0..3). Pose 0 no magic, 1 charging or charged, 2
// the first four ticks of a cast, 3 later.
using tile_groups = std::array<std::array<std::uint8_t, 4>, 3>;

// Both arrays are indexed by posture, 0 to 10, so a new posture needs an entry in each of them for
// both chapters.
struct chapter_table {
    int width;
    int height;
    std::array<const char*, 11> tilesets;
    std::array<tile_groups, 11> tiles;
};

// Rows are the aim modulo 3, columns the pose. Aim 3 (at a door or object) thus shares row 0 with
// level aim: standing without magic shows tile 8 for both, and tile 4 when looking up.
constexpr tile_groups standing_tiles = {{{8, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 2, 3}}};
constexpr tile_groups walking_tiles = {{{0, 1, 2, 2}, {3, 4, 5, 5}, {0, 1, 2, 2}}};
constexpr tile_groups door_tiles = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 2, 3}}};
constexpr tile_groups same_in_every_group(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return {{{a, b, c, d}, {a, b, c, d}, {a, b, c, d}}};
}

constexpr chapter_table young_table = {
    32,
    48,
    {"young_tavia_stand", "young_tavia_walk", "young_tavia_down", "young_tavia_up", "young_tavia_jump",
     "young_tavia_fall", "young_tavia_stand", "young_tavia_crouch", "young_tavia_crouch", "young_tavia_crouch",
     "young_tavia_land"},
    {standing_tiles, walking_tiles, walking_tiles, walking_tiles,
     tile_groups{{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 10}}},
     tile_groups{{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 10}}}, door_tiles, same_in_every_group(0, 1, 2, 3),
     same_in_every_group(6, 7, 7, 7), same_in_every_group(4, 5, 5, 5), walking_tiles},
};

constexpr chapter_table grown_table = {
    32,
    56,
    {"vale_tavia_stand", "vale_tavia_walk", "vale_tavia_down", "vale_tavia_up", "vale_tavia_jump", "vale_tavia_fall",
     "vale_tavia_stand", "vale_tavia_crouch", "vale_tavia_crouch", "vale_tavia_crouch", "vale_tavia_land"},
    {standing_tiles, walking_tiles, walking_tiles, walking_tiles,
     tile_groups{{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}},
     tile_groups{{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}}, door_tiles, same_in_every_group(0, 3, 6, 7),
     same_in_every_group(2, 5, 5, 5), same_in_every_group(1, 4, 4, 4), walking_tiles},
};

bool grown() { return game::game_flag("chapter") >= 2; }
const chapter_table& chapter() { return grown() ? grown_table : young_table; }

// The hand in the 64 x 64 sprite as drawn facing right, per chapter table and
// posture group (0 and 6; 1 to 3; 4 and 5; 7 to 9; 10): when not casting, and
// when casting by aim (up; down; level) in the first four ticks and later.
struct point {
    std::int8_t x;
    std::int8_t y;
};
// Charging is not casting, so the hand and its glow stay at the idle point until the spell is let
// go.
struct hand_row {
    point idle;
    std::array<std::array<point, 2>, 3> casting; // [up, down, level][early, late]
};

constexpr std::array<std::array<hand_row, 5>, 2> hand_rows = {{
    // young
    {{
        {{17, 49}, {{{{{29, 17}, {29, 17}}}, {{{31, 43}, {49, 38}}}, {{{31, 43}, {49, 38}}}}}},
        {{19, 47}, {{{{{28, 15}, {28, 15}}}, {{{48, 36}, {48, 36}}}, {{{48, 36}, {48, 36}}}}}},
        {{17, 46}, {{{{{28, 26}, {29, 15}}}, {{{25, 47}, {25, 47}}}, {{{25, 47}, {48, 35}}}}}},
        {{28, 53}, {{{{{46, 59}, {61, 52}}}, {{{46, 59}, {61, 52}}}, {{{46, 59}, {61, 52}}}}}},
        {{17, 51}, {{{{{29, 20}, {29, 20}}}, {{{48, 40}, {48, 40}}}, {{{48, 40}, {48, 40}}}}}},
    }},
    // grown
    {{
        {{39, 39}, {{{{{33, 13}, {28, 6}}}, {{{42, 32}, {50, 28}}}, {{{42, 32}, {50, 28}}}}}},
        {{40, 38}, {{{{{28, 5}, {28, 5}}}, {{{51, 26}, {51, 26}}}, {{{51, 26}, {51, 26}}}}}},
        {{39, 38}, {{{{{33, 14}, {28, 7}}}, {{{46, 36}, {32, 48}}}, {{{42, 32}, {50, 26}}}}}},
        {{45, 59}, {{{{{49, 52}, {58, 45}}}, {{{49, 52}, {58, 45}}}, {{{49, 52}, {58, 45}}}}}},
        {{39, 44}, {{{{{51, 34}, {51, 34}}}, {{{51, 34}, {51, 34}}}, {{{51, 34}, {51, 34}}}}}},
    }},
}};

// Maps the eleven postures to the five rows of hand_rows; standing and entering a door share row 0
// through the default.
int posture_group(int posture)
{
    switch (posture) {
    case Player::walking:
    case Player::walking_down:
    case Player::walking_up: return 1;
    case Player::jumping:
    case Player::falling: return 2;
    case Player::crouched:
    case Player::rising:
    case Player::crouching: return 3;
    case Player::landing: return 4;
    default: return 0;
    }
}

// The quick-select grid by (row v + 1, column h + 1).
constexpr std::array<std::array<const char*, 3>, 3> quick_select_items = {{
    {nullptr, "ELECTRICAL_MAGIC", nullptr},
    {"ICE_MAGIC", nullptr, "FIRE_MAGIC"},
    {nullptr, "SHADOW_MAGIC", nullptr},
}};
// Where the grid is drawn: pixels from the sprite's left and top edge.
constexpr std::array<int, 3> quick_select_columns = {-8, 24, 56};
constexpr std::array<int, 3> quick_select_rows = {-24, 8, 40};

// The timed effects, counted down every tick in this order.
constexpr std::array<const char*, 6> timed_effects = {"player_speed",   "player_power", "player_resistance",
                                                      "player_stealth", "player_phase", "player_morph"};

// The spell item of the basic kinds 0..2 (and of their upgrades 3..5).
const char* spell_item(int kind)
{
    // An upgrade is its basic kind plus 3, so the remainder finds the item: kind 4 gives 1, the
    // electrical one.
    switch (kind % 3) {
    case 0: return "ICE_MAGIC";
    case 1: return "ELECTRICAL_MAGIC";
    default: return "FIRE_MAGIC";
    }
}

// The ring that doubles the charge rate of a kind; none for kinds 3 to 6.
const char* charge_ring(int kind)
{
    switch (kind) {
    case Player::frost: return "RING_ICE";
    case Player::spark: return "RING_LIGHTNING";
    case Player::flame: return "RING_FIRE";
    default: return nullptr;
    }
}

// The ring that halves damage of a type; none for the other types.
const char* resistance_ring(int type)
{
    switch (type) {
    case damage_type::cold: return "RING_ICE";
    case damage_type::fire: return "RING_FIRE";
    case damage_type::electrical: return "RING_LIGHTNING";
    case damage_type::light: return "RING_LIGHT";
    default: return nullptr;
    }
}

// The particle kinds of the charge levels, by spell kind; kind 0 has none.
const char* charge_particle(int kind)
{
    static constexpr std::array<const char*, 10> names = {
        nullptr,
        "frost_spell_charge",
        "flame_spell_charge",
        "lightning_spell_charge",
        "radiance_spell_charge",
        "phase_spell_charge",
        "shadow_spell_charge",
        "morph_spell_charge",
        "cloud_spell_charge",
        "void_spell_charge",
    };
    return kind >= 0 && kind < int(names.size()) ? names[std::size_t(kind)] : nullptr;
}

// What the savegame reader checks is what the heroine's tables and states
// are indexed by (game_bounds.hpp).
static_assert(heroine_posture.lo == Player::standing && heroine_posture.hi == Player::landing);
static_assert(heroine_spell.lo == Player::frost && heroine_spell.hi == Player::dark_bolt);
static_assert(heroine_cast_phase.lo == Player::idle && heroine_cast_phase.hi == Player::recovering);

// The heroine faces right (2) or left (6).
bool facing_held(std::int32_t facing) { return facing == 2 || facing == 6; }
constexpr const char* facing_refusal = "player facing out of range";

// The flame beam's probe: an entity of the base box that draws nothing.
class placeholder : public entity {
public:
    placeholder(int px, int py) : entity(px, py, -1) {}
    void draw(const draw_context&, int, int) override {}
};

// Action held, a speech bubble counting as letting go.
bool held(input_action action) { return action_down(action) && !speech_bubble_shown(); }

} // namespace

// Construction and savegame

Player::Player(int px, int py, int dir) : creature(px, py, -1), facing(dir)
{
    // Radiance outlives the entity through this flag: update writes it back each tick, and a newly
    // made heroine picks it up here.
    set_radiance(game::game_flag("player_radiance"));
}

void Player::serialize(serializer& out) const
{
    // The fields must go out in the order in which read_fields takes them in, with the same ranges
    // named on both sides.
    creature::serialize(out);
    out.write_int_in(speed_x, heroine_speed_x);
    out.write_int_in(speed_y, heroine_speed_y);
    out.write_int_in(posture, heroine_posture);
    out.write_ticks(posture_ticks, "player posture ticks out of range");
    // Facing is checked by hand because its two values, 2 and 6, do not form a range.
    if (!facing_held(facing))
        throw std::runtime_error(facing_refusal);
    out.write_int(facing);
    out.write_int_in(spell_kind, heroine_spell);
    out.write_int_in(charge_limit, heroine_charge_limit);
    out.write_int_in(beam_length, heroine_beam_length);
    out.write_int_in(underwater_ticks, heroine_breath);
    out.write_ticks(cast_ticks, "player cast ticks out of range");
    out.write_int_in(cast_phase, heroine_cast_phase);
    out.write_int_in(aim, heroine_aim);
}

void Player::read_fields(deserializer& in)
{
    // What indexes the sprite, hand and spell tables or picks a state is one of
    // its values; speeds and the beam drive the steps of a tick and the parts
    // of a frame, and stay within what the game makes; the tick counters count
    // up from 0.
    creature::read_fields(in);
    speed_x = in.read_int_in(heroine_speed_x);
    speed_y = in.read_int_in(heroine_speed_y);
    // Streams before version 3 never held a posture: the one read is dropped.
    posture = in.version > 2 ? in.read_int_in(heroine_posture) : in.read_int();
    posture_ticks = in.read_ticks("player posture ticks out of range");
    facing = in.read_int();
    if (!facing_held(facing))
        in.fail(facing_refusal);
    spell_kind = in.read_int_in(heroine_spell);
    // Streams up to version 9 hold neither number. Reading them there would take the bytes of the
    // fields that follow.
    if (in.version > 9) {
        charge_limit = in.read_int_in(heroine_charge_limit);
        beam_length = in.read_int_in(heroine_beam_length);
    } else {
        charge_limit = 0;
        beam_length = 0;
    }
    underwater_ticks = in.read_int_in(heroine_breath);
    cast_ticks = in.read_ticks("player cast ticks out of range");
    if (in.version > 2) {
        cast_phase = in.read_int_in(heroine_cast_phase);
    } else {
        // Streams up to version 2 hold no cast phase either, so she comes back standing and idle,
        // whatever number was read for the posture above.
        posture = standing;
        cast_phase = idle;
    }
    aim = in.version > 3 ? in.read_int_in(heroine_aim) : 0;
}

// Script

value Player::call_method(const qstring& name, const std::vector<value>& arguments)
{
    // Life and mana belong to the game's state, not to the entity, so these two names are answered
    // before creature sees them; set_attribute catches the same two.
    switch (name.id()) {
    case ss_hp: return game::state().life;
    case ss_mp: return game::state().mana;
    default: return creature::call_method(name, arguments);
    }
}

void Player::set_attribute(const qstring& name, const value& v)
{
    switch (name.id()) {
    case ss_hp: game::set_life(v.to_int()); return;
    case ss_mp: game::state().mana = v.to_int(); return;
    default: creature::set_attribute(name, v);
    }
}

// Geometry

bool Player::can_be_damaged(int) { return game::state().life != 0; }
bool Player::is_dead() { return game::state().life == 0; }
int Player::width() { return chapter().width; }
int Player::height() { return posture == crouched ? 32 : chapter().height; }
// height() - y_offset() is 48 in each case: young 48 - 0, grown 56 - 8, crouched 32 + 16.
// Crouching or growing up thus moves the top of the box and leaves its bottom on the ground; keep
// that difference when changing either number.
int Player::y_offset() { return posture == crouched ? -16 : height() - 48; }
int Player::sprite_y_offset() { return posture == crouched ? -16 : 16; }

void Player::spawn_shadow()
{
    const std::int32_t shadow = game::game_flag("player_shadow");
    // A game whose data lacks the shadow's description plays on without it.
    if (shadow == 0 || !find_monster_desc(shadow_monster))
        return;
    if (entity_ref made = create_monster(px(), py(), shadow_monster, value(shadow)))
        game::add_object(made);
}

// The tick

bool Player::quick_selecting() const
{
    // The grid opens only when no spell is under way. While it is open, magic_step starts no cast,
    // aim_step leaves the aim alone and update hands the movement code empty controls, so the
    // directions just pick a spell.
    return action_down(input_action::select) && !speech_bubble_shown() &&
           (cast_phase == idle || cast_phase == recovering);
}

bool Player::head_in_water()
{
    const TileMap* map = game::state().collision_map;
    if (map == nullptr)
        return false;
    // Crouched, the head is 32 pixels, one tile row, lower: with py 64 it is in row 2 standing and
    // in row 3 crouched. Water one row deep can so reach a crouching head and not a standing one.
    const int head_y = saturate(std::int64_t{py()} + (posture == crouched ? 32 : 0));
    return (map->tile_flags(tile_x(), head_y / 32) & tile_flag_water) != 0;
}

namespace {

// The door of the player's cell (map code 16..31) when it leads somewhere; -1 otherwise.
int door_here(Player& p)
{
    const std::shared_ptr<Level> level = game::current_level();
    if (!level || !level->primary_map)
        return -1;
    const int code = level->primary_map->map_code(p.tile_x(), p.tile_y());
    if (code < 16 || code > 31)
        return -1;
    // Codes 16 to 31 give doors 0 to 15, so 19 is door 3. A door without a target level counts as
    // no door, and door_test then goes on to the objects she overlaps.
    const int door = code & 15;
    return level->entries[std::size_t(door)].target.level_name.empty() ? -1 : door;
}

} // namespace

namespace {

// What the controls ask of the heroine this tick.
struct tick_input {
    // h is -1 for left and 1 for right, v is -1 for up and 1 for down. All zero is what a speech
    // bubble or the quick-select grid leaves of the controls.
    int h = 0;
    int v = 0;
    bool jump = false;
};

// The aim, after the posture step and at every early return.
void aim_step(Player& p, const tick_input& in)
{
    if (speech_bubble_shown() || p.quick_selecting())
        return;
    // door_test sets aim 3 at a door or an object, and it holds until up is let go; without this
    // test the same key press would turn it into looking up at once. Looking up works in postures
    // up to falling, so not while crouched, landing or entering a door; aiming down needs her in
    // the air.
    if (in.v < 0 && p.aim != 3 && p.posture <= Player::falling)
        p.aim = 1;
    else if (in.v > 0 && (p.posture == Player::jumping || p.posture == Player::falling))
        p.aim = 2;
    else if (in.v < 0 && p.aim == 3)
        p.aim = 3;
    else
        p.aim = 0;
}

// With "up" pressed this tick: entering the door of her cell, or else
// interacting with what she overlaps. Then, standing and aiming up, looking up.
void door_test(Player& p, const tick_input& in)
{
    // The fresh press keeps a held key from trying the door each tick; in.v, which is 0 under a
    // speech bubble or the grid, makes the press count for nothing there.
    if (in.v < 0 && action_pressed(input_action::up)) {
        const int door = door_here(p);
        if (door >= 0) {
            const std::shared_ptr<Level> level = game::current_level();
            const room_entry& entry = level->entries[std::size_t(door)];
            p.aim = 3;
            // Without the key she gets a different door sound and stays where she is. With it she
            // goes in, and the key is not taken from her here.
            if (!entry.key.empty() && !owns(entry.key)) {
                level->play_door_sound(door, 2);
            } else {
                game::game_flag("player_phase") = 0;
                game::start_door_timer(door);
                level->play_door_sound(door, 0);
                // The level does not change yet: update counts the ticks in this posture and asks
                // for the change after 16 of them. The speeds are cleared so that she does not
                // slide on once the posture ends.
                p.posture = Player::entering_door;
                p.posture_ticks = 0;
                p.speed_x = 0;
                p.speed_y = 0;
            }
        } else if (game::game_flag("player_phase") == 0) {
            // While the phase effect lasts she can enter doors but not interact. The first object
            // that answers other than 0 ends the search, so one press works one thing.
            for (const entity_ref& e : p.objects_overlapping())
                if (e->interact() != 0) {
                    p.aim = 3;
                    break;
                }
        }
    }
    // This still sees the aim of the tick before, because aim_step runs later; the view starts to
    // move one tick after she looks up.
    if (p.posture == Player::standing && p.aim == 1)
        game::move_view(0, -2);
}

// Standing and walking: one-unit steps along the ground (down the slope, level,
// up the slope); falling when the ground is gone; jumping; crouching.
void walk(Player& p, const tick_input& in, int top_speed)
{
    // Speeds are in eighths of a pixel per tick. A change of 8 a tick brings her from rest to 32
    // in 4 ticks.
    p.speed_x = towards(p.speed_x, top_speed * in.h, 8);
    if (p.speed_x != 0) {
        const bool right = p.speed_x > 0;
        const int steps = magnitude(p.speed_x);
        int down_steps = 0;
        for (int i = 0; i < steps; ++i) {
            // Directions count clockwise from 0, up, so 3 and 5 are down right and down left. Down
            // is tried first to keep her on the ground; with the level step first she would walk
            // out into the air where a slope falls away.
            if (p.move(right ? 3 : 5, 1) != 0) {
                p.posture = Player::walking_down;
                ++down_steps;
            } else if (p.move(right ? 2 : 6, 1) != 0) {
                p.posture = Player::walking;
            } else if (p.move(right ? 1 : 7, 1) != 0) {
                p.posture = Player::walking_up;
                // down_steps is a net count: 5 steps down and 2 up leave 3, which becomes the
                // first fall speed if the ground ends here.
                --down_steps;
            } else {
                p.speed_x = 0;
                p.posture = Player::standing;
            }
        }
        if (p.can_fall(true)) {
            p.posture = Player::falling;
            // Walking off a ledge, the steps down its corner are the first fall.
            if (down_steps > 0)
                p.speed_y = down_steps;
            // Returning here means that no jump can start on the tick in which she loses the
            // ground.
            return;
        }
    } else {
        // Turning round can pass through speed 0 with a direction held, as from 8 with left held.
        // The walking posture is kept then, so the picture does not flick to standing.
        if (in.h == 0)
            p.posture = Player::standing;
        if (p.can_fall(true)) {
            p.posture = Player::falling;
            return;
        }
    }
    // This is the key being held, not freshly pressed, so with jump down she leaps again as soon
    // as she is back to standing or walking.
    if (in.jump) {
        p.posture = Player::jumping;
        play(p, "step");
        p.speed_y = game::game_flag("player_morph") != 0 ? heroine_speed_y.lo : -60;
    } else if (p.posture == Player::standing && in.v > 0) {
        p.posture = Player::crouching;
        p.posture_ticks = 0;
    }
}

// Jumping and falling: steering, the rise slowing by 2 (jump or up held) or
// 4, the fall speeding up towards 128 (32 while morphed), sliding off slopes,
// landing softly below 96 and hard from there.
void fly(Player& p, const tick_input& in, int top_speed)
{
    // Steering in the air changes the speed by 2 a tick against 8 on the ground, so going from
    // rest to 32 takes 16 ticks.
    p.speed_x = towards(p.speed_x, top_speed * in.h, 2);
    if (p.speed_x != 0 && p.move(2, p.speed_x) == 0)
        p.speed_x = 0;
    if (p.posture == Player::jumping) {
        // This is how the key sets the height of a jump. Held, a rise from -60 runs through -58,
        // -56 and so on to -2, 870 eighths or nearly 109 pixels in all; let go at once, it runs
        // through -56, -52 and so on to -4, 420 eighths or about 52 pixels.
        const int slowing = (in.v < 0 || in.jump) ? 2 : 4;
        const int before = p.speed_y;
        p.speed_y = before < 0 ? before + slowing : before - slowing;
        const bool top_reached = before < 0 ? p.speed_y >= 0 : p.speed_y < 1;
        // A move that covers nothing means a ceiling, which ends the rise just as running out of
        // speed does; the fall then starts from 0.
        if (top_reached || p.move(4, p.speed_y) == 0) {
            p.speed_y = 0;
            p.posture = Player::falling;
            p.posture_ticks = 0;
        } else {
            p.posture = p.speed_y < 0 ? Player::jumping : Player::falling;
        }
        return;
    }
    // A fall without end (a level that wraps) counts on within what a savegame holds.
    p.posture_ticks = game::next_tick(p.posture_ticks);
    // Without the morph the step shrinks as the fall gets faster: 4 below 32, 3 from 32, 2 from
    // 64, 1 from 96 and 0 at 128, which makes 128 the final speed.
    if (game::game_flag("player_morph") != 0)
        p.speed_y = towards(p.speed_y, 32, 2);
    else
        p.speed_y = towards(p.speed_y, heroine_speed_y.hi, 4 - p.speed_y / 32);
    if (p.speed_y == 0)
        return;
    const int rest = magnitude(p.speed_y) - p.move(4, p.speed_y);
    bool landed = rest != 0;
    // Blocked below and yet able to fall, she is on a slope: the rest is spent down right, then
    // down left, and she has landed only if some of it still remains. With a rest of 10, covering
    // 6 to the right and 4 to the left keeps her falling.
    if (landed && p.can_fall(true)) {
        const int rest_after_right = rest - p.move(3, rest);
        landed = rest_after_right != 0 && p.move(5, rest_after_right) != rest_after_right;
    }
    if (!landed)
        return;
    play(p, "low_step");
    // A soft landing keeps speed_x, so she walks on without a stop. A hard one stops her and holds
    // her in the landing posture for 12 ticks.
    if (p.speed_y < 96) {
        p.posture = p.speed_x != 0 ? Player::walking : Player::standing;
    } else {
        p.speed_x = 0;
        p.posture = Player::landing;
    }
    p.posture_ticks = 0;
    p.speed_y = 0;
}

// Leaving the room over one of its edges, when that exit leads somewhere.
void room_exit_test(Player& p)
{
    const std::shared_ptr<Level> level = game::current_level();
    if (!level || !level->primary_map)
        return;
    // At most one side is chosen, in the order left, right, up, down, so past a corner the left or
    // right exit wins.
    int side = -1;
    if (p.px() < 0)
        side = Level::exit_left;
    else if (p.px() > level->primary_map->width_px())
        side = Level::exit_right;
    else if (p.py() < 0)
        side = Level::exit_up;
    else if (p.py() > level->primary_map->height_px())
        side = Level::exit_down;
    if (side < 0)
        return;
    const level_ref& exit = level->exits[std::size_t(side)];
    if (exit.level_name.empty())
        return;
    game::game_flag("player_phase") = 0;
    game::request_level_change(exit.level_name, exit.entry);
}

} // namespace

void Player::update()
{
    // Her pictures are the view's where they are drawn (draw); what her
    // update reads (what she touches, her spells' kinds, the scripts she
    // sets going) is the world's, held to the data's memory guard as any.
    // Timed effects
    const bool speed_boost = game::game_flag("player_speed") != 0;
    // The speed effect is read before this count, so its last tick still speeds her up. A negative
    // count does not reach 0 and such an effect lasts; stopping at the smallest int keeps it from
    // overflowing.
    for (const char* effect : timed_effects) {
        std::int32_t& ticks = game::game_flag(effect);
        if (ticks != 0 && ticks != std::numeric_limits<std::int32_t>::min())
            --ticks;
    }

    creature::update();
    game::game_flag("player_radiance") = radiance();
    // The spell comes before the controls, so that a cast begun or ended this tick already decides
    // below whether the grid is open and whether she may turn.
    magic_step();

    // Controls, silenced by a speech bubble and taken by the quick-select grid.
    tick_input in;
    if (!speech_bubble_shown()) {
        in.h = horizontal_input();
        in.v = vertical_input();
        in.jump = action_down(input_action::jump);
    }
    if (quick_selecting()) {
        // Row by v, column by h: up alone gives row 0, column 1, the electrical spell. The centre
        // and the diagonals are null and pick nothing.
        const char* item = quick_select_items[std::size_t(in.v + 1)][std::size_t(in.h + 1)];
        if (item != nullptr && owns(item))
            game::player_inventory().use_item(item_number(item));
        in = {};
    } else if (cast_phase != casting) {
        // Facing is fixed during a cast, so a level spell leaves the way she faced on letting go,
        // though she may still walk.
        if (in.h > 0)
            facing = 2;
        else if (in.h < 0)
            facing = 6;
    }

    const bool ring = equipped("RING_SPEED");
    // The fastest is what a savegame holds.
    const int top_speed = speed_boost ? (ring ? heroine_speed_x.hi : 48) : (ring ? 40 : 32);

    // Water
    if (!head_in_water()) {
        underwater_ticks = 0;
    } else if (underwater_ticks < breath_ticks) {
        // The count rises with the medallion on as well and stops at breath_ticks; the medallion
        // only holds back the damage. Taken off after a long dive, it leaves her no breath in
        // reserve.
        ++underwater_ticks;
    } else if (game::current_frame() % 8 == 0 && !equipped("MEDALLION_WATER_BREATHING")) {
        take_damage(2, damage_type::drowning);
        game::add_object(entity_ref(new Bubble(px(), py(), -1)));
    }

    // Posture
    if (posture == walking_down || posture == walking_up)
        posture = walking;
    // walk sets walking_down and walking_up afresh each tick, so those of the last tick are folded
    // into walking above and need no case here.
    switch (posture) {
    case standing:
    case walking:
        walk(*this, in, top_speed);
        door_test(*this, in);
        break;
    case jumping:
    case falling:
        fly(*this, in, top_speed);
        door_test(*this, in);
        break;
    case entering_door:
        if (++posture_ticks > 16) {
            posture = standing;
            posture_ticks = 0;
            // The door is looked up again after the wait; if her cell has none that leads
            // somewhere by now, she is simply standing again.
            if (const int door = door_here(*this); door >= 0) {
                const level_ref& target = game::current_level()->entries[std::size_t(door)].target;
                game::game_flag("player_phase") = 0;
                game::request_level_change(target.level_name, target.entry);
                // The early returns of this switch set the aim themselves and skip room_exit_test.
                // Here that keeps a room edge from asking for another level in the same tick.
                aim_step(*this, in);
                return;
            }
        }
        break;
    case rising:
    case crouching:
    case landing:
        // These postures take no movement controls: crouching and rising last 8 ticks, landing 12,
        // and losing the ground ends them earlier.
        if (can_fall(true)) {
            posture = falling;
            aim_step(*this, in);
            return;
        }
        ++posture_ticks;
        if (posture == landing && posture_ticks > 11) {
            posture = standing;
            posture_ticks = 0;
        } else if (posture != landing && posture_ticks > 7) {
            posture = posture == crouching ? crouched : standing;
            posture_ticks = 0;
        }
        break;
    case crouched:
        // With no control held she stays crouched. Sideways alone makes her rise, but with down
        // held as well she stays down.
        if (in.v < 0 || in.jump || (in.v == 0 && in.h != 0)) {
            posture = rising;
            posture_ticks = 0;
        } else if (can_fall(true)) {
            posture = falling;
        }
        if (in.v > 0)
            game::move_view(0, 2);
        break;
    default: break;
    }

    room_exit_test(*this);
    aim_step(*this, in);
}

// Damage

void Player::take_damage(int amount, int type)
{
    game::game_state& s = game::state();
    if (s.life == 0)
        return;
    std::int64_t d = amount;
    if (type == damage_type::cold && radiance() != 0) {
        const std::int64_t r = radiance();
        if (r >= d * 16) {
            // Radiance takes a cold hit whole at 16 a point: a hit of 3 with radiance 50 costs 48
            // and leaves 2, and she is not hurt.
            set_radiance(saturate(r - d * 16));
            return;
        }
        // ceil(r / 16)
        d -= r >= 0 ? (r + 15) / 16 : r / 16;
        if (d == 0)
            return;
    }
    // Halves are rounded up, so a hit of 1 stays 1. Ring and resistance effect work one after the
    // other: 5 becomes 3, then 2.
    if (const char* ring = resistance_ring(type); ring != nullptr && equipped(ring))
        d = (d + 1) / 2;
    if (game::game_flag("player_resistance") != 0)
        d = (d + 1) / 2;
    play(*this, type == damage_type::drowning ? "bubble" : "thup");
    if (d < s.life) {
        s.life = saturate(s.life - d);
        hurt(type, saturate(d));
    } else {
        s.life = 0;
        kill(type);
        // The spell under way ends with her, so no glow or beam stays in her picture and no
        // missile follows at cast tick 8.
        cast_ticks = 0;
        cast_phase = idle;
        spell_kind = frost;
        charge_limit = 0;
        beam_length = 0;
    }
}

// Drawing

std::vector<sprite_part> Player::sprites()
{
    const chapter_table& table = chapter();
    const std::size_t p = std::size_t(std::clamp<int>(posture, standing, landing));
    const int pose = cast_phase == charging || cast_phase == charged ? 1
                     : cast_phase == casting                         ? (cast_ticks > 3 ? 3 : 2)
                                                                     : 0;
    int flags = 0;
    if (game::game_flag("player_stealth") != 0)
        flags |= draw_translucent;
    if (game::game_flag("player_power") != 0)
        flags |= 7;
    sprite_part body;
    body.look = appearance(table.tilesets[p], table.tiles[p][std::size_t(aim % 3)][std::size_t(pose)], flags);
    // sprite_y_offset drops from 16 to -16 when she crouches; -32 takes that back, so the crouched
    // picture keeps the place of the standing one. The glow and the beam add the same -32.
    body.y_offset = posture == crouched ? -32 : 0;
    // Crouching and rising have to play from their first frame, so they follow the posture's
    // ticks; the other postures run on the game's clock.
    body.frame = posture == rising || posture == crouching ? posture_ticks : game::current_frame();
    body.tintable = true;
    std::vector<sprite_part> parts;
    parts.push_back(std::move(body));
    if (cast_phase == charging || cast_phase == charged || (cast_phase == casting && cast_ticks <= 4))
        add_hand_glow(parts);
    if (cast_phase == casting && spell_kind == flame_beam && !head_in_water())
        add_flame_beam(parts);
    return parts;
}

void Player::draw(const draw_context& dc, int x, int y)
{
    // The heroine is what the player sees first: her pictures are read
    // whatever the rest of the data holds in use.
    const reads_for_the_view view;
    // Puts the global draw flags back on each way out, the early return below and an exception
    // included. Until then they are 0, for her picture and for the grid.
    struct global_flags_restorer {
        int saved;
        ~global_flags_restorer() { restore_global_draw_flags(saved); }
    } restorer{exchange_global_draw_flags(0)};
    creature::draw(dc, x, y);
    if (!quick_selecting())
        return;
    inventory& inv = game::player_inventory();
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column) {
            const char* name = quick_select_items[row][column];
            if (name == nullptr)
                continue;
            const int item = item_number(name);
            if (item < 0 || inv[item].count <= 0)
                continue;
            appearance look = item_appearance(name);
            // The grid's places are in pixels while x and y count 256 to the pixel. The equipped
            // spell is drawn with 255, the others with 128.
            dc.draw_appearance(look, saturate(x + 256 * std::int64_t{quick_select_columns[column]}),
                               saturate(y + 256 * std::int64_t{quick_select_rows[row]}), dc.frame, 0,
                               inv[item].equipped ? 255 : 128);
        }
}

// Magic

void Player::magic_step()
{
    // A speech bubble counts as letting go of fire, so a charged spell goes off when one appears.
    const bool fire = held(input_action::fire);
    const auto may_start = [&] { return fire && !quick_selecting() && posture != entering_door; };
    // Ends a charge at no cost, since mana is taken in release_spell and not before.
    const auto cancel = [&] {
        cast_phase = recovering;
        spell_kind = frost;
        cast_ticks = 0;
    };

    // The phases run idle, charging, charged, casting, recovering and back to idle, each counting
    // cast_ticks from 0. A charge let go early goes straight to casting or, when it is too short,
    // to recovering.
    switch (cast_phase) {
    case idle:
        if (may_start())
            try_start_cast();
        break;
    case charging: {
        ++cast_ticks;
        // With the ring three updates count four: 1, 2, 4, 5, 6, 8. A basic charge is so full
        // after 12 updates instead of 16. The extra count lands on a multiple of 4, so the test
        // for exactly 16 below is not stepped over.
        if (const char* ring = charge_ring(spell_kind); cast_ticks % 4 == 3 && ring != nullptr && equipped(ring))
            ++cast_ticks;
        const int mana = game::state().mana;
        if (cast_ticks == 16) {
            if (mana < (spell_kind == dark_bolt ? 4 : 1)) {
                cancel();
                return;
            }
            // A basic spell is ready at 16. With more than 3 mana and at least two of its item it
            // turns into its upgrade instead, 3 higher, and charges on until 64.
            if (spell_kind < cold_blast && mana > 3 && carried(spell_item(spell_kind)) >= 2) {
                spell_kind += 3;
            } else {
                cast_phase = charged;
                cast_ticks = 0;
                if (!fire)
                    release_spell();
                return;
            }
        } else if (cast_ticks > 63) {
            cast_phase = charged;
            cast_ticks = 0;
            if (!fire)
                release_spell();
            return;
        }
        if (fire)
            return;
        // Let go during the charge: an upgrade not yet reached falls back to
        // its basic spell, which costs 1.
        if (spell_kind == dark_bolt || cast_ticks <= 16) {
            cancel();
        } else {
            // Flame held until tick 40 has already become flame_beam, 5; let go there, it drops
            // back to flame, 2, and goes off for 1 mana.
            if (spell_kind >= cold_blast)
                spell_kind -= 3;
            release_spell();
        }
        break;
    }
    case charged:
        // Held as long as fire is.
        cast_ticks = game::next_tick(cast_ticks);
        if (!fire)
            release_spell();
        break;
    case casting: {
        // The other spells leave this phase at tick 8. The beam stays for the full 32 ticks and
        // measures itself anew in each.
        if (spell_kind == flame_beam)
            flame_beam_step();
        ++cast_ticks;
        if (cast_ticks >= 32) {
            cast_phase = recovering;
            cast_ticks = 0;
        } else if (cast_ticks == 8) {
            // The mana is already paid at this point. Under water frost and the cold blast fly
            // slower, the electrical spells discharge around her, and the flame dart is not
            // launched.
            const bool water = head_in_water();
            switch (spell_kind) {
            case frost:
                launch_from_hand("SNOWBALL", water ? 5 : 10);
                play(*this, "spell0");
                break;
            case spark:
                if (!water) {
                    launch_from_hand("SPARK", 10);
                } else {
                    // r is 0 to 3, so r + 4 is the opposite direction: 1, up right, pairs with 5,
                    // down left.
                    const int r = int(game::random(4));
                    discharge(r);
                    discharge(r + 4);
                }
                play(*this, "zappp");
                break;
            case flame:
                if (!water) {
                    launch_from_hand("FLAME_DART", 8);
                    play(*this, "bangsht");
                }
                break;
            case cold_blast:
                launch_from_hand(aim == 1 ? "VERT_COLD_BLAST" : "HORIZ_COLD_BLAST", water ? 2 : 5);
                play(*this, "spell1");
                break;
            case lightning_ball:
                if (!water) {
                    launch_from_hand("LIGHTNING_BALL", 4);
                } else {
                    for (int dir = 0; dir < 8; ++dir)
                        discharge(dir);
                }
                play(*this, "lightning");
                break;
            case flame_beam:
                if (!water)
                    play(*this, "fire00");
                break;
            default:
                launch_from_hand("DARK_BOLT", 10);
                play(*this, "low_twang");
                break;
            }
            if (spell_kind != flame_beam) {
                cast_phase = recovering;
                cast_ticks = 0;
            }
        }
        break;
    }
    case recovering:
        if (++cast_ticks > 31) {
            cast_phase = idle;
            cast_ticks = 0;
        }
        // Recovery does not hold back the next spell: with fire held a new charge can start on its
        // first tick.
        if (may_start())
            try_start_cast();
        break;
    default: break;
    }
}

// Kinds from cold_blast up, dark_bolt included, cost 4 and the basic ones 1, so falling back to a
// basic kind has to come before this call.
void Player::release_spell()
{
    // The spell goes off after mana is taken.
    game::state().mana = saturate(std::int64_t{game::state().mana} - (spell_kind >= cold_blast ? 4 : 1));
    cast_phase = casting;
    cast_ticks = 0;
}

void Player::try_start_cast()
{
    if (!equipped("COLLAR_SPELL_SUPPRESSION"))
        start_cast();
}

void Player::start_cast()
{
    // An attempt to cast ends the phase effect even when there turns out to be no mana for a
    // spell.
    game::game_flag("player_phase") = 0;
    const int mana = game::state().mana;
    if (mana <= 0)
        return;
    // The power effect gives an upgraded kind from the start and asks for no item, so the charge
    // is full at 16 with no upgrade step.
    if (game::game_flag("player_power") != 0) {
        spell_kind = lightning_ball;
    } else {
        // With none of the three basic spells equipped she casts the dark bolt, and only with the
        // 4 mana it costs.
        const std::string& item = game::player_inventory().equipped_item(equip_spell);
        if (item == "ICE_MAGIC")
            spell_kind = frost;
        else if (item == "ELECTRICAL_MAGIC")
            spell_kind = spark;
        else if (item == "FIRE_MAGIC")
            spell_kind = flame;
        else if (mana > 3)
            spell_kind = dark_bolt;
        else
            return;
    }
    cast_ticks = 0;
    cast_phase = charging;
}

int Player::hand_point(bool want_x)
{
    const hand_row& row = hand_rows[grown() ? 1 : 0][std::size_t(posture_group(posture))];
    point p = row.idle;
    if (cast_phase == casting) {
        // Aims 0 and 3 both cast level. The points are those of the picture facing right;
        // world_hand mirrors them for the other side.
        const std::size_t by_aim = aim == 1 ? 0 : aim == 2 ? 1 : 2;
        p = row.casting[by_aim][cast_ticks <= 4 ? 0 : 1];
    }
    return want_x ? p.x : p.y;
}

std::uint8_t Player::hand_x() { return static_cast<std::uint8_t>(hand_point(true)); }
std::uint8_t Player::hand_y() { return static_cast<std::uint8_t>(hand_point(false)); }

namespace {

// The hand in the world, in pixels.
std::array<int, 2> world_hand(Player& p)
{
    // The sprite is 64 wide and mirrors about 32, and its top is at py - 16. A hand at (48, 36) is
    // thus 16 pixels from px on the side she faces and 20 below py.
    const std::int64_t s = p.faces_right() ? 1 : -1;
    return {saturate(p.px() + s * (p.hand_x() - 32)), saturate(std::int64_t{p.py()} - 16 + p.hand_y())};
}

} // namespace

void Player::launch_from_hand(const std::string& missile_kind, int speed)
{
    const auto [x, y] = world_hand(*this);
    int dx = 0;
    int dy = 0;
    // One axis gets the whole speed, so the missile flies straight; facing matters only when she
    // aims neither up nor down.
    if (aim == 1)
        dy = saturate(-std::int64_t{speed});
    else if (aim == 2)
        dy = speed;
    else
        dx = faces_right() ? speed : saturate(-std::int64_t{speed});
    Missile::launch(missile_kind, x, y, dx, dy, 0, 0, alignment());
}

void Player::discharge(int dir)
{
    static constexpr std::array<const char*, 8> kinds = {"MINOR_SPARK_2", "MINOR_SPARK_1", "MINOR_SPARK_0",
                                                         "MINOR_SPARK_3", "MINOR_SPARK_2", "MINOR_SPARK_3",
                                                         "MINOR_SPARK_0", "MINOR_SPARK_1"};
    if (dir < 0 || dir > 7)
        return;
    const direction_step step = direction[std::size_t(dir)];
    // Diagonals get 6 on each axis, about 8.5 together, so the sparks fly at nearly the same speed
    // in all eight directions.
    const int f = dir % 2 == 0 ? 8 : 6;
    Missile::launch(kinds[std::size_t(dir)], px(), saturate(std::int64_t{py()} + 16), step.dx * f, step.dy * f,
                    20 * step.dx, 38 * step.dy, alignment());
}

void Player::flame_beam_step()
{
    const int dir = aim == 1 ? 0 : aim == 2 ? 4 : facing;
    const auto [x, y] = world_hand(*this);
    // The probe steps along the beam until it is blocked within a pixel or the
    // beam is 5120 pixels long.
    object_ref<placeholder> probe(new placeholder(x, y));
    int length = 0;
    while (length < heroine_beam_reach) {
        // Distances are in eighths of a pixel; the division leaves whole pixels, so a gap of less
        // than one ends the beam.
        const int step = probe->clear_distance(dir, 8 * heroine_beam_step) / 8;
        length += step;
        if (step == 0)
            break;
        probe->move(dir, 8 * step);
    }
    beam_length = length;

    // The length is measured on each tick of the cast for the picture, but damage waits for every
    // eighth frame and for cast tick 9.
    if (game::current_frame() % 8 != 0 || cast_ticks < 9)
        return;
    const int r = beam_length / 8;
    std::array<std::int64_t, 4> rect{};
    // Left, top, right, bottom: 4 pixels to each side of the hand's line and 4 behind the hand.
    switch (dir) {
    case 4: rect = {x - 4, y - 4, x + 4, std::int64_t{y} + r}; break;
    case 0: rect = {x - 4, std::int64_t{y} - r, x + 4, y + 4}; break;
    case 2: rect = {x - 4, y - 4, std::int64_t{x} + r, y + 4}; break;
    default: rect = {std::int64_t{x} - r, y - 4, x + 4, y + 4}; break;
    }
    // The rectangle starts at her own hand, so she has to be left out explicitly.
    for (const entity_ref& e :
         game::objects_in_rect_px(saturate(rect[0]), saturate(rect[1]), saturate(rect[2]), saturate(rect[3])))
        if (e.get() != this)
            e->take_damage(8, damage_type::fire);
}

void Player::add_hand_glow(std::vector<sprite_part>& parts)
{
    // An upgrade glows like its basic spell, hence the remainder by 3. Tile 0 shows the charge;
    // after that frost has tile 1 and the other two tile 2.
    static constexpr std::array<const char*, 3> tilesets = {"ice_magic", "electric_magic", "fire_magic"};
    sprite_part glow;
    if (spell_kind == dark_bolt)
        glow.look = appearance("shadow_magic", cast_phase == charging ? 0 : 1, 0);
    else
        glow.look = appearance(tilesets[std::size_t(std::clamp(spell_kind, 0, 5) % 3)],
                               cast_phase == charging ? 0 : (spell_kind == frost ? 1 : 2), 0);
    glow.x_offset = hand_x() - 16;
    glow.y_offset = hand_y() - 16 + (posture == crouched ? -32 : 0);
    glow.frame = cast_ticks;
    glow.tintable = false;
    parts.push_back(std::move(glow));
}

void Player::add_flame_beam(std::vector<sprite_part>& parts)
{
    const int a = hand_x();
    const int b = hand_y() + (posture == crouched ? -32 : 0);
    const int length = beam_length;
    const auto add = [&](const char* tileset, int tile, int flags, int x, int y) {
        sprite_part part;
        part.look = appearance(tileset, tile, flags);
        part.x_offset = x;
        part.y_offset = y;
        part.frame = cast_ticks;
        part.tintable = false;
        parts.push_back(std::move(part));
    };
    // Whole segments at 0, 16, 32, ... as far as they fit, then one more
    // ending at the beam's end, so that no gap is left before it.
    std::vector<int> offsets;
    // A length of 40 gives 0 and 16, then 24, which overlaps the second segment by 8. A length of
    // 10 fits no whole segment and gives -6, so the one drawn reaches back behind the hand; length
    // 0 draws none.
    for (int i = 0; i + 16 <= length; i += 16)
        offsets.push_back(i);
    const int last_end = offsets.empty() ? 0 : offsets.back() + 16;
    if (last_end != length)
        offsets.push_back(length - 16);
    // Upwards the offsets count from the far end of the beam, so the overlap falls next to the
    // hand.
    if (aim == 1) {
        add("fire_magic", 4, draw_mirror_y, a - 16, b);
        for (const int o : offsets)
            add("fire_beam", 1, 0, a - 8, b - length + o);
    } else if (aim == 2) {
        add("fire_magic", 4, 0, a - 16, b - 32);
        for (const int o : offsets)
            add("fire_beam", 1, 0, a - 8, b + o);
    } else {
        add("fire_magic", 3, 0, a - 32, b - 16);
        for (const int o : offsets)
            add("fire_beam", 0, 0, a + o, b - 8);
    }
}

// Here beam_length counts charge levels, not pixels: one for each 400 cast ticks, paid with 1
// mana. 100 added to 350 make 450, level 1. With charge_limit 2 the first test in the loop lets
// levels 1 and 2 go on and stops at 3, or sooner when the mana runs out.
int Player::add_charge(int amount)
{
    game::game_state& s = game::state();
    // A count of ticks, as a savegame holds it.
    cast_ticks =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{cast_ticks} + amount, 0, max_ticks - 1));
    const int target = cast_ticks / 400;
    std::int64_t m = s.mana;
    bool gained = false;
    // One large amount can pass several levels; they are paid one by one, and m is written back on
    // each way out once a level was gained.
    while (target > beam_length) {
        ++beam_length;
        --m;
        gained = true;
        if (beam_length > charge_limit || m <= 0) {
            s.mana = saturate(m);
            cast_ticks = 0;
            cast_phase = beam_length != 0 ? charged : idle;
            return beam_length;
        }
        if (beam_length >= heroine_charge_limit.hi) {
            s.mana = saturate(m);
            cast_ticks = 0;
            cast_phase = charged;
            return beam_length;
        }
    }
    if (gained)
        s.mana = saturate(m);
    return beam_length;
}

void Player::emit_charge_particles()
{
    const char* kind = charge_particle(spell_kind);
    if (kind == nullptr)
        return;
    const auto [x, y] = world_hand(*this);
    // Level n sends out n particles with speeds from -4n to 4n on each axis: at level 2,
    // random(17) - 8 gives -8 to 8.
    const std::int64_t n = beam_length;
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t vx = std::int64_t{game::random(saturate(8 * n + 1))} - 4 * n;
        const std::int64_t vy = std::int64_t{game::random(saturate(8 * n + 1))} - 4 * n;
        // A kind the table lacks comes back as null, and that particle is left out.
        if (entity_ref made = make_known_particle(kind, x, y, saturate(vx), saturate(vy), entity_ref(this)))
            game::add_object(made);
    }
}

// The air bubble

Bubble::Bubble(int px, int py, int flag_id) : entity(px, py, flag_id) {}

void Bubble::update()
{
    // A move of 8 is one pixel up a tick. The bubble ends when something blocks it or when it
    // leaves the water.
    if (move(0, 8) == 0 || !in_water())
        die();
}

void Bubble::draw(const draw_context& dc, int x, int y)
{
    appearance look("misc8x8", 0, 0);
    dc.draw_appearance(look, x, y, game::current_frame(), 0, 255);
}

} // namespace corvane::quorvin

QUORVIN_REGISTER_CLASS(corvane::quorvin::Player, "player");
QUORVIN_REGISTER_CLASS(corvane::quorvin::Bubble, "bubble");
