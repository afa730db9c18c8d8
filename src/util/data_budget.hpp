#pragma once
// What reading the game's data costs, held to budgets as a tick's script
// steps and a frame's pixels are. A budget changes when something is read,
// never what the game does. The rules, whole:
// - Every read, inflating, decoding and compiling of a data file is charged
//   what it costs (util/load_rates.hpp), estimated before it is made from
//   what the archive's index and the file's own header tell.
// - What the game's state needs in the middle of a tick (a description, a
//   table, a tile map, a tileset the world measures, a film's text) is read
//   at once. Of time, the only line it meets is the hang guard (of memory,
//   the hard bound below): the reads of one
//   frame, all that runs between two pictures shown (the runner's updates,
//   up to eight, and the draw of the picture after them), stop at a second
//   of work, so that no chain of reads keeps the player from a new picture
//   longer than that and one file a picture waited for (below). Past it the
//   world is held (set_world_hold): a frame passes in front of the player,
//   the picture she sees kept and nothing of the world updated, and the
//   read is made in the frame after, so that an event (an entry, a map
//   code, a film's command, a monster's update) is never cut off half-way
//   and does everything once and whole. Where no frame can pass (a picture
//   being drawn), the read is refused (corvane::data_waits): that script's
//   error, told once. No ordinary game comes near the guard.
// - A level is waited for whole (level_reading): a door, a film's level, a
//   loaded game, a new game's first room and Try again hold the whole game
//   while the level's files are read over frames, each frame as much as the
//   hang guard lets. What was read is held until the change is made. A level
//   whose read leaves the frame less than four fifths of its guard is
//   changed to at the next frame, so that its entry event and map codes
//   have that room (ui/read_over_ticks.hpp).
// - What the world being left keeps (world_left) counts as free beside the
//   memory guard and its hard bound from the start of the change until that
//   world is erased:
//   for the new level's files, and for what its entry event and map codes
//   make, the room left's monsters still standing.
// - Only what is seen or heard (a picture only drawn, a song's start, an
//   effect's first decoding) waits, for a tick whose budget (200 ms) has
//   room; its caller asks again until it is read (a picture at every draw,
//   the audio's songs and effects at the start of every tick, before the
//   world's update), so that it is late at worst, never dropped: the sounds
//   of a frame's first update come before the world's reads, and a picture
//   is read by the first draw whose frame the updates before it left room
//   in (the draw is its frame's last pass), or else by the next draw. In the
//   frame passed before a level's change it waits whatever was read
//   (shown_reads_wait), so that the entry keeps that frame's guard.
// - What waits is read in turn, the oldest wait first, whatever else the
//   ticks ask: a read only shown is admitted before older waits only where
//   the tick's budget holds it and what they cost, and the oldest wait takes
//   the first place of a tick and of a frame (read whole). A wait lasts while
//   its asker asks: one nobody asks for in three frames in a row ends then,
//   and one asked for again within them keeps its place (a picture drawn
//   every other frame). A wait for the data's memory keeps its place and
//   keeps nothing back, as no tick's reading makes that room; as only what
//   goes out of use makes it, which may be never, its reader tells it once
//   by name (a tileset, a glow, a minimap, an effect, a song).
// - A frame's first file is always read whole, its further work with it (a
//   text's tokens, a tileset's images), so that every wait ends; read again
//   once another file was charged (the caches let it go meanwhile), it
//   meets the guard as any read does. So is the oldest file only shown
//   that the frame before left waiting for its guard (a picture its draw
//   asked for, as the draw is a frame's last pass): the next frame reads it
//   whole whatever it read before, so that a picture waiting behind updates
//   that fill the guard every frame is drawn a frame late, and of several
//   such pictures one more each frame, in the order they waited. Between two pictures the player waits at
//   most the guard's reads and that one file. A file whose reads together
//   cost more than one file may is refused by its reader before it is read
//   (util/fs/file_cost.hpp).
// - Memory: the caches hold 256 MiB beyond what is in use (util/cached.hpp);
//   past it, what no one uses is let go, oldest first, however much is in
//   use. What the room draws or plays is in use:
//   what is held (its layers' maps, a monster's or a missile's picture, the
//   song, the clips sounding) and whatever was shown in this frame or the
//   one before (every picture drawn, each frame's marks: new_frame), so that
//   nothing drawn at every frame is read twice. The memory guard, far above
//   any ordinary game, bounds what is in use for what is only seen or heard:
//   past it that waits (above). What the game's state needs is never cut
//   off by it: no frame held makes that room (only what goes out of use
//   does, and a held world lets nothing go), so it is read past the guard,
//   the caches letting go of what is not in use first, so that the data
//   keeps no more than the hard bound: the guard and the caches' 256 MiB
//   together, what it kept at most before. So an event (an entry, a map
//   code, a film's command, a monster's update) is done once and whole, and
//   the game it made loads again. Past the hard bound the data cannot be
//   had: a level read whole waits for room no frame makes, nothing of its
//   change made yet, and cannot be had (its door ends the game:
//   game/level_entry.hpp); in the middle of an event the game ends there as
//   for a data fault (set_memory_end: what was taken is written, never the
//   world the event left half done, and the reason told) and the read is
//   refused. Never an event half done and then done again. The heroine, her
//   bars and the interface (reads_for_the_view), as they are drawn, are
//   never refused; what her update reads of the world is held to the rules
//   as any.
// Nothing is remembered as failed for having waited. Main thread only.

