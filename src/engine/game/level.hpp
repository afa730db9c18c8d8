#pragma once
// Levels: one room of an area, named "area/room", built from the room's block of
// "areas/AREA.txt" on first use and cached, areas and levels alike, within the
// budget of the data's caches (util/cached.hpp: one nothing else holds may be
// let go, and is read again when next asked for). A level is a tile map
// (the playfield) with background and foreground layers, its music, its exits
// over the four edges, sixteen entries (doors and entry points), its flags
// (overland, wrapping) and the scripts its map codes, its entry and its steps
// run. In play it activates (entry event, player placement), reveals cells
// coming near the view (map-code scripts), runs the overland step event, plays
// door sounds and draws itself around the entities. Main thread only.

#include "engine/game/level_ref.hpp"
#include "engine/script/function.hpp"
#include "engine/script/game_bounds.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::quorvin {

class TileMap;
class map_code_table;
class token_stream;
struct draw_context;

struct level_layer {
    enum kind_value : std::int32_t { normal, scroll, static_scroll, storm };
    // Kept alive by the layer.
    std::shared_ptr<TileMap> map;
    std::int32_t kind = normal;
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
};

// One door or entry point of a level.
struct room_entry {
    // The item the player must have to pass; empty = none.
    std::string key;
    // Facing of the player placed here: 2 right, 6 left.
    std::int32_t direction = 2;
    level_ref target;
    // Tile of "doors" drawn at the door; -1 none.
    std::int32_t picture = -1;
    // A portal: always drawn, portal sounds.
    bool no_open = false;
    // The door's cell on the primary map.
    std::int32_t column = -1;
    std::int32_t row = -2;
};

class Level {
public:
    enum flag_bits : std::int32_t { overland_flag = 1, wrap_h_flag = 2, wrap_v_flag = 4 };
    enum exit_side : std::int32_t { exit_left, exit_right, exit_up, exit_down };

    // The playfield; kept alive by the level.
    std::shared_ptr<TileMap> primary_map;
    std::string music;
    compiled_function entry_event;
    compiled_function step_event;
    // The scripts of its area's map codes, shared with the area
    // (map_code_table.hpp); none for a level made without an area.
    std::shared_ptr<const map_code_table> map_codes;
    std::vector<level_layer> back_layers;
    std::vector<level_layer> front_layers;
    std::array<level_ref, 4> exits;
    std::array<room_entry, door_count> entries;
    std::int32_t flags = 0;
    std::string area_display_name;

    bool overland() const noexcept { return (flags & overland_flag) != 0; }
    bool wraps_h() const noexcept { return (flags & wrap_h_flag) != 0; }
    bool wraps_v() const noexcept { return (flags & wrap_v_flag) != 0; }

    // In play
    // The entry event, the chapter record and the player at entry e (no
    // player when the entry event ended the game). A level without a player
    // spawn for the entry, or with several, is logged once per level (the
    // current level's name) and entry.
    void activate(int entry);
    // Whether activate(entry) places a player: a cell of code 16 + entry on a
    // side-view level (entries 0..15), a spawn point on an overland one.
    bool has_spawn(int entry) const;
    // Leaving the level: nothing to do.
    void deactivate();
    // The map code of a cell that came near the view. A code of 32 or more
    // without a script is logged ("Unsupported map code: 0xNN") once per level
    // (the current level's name) and code.
    void reveal_cell(int column, int row);
    // The overland step event (arg = the cell's map code); without one, the map code.
    int run_step_event(int column, int row);
    // action 0 open, 1 close, 2 locked.
    void play_door_sound(int door, int action);
    // Layers, doors, entities and bubbles.
    void draw(const draw_context& dc);
    void draw_layer(const level_layer& layer, const draw_context& dc);
};

// Where the activation of an overland level through entry e puts the overland
// token (the game's overland spawn hook): entries 0 and 1 return to the cell of
// the game flags "overland_player_x" and "overland_player_y" facing
// "overland_player_dir" (entry 1 turned round and one cell along the new
// direction); another entry starts on every cell whose map code is e's low
// byte, facing (e >> 7) AND 6 and one cell that way when e has bit 0x400, with
// the flag (e >> 11) AND 1. Positions are the cells' pixel centres.
struct overland_spawn_point {
    int x = 0;
    int y = 0;
    int direction = 0;
    int flag = 0;
    friend bool operator==(const overland_spawn_point&, const overland_spawn_point&) = default;
};
std::vector<overland_spawn_point> overland_spawn_points(const Level& level, int entry);

// The level of "area/room" from the level cache, built on the first request.
// A name without "/", or longer than the game keeps (is_kept_name_size),
// logs "Level does not exist: '%s'" (once per name, the name quoted by its
// first 64 bytes) and gives an empty handle; a room the area lacks throws std::runtime_error "Room not found in
// area: 'ROOM'", a room without a primary layer "Room has no primary layer:
// 'ROOM'"; a missing area file, or an area name that would leave the
// archive's folder (resource_name.hpp), throws corvane::file_not_found; an
// area file whose text cannot be decoded (UTF-16 with an unpaired surrogate)
// throws corvane::data_error naming the file. No level is cached after a
// failure: the failures of the area files the data holds, and of the rooms
// an area that was read holds, are remembered and thrown again as they were,
// without reading the files again, until reset_level_caches (a name of
// nothing the data holds keeps nothing). An area file past
// data_text_file_bytes is refused before it is read. The area, the level and
// the maps are read within the budgets of what the data costs
// (util/data_budget.hpp), each cached at what it keeps, measured once made: a
// level whose area, map or map's tileset cannot be read now throws
// corvane::data_waits, nothing of it remembered as failed, and what was read
// of it stays cached (the level built too, which a later ask finishes rather
// than builds again), so that a later ask gets further. Parse errors in the area
// or room are told as the file's (core/text_errors.hpp), and the faulty line skipped; an import of an area still being read
// logs "import cycle: 'NAME'" and is skipped.
std::shared_ptr<Level> get_level(const std::string& name);
// The names of an area's rooms, sorted (tests and fuzzing); reads the area
// like get_level does, with its failures.
std::vector<std::string> area_room_names(const std::string& area_name);
// A WORD, optionally "/" WORD, then the entry number; a bare room name is taken
// in the current area (when there is one).
level_ref parse_level_ref(const std::string& current_area, token_stream& in);
// Tells a parse error's text to the file being read (core/text_errors.hpp),
// its texts from the file escaped as any logged value; a line break that ends
// the message (the door errors') is the message's own and stays.
void log_parse_error(const std::string& message);
// Empties the area and level caches, the failures remembered and the faults told (tests).
void reset_level_caches();

} // namespace corvane::quorvin
