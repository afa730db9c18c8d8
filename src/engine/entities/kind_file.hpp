#pragma once
// What the readers of the kind files ("particles.txt", "missiles.txt") share:
// reading the text from the game's archive and skipping a bad entry.

#include <string>

namespace corvane::quorvin {

class token_stream;

// The normalised text of a file of the game's archive; a missing file is
// logged at error level ("Unable to find file 'NAME'.") and reads as empty,
// and so does one whose text cannot be decoded (its error logged, naming it).
std::string read_kind_file(const std::string& name);

// Moves past the rest of a bad line and the block under it; false (logged)
// when the tokens end inside it.
bool skip_entry(token_stream& in);

} // namespace corvane::quorvin