#include "util/cached.hpp"
#include "util/load_rates.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The work one tick may spend on what is only seen or heard: 200 ms at the
// rates. The sample game's heaviest frame is charged 40 ms (the title, as
// the intro is skipped; the entry of one of its rooms at most 28 ms:
// world_bench's data/journey and content/rooms report both).
inline constexpr load_cost default_tick_load_budget = 200'000'000;
// The hang guard: the most the reads of one frame may cost together, a second
// of work, the runner's eight updates and the draw after them included.
inline constexpr load_cost default_frame_hang_guard = 1'000'000'000;
// The most one file of the data may cost, all its reads together: a second
// of work, read alone as a frame's first file (a painted background of
// 2048 x 2048 stored raw, as mkres stores it, costs about 235 ms), its first
// use a hitch. A file past it is refused by its reader before it is read
// (util/fs/file_cost.hpp).
inline constexpr load_cost most_file_load_cost = 1'000'000'000;
// What the data may keep in use: 1 GiB, four times what the caches hold
// besides. An ordinary large room (four painted backgrounds, a few sprite
// sheets, a long ambient sound and a large module) keeps about 150 MB.
inline constexpr std::size_t default_memory_guard = std::size_t{1} << 30;
// The hard bound of the data's memory: the memory guard and the caches'
// budget together (1.25 GiB), what the data kept at most before a read of
// the game's state could pass the guard. What the game's state needs is read
// past the guard up to it; past it a level cannot be had, and an event's
// read ends the game.
inline constexpr std::size_t default_memory_hard_bound = default_memory_guard + default_cache_budget;

// What a read is for.
enum class read_need {
    // The game's state needs it now: read at once, refused only past the
    // hang guard where no frame can pass, or past the memory's hard bound.
    state,
    // Only seen or heard: it waits for a tick whose budget has room.
    shown,
};

// Why a read was not admitted.
enum class admission {
    admitted,
    // What this tick may read for what is seen or heard is spent.
    past_tick_budget,
    // This frame's reads would pass the hang guard.
    past_hang_guard,
    // What the data keeps in use would pass the memory guard (for what the
    // game's state needs, its hard bound).
    past_memory_guard,
};

// The words of a wait in a line: "this tick's reading budget is spent",
// "this frame has read as much as one frame may" or "the memory of the
// game's data is full".
const char* waiting_reason(admission a);

class data_budget {
public:
    data_budget() = delete;

    // The runner's passes: a frame begins as the picture before it is shown
    // (both of its accounts begin again, and the caches' frame with them:
    // cached_base::new_frame), and holds the updates that follow and the
    // draw of the next picture; a tick begins before each update and before
    // the draw.
    static void new_frame();
    static void new_tick();
    // A frame held in the middle of an event (world_hold) passes: both
    // accounts begin again, as at new_frame, but the waits, the picture
    // owed and what was shown keep their frame, as the screen keeps the
    // picture shown before.
    static void new_held_frame();
    // Asks to read `file` (a member's name, which names the read) at `cost`,
    // keeping `bytes` once read, for `need`, by the rules above; the cost is
    // charged when admitted. The caches let go of what is not in use past
    // their budget.
    static admission admit(std::string_view file, load_cost cost, std::size_t bytes, read_need need);
    // Makes room in the data's memory for `bytes` more that `file` made
    // (measured once made), for `need`, by the rules above: past_memory_guard
    // when they and what is in use would pass the memory guard, or for what
    // the game's state needs the hard bound (in the middle of an event, its
    // game ended first).
    static admission make_room(std::string_view file, std::size_t bytes, read_need need);
    // Whether `bytes` more fit within the memory guard, as they would for a
    // read only shown (make_room).
    static bool make_room(std::size_t bytes);
    // Charges work that was not asked for beforehand, to the frame and to
    // what the tick may read for what is shown.
    static void charge(load_cost cost);
    // Work charged in this frame, and in the frame before it, whole.
    static load_cost spent();
    static load_cost spent_last_frame();
    static load_cost tick_budget();
    static load_cost hang_guard();
    static std::size_t memory_guard();
    static std::size_t memory_hard_bound();
    // Other figures (tests); reset puts everything back as at start-up.
    static void set_tick_budget(load_cost cost);
    static void set_hang_guard(load_cost cost);
    static void set_memory_guard(std::size_t bytes);
    static void set_memory_hard_bound(std::size_t bytes);
    static void reset();

