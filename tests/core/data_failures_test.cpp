// The failures of one kind of named data: each name the data holds remembered
// with its stand-in for as long as the program runs, whatever order the names
// come in; a name it does not hold not remembered at all; each told once per
// place, the repeats counted; and a missing file told by its name.

#include "core/data_failures.hpp"

#include "core/error.hpp"
#include "left_out_lines.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

// The data of a test: the names it holds, and how often it was asked.
struct test_data {
    std::set<std::string> members;
    int lookups = 0;
    data_holds holds()
    {
        return [this](const std::string& name) {
            ++lookups;
            return members.count(name) != 0;
        };
    }
};

test_data data_of(int n)
{
    test_data data;
    for (int i = 0; i < n; ++i)
        data.members.insert("m" + std::to_string(i));
    return data;
}

TEST(DataFailures, EveryFailedNameTheDataHoldsIsRememberedWhateverOrderTheNamesComeIn)
{
    // More names than any count of recent failures would keep, named in turn
    // again and again, and a name the data does not hold between them.
    test_data data = data_of(300);
    data_failures<int> failures(data.holds());
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 300; ++i) {
            const std::string name = "m" + std::to_string(i);
            if (round == 0) {
                EXPECT_EQ(failures.find(name), nullptr) << name;
                failures.add(name, i);
            } else {
                ASSERT_NE(failures.find(name), nullptr) << name << " forgotten in round " << round;
                EXPECT_EQ(*failures.find(name), i);
            }
            failures.add("made up " + std::to_string(round * 1000 + i), -1);
        }
    EXPECT_EQ(failures.size(), 300u) << "no name the data lacks is kept";
    EXPECT_EQ(failures.find("made up 5"), nullptr);
    // A name again takes its new stand-in.
    failures.add("m0", 10);
    EXPECT_EQ(*failures.find("m0"), 10);
    failures.forget();
    EXPECT_EQ(failures.size(), 0u);
    EXPECT_EQ(failures.find("m1"), nullptr);

    // No data at all: nothing is remembered.
    data_failures<> none(data_holds{});
    none.add("a", {});
    EXPECT_EQ(none.find("a"), nullptr);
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
        test_data data = data_of(1);
        data_errors failures(data.holds());
        int reads = 0;
        const auto read = [&]() -> int {
            ++reads;
            if (c.quits)
                throw quit{};
            throw std::runtime_error("damaged");
        };
        for (int i = 0; i < 3; ++i) {
            if (c.quits)
                EXPECT_THROW(read_remembering_failure(failures, "m0", c.keep, read), quit_request);
            else
                EXPECT_THROW(read_remembering_failure(failures, "m0", c.keep, read), std::runtime_error);
        }
        EXPECT_EQ(reads, c.remembered ? 1 : 3);
        EXPECT_EQ(failures.size(), c.remembered ? 1u : 0u);
    }
    // A name that reads is given and nothing is remembered.
    test_data data = data_of(1);
    data_errors failures(data.holds());
    EXPECT_EQ(read_remembering_failure(failures, "m0", true, [] { return 7; }), 7);
    EXPECT_EQ(failures.size(), 0u);
    // A name the data does not hold is asked of the reader each time (which
    // finds nothing in the index), never remembered.
    int reads = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(read_remembering_failure(failures, "gone", true,
                                              [&]() -> int {
                                                  ++reads;
                                                  throw file_not_found("gone");
                                              }),
                     file_not_found);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(failures.size(), 0u);
}

TEST(DataFailures, EachFailureIsToldOncePerPlaceAndTheRepeatsAreCounted)
{
    const test::left_out_lines left_out;
    test_data data = data_of(0);
    data.members = {"a", "b", "c", "d"};
    data_failures<> failures(data.holds(), 2);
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
    // A name the data does not hold is told as any other, and kept nowhere.
    EXPECT_FALSE(failures.add("e", {}));
    EXPECT_EQ(failures.find("e"), nullptr);
    failures.remember("e", {});
    EXPECT_EQ(failures.find("e"), nullptr);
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
