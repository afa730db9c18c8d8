#pragma once
// The one running game: the entities of the level in two lists, the player, the
// current level and camera, the frame counter, life and mana, door timers, game
// and level flags, a pending level change, the overlay text, the game's name,
// the last snapshot, the random engine and the flags that steer saving. Every
// part of the game and its entities reads and changes it through namespace
// game: the data in game::state(), the small operations below. The tick, the
// drawing, level entry, savegames and menus have headers of their own.
//
// Both entity lists stay safe while a pass walks them (for_each_entity):
// entities added during a pass land in z-order and run in the same pass when
// they land behind the current position; the entity being worked on is held;
// clearing the lists ends the pass. Main thread only.

#include "engine/entities/entity.hpp"
#include "engine/game/level_ref.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/script/kept_text.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin {

class Level;
class Player;
class Sound;
class SymbolTable;
class TileMap;
class inventory;
class minimap_state;
class speech_bubble;
class text_block;

namespace game {

// A rectangle of tiles: columns c0 <= c < c1, rows r0 <= r < r1.
struct tile_rect {
    int c0 = 0;
    int r0 = 0;
    int c1 = 0;
    int r1 = 0;
    bool empty() const noexcept { return c1 <= c0 || r1 <= r0; }
    bool contains(int c, int r) const noexcept { return c >= c0 && c < c1 && r >= r0 && r < r1; }
    friend bool operator==(const tile_rect&, const tile_rect&) = default;
};

// Retained entity handles in z-order (lower first; equal orders keep the order
// they were added in).
class entity_list {
public:
    using container = std::list<entity_ref>;

    // Before the first entity of greater z_order; where it went.
    container::const_iterator insert(entity_ref e);
    // At the end (a list rebuilt in order).
    void push_back(entity_ref e);
    // Releases every handle; a pass in progress ends.
    void clear();
    // Takes every handle out, leaving the list empty as clear does (a pass in
    // progress ends), but lets go of nothing: the entities stay as they are.
    container take();
    // Releases the list's handles as clear does, then holds the taken ones again.
    void put_back(container taken);
    // Removes the entities that are not alive, keeping the order of the rest.
    void erase_dead();

    bool empty() const noexcept { return items_.empty(); }
    std::size_t size() const noexcept { return items_.size(); }
    container::const_iterator begin() const noexcept { return items_.begin(); }
    container::const_iterator end() const noexcept { return items_.end(); }
    // Changes whenever entities are removed; a pass stops when it changed.
    std::uint64_t generation() const noexcept { return generation_; }
    // Changes whenever entities are added or removed (the spatial index rebuilds).
    std::uint64_t version() const noexcept { return version_; }

private:
    container items_;
    std::uint64_t generation_ = 0;
    std::uint64_t version_ = 0;
};

// Calls f for each entity in list order, dead ones included, holding each while
// f runs. Entities added behind the current position are visited too; the walk
// ends when the list is cleared.
template <typename F> void for_each_entity(const entity_list& list, F&& f)
{
    const std::uint64_t generation = list.generation();
    for (auto it = list.begin(); it != list.end(); ++it) {
        const entity_ref held = *it;
        f(*held);
        if (list.generation() != generation)
            return;
    }
}

// The level flags: per level name, the flag numbers set there, and how many
// there are in all, kept as they change. A level holds one flag at least: one
// whose last flag goes is forgotten.
class level_flag_table {
public:
    using levels_type = std::map<std::string, std::set<std::int32_t>>;

    level_flag_table() = default;
    // The levels given, those without flags left out.
    explicit level_flag_table(levels_type levels);

