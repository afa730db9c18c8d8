#pragma once
// Monster descriptions: the text file "monsters/NAME.txt" read into up to
// sixteen numbered states. Each state carries the monster's box, flags, damage
// rules, sprite parts, music and the compiled scripts of its events; a state
// declared inside another starts as a copy of it (its enter_state and
// leave_state scripts excepted) taken when its "state" line is read. Slots the
// file leaves undefined hold the top-level (root) state. Descriptions are read
// once per name and cached; the monster scripts compile against
// monster_symbols() (monster.hpp). Main thread only.
//
// The language, one command a line (a state's commands indented under it):
//
//   solid | ceiling_crawler | ethereal | damage_all | no_fall | no_chill |
//   no_leave | no_freeze | no_blood | custom_death | always_active | boss
//   width N | height N | x_offset N | y_offset N | corner_cutoff N | alignment N
//   touch_damage N [TYPE]        immune|resist|vulnerable TYPE... (or "all")
//   appearance TILESET [! - +] INTS { "|" TILESET [! - +] INTS }
//   corpse TILESET I1 [I2 [I3 [I4]]]   speech_offset X Y   z N   music NAME
//   splatter green               on EVENT: BLOCK        state N: BLOCK
//
// Box values are bounded (sizes and the cut-off 0..4096, offsets -4096..4096
// pixels) so that box arithmetic cannot overflow; a value outside is a parse
// error of its line.

#include "engine/game/appearance.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/script/function.hpp"
#include "engine/script/game_bounds.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::quorvin {

class Sound;

// Event slots of a state, by number.
enum monster_event : int {
    monster_event_update = 0,
    monster_event_init = 1,
    monster_event_death = 2,
    monster_event_draw = 3,
    monster_event_interact = 4,
    monster_event_damage = 5,
    monster_event_enter_state = 6,
    monster_event_leave_state = 7,
    monster_event_notify = 8,
    monster_event_count = 9,
};

// The event's name in files ("update" ... "notify").
const char* monster_event_name(int event);

// The monster built-ins, numbered on from the game's.
enum monster_builtin_id : std::int32_t {
    builtin_player_is_below = game_builtin_count,
    builtin_face_player,
    builtin_horiz_player_dist,
    builtin_vert_player_dist,
    builtin_facing_player,
    builtin_player_facing_self,
    builtin_draw_bar,
    builtin_draw_thread,
    builtin_there_is_no_inferno,
    builtin_player_ducking,
    builtin_intersects_player,
    builtin_event,
    monster_builtin_end,
};

// Flags A of a state.
namespace monster_flag_a {
inline constexpr std::uint8_t solid = 0x01;
inline constexpr std::uint8_t ceiling_crawler = 0x02;
inline constexpr std::uint8_t ethereal = 0x04;
inline constexpr std::uint8_t damage_all = 0x08;
inline constexpr std::uint8_t no_fall = 0x10;
inline constexpr std::uint8_t no_freeze = 0x20;
inline constexpr std::uint8_t no_leave = 0x40;
inline constexpr std::uint8_t no_chill = 0x80;
} // namespace monster_flag_a

// Flags B of a state.
namespace monster_flag_b {
inline constexpr std::uint8_t no_blood = 0x01;
inline constexpr std::uint8_t custom_death = 0x02;
inline constexpr std::uint8_t always_active = 0x04;
inline constexpr std::uint8_t boss = 0x08;
} // namespace monster_flag_b

// One sprite part of a state: offsets in pixels from the sprite's top-left.
struct monster_sprite_part {
    appearance look;
    int x_offset = 0;
    int y_offset = 0;
};

struct MonsterStateDesc {
    // The enclosing state (none for the root) and the nesting depth (root 0).
    std::shared_ptr<MonsterStateDesc> parent;
    int depth = 0;
    std::vector<monster_sprite_part> parts;
    // Empty slots have no body.
    std::array<compiled_function, monster_event_count> events;
    std::uint8_t flags_a = 0;
    std::uint8_t flags_b = 0;
    std::int32_t touch_damage = 0;
    std::int32_t touch_damage_type = 3;
    // Bit (type AND 31) per damage type; an unknown type name sets bit 31.
    std::uint32_t immune = 0;
    std::uint32_t resist = 0;
    std::uint32_t vulnerable = 0;
    std::int32_t width = 32;
    std::int32_t height = 32;
    std::int32_t x_offset = 16;
    std::int32_t y_offset = 16;
    std::int32_t corner_cutoff = 0;
    // Kept without use.
    std::int32_t corpse_x = 0;
    std::int32_t corpse_y = 0;
    std::int32_t speech_x = 0;
    std::int32_t speech_y = 0;
    std::shared_ptr<Sound> music;
    std::int32_t alignment = 2;
    bool green_splatter = false;

    bool has(int event) const { return events[static_cast<std::size_t>(event)].body != nullptr; }
};

struct MonsterDesc {
    std::string name;
    // Every slot holds a state; undefined ones the root.
    std::array<std::shared_ptr<const MonsterStateDesc>, monster_state_count> states;
    // Slot 15 was defined: a lethal hit enters it.
    bool has_dying_state = false;
    std::int32_t z = 16;
    // Kept without use.
    std::array<appearance, 2> corpse_pictures;
    // Every state has the same width, height and offsets: the box never changes
    // with the state, so the spatial index may file the monster by position.
    bool uniform_box = true;
};

// The description of that name: read from "monsters/NAME.txt" on first request,
// then from the cache, which holds it within the budget of the data's caches
// (util/cached.hpp) at what it keeps, measured once compiled: a description no
// monster holds may be let go and is read again when next asked for. A missing
// file, or a name that could leave the archive's folder, raises
// corvane::file_not_found, and a file whose text cannot be decoded its error:
// the caller's (a script's, a savegame's). The failure of a file the data holds
// is remembered for the program's life (core/data_failures.hpp) and raised
// again without reading the file again. A description is what the game's
// state needs: read at once (util/data_budget.hpp). Only a read past the frame's hang
// guard, or one whose description would pass the data's memory hard bound
// (in the middle of an event, its game ended first), raises corvane::data_waits:
// nothing is remembered of it and a later ask reads it. Where a script asked,
// the wait is that script's error, told once per place.
std::shared_ptr<const MonsterDesc> get_monster_desc(const std::string& name);
// As get_monster_desc, for a monster the engine makes of its own accord (the
// heroine's shadow): a description the data cannot give is told once by name
// ("Monster 'NAME' left out: ...") and answered with null, and the monster is
// left out; one whose read waits is left out this time, told once by name
// ("Monster 'NAME' left out this time: ...", core/data_failures.hpp), and
// read at a later ask.
std::shared_ptr<const MonsterDesc> find_monster_desc(const std::string& name);

// About the bytes a description keeps: each of its states and each compiled
// body once, however many states share it (a nested state's copy of its
// parent shares its parent's bodies), and what each state adds by its own
// size. A floor under what the cache measures, which is the larger of the
// two.
std::size_t monster_desc_bytes(const MonsterDesc& desc);

// The description a file's text gives (what the cache stores; tests and fuzzing).
// Faulty lines are logged at error level and skipped.
std::shared_ptr<const MonsterDesc> read_monster_desc(const std::string& name, const std::string& text);

} // namespace corvane::quorvin
