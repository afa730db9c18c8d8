// The sample game played from the intro to the conclusion by the shortest way
// (tests/data/playtest/shortest_route.txt) through the built playtest driver
// under a virtual X server: every room is entered in the route's order (a
// map is loaded once, when its room is first entered), the frost heart ends
// the game with "completed.txt" in the user folder and the first chapter
// recorded as reached, and nothing is logged as an error on the way.

#include "child_process.hpp"
#include "files.hpp"

#include <boost/algorithm/string.hpp>
#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

TEST(ShortestRoute, PlaysFromTheIntroToTheConclusion)
{
    const bfs::path user = bfs::path(std::getenv("XDG_DATA_HOME")) / "Corvane" / "Tessarin Vale";
    test::write_file(user / "config", "[audio]\neffects=off\nmusic=off\n\n[display]\ndriver=software\ntarget=window\n");
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/tessarinvale-playtest";
    const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/data/playtest/shortest_route.txt";
    const test::run_result run =
        test::run_program(program, {program, "--script", script, "--shots", "pictures", "--max-ticks", "10000"},
                          bfs::current_path() / "run");
    ASSERT_EQ(run.status, 0) << run.console;

    // The rooms, as their maps are loaded.
    const std::string log = test::read_file(bfs::current_path() / "run" / "log.txt");
    std::vector<std::string> rooms;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string mark = "Loading tile map ";
        if (const auto at = line.find(mark); at != std::string::npos)
            rooms.push_back(boost::algorithm::trim_right_copy_if(line.substr(at + mark.size()), boost::is_any_of(".")));
    }
    const std::vector<std::string> route = {"cavern_hollow", "cavern_market", "cavern_shore", "vale_lake",
                                            "cavern_isle",   "cavern_deep",   "cavern_shaft", "cavern_gallery",
                                            "cavern_falls",  "cavern_heart"};
    EXPECT_THAT(rooms, ::testing::IsSupersetOf(route));
    const auto order = [&](const std::string& map) { return std::find(rooms.begin(), rooms.end(), map); };
    for (std::size_t i = 1; i < route.size(); ++i)
        EXPECT_LT(order(route[i - 1]), order(route[i]))
            << route[i - 1] << " before " << route[i] << " in " << ::testing::PrintToString(rooms);

    // The end of the game: the archive's "completed.txt" in the user folder.
    ASSERT_TRUE(bfs::exists(user / "completed.txt"));
    EXPECT_THAT(test::read_file(user / "completed.txt"), ::testing::HasSubstr("complete"));
    EXPECT_THAT(test::read_file(user / "config"), ::testing::HasSubstr("max_chapter=1"));

    // Only the shutdown's own lines are logged at error level.
    std::istringstream errors(test::read_file(user / "error_log.txt"));
    for (std::string line; std::getline(errors, line);) {
        if (line.empty())
            continue;
        EXPECT_TRUE(boost::algorithm::ends_with(line, "Shutting down sound system...") ||
                    boost::algorithm::ends_with(line, "Sound system successfully shut down.") ||
                    boost::algorithm::ends_with(line, "Returning from main..."))
            << line;
    }
}

} // namespace
} // namespace corvane