    // Reading
    const levels_type& levels() const noexcept { return levels_; }
    // The flags of all levels together.
    std::size_t flag_count() const noexcept { return flags_; }
    bool has(const std::string& level, std::int32_t n) const;
    std::size_t size() const noexcept { return levels_.size(); }
    bool empty() const noexcept { return levels_.empty(); }
    std::size_t count(const std::string& level) const { return levels_.count(level); }
    const std::set<std::int32_t>& at(const std::string& level) const { return levels_.at(level); }
    levels_type::const_iterator begin() const noexcept { return levels_.begin(); }
    levels_type::const_iterator end() const noexcept { return levels_.end(); }
    friend bool operator==(const level_flag_table& a, const level_flag_table& b) { return a.levels_ == b.levels_; }

    // Changing
    void set(const std::string& level, std::int32_t n);
    void unset(const std::string& level, std::int32_t n);
    // Forgets the level's flags.
    void forget(const std::string& level);
    void clear() noexcept;

private:
    levels_type levels_;
    std::size_t flags_ = 0;
};

// What the last save of the running game left in its file (a save that
// failed leaves it as it was).
enum class kept_save {
    // Nothing of this game yet.
    nothing,
    // The game a load read.
    loaded,
    // The game as it stood when saved.
    game,
    // The game at a level change, which carries the change.
    game_at_change,
    // A save point, as the game and as its save point.
    save_point,
    // The save point taken at a level change in place of the one asked for
    // before it (game_state::save_point_at_change).
    save_point_at_change,
};

struct game_state {
    game_state();
    ~game_state();
    game_state(const game_state&) = delete;
    game_state& operator=(const game_state&) = delete;

    // Entities
    // Every entity of the level; drives update, drawing and savegames.
    entity_list entities;
    // The same entities for rectangle queries and movement scans.
    entity_list spatial;
    // The entity the keys steer: the side-view heroine (a Player), or the
    // overland token while an overland level is current. The tick, the camera,
    // the savegame and the built-ins see this one; a game without it has ended.
    entity_ref player;
    std::vector<std::shared_ptr<speech_bubble>> speech_bubbles;

    // Level and camera
    std::string current_level_name;
    std::shared_ptr<Level> current_level;
    // The map of water lines and movement scans: the current level's primary map.
    TileMap* collision_map = nullptr;
    // World pixel position of the screen's top-left corner, now and at the tick's start.
    std::int32_t view_x = 0;
    std::int32_t view_y = 0;
    std::int32_t prev_view_x = 0;
    std::int32_t prev_view_y = 0;
    tile_rect trigger_rect;
    tile_rect active_rect;
    // Cells (column, row) whose map code ran and that stayed in the active area since.
    std::set<std::pair<int, int>> triggered_cells;
    // Empty: no change pending. A change asked for stays pending until its
    // save is made (the change then under way) or it is dropped; a savegame
    // carries it (game::carries_level_change).
    std::string pending_level_name;
    std::int32_t pending_entry = 0;
    // The pending change came with the game (a load, "Try again"): it is
    // made at the next tick before anything else of the world runs, as the
    // tick that saved the game would have gone on to make it.
    bool pending_change_loaded = false;
    // Door n stands open while its timer is above 0 (door_timer).
    std::array<std::int32_t, door_count> door_timers{};

    // Progress
    std::int32_t frame = 0;
    std::int32_t life = 0;
    std::int32_t max_life = 0;
    std::int32_t mana = 0;
    std::int32_t max_mana = 0;
    // Every global variable of the scripts, and the engine's own flags (at
    // most max_game_flags, game_flag).
    std::map<std::string, std::int32_t> game_flags;
    // Per level name, the flag numbers set there (set_level_flag).
    level_flag_table level_flags;
    // Made on first use (game::player_inventory); sized by the item table.
    std::unique_ptr<inventory> player_inventory;
    std::unique_ptr<minimap_state> minimap;

    // Presentation
    // A script's text: counted in the script memory account while shown.
    kept_text overlay_text;
    std::int32_t overlay_countdown = 0;
    // The overlay text laid out, made when it is first shown (shown_overlay).
    std::unique_ptr<text_block> overlay_block;
    // A notice of the game's own (a save that failed): shown in the overlay
    // text's place while it lasts, and no part of the record, so that a save
    // made meanwhile neither stores it nor loses the overlay text below it.
    std::string notice_text;
    std::int32_t notice_countdown = 0;
    std::unique_ptr<text_block> notice_block;
    std::string level_title;
    std::int32_t help_hint_countdown = 0;
    std::int32_t boss_bar_row = 0;

