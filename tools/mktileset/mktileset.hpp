#pragma once
// The tileset tool's commands: build a tileset file from a description and its
// PNG sheets, dump one through the engine's reader, or draw its contact sheet.

#include <ostream>
#include <string>
#include <vector>

namespace corvane::mktileset {

// Runs the command line after the program name; returns the exit status
// (0 success, 1 failure, 2 usage).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corvane::mktileset
