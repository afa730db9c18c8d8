// The section profiler's arithmetic, with the clock replaced by a counter that
// the test advances by hand.

#include "util/section_profiler.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

namespace prof = corvane::section_profiler;
using corvane::qstring;

// The profiler's state belongs to the namespace and not to an object, so each test has to start
// from a reset and leave nothing behind for the next one.
class SectionProfiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        prof::reset();
        prof::set_clock([this] { return now_us_; });
    }
    void TearDown() override
    {
        // The installed clock captures this fixture's address, so it must be taken out before the
        // fixture is destroyed.
        prof::set_clock(nullptr);
        prof::reset();
    }

    // The clock counts microseconds; a negative argument turns it back.
    void advance_ms(std::int64_t ms) { now_us_ += ms * 1000; }

    // A name that was never charged reads as a zero timing, so a test can expect 0 without first
    // checking that the entry exists.
    static prof::timing timing_of(const prof::stats& s, const char* name)
    {
        const auto found = s.times.find(qstring(name));
        return found == s.times.end() ? prof::timing{} : found->second;
    }
    static std::int32_t calls_of(const prof::stats& s, const char* name)
    {
        const auto found = s.calls.find(qstring(name));
        return found == s.calls.end() ? 0 : found->second;
    }

    // The expectations rest on differences between readings, not on this starting value.
    std::int64_t now_us_ = 1'000'000'000;
};

TEST_F(SectionProfiler, InclusiveAndSelfTimesOfNestedSections)
{
    prof::push("A");
    advance_ms(10);
    prof::push("B");
    advance_ms(5);
    prof::pop("B");
    advance_ms(3);
    prof::pop("A");
    const auto& t = prof::totals();
    // A is open for 10 + 5 + 3 = 18 ms, but the 5 ms under B count as self time of B alone, which
    // leaves A 10 + 3 = 13.
    EXPECT_EQ(timing_of(t, "A").inclusive_ms, 18);
    EXPECT_EQ(timing_of(t, "A").self_ms, 13);
    EXPECT_EQ(timing_of(t, "B").inclusive_ms, 5);
    EXPECT_EQ(timing_of(t, "B").self_ms, 5);
    EXPECT_EQ(t.total_ms, 18);
    EXPECT_TRUE(prof::stack().empty());
}

TEST_F(SectionProfiler, TimeWithNothingOpenCountsOnlyInTheTotal)
{
    // The first reading has no earlier one to measure from, so it charges nothing and only starts
    // the 40 ms.
    prof::count("frame"); // first reading
    advance_ms(40);
    prof::count("frame");
    EXPECT_EQ(prof::totals().total_ms, 40);
    EXPECT_TRUE(prof::totals().times.empty());
}

TEST_F(SectionProfiler, ASectionOpenTwiceIsChargedTwice)
{
    prof::push("A");
    prof::push("A");
    advance_ms(10);
    prof::pop("A");
    // Both stack entries named A are charged 10 ms inclusive, giving 20, while self time goes to
    // the top entry alone and stays 10.
    EXPECT_EQ(timing_of(prof::totals(), "A").inclusive_ms, 20);
    EXPECT_EQ(timing_of(prof::totals(), "A").self_ms, 10);
    ASSERT_EQ(prof::stack().size(), 1u);
    EXPECT_EQ(prof::stack()[0], qstring("A"));
}

TEST_F(SectionProfiler, PopRemovesTheMostRecentOccurrence)
{
    prof::push("A");
    prof::push("B");
    prof::push("A");
    // B is not on top here: pop searches down from the top and closes the gap, leaving the two A
    // entries.
    prof::pop("B");
    EXPECT_EQ(prof::stack(), (std::vector<qstring>{"A", "A"}));
    prof::push("B");
    prof::push("C");
    prof::pop("A"); // A, A, B, C -> A, B, C
    EXPECT_EQ(prof::stack(), (std::vector<qstring>{"A", "B", "C"}));
    // A name that is not on the stack leaves it unchanged.
    prof::pop("missing");
    EXPECT_EQ(prof::stack().size(), 3u);
}

