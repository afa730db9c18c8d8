/*
 * Checks that a --date option moves the program's clock to another day while the time of day goes
 * on as before. apply_date_options turns the arguments into a shift held in date_offset, and
 * current_time returns the local time with that shift added. The shift is shared by the whole
 * program, so the fixture clears it around each test. Valid and invalid spellings run as two
 * parameterised suites, and a log capture shows whether an error was reported.
 */
#include "log_capture.hpp"
#include "runtime/date_override.hpp"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using boost::gregorian::date;
using boost::posix_time::ptime;
using boost::posix_time::second_clock;
using boost::posix_time::time_duration;

// Resets the shift on both sides of a test: before, so that earlier code cannot influence it, and
// after, so that no shifted clock is left behind for other tests.
class DateOverride : public ::testing::Test {
protected:
    void SetUp() override { date_offset() = time_duration(0, 0, 0); }
    void TearDown() override { date_offset() = time_duration(0, 0, 0); }
};

TEST_F(DateOverride, WithoutTheOptionTheClockIsTheLocalTime)
{
    test::log_capture log;
    apply_date_options({"tessarinvale", "play", "intro"});
    EXPECT_EQ(date_offset(), time_duration(0, 0, 0));
    // Read between two readings of the clock: no bound on the time between them.
    const ptime before = second_clock::local_time();
    const ptime now = current_time();
    const ptime after = second_clock::local_time();
    // The clock counts whole seconds, so all three readings are often equal; the comparisons must
    // allow that.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_TRUE(log.lines().empty());
}

struct valid_case {
    const char* argument;
    date expected;
};

class ValidDate : public DateOverride, public ::testing::WithParamInterface<valid_case> {};

TEST_P(ValidDate, ShiftsTheClockToThatDayKeepingTheTimeOfDay)
{
    test::log_capture log;
    // The shifted clock is read between two readings of the real one, all on one
    // day (a run across midnight is tried again): its time of day lies between
    // theirs, however long the steps take.
    ptime before, shifted, after;
    // Applying the option again on a retry is harmless, because the shift is worked out afresh
    // from the real day and does not add to the previous one.
    do {
        before = second_clock::local_time();
        apply_date_options({"tessarinvale", GetParam().argument});
        shifted = current_time();
        after = second_clock::local_time();
    } while (before.date() != after.date());
    EXPECT_TRUE(log.lines().empty());
    // The shift must be a whole number of days, 86400 seconds each. The remainder is also zero for
    // the negative shifts of past dates.
    EXPECT_EQ(date_offset().total_seconds() % 86400, 0);
    EXPECT_EQ(shifted.date(), GetParam().expected);
    EXPECT_LE(before.time_of_day(), shifted.time_of_day());
    EXPECT_LE(shifted.time_of_day(), after.time_of_day());
}

// Covers numeric months, short and full month names in any case, and several separators. In
// "2019,,1,,2,9" repeated separators count as one and the fourth field is ignored, giving 2
// January 2019. The years 1400 and 9999 are the ends of the range that Boost's gregorian date
// supports.
INSTANTIATE_TEST_SUITE_P(Texts, ValidDate,
                         ::testing::Values(valid_case{"--date=2019-12-25", date(2019, 12, 25)},
                                           valid_case{"--date=2019/Dec/25", date(2019, 12, 25)},
                                           valid_case{"--date=2019 december 25", date(2019, 12, 25)},
                                           valid_case{"--date=2019.DECEMBER.25", date(2019, 12, 25)},
                                           valid_case{"--date=2020-02-29", date(2020, 2, 29)},
                                           valid_case{"--date=2019,,1,,2,9", date(2019, 1, 2)},
                                           valid_case{"--date=9999-12-31", date(9999, 12, 31)},
                                           valid_case{"--date=1400-01-01", date(1400, 1, 1)}));

class InvalidDate : public DateOverride, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidDate, LogsOneErrorAndLeavesTheOffset)
{
    test::log_capture log;
    apply_date_options({"tessarinvale", GetParam()});
    EXPECT_EQ(date_offset(), time_duration(0, 0, 0));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, 3);
    const std::string text = log.texts()[0];
    // A search backwards from position 0 can match only at the start, so this is a prefix check.
    // The next check requires some text between the quotes, even for an empty date.
    EXPECT_EQ(text.rfind("Invalid date: '", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Invalid date: ''").size()) << text;
    EXPECT_EQ(text.back(), '\'');
}

// Each text fails in its own way: no date, no day, 29 February outside a leap year, month 13, an
// unknown month name, a year that is no number, years just below and far above the supported
// range, and day 32.
INSTANTIATE_TEST_SUITE_P(Texts, InvalidDate,
                         ::testing::Values("--date=", "--date=2019-12", "--date=2019-02-29", "--date=2019-13-01",
                                           "--date=2019-Foo-25", "--date=year-1-1", "--date=1399-12-31",
                                           "--date=99999-1-1", "--date=2019-12-32"));

// The option must match in lower case, with both dashes and the equals sign, from the first
// character of the argument. Anything else is passed over without an error.
TEST_F(DateOverride, OtherSpellingsAreNotTheOption)
{
    test::log_capture log;
    apply_date_options({"tessarinvale", "--DATE=2019-12-25", "-date=2019-12-25", "--date", "x--date=2019-12-25"});
    EXPECT_EQ(date_offset(), time_duration(0, 0, 0));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DateOverride, LastValidOptionWinsAndEachBadOneLogs)
{
    test::log_capture log;
    // The valid dates replace one another, so 2019 wins over 2000. The bad one that follows logs
    // an error but does not clear the shift.
    apply_date_options({"tessarinvale", "--date=2000-01-01", "--date=2019-12-25", "--date=bad"});
    EXPECT_EQ(current_time().date(), date(2019, 12, 25));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(DateOverride, ProgramPathIsScannedToo)
{
    // The date stands at index 0, where the program path normally is; the scan does not skip that
    // element.
    apply_date_options({"--date=2001-02-03"});
    EXPECT_EQ(current_time().date(), date(2001, 2, 3));
}

TEST_F(DateOverride, PastDateGivesANegativeOffset)
{
    apply_date_options({"p", "--date=2001-02-03"});
    EXPECT_TRUE(date_offset().is_negative());
}

} // namespace
} // namespace corvane
