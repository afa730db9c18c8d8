// Lines told once per place: the places kept, the lines left out counted by
// what they are (a repeat of a place told, or a place beyond those kept), and
// the summary line that tells them, at most once a minute and on demand.

#include "core/told_once.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane {
namespace {

class ToldOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_told_once_environment({.now = [this] { return clock; }});
        // Whatever an earlier case left uncounted goes first.
        tell_left_out_lines();
        log.clear();
    }
    void TearDown() override { reset_told_once_environment(); }

    // The summary lines told.
    std::vector<std::string> summaries() const
    {
        std::vector<std::string> found;
        for (const std::string& line : log.texts())
            if (line.rfind("Left out ", 0) == 0)
                found.push_back(line);
        return found;
    }

    std::chrono::steady_clock::time_point clock{};
    test::log_capture log;
};

// Each case tells the places in order to a kind of line that keeps two; the
// summary then says what was left out: repeats of places told, and lines of
// places beyond those kept, which were never told.
TEST_F(ToldOnce, TheSummarySaysWhatWasLeftOut)
{
    const struct {
        const char* what;
        std::vector<std::string> places;
        std::vector<std::string> told;
        const char* summary;
    } cases[] = {
        {"nothing left out", {"a", "b"}, {"a", "b"}, nullptr},
        {"repeats only", {"a", "a", "b", "a"}, {"a", "b"}, "Left out 2 repeated log lines in the last 5 s."},
        {"places beyond those kept only",
         {"a", "b", "c", "d", "e"},
         {"a", "b"},
         "Left out 3 log lines of places beyond those told in the last 5 s."},
        {"both",
         {"a", "b", "c", "a", "c", "b"},
         {"a", "b"},
         "Left out 2 repeated log lines and 2 log lines of places beyond those told in the last 5 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        told_places places(2);
        log.clear();
        std::vector<std::string> told;
        for (const std::string& place : c.places)
            if (places.first(place))
                told.push_back(place);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(summaries().empty()) << "within the minute";
        clock += std::chrono::seconds(5);
        tell_left_out_lines();
        if (c.summary) {
            EXPECT_EQ(summaries(), std::vector<std::string>{c.summary});
        } else {
            EXPECT_TRUE(summaries().empty());
        }
        EXPECT_EQ(untold_left_out_lines(), 0u) << "told and counted afresh";
    }
}

// Both kinds of line count toward the summary a minute after the last, which
// follows the line that passes the minute, and each is counted for itself.
TEST_F(ToldOnce, BothKindsAreCountedAndToldAtMostOnceAMinute)
{
    told_places places(1);
    EXPECT_TRUE(places.first("a"));
    EXPECT_FALSE(places.first("a"));
    EXPECT_FALSE(places.first("b"));
    EXPECT_FALSE(places.first("b"));
    EXPECT_EQ(untold_left_out_lines(), 3u);
    EXPECT_EQ(untold_repeated_lines(), 1u) << "a place beyond those kept is no repeat, however often met";
    clock += left_out_summary_interval;
    EXPECT_FALSE(places.first("a"));
    EXPECT_EQ(summaries(),
              std::vector<std::string>{
                  "Left out 2 repeated log lines and 2 log lines of places beyond those told in the last 60 s."});
    EXPECT_EQ(untold_left_out_lines(), 0u);

    // Forgotten, the places are told again; the room is theirs.
    places.forget();
    EXPECT_TRUE(places.first("b"));
    EXPECT_FALSE(places.first("a"));
    EXPECT_EQ(untold_repeated_lines(), 0u);
    EXPECT_EQ(untold_left_out_lines(), 1u);
}

// Kinds that share a bound keep their places together: past it a new place
// of any kind is not told, only counted as a place beyond those told (never
// as a repeat), while places told stay repeats. What a kind forgets, or keeps
// no more when it goes, is room for the others.
TEST_F(ToldOnce, KindsThatShareABoundTellNoMorePlacesTogetherThanItHolds)
{
    told_share share(3);
    told_places sounds(10, share);
    told_places films(10, share);
    told_places own(1);
    EXPECT_TRUE(sounds.first("a"));
    EXPECT_TRUE(films.first("a")) << "a place of one kind leaves the others' untold";
    EXPECT_TRUE(sounds.first("b"));
    EXPECT_EQ(share.kept(), 3u);
    EXPECT_TRUE(own.first("x")) << "a kind of its own is not bounded by the share";
    bool repeat = true;
    EXPECT_FALSE(films.first("c", repeat));
    EXPECT_FALSE(repeat);
    EXPECT_FALSE(sounds.first("d"));
    EXPECT_FALSE(sounds.first("a", repeat));
    EXPECT_TRUE(repeat);
    EXPECT_EQ(untold_repeated_lines(), 1u);
    EXPECT_EQ(untold_left_out_lines(), 3u);
    clock += std::chrono::seconds(2);
    tell_left_out_lines();
    EXPECT_EQ(summaries(), std::vector<std::string>{"Left out 1 repeated log lines and 2 log lines of places "
                                                    "beyond those told in the last 2 s."});

    // The room a kind gives back, by forgetting or by going, is the others'.
    sounds.forget();
    EXPECT_EQ(share.kept(), 1u);
    EXPECT_TRUE(films.first("c"));
    {
        told_places music(10, share);
        EXPECT_TRUE(music.first("m"));
        EXPECT_FALSE(films.first("e"));
    }
    EXPECT_TRUE(films.first("e"));
    forget_all_told_places();
    EXPECT_EQ(share.kept(), 0u);
    EXPECT_TRUE(films.first("a"));
}

} // namespace
} // namespace corvane
