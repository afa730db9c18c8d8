/*
 * Turns main's arguments into UTF-8 texts and parses them into an option table. set_main_arguments
 * must run before the first reader: command_line_arguments builds its list from the kept argv on
 * demand, and command_line_options::instance parses that list once. Later changes to the list do
 * not reach the table, which the free accessor functions read.
 */
#include "runtime/command_line.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>
#include <iterator>
#include <utf8.h>

namespace corvane {

namespace {

struct main_arguments {
    int argc = 0;
    char** argv = nullptr;
};

// A static inside the function is ready at the first call, even one from another file's static
// constructor. Only the pointer is kept, so argv must stay valid until the list is built.
main_arguments& kept_arguments()
{
    static main_arguments kept;
    return kept;
}

} // namespace

void set_main_arguments(int argc, char** argv) { kept_arguments() = {argc, argv}; }

std::vector<std::string> arguments_from_argv(int argc, char** argv)
{
    std::vector<std::string> out;
    if (argv == nullptr)
        return out;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        std::string argument(argv[i]);
        if (is_valid_utf8(argument)) {
            out.push_back(std::move(argument));
        } else if (i == 0) {
            // The program's path names where the program lies, which the player
            // did not type: the run goes on, as in a start-up folder so named.
            std::string text;
            utf8::replace_invalid(argument.begin(), argument.end(), std::back_inserter(text));
            log(log_level::warning, "Program path '%s' is not valid UTF-8; its invalid bytes are replaced.", text);
            out.push_back(std::move(text));
        } else {
            // The message gives the argument's index, since its text is not valid UTF-8.
            BOOST_THROW_EXCEPTION(data_error("Invalid UTF-8 in command-line argument %s", std::to_string(i)));
        }
    }
    return out;
}

std::vector<std::string>& command_line_arguments()
{
    static std::vector<std::string> arguments;
    // If the conversion throws, the assignment never happens, so the next call finds the list
    // empty and tries again.
    if (arguments.empty()) {
        const main_arguments& kept = kept_arguments();
        arguments = arguments_from_argv(kept.argc, kept.argv);
    }
    return arguments;
}

command_line_options::command_line_options(const std::vector<std::string>& arguments)
{
    bool options_ended = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!options_ended && argument.size() >= 2 && argument[0] == '-' && argument[1] == '-') {
            // The search starts after the dashes and takes the first equals sign: --volume=5=x
            // gives the name volume and the value 5=x. A bare -- counts as an option with an empty
            // name.
            const std::size_t equals = argument.find('=', 2);
            const qstring name(argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals == std::string::npos) {
                // Storing none here keeps --name distinct from --name=; in sequence_ both carry an
                // empty value.
                options_[name].emplace_back();
                sequence_.emplace_back(name, qstring());
            } else {
                const qstring value(argument.substr(equals + 1));
                options_[name].emplace_back(value);
                sequence_.emplace_back(name, value);
            }
        } else if (!options_ended && argument == "-") {
            options_ended = true;
        } else {
            const qstring text(argument);
            sequence_.emplace_back(qstring(), text);
            positional_.push_back(text);
        }
    }
}

const command_line_options& command_line_options::instance()
{
    static const command_line_options options(command_line_arguments());
    return options;
}

const std::vector<boost::optional<qstring>>& command_line_options::option_values(const qstring& name) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<boost::optional<qstring>> none;
    const auto found = options_.find(name);
    return found == options_.end() ? none : found->second;
}

const std::vector<boost::optional<qstring>>& command_line_option_values(const qstring& name)
{
    return command_line_options::instance().option_values(name);
}

const std::vector<qstring>& command_line_positional_arguments()
{
    return command_line_options::instance().positional_arguments();
}

const std::vector<std::pair<qstring, qstring>>& command_line_sequence()
{
    return command_line_options::instance().sequence();
}

} // namespace corvane
