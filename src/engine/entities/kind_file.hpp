#pragma once
// What the readers of the kind files ("particles.txt", "missiles.txt") share:
// reading the text from the game's archive and skipping a bad entry.

#include "core/error.hpp"
#include "core/text_errors.hpp"

#include <string>

namespace corvane::quorvin {

class token_stream;

// Logs the error that left a kind file out (at error level; it names the file).
void tell_kind_file_fault(const data_error& e);

// The table read by `read` from the text of the kind file `name`, its errors
// told as the file's (core/text_errors.hpp). A file refused whole (errors past
// max_text_errors) is told and gives the empty table, which the caller keeps:
// the file is never read again.
template <typename Table, typename Read> Table read_kind_table(const std::string& name, Read&& read)
{
    try {
        text_errors errors(name);
        return read();
    } catch (const data_error& e) {
        tell_kind_file_fault(e);
        return Table{};
    }
}

// The normalised text of a file of the game's archive; a missing file is
// logged at error level ("Unable to find file 'NAME'.") and reads as empty,
// and so does one whose text cannot be decoded (its error logged, naming it).
// The file is what the game's state needs, read at once (util/data_budget.hpp):
// only a read past the frame's hang guard, or past the data's memory hard
// bound (in the middle of an event, its game ended first), raises
// corvane::data_waits.
// The caller keeps no table then, and the lookup that asked fails this time
// (a script's error, or the engine's missile or particle left out, told
// once); the file is read at a later ask.
std::string read_kind_file(const std::string& name);

// Moves past the rest of a bad line and the block under it; false (logged)
// when the tokens end inside it.
bool skip_entry(token_stream& in);

} // namespace corvane::quorvin