    // The playtest driver's seam: told of every read admitted, its file and
    // cost, as it is charged. Null (the default) tells nobody; reset keeps it.
    using read_observer = std::function<void(std::string_view file, load_cost cost)>;
    static void set_read_observer(read_observer observer);

    // What holds the world for a read the game's state needs past the hang
    // guard: it passes a held frame in front of the player (new_held_frame
    // among it), no script run and nothing of the world updated, and gives
    // true; false where no frame can pass now (a picture being drawn). It
    // may end the game (a quit request). Set by the runner (ui/runner.hpp);
    // without one (null), such a read waits (past_hang_guard). Not while a
    // level is read whole (level_reading), which waits its own way. reset
    // keeps it.
    using world_hold = std::function<bool()>;
    static void set_world_hold(world_hold hold);

    // What ends the game for a read the game's state needs in the middle of
    // an event past the memory's hard bound, given why ("The memory of the
    // game's data is spent: FILE would keep N bytes more, past its hard bound
    // of B bytes with U in use"): the game ends there as a data fault ends
    // it, what was taken written and the reason told, unless none can end
    // now (none in progress, a picture being drawn). The read is refused
    // after it. Set by the game layer (game/level_entry.hpp); without one
    // (null), such a read is refused alone. reset keeps it.
    using memory_end = std::function<void(const std::string& why)>;
    static void set_memory_end(memory_end end);
};

// While one lives, the reads made are for what the player always sees (the
// heroine, her bars, the interface): the memory guard never refuses them.
// Held only around what draws or measures those pictures, never around a
// pass that reaches the world (an update, a script): what it reads there
// would pass the guard. Scopes nest.
class reads_for_the_view {
public:
    reads_for_the_view();
    ~reads_for_the_view();
    reads_for_the_view(const reads_for_the_view&) = delete;
    reads_for_the_view& operator=(const reads_for_the_view&) = delete;
};

// While one lives, a level is read whole with the game held: every read is
// made at once within the frame's hang guard and waits past it, for the next
// frame (the reader runs again: ui/read_over_ticks.hpp), whatever it is for;
// past the memory's hard bound it waits too, for room no frame makes
// (nothing of the change is made yet: the level cannot be had); and what the
// caches take meanwhile is held until the scope ends (util/cached.hpp,
// holding_reads). Scopes nest.
class level_reading {
public:
    level_reading();
    ~level_reading();
    level_reading(const level_reading&) = delete;
    level_reading& operator=(const level_reading&) = delete;

    // Whether one lives.
    static bool active();

private:
    holding_reads held_;
};

// While one lives, what is only seen or heard waits (past_tick_budget),
// whatever the frame and the tick have read: the frame passed before a
// level's change keeps its guard for the entry (ui/read_over_ticks.hpp).
// Scopes nest.
class shown_reads_wait {
public:
    shown_reads_wait();
    ~shown_reads_wait();
    shown_reads_wait(const shown_reads_wait&) = delete;
    shown_reads_wait& operator=(const shown_reads_wait&) = delete;
};

// While one lives, `bytes`, what a world being left keeps in use, count as
// free beside the memory guard and its hard bound: the room a door leaves, from the door until
// its monsters are erased once the new room's entry event and map codes ran;
// the level a film showed, until the next one shows; the game a load or Try
// again replaces, until the new one stands. Scopes nest, their bytes
// together: a film's level read from a room's entry event counts the film's
// world and the room left each.
class world_left {
public:
    explicit world_left(std::size_t bytes);
    ~world_left();
    world_left(const world_left&) = delete;
    world_left& operator=(const world_left&) = delete;

private:
    std::size_t bytes_;
};

} // namespace corvane
