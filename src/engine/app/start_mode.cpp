/*
 * Sorts the command line into a start mode by looking at its end first; what remains between the
 * program's path and that end is kept as options.
 */
#include "engine/app/start_mode.hpp"

#include <cstring>

namespace corvane::quorvin {

namespace {

bool is_savegame_path(const std::string& argument)
{
    // The strict comparison refuses a bare extension and keeps the subtraction below from
    // wrapping.
    const std::size_t n = std::strlen(game::savegame_extension);
    return argument.size() > n && argument.compare(argument.size() - n, n, game::savegame_extension) == 0;
}

} // namespace

start_mode choose_start_mode(const std::vector<std::string>& arguments)
{
    start_mode mode;
    const std::size_t n = arguments.size();
    std::size_t options_end = n;
    // Tested before the savegame form, so "play" wins whatever the last argument ends in. With
    // {program, "play", "intro"}, n is 3, the name is "intro" and options_end becomes 1, which
    // leaves no options.
    if (n > 2 && arguments[n - 2] == "play") {
        mode.kind = start_kind::cutscene;
        mode.name = arguments[n - 1];
        options_end = n - 2;
    } else if (n >= 2 && is_savegame_path(arguments[n - 1])) {
        mode.kind = start_kind::savegame;
        const std::string& path = arguments[n - 1];
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            mode.name = path;
        } else {
            mode.name = path.substr(slash + 1);
            // "/name" lies in the root folder.
            mode.user_folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        options_end = n - 1;
    }
    for (std::size_t i = 1; i < options_end; ++i) {
        mode.options.push_back(arguments[i]);
        if (arguments[i] == "--stress-test")
            mode.stress_test = true;
    }
    return mode;
}

} // namespace corvane::quorvin
