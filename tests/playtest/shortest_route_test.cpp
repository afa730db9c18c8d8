// The sample game played from the intro to the conclusion by the shortest way
// (tests/data/playtest/shortest_route.txt) through the built playtest driver
// under a virtual X server: every room is entered in the route's order (a
// map is loaded once, when its room is first entered), the frost heart ends
// the game with "completed.txt" in the user folder and the first chapter
// recorded as reached, and nothing is logged as an error on the way.

#include "playtest_session.hpp"

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

namespace bfs = boost::filesystem;

TEST(ShortestRoute, PlaysFromTheIntroToTheConclusion)
{
    const test::playtest_session s = test::play_script("shortest_route.txt", 10000);
    ASSERT_EQ(s.run.status, 0) << s.run.console;

    // The rooms, as their maps are loaded, in the order of the route.
    const std::vector<std::string> rooms = test::loaded_maps(s);
    const std::vector<std::string> route = {"cavern_hollow", "cavern_market", "cavern_shore", "vale_lake",
                                            "cavern_isle",   "cavern_deep",   "cavern_shaft", "cavern_gallery",
                                            "cavern_falls",  "cavern_heart"};
    EXPECT_THAT(rooms, ::testing::IsSupersetOf(route));
    const auto order = [&](const std::string& map) { return std::find(rooms.begin(), rooms.end(), map); };
    for (std::size_t i = 1; i < route.size(); ++i)
        EXPECT_LT(order(route[i - 1]), order(route[i]))
            << route[i - 1] << " before " << route[i] << " in " << ::testing::PrintToString(rooms);

    // The end of the game: the archive's "completed.txt" in the user folder.
    ASSERT_TRUE(bfs::exists(s.user / "completed.txt"));
    EXPECT_THAT(test::read_file(s.user / "completed.txt"), ::testing::HasSubstr("complete"));
    EXPECT_THAT(test::read_file(s.user / "config"), ::testing::HasSubstr("max_chapter=1"));

    // Only the shutdown's own lines are logged at error level.
    EXPECT_THAT(test::unexpected_errors(s), ::testing::IsEmpty());
}

} // namespace
} // namespace corvane
