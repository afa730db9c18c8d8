#pragma once
// The process's command-line arguments as UTF-8 texts, the program's path first,
// and the option table parsed from them.

#include "util/qstring.hpp"

#include <boost/optional.hpp>
#include <boost/unordered_map.hpp>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// Keeps main's argc and argv for command_line_arguments.
void set_main_arguments(int argc, char** argv);

// The argument list, built from the kept argv when it is empty. Every argument
// after the program's path must be valid UTF-8; otherwise corvane::data_error is
// thrown and the list stays empty. A program path that is no UTF-8 is kept with
// its invalid bytes replaced by U+FFFD, after a warning. An empty argv gives an
// empty list.
std::vector<std::string>& command_line_arguments();

// Converts argc and argv into texts, all or nothing after the program's path (see
// command_line_arguments).
std::vector<std::string> arguments_from_argv(int argc, char** argv);

// Options of the forms --name and --name=value, and the other arguments. Every
// argument after the program's path is examined until a lone "-", which is dropped
// and makes every later argument positional. The table accepts every argument.
class command_line_options {
public:
    // `arguments` starts with the program's path, which is never examined.
    explicit command_line_options(const std::vector<std::string>& arguments);

    // The process's table, built from command_line_arguments on first use.
    static const command_line_options& instance();

    // One entry per occurrence of the name, in order: the value, or none without "=".
    // An empty vector for a name that never occurred.
    const std::vector<boost::optional<qstring>>& option_values(const qstring& name) const;
    // Every argument that is not an option, in order.
    const std::vector<qstring>& positional_arguments() const { return positional_; }
    // Every argument in order: (name, value or "") for an option, ("", text) otherwise.
    const std::vector<std::pair<qstring, qstring>>& sequence() const { return sequence_; }

private:
    boost::unordered_map<qstring, std::vector<boost::optional<qstring>>> options_;
    std::vector<qstring> positional_;
    std::vector<std::pair<qstring, qstring>> sequence_;
};

// The accessors of the process's option table.
const std::vector<boost::optional<qstring>>& command_line_option_values(const qstring& name);
const std::vector<qstring>& command_line_positional_arguments();
const std::vector<std::pair<qstring, qstring>>& command_line_sequence();

} // namespace corvane
