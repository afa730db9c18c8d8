#pragma once
// The tile map tool's commands: build a tile map file from its text source,
// or dump one through the engine's reader.

#include <ostream>
#include <string>
#include <vector>

namespace corvane::mkmap {

// Runs the command line after the program name; returns the exit status
// (0 success, 1 failure, 2 usage).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corvane::mkmap
