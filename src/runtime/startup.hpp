#pragma once
// The start-up wrapper that runs the game's main function inside the framework:
// log files, resource search path, module start and stop, the flush of pending
// archive writes on every way out, and the report of an escaping exception
// (corvane::top_level_report, core/error.hpp, which the background writers use too).

#include "core/error.hpp"

namespace corvane {

// Keeps argc and argv for the argument list, then runs `main` in the wrapper.
// Returns main's result, or after an escaping exception 0 for a quit request
// and 1 for anything else.
int run_main(int argc, char** argv, int (*main)());
int run_main(int argc, char** argv, int (*main)(int, char**));
// Runs `main` in the wrapper without keeping any arguments.
int run_main(int (*main)());

} // namespace corvane
