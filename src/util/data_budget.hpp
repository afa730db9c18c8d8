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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The cost of a read: nanoseconds of one core's work, estimated from the
// bytes and values it handles at the rates below. Each rate was measured on
// one core of the project's machines and rounded up to the slowest content
// of its kind (bench/world_bench_data.cpp, data/rates/, compares them with
// the time the reads take, on the costliest shapes of each kind), so that a
// tick's reads take no longer than their charge.
using load_cost = std::uint64_t;

namespace load_rates {
// The figures below were measured in a virtual machine whose first touch of
// new memory costs 2 to 8 ns a byte, which the larger reads mostly pay.
// A packed archive's xz member: each stored byte inflated (barely
// compressible bytes, such as recorded sound, inflate at 50 to 77 ns a stored
// byte), and each byte it gives (well compressed pixels: 3 ns a byte given in
// all, most of it for their few stored bytes).
inline constexpr load_cost inflate_per_stored_byte = 72;
inline constexpr load_cost inflate_per_byte = 1;
// A member stored raw, or a file of a folder: its digest and its copy (1.8
// to 2.3 ns).
inline constexpr load_cost raw_per_byte = 3;
// Decoding Opus: per 16-bit value made (35 to 45 ns) and per byte of the
// file (a high rate in short frames costs up to 120 ns a byte more).
inline constexpr load_cost opus_per_value = 45;
inline constexpr load_cost opus_per_byte = 120;
// Lexing and compiling a text of the data (a description, an area, a film, a
// table): 60 to 85 ns a byte for a large description, whatever its names;
// or, where its tokens cost more, each token and the node of a script's tree
// it makes, memory made (about 150 bytes together) whose first touch is most
// of the work: a text dense in tokens ("a=a*a+a-a*a+a") costs 260 to 480 ns
// a byte, 370 to 680 ns a token, where ordinary text (a third of a token a
// byte or less) costs 50 to 100 ns a byte.
inline constexpr load_cost text_per_byte = 100;
inline constexpr load_cost text_per_token = 700;
// Making one pixel of a picture (a tileset's image, a minimap) from its file,
// the display's copy of it and its first draw included: 3 to 4 ns besides
// reading the file's 4 bytes of it, twice that at the first touch of its
// memory.
inline constexpr load_cost pixel = 8;
// Making one image or one tile of a tileset besides its pixels (an image's
// bitmap and its first draw, a tile's place in the tileset): 80 to 340 ns an
// image, 220 to 440 ns a tile, up to 1.1 us at the first touch of their
// memory. What a tileset of thousands of tiny images or tiles costs.
inline constexpr load_cost tile_image = 1500;
// Reading a binary file of the data field by field into what the engine
// keeps of it (a tile map's cells, 12 bytes each, and the cells it keeps):
// about 1 ns a byte, read included.
inline constexpr load_cost fields_per_byte = 4;
// Building a tracker module's player (audio/module_header.hpp tells its
// shape from the file's headers before it is built): each byte of the file
// read into it (under 1 ns a byte); each byte it holds but what it may copy
// of the file, allocated and first touched, a recorded instrument's values
// copied in (up to 9 ns a byte in all, the first time), a pattern's cells
// filled (a cell of a note, an instrument and a command in 64 channels costs
// up to 135 ns, charged as 16 bytes), its fixed part; and each value
// unpacked from the format's compression besides its bytes (a 16-bit sample
// at one bit a value costs up to 15 ns a value in all, of noise at 17 bits a
// value as much).
inline constexpr load_cost module_per_byte = 5;
inline constexpr load_cost module_player_per_byte = 10;
inline constexpr load_cost module_per_packed_value = 16;
} // namespace load_rates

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

// The cost of reading a member: `stored` bytes in the archive giving `size`
// bytes, inflated when `compressed`.
constexpr load_cost member_read_cost(std::uint64_t size, std::uint64_t stored, bool compressed)
{
    return compressed ? stored * load_rates::inflate_per_stored_byte + size * load_rates::inflate_per_byte
                      : stored * load_rates::raw_per_byte;
}

} // namespace corvane
