#pragma once
// The process's command-line arguments as UTF-8 texts, the program's path first.

#include <string>
#include <vector>

namespace corvane {

// Keeps main's argc and argv for command_line_arguments.
void set_main_arguments(int argc, char** argv);

// The argument list, built from the kept argv when it is empty. Every argument
// must be valid UTF-8; otherwise corvane::data_error is thrown and the list stays
// empty. An empty argv gives an empty list.
std::vector<std::string>& command_line_arguments();

// Converts argc and argv into texts, all or nothing (see command_line_arguments).
std::vector<std::string> arguments_from_argv(int argc, char** argv);

} // namespace corvane
