#pragma once
// A whole game played by the built playtest driver from a script of
// tests/data/playtest/ under the test's virtual X server, with the software
// driver in a window and the sound off, and what the run leaves behind: the
// tile maps in the order the game loaded them, and the error log's lines
// beyond the three the shutdown writes.

#include "child_process.hpp"
#include "files.hpp"

#include <boost/algorithm/string.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test {

struct playtest_session {
    // The game's user folder (savegames, "completed.txt", the config).
    boost::filesystem::path user;
    // The folder the driver ran in ("log.txt" is there) and took its pictures in ("pictures").
    boost::filesystem::path folder;
    run_result run;
};

// Plays tests/data/playtest/SCRIPT, stopping the game after max_ticks.
inline playtest_session play_script(const std::string& script, int max_ticks)
{
    namespace bfs = boost::filesystem;
    playtest_session s;
    s.user = bfs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "Tessarin Vale";
    s.folder = bfs::current_path() / "run";
    write_file(s.user / "config", "[audio]\neffects=off\nmusic=off\n\n[display]\ndriver=software\ntarget=window\n");
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/tessarinvale-playtest";
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/data/playtest/" + script;
    // What these runs check is where the game went, not its pictures: only
    // the frames of the script's shots are shown.
    s.run = run_program(program,
                        {program, "--script", path, "--shots", "pictures", "--max-ticks", std::to_string(max_ticks),
                         "--draw-only-shots"},
                        s.folder);
    return s;
}

// The tile maps as the game's log names them when it loads them (each once).
inline std::vector<std::string> loaded_maps(const playtest_session& s)
{
    std::vector<std::string> maps;
    std::istringstream lines(read_file(s.folder / "log.txt"));
    for (std::string line; std::getline(lines, line);) {
        const std::string mark = "Loading tile map ";
        if (const auto at = line.find(mark); at != std::string::npos)
            maps.push_back(boost::algorithm::trim_right_copy_if(line.substr(at + mark.size()), boost::is_any_of(".")));
    }
    return maps;
}

// The lines of "error_log.txt" other than the shutdown's own.
inline std::vector<std::string> unexpected_errors(const playtest_session& s)
{
    std::vector<std::string> errors;
    std::istringstream lines(read_file(s.user / "error_log.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || boost::algorithm::ends_with(line, "Shutting down sound system...") ||
            boost::algorithm::ends_with(line, "Sound system successfully shut down.") ||
            boost::algorithm::ends_with(line, "Returning from main..."))
            continue;
        errors.push_back(line);
    }
    return errors;
}

} // namespace corvane::test
