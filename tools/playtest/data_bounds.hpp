#pragma once
// The bounds of the game's data files as the engine holds them, printed for
// the tools that make files at and past each bound (tools/bound-check).

#include <iosfwd>

namespace corvane::playtest {

// One line "NAME=VALUE" a bound, the names those of the engine's constants.
void print_data_bounds(std::ostream& out);

} // namespace corvane::playtest