TEST_F(SectionProfiler, ASecondCompletesAtExactly1000Ms)
{
    prof::push("A");
    advance_ms(990);
    prof::count("X");
    prof::count("X");
    prof::count("X");
    EXPECT_EQ(calls_of(prof::totals(), "X"), 3);
    EXPECT_EQ(prof::last_second().total_ms, 0); // nothing completed yet
    advance_ms(25);
    // This tick brings the running second to 990 + 25 = 1015 ms: 1000 of them complete it and 15
    // open the next. The time is split before the call is counted, so Y lands in the new second.
    prof::count("Y");
    const auto& last = prof::last_second();
    EXPECT_EQ(last.total_ms, 1000);
    EXPECT_EQ(timing_of(last, "A").inclusive_ms, 1000);
    EXPECT_EQ(calls_of(last, "X"), 3);
    EXPECT_EQ(calls_of(last, "Y"), 0); // counted in the new second
    EXPECT_EQ(prof::totals().total_ms, 1015);
    EXPECT_EQ(calls_of(prof::totals(), "X"), 3);
    // The new second starts with the 15 ms left over; at exactly 1000 ms it is
    // still open, one more millisecond completes it.
    advance_ms(985);
    prof::count("Z");
    EXPECT_EQ(calls_of(prof::last_second(), "Y"), 0);
    advance_ms(1);
    prof::count("Z");
    EXPECT_EQ(calls_of(prof::last_second(), "Y"), 1);
    EXPECT_EQ(calls_of(prof::last_second(), "X"), 0);
    // A was never popped, so it is charged for the whole of the second that just ended.
    EXPECT_EQ(timing_of(prof::last_second(), "A").self_ms, 1000);
}

TEST_F(SectionProfiler, ALongPauseCompletesOneSecondPerTick)
{
    prof::push("A");
    advance_ms(3500);
    prof::count("t");
    EXPECT_EQ(prof::last_second().total_ms, 1000);
    EXPECT_EQ(prof::totals().total_ms, 3500);
    // 2500 ms carried: each later tick completes one more second.
    prof::count("t");
    // The first "t" was counted after its tick had closed a second, so it belongs to the one
    // closed here. The second "t" likewise shows up at the third tick, when 1500 of the 2500 ms
    // are left.
    EXPECT_EQ(calls_of(prof::last_second(), "t"), 1);
    prof::count("t");
    EXPECT_EQ(calls_of(prof::last_second(), "t"), 1);
    EXPECT_EQ(timing_of(prof::last_second(), "A").inclusive_ms, 1000);
}

TEST_F(SectionProfiler, AClockThatStepsBackChargesNegativeTime)
{
    prof::push("A");
    advance_ms(10);
    prof::count("x");
    advance_ms(-4);
    prof::count("x");
    // The backward step is charged like any other difference: 10 - 4 = 6.
    EXPECT_EQ(timing_of(prof::totals(), "A").inclusive_ms, 6);
    EXPECT_EQ(prof::totals().total_ms, 6);
}

TEST_F(SectionProfiler, ElapsedTimeIsTruncatedToWholeMilliseconds)
{
    prof::push("A");
    // 1999 µs is one whole millisecond; rounding would give 2.
    now_us_ += 1999;
    prof::count("x");
    EXPECT_EQ(prof::totals().total_ms, 1);
}

// This test runs without the fixture and so on the real clock, which is why it can only check a
// wide range.
TEST(SectionProfilerClock, TheSystemClockAdvances)
{
    prof::reset();
    prof::push("A");
    prof::pop("A");
    EXPECT_GE(prof::totals().total_ms, 0);
    EXPECT_LT(prof::totals().total_ms, 1000);
}

} // namespace
