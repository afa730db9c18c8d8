/*
 * Checks the exception classes from throw to report: which handlers catch them, what their what()
 * says, which details they carry and how they reach the log. Details are attached with the <<
 * operator or by constructors and read back by tag with boost::get_error_info, which gives null
 * for one not set. Both what() and diagnostic_text are built from them, so many tests compare the
 * typed value with the text. The last tests send exceptions through log_exception and
 * top_level_report and read the outcome from a captured log or a sink of their own.
 */
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/log_sink.hpp"
#include "log_capture.hpp"

#include <algorithm>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>
#include <boost/throw_exception.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Error, FileNotFoundReportsFixedTextAndCarriesTheName)
{
    try {
        BOOST_THROW_EXCEPTION(file_not_found("maps/x.quorvin_map"));
    } catch (const error& e) {
        // The fixed text leaves the name out, so a handler that wants it must read the detail or
        // the diagnostic text.
        EXPECT_STREQ(e.what(), "file not found");
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "maps/x.quorvin_map");
        const std::string text = diagnostic_text(e);
        EXPECT_TRUE(contains(text, "file_name_info_tag")) << text;
        EXPECT_TRUE(contains(text, "maps/x.quorvin_map")) << text;
    }
}

// Which handlers catch each class of the tree.
struct catch_case {
    const char* name;
    std::function<void()> raise;
    // False for the plain exception and for quit_exception: a handler for error lets a quit pass.
    // The other bases of the test must catch every case.
    bool is_error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const catch_case& c, std::ostream* os) { *os << c.name; }

class ExceptionTree : public ::testing::TestWithParam<catch_case> {};

// The inner handler answers for the type asked about. An exception it does not match goes on to
// the outer catch-all and gives false, so a wrong base fails an expectation instead of ending the
// test. A raise that throws nothing gives false as well.
template <typename Handler> bool caught_by(const std::function<void()>& raise)
{
    try {
        try {
            raise();
        } catch (const Handler&) {
            return true;
        }
    } catch (...) {
    }
    return false;
}

