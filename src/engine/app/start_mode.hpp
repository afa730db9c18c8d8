#pragma once
// What the command line asks the game to do: play one cutscene ("play" NAME as
// the last two arguments), load a savegame (a last argument ending in
// ".tessarinvale_savegame"; its folder becomes the current user folder), or
// start normally. "--stress-test" plays the music test first; every other
// option, "--config" among them, is accepted and ignored.

#include "engine/game/savegame.hpp"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace corvane::quorvin {

enum class start_kind { normal, savegame, cutscene };

struct start_mode {
    start_kind kind = start_kind::normal;
    // The cutscene's name, or the savegame's file name (extension included).
    std::string name;
    // Savegame mode: the savegame's folder (empty when the path has none), the
    // current user folder for the run.
    boost::filesystem::path user_folder;
    bool stress_test = false;
    // The arguments read as options.
    std::vector<std::string> options;
};

// The mode for an argument list whose first entry is the program's path. In a
// savegame path only "/" separates folders ("\" is an ordinary character in
// file names here).
start_mode choose_start_mode(const std::vector<std::string>& arguments);

} // namespace corvane::quorvin