    // Run bookkeeping
    std::string game_name;
    // The last "state_snapshot" stream; empty when there is none.
    std::string snapshot;
    bool game_over = false;
    bool auto_save_requested = false;
    bool auto_save_allowed = true;
    // The frame of the last savegame file the tick wrote or tried to write,
    // none before the first, and the ticks of play it spaces the next one by
    // (save_point_spacing).
    std::optional<std::int32_t> save_point_frame;
    std::int32_t save_point_wait = 0;
    // What the savegame file lacks while the spacing holds its writing back:
    // the last snapshot, a save point taken (the file is to hold it as the
    // game and as its save point, as if written when it was taken), and the
    // game since a level change (the file is to hold the game as it stands).
    bool save_point_unwritten = false;
    bool game_unwritten = false;
    // The last snapshot is the game at a level change, taken there in place
    // of the save point a script asked for before it: the request stays
    // pending, and the tick's save point step takes it once the entry is
    // whole. Until then an end in the entry writes this one.
    bool save_point_at_change = false;
    // What the savegame file holds of this game (what a close that cuts an
    // event off tells).
    kept_save file_keeps = kept_save::nothing;
    // The game as it stood at the first level change whose save the spacing
    // held back (game_unwritten), taken then: its savegame stream's header
    // and record, which the last snapshot follows when it is written. Empty
    // when none is held: none was taken, or a save point taken since (the
    // snapshot) or "Try again" made the game another, or the file has it.
    std::string held_game;
    // A level is being entered (enter_level), from the save before the change
    // until the heroine stands in the new level: the world is half the old
    // level's and half the new one's, which no save takes. Stays set when the
    // entry is left by an exception (a close, an error), until the game ends.
    bool entering_level = false;
};

// The savegame files that the tick writes on its own (the save points that
// scripts ask for, the saves at level changes) are spaced by what they write:
// after one that wrote `bytes`, or tried to (a failed save waits as a made one
// of its size does), the next waits a tick of play for every
// save_point_bytes_per_tick of them, and for save_point_least_bytes more, the
// cost of a small save's writes. The spacing holds back the file, never the
// save point: one asked for sooner is taken at once (its snapshot, which "Try
// again" returns to) and written when the spacing ends, or at a close, the
// pause menu or end_game, whichever comes first; one asked for while such a
// snapshot waits for its file is taken when the spacing ends. So is the save
// of a level change: the first that the spacing holds back is taken at once
// in memory (held_game), the game as it stood at the change, or, when a save
// point was asked for before the change, the snapshot of the game there in
// its place (save_point_at_change), until the tick's end takes the save
// point after the entry; when the spacing ends the file gets the game as it
// stands then, and an end that comes in the middle of an entry
// (game_tick.hpp) gets what was taken. A game of a few kilobytes saves four
// ticks apart at most; one whose scripts hold all their memory (about 67 MB
// written) about five seconds apart.
inline constexpr std::int64_t save_point_bytes_per_tick = std::int64_t{256} << 10;
inline constexpr std::int64_t save_point_least_bytes = std::int64_t{1} << 20;
std::int32_t save_point_spacing(std::int64_t bytes);

// The game state.
game_state& state();
// Puts the game state back as at program start, the random engine reseeded,
// the script faults and lines told once forgotten and the reads of the data
// given a tick's whole budget (tests).
void reset();

// Entities
// Retains the entity and inserts it by z_order into both lists. It is refused
// instead (false; each reason told once, the refusals after it counted,
// core/told_once.hpp) when the world holds max_entities - 1 entities and it
// is not the player (her place is kept), and, while a script runs, when the
// world holds max_entities_from_scripts entities or it would stand in a crowd
// of max_crowd_from_scripts (game_bounds.hpp). It never stops half done: what
// it costs a script is counted without raising (charge_steps_deferred).
bool add_object(entity_ref e);
// Makes an entity with `make`, which may set the level flag flag_id (-1: none),
// and enters it with add_object, all or nothing: one that the world refuses,
// or whose making a limit or an error stops at any point, was not made. The
// level flag is then as it was, the entity lets go of the values it holds (as
// one leaving the world does), and the error passes on. The entity, or null
// when the world refused it.
entity_ref make_in_world(std::int32_t flag_id, const std::function<entity_ref()>& make);
// The entity, which is not in the world (never entered, or left), lets go of
// the values and entities it refers to, so that a cycle through it is freed.
void let_go(entity& e);
const entity_ref& player();
// The player when it is the side-view heroine; none on the overland map.
object_ref<Player> heroine();
// The kinds the player can be: a Player or the overland token.
bool can_be_player(const entity& e);
// A Player at pixel (x, y) facing dir becomes the player and is added; then its spawn_shadow.
void create_player(int x, int y, int dir);
// The alive entities of the entity list, in order.
std::vector<entity_ref> all_objects();
// The alive entities of the spatial list whose box overlaps the rectangle (1/8
// pixel; touching edges do not count), in order.
std::vector<entity_ref> objects_in_rect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
// The same in pixels.
std::vector<entity_ref> objects_in_rect_px(int x0, int y0, int x1, int y1);
// Empties both lists; the player handle, snapshot and flags stay.
void clear_entities();
// Removes the entities that are not alive from both lists (a pass in
// progress ends).
void erase_the_dead();
// Ends the running game: no snapshot, no entities, no speech bubbles, no
// player, no level change or save point pending, no notice, game over. The
// script faults logged once (call_guarded) are forgotten, so the next game
// tells them again.
void clear_world();
bool game_in_progress();
// Whether the game tells for the first time that the level has no place for
// the heroine at the entry: once for each level and entry until the game ends,
// for the first 64 of them; every other time is counted as a repeated line
// (core/told_once.hpp).
bool first_spawnless_report(const std::string& level_name, int entry);

// The world of the running game set aside while a cutscene plays in the
// game's own world. Made, it takes away the entities of both lists, the speech
// bubbles, the current level, the view and the door timers, leaving no entity,
// no bubble, no level and the view at (0, 0); gone, it drops whatever was made
// meanwhile and gives all of it back as it was, so that the game goes on (and
// saves) where it stood. The player handle, flags, counters and the rest of
// the state stay untouched throughout. The music is left to the game's tick,
// which plays the room's own again at its next step.
class world_set_aside {
public:
    world_set_aside();
    ~world_set_aside();
    world_set_aside(const world_set_aside&) = delete;
    world_set_aside& operator=(const world_set_aside&) = delete;

private:
    entity_list::container entities_;
    entity_list::container spatial_;
    std::vector<std::shared_ptr<speech_bubble>> speech_bubbles_;
    std::shared_ptr<Level> level_;
    std::int32_t view_x_ = 0;
    std::int32_t view_y_ = 0;
    std::int32_t prev_view_x_ = 0;
    std::int32_t prev_view_y_ = 0;
    std::array<std::int32_t, door_count> door_timers_{};
};

// Level, camera, doors
std::shared_ptr<Level> current_level();
// Also makes the level's map the collision map (none without a level).
void set_current_level(std::shared_ptr<Level> level);
// View and previous view := (x, y).
void set_view(int x, int y);
// Adds to the view only; the view stops at the ends of the int32 range.
void move_view(int dx, int dy);
// Carried out at the end of the tick; a later request replaces an earlier one.
void request_level_change(const std::string& name, int entry);
// Called by the activation of an overland level with the spawn cell's centre:
// the overland token there facing dir, on a dragon when flag is not 0, is
// added and becomes the player.
void on_overland_spawn(int x, int y, int dir, int flag);
// Door numbers outside 0..15 are logged at error level ("Invalid door number:
// N", told once per place: the script asking, or outside one the number) and
// ignored (door_open: false).
void start_door_timer(int n);
bool door_open(int n);
void stop_door_timer(int n);
void clear_door_timers();
std::int32_t current_frame();
// Whether the frame counter is a multiple of 8: the ticks of periodic effects.
bool periodic_tick();
// A count of ticks that only counts on (the frame counter, ages, ticks held in
// a posture), one tick on: after max_ticks - 1 it starts again
// at 0. A count so never leaves what a savegame holds nor overflows, and what
// comes every 2^n ticks keeps its rhythm across the turn.
std::int32_t next_tick(std::int32_t ticks);

// Progress
// Gives the heroine that life (a script's "hp", save_game_state). A heroine
// who died (life 0) and whose body has left the world (the killing blow's
// gore) comes back by "Try again" alone: a life given to her then is a
// scripting_error, and she stays dead.
void set_life(std::int32_t life);

// Flags
// The named game flag, made with 0 when missing (so reading creates it). The
// scripts name their globals in their text, so the names are as many as the
// game's data holds. A new flag beyond max_game_flags, or of a name longer
// than the game keeps (is_kept_name_size), is not kept (told once): the
// reference is to a number of its own, 0 at each call, which nothing keeps.
std::int32_t& game_flag(const std::string& name);
// Sets or clears flag n of the current level; a level whose last flag is
// cleared is forgotten. A new flag beyond max_level_flags in all (which
// bound the levels holding them too), or in a level whose name is longer than
// the game keeps, is refused (told once, core/told_once.hpp).
void set_level_flag(std::int32_t n, bool on);
bool level_flag(std::int32_t n);
// Forgets the named level's flags; the empty name means the current level.
// A name without flags adds nothing (scripts may name any text).
void clear_level_flags(const std::string& level_name);

// Other operations
// The next output u of the game's mt11213b engine (seeded 5489 at start): u for
// n = 0, else u mod n (n taken as unsigned).
std::uint32_t random(std::int32_t n);
// Plays the sound heard from world pixel (x, y): full volume within 256 pixels
// of an ear (the middle of the screen's left and right edges), falling with the
// square of the distance beyond; nothing when both sides are 15 or less. The
// running script pays sound_played_steps for each, played or not.
void play_sound_at(const std::shared_ptr<Sound>& sound, int x, int y, int volume);
// The (left, right) volumes play_sound_at computes.
std::pair<int, int> positional_volumes(int x, int y, int volume);
// Uses the item when the inventory holds any (none when the items lack it).
void use_item_if_owned(const std::string& item_name);
// A text laid out as the overlay text and the notices are shown: in
// "VeraSeBd.ttf" 16 at 600 pixels.
std::unique_ptr<text_block> overlay_layout(const std::string& text);
// The overlay text for ticks ticks; it ends a notice shown, so that the last
// text given is the one seen. It is laid out when it is first shown: a script
// that sets it many times in a run lays out nothing, and setting the text
// that is shown keeps its layout.
void set_overlay_text(const std::string& text, int ticks);
// What the overlay shows now, laid out (overlay_layout) on first use: the
// notice while it lasts, else the overlay text while it lasts, else null.
const text_block* shown_overlay();
// Ends the overlay text at once.
void clear_overlay_text();
// A notice of the game's own, laid out as the overlay text and shown in its
// place for ticks ticks; the overlay text goes on below it, and only the
// overlay text is saved.
void show_notice(const std::string& text, int ticks);
void clear_notice();
// Shows a new non-empty title for 100 ticks; remembers the title in every case.
void show_level_title(const std::string& title);
void request_auto_save();
void block_auto_save();
void allow_auto_save();
// The player's inventory, made on first use.
inventory& player_inventory();
minimap_state& minimap();
// The built-in table "game.txt" compiles against (no object context).
const SymbolTable& script_symbols();

} // namespace game
} // namespace corvane::quorvin