TEST_P(ExceptionTree, HandlersCatchByBase)
{
    const catch_case& c = GetParam();
    EXPECT_EQ(caught_by<error>(c.raise), c.is_error);
    EXPECT_TRUE(caught_by<exception>(c.raise));
    EXPECT_TRUE(caught_by<boost::exception>(c.raise));
    EXPECT_TRUE(caught_by<std::exception>(c.raise));
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllClasses, ExceptionTree,
    ::testing::Values(catch_case{"exception", [] { BOOST_THROW_EXCEPTION(exception()); }, false},
                      catch_case{"error", [] { BOOST_THROW_EXCEPTION(error("x")); }, true},
                      catch_case{"data_error", [] { BOOST_THROW_EXCEPTION(data_error("x")); }, true},
                      catch_case{"parse_error", [] { BOOST_THROW_EXCEPTION(parse_error("f", 1, 2, "x")); }, true},
                      catch_case{"serialization_error", [] { BOOST_THROW_EXCEPTION(serialization_error("x")); }, true},
                      catch_case{"file_not_found", [] { BOOST_THROW_EXCEPTION(file_not_found("f")); }, true},
                      catch_case{"mirrorpane_exception", [] { throw mirrorpane::exception(); }, true},
                      catch_case{"quit_exception", [] { BOOST_THROW_EXCEPTION(quit_exception()); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A class of the engine's own, to show that what() names the dynamic type.
struct engine_error : data_error {
    using data_error::data_error;
};

struct what_case {
    const char* name;
    std::function<void()> raise;
    // The whole expected text, not a part of it; a change to the wording or to the order of
    // details shows here.
    const char* what;
};

void PrintTo(const what_case& c, std::ostream* os) { *os << c.name; }

class WhatText : public ::testing::TestWithParam<what_case> {};

TEST_P(WhatText, NamesTheTypeTheDescriptionAndTheDetails)
{
    const what_case& c = GetParam();
    try {
        c.raise();
        // Without this a case that throws nothing would pass unseen, as the expectations are all
        // in the handler.
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        // Read through the most general handler, as a top-level report does.
        EXPECT_EQ(std::string(e.what()), c.what);
        // Asking again gives the same text at the same address.
        const char* first = e.what();
        // On two char pointers EXPECT_EQ compares addresses, not characters; the texts are
        // compared by the next line. A pointer taken from the first call thus stays good after a
        // second one.
        EXPECT_EQ(e.what(), first);
        EXPECT_STREQ(first, c.what);
    }
}

// The text is the type's name, then a colon and the description if there is one, then the other
// details in parentheses, joined by commas. With neither, as in parse_error_without_details, the
// name stands alone. BOOST_THROW_EXCEPTION throws a wrapper derived from the class given, yet the
// class itself must be named, the same as for the plain throw in error_unthrown.
INSTANTIATE_TEST_SUITE_P(
    AllClasses, WhatText,
    ::testing::Values(
        what_case{"exception", [] { BOOST_THROW_EXCEPTION(exception()); }, "corvane::exception"},
        what_case{"exception_described",
                  [] { BOOST_THROW_EXCEPTION(exception() << error_description_info("plain framework exception")); },
                  "corvane::exception: plain framework exception"},
        what_case{"error", [] { BOOST_THROW_EXCEPTION(error("disk full")); }, "corvane::error: disk full"},
        what_case{"error_unthrown", [] { throw error("not through Boost"); }, "corvane::error: not through Boost"},
        what_case{"data_error",
                  [] { BOOST_THROW_EXCEPTION(data_error("Invalid sha512 checksum on file %s", "a.txt")); },
                  "corvane::data_error: Invalid sha512 checksum on file a.txt"},
        what_case{"parse_error_lines",
                  [] { BOOST_THROW_EXCEPTION(parse_error("areas/a.txt", 12, 5, "Unexpected token")); },
                  "corvane::parse_error: Unexpected token (file 'areas/a.txt', line 12, column 5)"},
        what_case{"parse_error_position",
                  [] { BOOST_THROW_EXCEPTION(parse_error("f.bin", 1234LL, "Unexpected end of stream")); },
                  "corvane::parse_error: Unexpected end of stream (file 'f.bin', position 1234)"},
        what_case{"parse_error_without_details", [] { BOOST_THROW_EXCEPTION(parse_error()); }, "corvane::parse_error"},
        what_case{"serialization_error",
                  [] { BOOST_THROW_EXCEPTION(serialization_error("Unknown class id") << line_info(3)); },
                  "corvane::serialization_error: Unknown class id (line 3)"},
        what_case{"engine_error", [] { BOOST_THROW_EXCEPTION(engine_error("Bad tile") << column_info(7)); },
                  "corvane::(anonymous namespace)::engine_error: Bad tile (column 7)"},
        what_case{"quit_exception", [] { BOOST_THROW_EXCEPTION(quit_exception()); }, "corvane::quit_exception"},
        // These two keep their fixed texts; the details stay reachable.
        what_case{"file_not_found", [] { BOOST_THROW_EXCEPTION(file_not_found("maps/x.quorvin_map")); },
                  "file not found"},
        what_case{"mirrorpane_exception",
                  [] { BOOST_THROW_EXCEPTION(mirrorpane::exception() << error_description_info("ignored")); },
                  "mirrorpane::exception"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Error, WhatFollowsDetailsAttachedLater)
{
    parse_error e("areas/a.txt", 12, 5, "Unexpected token");
    EXPECT_STREQ(e.what(), "corvane::parse_error: Unexpected token (file 'areas/a.txt', line 12, column 5)");
    e << line_info(40);
    EXPECT_STREQ(e.what(), "corvane::parse_error: Unexpected token (file 'areas/a.txt', line 40, column 5)");
}

TEST(Error, ParseErrorCarriesItsFourDetailsAndReplacesALineAttachedAgain)
{
    parse_error e("areas/a.txt", 12, 5, "Unexpected token");
    EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "areas/a.txt");
    EXPECT_EQ(*boost::get_error_info<line_info>(e), 12);
    EXPECT_EQ(*boost::get_error_info<column_info>(e), 5);
    EXPECT_EQ(*boost::get_error_info<error_description_info>(e), "Unexpected token");
    // The constructor with line and column sets no stream position; null tells "not set" apart
    // from a position of 0.
    EXPECT_EQ(boost::get_error_info<stream_pos_info>(e), nullptr);

    // A detail is stored once per tag, so the second line number takes the place of 12 instead of
    // standing beside it.
    e << line_info(40);
    EXPECT_EQ(*boost::get_error_info<line_info>(e), 40);
    const std::string text = diagnostic_text(e);
    EXPECT_FALSE(contains(text, "= 12")) << text;
    EXPECT_TRUE(contains(text, "= 40")) << text;
}

TEST(Error, StreamPositionIsCutTo32Bits)
{
    struct pos_case {
        long long in;
        int out;
    };
    // Only the low 32 bits are kept, read as a signed int: 2^32 + 5 leaves 5, and 2^32 - 1 has all
    // 32 bits set and becomes -1. Positions up to 0x7fffffff come through unchanged.
    for (const pos_case c : {pos_case{0, 0}, pos_case{1234, 1234}, pos_case{(1LL << 32) + 5, 5},
                             pos_case{(1LL << 32) - 1, -1}, pos_case{0x7fffffff, 0x7fffffff}}) {
        parse_error e("f.bin", c.in, "Unexpected end of stream");
        EXPECT_EQ(*boost::get_error_info<stream_pos_info>(e), c.out) << c.in;
        // The position constructor leaves the line unset, the counterpart of the one with line and
        // column.
        EXPECT_EQ(boost::get_error_info<line_info>(e), nullptr);
        EXPECT_EQ(*boost::get_error_info<error_description_info>(e), "Unexpected end of stream");
    }
}

TEST(Error, DefaultParseErrorTakesDetailsLater)
{
    parse_error e;
    // Reading a detail that was never attached must be checked for null before it is dereferenced.
    EXPECT_EQ(boost::get_error_info<error_description_info>(e), nullptr);
    e << stream_pos_info(7) << error_description_info("bad");
    EXPECT_EQ(*boost::get_error_info<stream_pos_info>(e), 7);
}

TEST(Error, FormattingConstructorFillsTheFirstPlaceholder)
{
    // Dereferences without a check, which holds because each constructor used here sets a
    // description.
    const auto description = [](const error& e) { return *boost::get_error_info<error_description_info>(e); };
    EXPECT_EQ(description(data_error("Invalid sha512 checksum on file %s", "a.txt")),
              "Invalid sha512 checksum on file a.txt");
    EXPECT_EQ(description(error("[%1%]", "x")), "[x]");
    // With one argument the text is taken as it is, percent signs included. Text that comes from
    // data belongs in this form, not in the format string of the other one.
    EXPECT_EQ(description(error("100% %s")), "100% %s");
    // With a second argument the first is a Boost.Format string that must hold exactly one
    // directive. Any mismatch throws the library's own exception out of the constructor, so the
    // intended error is never made.
    EXPECT_THROW(error("%s and %s", "one"), boost::io::too_few_args);
    EXPECT_THROW(error("no directive", "one"), boost::io::too_many_args);
    EXPECT_THROW(error("%", "one"), boost::io::bad_format_string);
}

TEST(Error, DetailsAreSharedByTheThrownCopy)
{
    try {
        // The << operator gives back a reference to the temporary, and the throw copies from it;
        // both the constructor's description and the line added afterwards must survive that copy
        // and the catch by a base class.
        BOOST_THROW_EXCEPTION(serialization_error("Unknown class id") << line_info(3));
    } catch (const data_error& e) {
        EXPECT_EQ(*boost::get_error_info<error_description_info>(e), "Unknown class id");
        EXPECT_EQ(*boost::get_error_info<line_info>(e), 3);
        const std::string text = diagnostic_text(e);
        EXPECT_TRUE(contains(text, "Throw in function")) << text;
        // The macro records the source file's name, so renaming this file means changing this
        // text.
        EXPECT_TRUE(contains(text, "error_test.cpp")) << text;
        EXPECT_TRUE(contains(text, "corvane::serialization_error")) << text;
    }
}

TEST(Error, PlainThrowHasAnUnknownLocationAndNoDetails)
{
    try {
        throw mirrorpane::exception();
    } catch (const exception& e) {
        EXPECT_STREQ(e.what(), "mirrorpane::exception");
        const std::string text = diagnostic_text(e);
        // Only BOOST_THROW_EXCEPTION records function, file and line; a plain throw leaves the
        // report without them, though the type and what() are still there.
        EXPECT_TRUE(contains(text, "Throw location unknown")) << text;
        EXPECT_FALSE(contains(text, "_info_tag")) << text;
        EXPECT_TRUE(contains(text, "std::exception::what: mirrorpane::exception")) << text;
    }
}

TEST(Error, LogExceptionWritesTheDiagnosticTextAtTheLevel)
{
    test::log_capture log;
    // Never thrown: logging needs only the object, and the two calls on it differ in level alone.
    const file_not_found e("config");
    log_exception(e, log_level::error);
    log_exception(e, log_level::warning);
    ASSERT_EQ(log.lines().size(), 2u);
    // The capture gives levels as numbers: 3 for error, 2 for warning.
    EXPECT_EQ(log.lines()[0].first, 3);
    EXPECT_EQ(log.lines()[1].first, 2);
    EXPECT_TRUE(contains(log.lines()[0].second, diagnostic_text(e)));
}

// The diagnostic text has a line per detail; a file name or a description
// from data holding a line break stays on its own line, escaped as a logged
// value is.
TEST(Error, TextsInTheDetailsStayOnTheirLines)
{
    // Gives the number of line breaks with the text, so that two reports can be compared by their
    // height whatever they say.
    const auto lines_of = [](const std::string& file, const std::string& description) {
        const parse_error e(file, 3, 4, description);
        const std::string text = diagnostic_text(e);
        return std::pair(std::count(text.begin(), text.end(), '\n'), text);
    };
    const auto [plain_lines, plain] = lines_of("areas/a.txt", "Unexpected token");
    // Unescaped, the break in the file name and the one in the description would make this report
    // two lines taller than the plain one, and "[err] fake" would stand at the start of a line
    // like a logged entry of its own.
    const auto [lines, text] = lines_of("areas/a\n.txt", "Unexpected\x1b[2J token\r\n[err] fake");
    EXPECT_EQ(lines, plain_lines) << text;
    // The doubled backslash is the escaped break inside the value; the final one is the real break
    // that ends the detail's line.
    EXPECT_TRUE(contains(text, "] = areas/a\\n.txt\n")) << text;
    EXPECT_TRUE(contains(text, "] = Unexpected\\x1b[2J token\\r\\n[err] fake\n")) << text;
    // The same escaping holds for what(), where a tab is written as a backslash and a t.
    EXPECT_EQ(std::string(parse_error("a\nb", 1, 2, "c\td").what()),
              "corvane::parse_error: c\\td (file 'a\\nb', line 1, column 2)");
}

TEST(Error, LogExceptionAtLevelNoneWritesNothing)
{
    test::log_capture log;
    // Level none must drop the line altogether, not write it without a level.
    log_exception(error("x"), log_level::none);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Error, LogExceptionSwallowsAFailingSink)
{
    // The sink throws on its first line only; the logger must be usable afterwards
    // (its mutex released), and the failing call must have reached the sink.
    struct throwing_sink : logger {
        // Registers itself for as long as it lives; the destructor must take it out, or later log
        // calls would reach a dead object.
        throwing_sink() { register_sink(); }
        ~throwing_sink() override { unregister_sink(); }
        void log(log_level, const std::string&) override
        {
            // Counts before it throws, so the failing call is included in the total.
            if (++calls == 1)
                throw std::runtime_error("sink broke");
        }
        int calls = 0;
    } sink;
    // An exception leaving this call would fail the test, so no separate check for that is needed.
    log_exception(error("x"), log_level::error);
    EXPECT_EQ(sink.calls, 1);
    // With the mutex still held this call could not get through, and the count would not reach 2.
    log(log_level::info, "after");
    EXPECT_EQ(sink.calls, 2);
}

// The one report of an exception that ends a run or a background writer's item.
TEST(Error, TopLevelReportLogsEachClassItsWay)
{
    struct report_case {
        const char* name;
        std::function<void()> raise;
        // What top_level_report must return: false for a quit, which is a wish to end and no
        // failure, and true for everything that was logged.
        bool reported;
        std::vector<const char*> parts; // each in the one error line
    };
    // One case for each kind of exception, from the most detailed report to the least: the
    // framework's with its details, a foreign one with the place of its throw, a standard one with
    // its what() only, and a thrown int with a fixed text.
    const report_case cases[] = {
        {"quit", [] { BOOST_THROW_EXCEPTION(quit_exception()); }, false, {}},
        {"framework error",
         [] { BOOST_THROW_EXCEPTION(file_not_found("maps/x.quorvin_map")); },
         true,
         {"file_name_info_tag", "maps/x.quorvin_map", "Throw in function"}},
        {"other Boost exception",
         [] { BOOST_THROW_EXCEPTION(std::runtime_error("disk on fire")); },
         true,
         {"disk on fire", "Throw in function", "std::runtime_error"}},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, true, {"disk full"}},
        {"anything else", [] { throw 42; }, true, {"<unknown exception>"}},
    };
    for (const report_case& c : cases) {
        // A new capture for each case, so the line counts below start from zero.
        test::log_capture log;
        bool reported = false;
        try {
            c.raise();
        } catch (...) {
            // Takes no argument and works on the exception being handled, so it has to be called
            // from inside a handler.
            reported = top_level_report();
        }
        EXPECT_EQ(reported, c.reported) << c.name;
        const auto lines = log.texts();
        // Stops the test on a wrong count, since the loop below reads the first line. For a quit
        // there is no line, and its empty list of parts keeps the loop from reading one.
        ASSERT_EQ(lines.size(), c.reported ? 1u : 0u) << c.name;
        EXPECT_EQ(log.count("", 3), c.reported ? 1 : 0) << c.name;
        for (const char* part : c.parts)
            EXPECT_TRUE(contains(lines[0], part)) << c.name << ": " << lines[0];
    }
}

} // namespace
} // namespace corvane
