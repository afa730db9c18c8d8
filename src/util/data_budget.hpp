#pragma once
// What reading the game's data costs, held to budgets as a tick's script
// steps and a frame's pixels are:
// - one budget of work a tick: every read, inflating, decoding and compiling
//   of a data file (a first use, or a read again after the caches let the
//   file go) is charged what it costs, estimated before it is made from what
//   the archive's index and the file's own header tell;
// - one bound of memory: everything the engine keeps of the data, in use or
//   only cached, is counted at what it costs in the caches' registry
//   (util/cached.hpp), and a file whose keeping would pass the bound while
//   what is in use fills it is not read.
// A read that does not fit is told so (admit gives the reason) and waits:
// what can wait (an effect, a song, a picture) is left out this time and
// asked for again; what a script needs at once is that script's error for
// the rest of the tick (corvane::data_waits). Nothing is remembered as failed
// for having waited. A read that waited for the tick's budget has the first
// claim on the next tick's, so that a level a door leads to is read however
// busy the ticks are.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The cost of a read: nanoseconds of one core's work, estimated from the
// bytes and values it handles at the rates below. Each rate was measured on
// one core of the project's machines and rounded up to the slowest content
// of its kind (bench/world_bench_data.cpp, data/rates/, compares them with
// the time the reads take), so that a tick's reads take no longer than their
// charge.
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
// table): 60 to 85 ns a byte for a large description.
inline constexpr load_cost text_per_byte = 100;
// Making one pixel of a picture (a tileset's image, a minimap) from its file,
// the display's copy of it and its first draw included: 3 to 4 ns besides
// reading the file's 4 bytes of it, twice that at the first touch of its
// memory.
inline constexpr load_cost pixel = 8;
// Reading a binary file of the data field by field into what the engine
// keeps of it (a tile map's cells, 12 bytes each, and the cells it keeps):
// about 1 ns a byte, read included.
inline constexpr load_cost fields_per_byte = 4;
// Loading a tracker module's player from its file (recorded instruments are
// copied, compressed ones unpacked): under 1 ns a byte.
inline constexpr load_cost module_per_byte = 5;
} // namespace load_rates

// The work one tick may spend on reading the game's data: 200 ms at the
// rates above. The sample game's heaviest tick is charged 8 ms (the entry of
// one of its rooms at most 7.5 ms: world_bench's data/journey and
// content/rooms report both); a tick at the budget stays under 250 ms with the tick's own
// work.
inline constexpr load_cost default_tick_load_budget = 200'000'000;
// The most one file of the data may cost: what one tick may spend, since a
// file is read in one tick. A file past it could never be read in time, and
// its reader refuses it as past a bound of its kind.
inline constexpr load_cost most_file_load_cost = default_tick_load_budget;

// Why a read was not admitted.
enum class admission {
    admitted,
    // What this tick may read is spent: the read waits for a later tick.
    past_tick_budget,
    // What the data keeps in use fills its memory bound (cached_base::budget).
    past_memory_bound,
};

// The words of a wait in a line: "this tick's reading budget is spent" or
// "the memory of the game's data is full".
const char* waiting_reason(admission a);

class data_budget {
public:
    data_budget() = delete;

    // A new tick: what it may spend is the whole budget, less what the reads
    // that waited in the last tick claimed. The interaction runner calls it
    // before every update.
    static void new_tick();
    // Asks to read `file` (a member's name, which names the read) at `cost`,
    // keeping `bytes` once read: admitted when the cost fits in what the tick
    // has left and the bytes fit in the data's memory, the caches letting go
    // of what is not in use to make room; the cost is charged then. A read
    // of the tick's budget waits, its file's claim kept for the next tick.
    static admission admit(std::string_view file, load_cost cost, std::size_t bytes);
    // Charges work that was not asked for beforehand (what a read cost beyond
    // its estimate).
    static void charge(load_cost cost);
    // Work charged in this tick.
    static load_cost spent();
    static load_cost tick_budget();
    // A new budget a tick (tests); reset puts everything back as at start-up.
    static void set_tick_budget(load_cost cost);
    static void reset();
};

// While one lives, the reads the player waits for (a savegame's world, the
// first room of a new game, a "Try again") are charged but never refused:
// the player chose to wait, and the world cannot stand without them. They
// stay bounded by what one room and its entities hold, each file by its
// kind's bounds. Scopes nest.
class reads_the_player_waits_for {
public:
    reads_the_player_waits_for();
    ~reads_the_player_waits_for();
    reads_the_player_waits_for(const reads_the_player_waits_for&) = delete;
    reads_the_player_waits_for& operator=(const reads_the_player_waits_for&) = delete;

    // Whether one lives.
    static bool active();
};

// The cost of reading a member: `stored` bytes in the archive giving `size`
// bytes, inflated when `compressed`.
constexpr load_cost member_read_cost(std::uint64_t size, std::uint64_t stored, bool compressed)
{
    return compressed ? stored * load_rates::inflate_per_stored_byte + size * load_rates::inflate_per_byte
                      : stored * load_rates::raw_per_byte;
}

} // namespace corvane
