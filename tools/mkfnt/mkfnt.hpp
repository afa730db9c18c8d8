#pragma once
// The font tool's commands: build a .fnt from its text source, turn a .fnt
// back into source, or draw a preview of it.

#include <ostream>
#include <string>
#include <vector>

namespace corvane::mkfnt {

// Runs the command line after the program name; returns the exit status
// (0 success, 1 failure, 2 usage).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace corvane::mkfnt
