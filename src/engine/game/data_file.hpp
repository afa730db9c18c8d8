#pragma once
// Reading the game's data files within the table of bounds (game_bounds.hpp)
// and the budgets of what the data costs (util/data_budget.hpp):
// - a file past a bound of its kind is refused whole, by its reader's own
//   error naming the figures, and the reader's caller leaves it out as any
//   damaged file (core/data_failures.hpp); so is one whose reads together
//   would cost more than one file may (most_file_load_cost), judged before
//   it is read (util/fs/file_cost.hpp: its read as stored, the work of
//   `costs`, its tokens once a text is lexed);
// - a file the game's state needs is read when asked; one that is only seen
//   or heard waits for a tick whose budget has room, and for the data's
//   memory guard. One past this frame's hang guard where no frame can pass
//   waits: corvane::data_waits, which no caller remembers as a failure
//   (where a script needs the file at once, it is that script's error; a
//   level's reading goes on at the next frame). What the state needs is read
//   past the memory guard up to its hard bound; past it a level's read waits
//   (the level cannot be had), and in the middle of an event the game ends
//   first (util/data_budget.hpp) and the read is refused as one that waits.

#include "engine/script/game_bounds.hpp"
#include "util/data_budget.hpp"
#include "util/fs/archive.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::quorvin {

// What making a kind of file costs besides reading it, and what it keeps, by
// the bytes of the file.
struct data_file_costs {
    // Work per byte of the file (lexing and compiling a text, making pixels).
    load_cost work_per_byte = 0;
    // Memory kept per byte of the file, and at least.
    std::size_t kept_per_byte = 1;
    std::size_t kept_at_least = 0;
    // Work besides, whatever the bytes (what an earlier read of the file
    // learned that making it costs: tileset.hpp).
    load_cost work_besides = 0;
    // Work per token of a text that is lexed and compiled, where its tokens
    // cost more than its bytes (load_rates::text_per_token); 0 for a file that
    // is not.
    load_cost work_per_token = 0;
    // Work made of the file after its read, admitted apart once what it makes
    // is known (a tileset's images and tiles, once its counts are read), at
    // most this: judged with its read as the file's cost, not charged with it.
    load_cost work_after = 0;
};

// The text files of the data that are lexed and compiled (areas,
// descriptions, tables, game.txt): their lexing and compiling, and what their
// compiled form keeps (a description keeps 6 to 16 times its text;
// heap_meter.hpp measures it once made).
inline constexpr data_file_costs compiled_text_costs{
    .work_per_byte = load_rates::text_per_byte, .kept_per_byte = 16, .work_per_token = load_rates::text_per_token};

// The work of making a text of `bytes` that holds `tokens`, of a kind whose
// costs are `costs`: its bytes', or its tokens' where they cost more.
constexpr load_cost text_work(const data_file_costs& costs, std::size_t bytes, std::size_t tokens)
{
    return std::max(load_cost(bytes) * costs.work_per_byte, load_cost(tokens) * costs.work_per_token);
}

// "REFUSAL (N UNIT, at most MOST)": the fault of a count past its bound, for
// the reader's error ("Invalid tileset 'cave': more images than frames can
// name (70000 images, at most 8191)").
std::string past_bound_text(const count_bound& bound, std::uint64_t n, const char* unit);
// Admits work on the data to the budgets: `cost` of work keeping `memory`
// bytes, for `need`. Throws corvane::data_waits "WHAT waits: REASON" when it
// does not fit now. What one file may cost is judged by its reader before
// the file is read (read_data_file, util/fs/file_cost.hpp), not here.
void admit_data_work(const std::string& file, load_cost cost, std::size_t memory, const std::string& what,
                     read_need need = read_need::state);
// Throws corvane::data_waits "WHAT waits: REASON" naming the file, for an
// admission that was refused.
[[noreturn]] void throw_data_waits(const std::string& file, admission refused, const std::string& what);
// What the archive tells of the file of the game's data: one that it gives
// as more bytes than `bound` is refused before a byte of it is read, with
// corvane::data_error "WHAT: " + past_bound_text. A file within it has its
// stored bytes' headers walked, where the archive has such (an xz member's
// stream, fs::archive::walk), the walk admitted first for `need` (it waits
// as a read does); what the walk told is in the facts. A missing file throws
// corvane::file_not_found as a read does.
fs::member_facts data_file_facts(const std::string& file, const count_bound& bound, const std::string& what,
                                 read_need need = read_need::state);
// The first bytes of a file of the game's data, as read_data_file reads it
// whole: within `bound`, their read admitted (as that file's); all of a file
// of no more bytes than `first`.
struct data_file_head {
    fs::member_facts facts;
    std::string bytes;
};
data_file_head read_data_head(const std::string& file, std::uint64_t first, const count_bound& bound,
                              const std::string& what, read_need need = read_need::state);
// Reads the file of the game's data into out and gives what the archive told
// of it: within `bound` (data_file_facts); refused with corvane::data_error
// "WHAT: costs more than one file may to read (...)" where its read as stored
// and the work of `costs` (work_after included) cost more than one file may
// (fs::refuse_past_one_file), before it is read; then the read and the work
// of `costs` but work_after are admitted (admit_data_work).
fs::member_facts read_data_file(const std::string& file, std::string& out, const count_bound& bound,
                                const std::string& what, const data_file_costs& costs = {},
                                read_need need = read_need::state);
// Makes room in the data's memory for `bytes` that what was made of a file
// the game's state needs keeps, measured once made (heap_meter.hpp), before
// its cache holds it: the caches let go of what is not in use. Throws
// corvane::data_waits "WHAT waits: the memory of the game's data is full"
// past the data's memory hard bound (util/data_budget.hpp: in the middle of
// an event, its game ended first).
void make_room_for_made_data(const std::string& file, std::size_t bytes, const std::string& what);
// The text file of the game's data (an area, a description, a film, a table),
// read within data_text_file_bytes and the budgets (compiled_text_costs) and
// normalised as archive::read_text does (a fault in its bytes names the file).
// A text to be lexed and compiled (costs with work_per_token) is admitted by
// its bytes before it is read, and by its tokens (count_tokens) before it is
// returned where they cost more (text_work): a text dense in tokens waits as
// any read does when the rest does not fit, and is refused where its read and
// its tokens together cost more than one file may.
std::string read_data_text(const std::string& file, const data_file_costs& costs = compiled_text_costs,
                           read_need need = read_need::state);

} // namespace corvane::quorvin
