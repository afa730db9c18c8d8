// The failures of one kind of named data: each remembered with its stand-in
// among the last few, the oldest forgotten first; each told once per place,
// the repeats counted; and a missing file told by its name.

#include "core/data_failures.hpp"

#include "core/error.hpp"
#include "left_out_lines.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace corvane {
namespace {

TEST(DataFailures, TheLastFailuresAreRememberedWithTheirStandInsTheOldestForgottenFirst)
{
    data_failures<int> failures(3, 16);
    EXPECT_EQ(failures.find("a"), nullptr);
    failures.add("a", 1);
    failures.add("b", 2);
    failures.add("c", 3);
    ASSERT_NE(failures.find("a"), nullptr);
    EXPECT_EQ(*failures.find("a"), 1);
    // A name again takes its new stand-in and keeps its place in the order.
    failures.add("a", 10);
    EXPECT_EQ(*failures.find("a"), 10);
    EXPECT_EQ(failures.size(), 3u);
    failures.add("d", 4);
    EXPECT_EQ(failures.find("a"), nullptr) << "the oldest failure is forgotten";
    EXPECT_EQ(*failures.find("b"), 2);
    EXPECT_EQ(*failures.find("d"), 4);
    EXPECT_EQ(failures.size(), 3u);
    failures.forget();
    EXPECT_EQ(failures.size(), 0u);
    EXPECT_EQ(failures.find("d"), nullptr);

    // Nothing remembered at all: each failure is asked again.
    data_failures<> none(0, 16);
    none.add("a", {});
    EXPECT_EQ(none.find("a"), nullptr);
    EXPECT_EQ(none.size(), 0u);
}

// A kind whose failures are raised again (a level, a film, a monster
// description) reads a failed name no more while it is remembered; a quit in
// the middle of a read is no failure of the name, nor one a script made up too
// long to keep.
TEST(DataFailures, AFailureIsRaisedAgainWithoutReadingButAQuitOrAnUnkeptNameIsNotRemembered)
{
    struct quit : quit_request {};
    struct case_ {
        const char* what;
        bool keep;
        bool quits;
        bool remembered;
    };
    for (const case_ c :
         {case_{"a damaged file", true, false, true}, case_{"a name too long to keep", false, false, false},
          case_{"a quit while reading", true, true, false}}) {
        SCOPED_TRACE(c.what);
        data_errors failures;
        int reads = 0;
        const auto read = [&]() -> int {
            ++reads;
            if (c.quits)
                throw quit{};
            throw std::runtime_error("damaged");
        };
        for (int i = 0; i < 3; ++i) {
            if (c.quits)
                EXPECT_THROW(read_remembering_failure(failures, "x", c.keep, read), quit_request);
            else
                EXPECT_THROW(read_remembering_failure(failures, "x", c.keep, read), std::runtime_error);
        }
        EXPECT_EQ(reads, c.remembered ? 1 : 3);
        EXPECT_EQ(failures.size(), c.remembered ? 1u : 0u);
    }
    // A name that reads is given and nothing is remembered.
    data_errors failures;
    EXPECT_EQ(read_remembering_failure(failures, "y", true, [] { return 7; }), 7);
    EXPECT_EQ(failures.size(), 0u);
}

TEST(DataFailures, EachFailureIsToldOncePerPlaceAndTheRepeatsAreCounted)
{
    const test::left_out_lines left_out;
    data_failures<> failures(64, 2);
    EXPECT_TRUE(failures.add("a", {}));
    EXPECT_FALSE(failures.add("a", {}));
    EXPECT_TRUE(failures.add("a", {}, "a script's line"));
    EXPECT_FALSE(failures.add("b", {}, "a script's line"));
    // Past the places told, a new one is only counted.
    EXPECT_FALSE(failures.add("c", {}));
    EXPECT_NE(failures.find("c"), nullptr) << "remembered all the same";
    EXPECT_EQ(left_out.counted(), 3u);
    // Remembered without telling: the callers tell it (nothing counted).
    failures.remember("d", {});
    EXPECT_NE(failures.find("d"), nullptr);
    EXPECT_EQ(left_out.counted(), 3u);
    // Forgotten, each is told again.
    failures.forget();
    EXPECT_TRUE(failures.add("a", {}));
}

TEST(DataFailures, AMissingFileIsToldByItsNameAnotherFaultByItsText)
{
    EXPECT_EQ(data_fault_text(file_not_found("sounds/step.opus")), "Unable to find file 'sounds/step.opus'.");
    data_error damaged("Not an opus file.");
    name_file(damaged, "sounds/step.opus");
    EXPECT_EQ(data_fault_text(damaged), "corvane::data_error: Not an opus file. (file 'sounds/step.opus')");
    EXPECT_EQ(data_fault_text(std::runtime_error("Unable to load font")), "Unable to load font");
}

} // namespace
} // namespace corvane
