/*
 * Builds the argument list on first use from the argc and argv kept earlier. Only the pointers are
 * kept, so argv must stay valid until the list is built.
 */
#include "core/command_line.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>
#include <utf8.h>

namespace corvane {

namespace {

struct main_arguments {
    int argc = 0;
    char** argv = nullptr;
};

main_arguments& kept_arguments()
{
    static main_arguments kept;
    return kept;
}

} // namespace

void set_main_arguments(int argc, char** argv)
{
    kept_arguments() = {argc, argv};
}

std::vector<std::string> arguments_from_argv(int argc, char** argv)
{
    std::vector<std::string> out;
    if (argv == nullptr)
        return out;
    // Stops at a null entry even before argc. The index in the error counts the program's path as
    // 0.
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        std::string argument(argv[i]);
        if (!utf8::is_valid(argument.begin(), argument.end()))
            BOOST_THROW_EXCEPTION(data_error("Invalid UTF-8 in command-line argument %s", std::to_string(i)));
        out.push_back(std::move(argument));
    }
    return out;
}

std::vector<std::string>& command_line_arguments()
{
    static std::vector<std::string> arguments;
    if (arguments.empty()) {
        const main_arguments& kept = kept_arguments();
        // A throw comes before the assignment, so the next call tries again.
        arguments = arguments_from_argv(kept.argc, kept.argv);
    }
    return arguments;
}

} // namespace corvane
