#pragma once
// What reading the game's data costs, held to budgets as a tick's script
// steps and a frame's pixels are. A budget changes when something is read,
// never what the game does:
// - every read, inflating, decoding and compiling of a data file (a first
//   use, or a read again after the caches let the file go) is charged what
//   it costs, estimated before it is made from what the archive's index and
//   the file's own header tell;
// - what the game's state needs (a description, a level with its area, maps
//   and tilesets, a table, a film, a picture whose size or pixels the world
//   measures) is read when asked, whatever this tick has read: what it costs
//   past the tick's budget is a debt, paid by the reads that can wait in the
//   ticks after;
// - only what is seen or heard (an effect's decoding, a song's start, a
//   picture that is only drawn) waits for a tick whose budget has room; a
//   file that costs more than a whole tick's budget is read alone, at a tick
//   that owes nothing, and its first use is a hitch;
// - the hang line: what one tick reads together never passes 400 ms of work
//   (but its first file, read whole, which may cost up to a second). A read
//   past it waits for a later tick (a door's level, a film's step, the game
//   the player chose to load: each waits whole), or, where a script needs it
//   at once, is that script's error;
// - one bound of memory: everything the engine keeps of the data, in use or
//   only cached, is counted at what it costs in the caches' registry
//   (util/cached.hpp). A quarter of it is set aside for what the player sees
//   (her room, the heroine, the interface: reads_for_the_view), so that the
//   rest of the data, however much of it is in use, never starves them. A
//   file whose keeping would pass its share while what is in use fills it is
//   not read.
// Nothing is remembered as failed for having waited. A shown read that
// waited, and is asked for again, has the first claim on the next tick's
// budget, so that it is read however busy the ticks are.
// Main thread only.

#include "util/load_rates.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The work one tick may spend on reading what can wait: 200 ms at the rates
// above. The sample game's heaviest tick is charged 27 ms (its first room's
// music player made; the entry of one of its rooms at most 8 ms:
// world_bench's data/journey and content/rooms report both); a tick at the budget stays under 250 ms with the tick's own
// work.
inline constexpr load_cost default_tick_load_budget = 200'000'000;
// The hang line: the most one tick's reads may cost together, 400 ms of work,
// so that a tick of the costliest content stays under half a second with its
// own work; no ordinary game's tick comes near it (a door into a room of four
// painted backgrounds stored raw costs about 250 ms).
inline constexpr load_cost default_tick_hang_line = 400'000'000;
// The most one file of the data may cost: a second of work. A tick's first
// read is made whole whatever the hang line, so a file within its kind's
// bounds that costs more than the line (a painted 2048 x 2048 background that
// an older packer stored xz costs about 700 ms) is read alone at a tick, its
// first use a hitch. A file past it is refused by its reader as past a bound
// of its kind.
inline constexpr load_cost most_file_load_cost = 1'000'000'000;
// The most that what the game's state read past the budgets is carried on
// to the ticks after: a second, so that what can wait waits at most a few
// ticks more.
inline constexpr load_cost most_carried_load_cost = 1'000'000'000;

// What a read is for.
enum class read_need {
    // The game's state needs it when asked: read whatever the tick's budget
    // has left, refused only past the hang line or the data's memory.
    state,
    // Only seen or heard, and asked for again while it waits (a picture drawn
    // at every frame, a song to start): it waits for a tick whose budget has
    // room, and its wait claims the next tick's budget first.
    shown,
    // Only seen or heard at this ask (an effect's play): it waits as a shown
    // read does, and is left out then; it claims nothing.
    shown_once,
};

// Why a read was not admitted.
enum class admission {
    admitted,
    // What this tick may read for what can wait is spent: the read waits for
    // a later tick.
    past_tick_budget,
    // This tick's reads would pass the hang line: the read is made at a
    // later tick, or refused where it cannot wait.
    past_hang_line,
    // What the data keeps in use fills its share of the memory bound.
    past_memory_bound,
};

// The words of a wait in a line: "this tick's reading budget is spent",
// "this tick has read as much as one tick may" or "the memory of the game's
// data is full".
const char* waiting_reason(admission a);

class data_budget {
public:
    data_budget() = delete;

    // A new tick: what it may spend on what can wait is the whole budget,
    // less what the last ticks owe and what the reads that waited in the
    // last tick claimed. The interaction runner calls it before every update.
    static void new_tick();
    // Asks to read `file` (a member's name, which names the read) at `cost`,
    // keeping `bytes` once read, for `need`: admitted when the tick's reads
    // stay under the hang line, a read that can wait fits in what the tick
    // has left, and the bytes fit in the data's memory (its share for the
    // view inside reads_for_the_view), the caches letting go of what is not
    // in use to make room; the cost is charged then. A shown read of the
    // tick's budget waits, its file's claim kept for the next tick.
    static admission admit(std::string_view file, load_cost cost, std::size_t bytes, read_need need);
    // Makes room in the data's memory for `bytes` more, within the share of
    // the reads now (reads_for_the_view): false when what is in use leaves
    // no such room.
    static bool make_room(std::size_t bytes);
    // Charges work that was not asked for beforehand (what a read cost beyond
    // its estimate).
    static void charge(load_cost cost);
    // Work charged in this tick.
    static load_cost spent();
    // What the ticks before owe: the work past their budget, paid by the
    // reads that can wait.
    static load_cost owed();
    static load_cost tick_budget();
    static load_cost hang_line();
    // A new budget or hang line (tests); reset puts everything back as at
    // start-up.
    static void set_tick_budget(load_cost cost);
    static void set_hang_line(load_cost cost);
    static void reset();

    // The playtest driver's seam: told of every read admitted, its file and
    // cost, as it is charged. Null (the default) tells nobody; reset keeps it.
    using read_observer = std::function<void(std::string_view file, load_cost cost)>;
    static void set_read_observer(read_observer observer);
};

// While one lives, the reads made are for what the player sees (her room,
// the heroine, her bars, the interface): they may fill the data's whole
// memory bound, the quarter that the rest of the data leaves them included.
// Scopes nest.
class reads_for_the_view {
public:
    reads_for_the_view();
    ~reads_for_the_view();
    reads_for_the_view(const reads_for_the_view&) = delete;
    reads_for_the_view& operator=(const reads_for_the_view&) = delete;

    // Whether one lives.
    static bool active();
};

// While one lives, `bytes` may be held past the data's memory bound (what the
// level being left holds, which goes once the change is made: the files of
// the level entered may take its place).
class room_of_what_is_left {
public:
    explicit room_of_what_is_left(std::size_t bytes);
    ~room_of_what_is_left();
    room_of_what_is_left(const room_of_what_is_left&) = delete;
    room_of_what_is_left& operator=(const room_of_what_is_left&) = delete;

private:
    std::size_t before_;
};

} // namespace corvane
