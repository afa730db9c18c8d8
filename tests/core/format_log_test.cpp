/*
 * Pins how the logger turns a format and its values into text, both through the free function log
 * and through the fixed-level objects log_debug and log_error. Each test creates a log_capture,
 * logs through it and then checks what was captured: the texts without time tag and final newline
 * and, where it matters, the numeric level stored with a line. The cases run from ordinary
 * conversions, through literals logged without values and formats that do not fit their values, to
 * the escaping of control characters inside values. Checks by index rely on lines being captured
 * in call order.
 */
#include "core/log.hpp"
#include "log_capture.hpp"
#include "util/qstring.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace corvane {
namespace {

using strings = std::vector<std::string>;

TEST(FormattedLog, ValuesArePrintedByType)
{
    test::log_capture sink;
    const std::string name = "tiles";
    std::string mutable_name = "config";
    const int x = 7;
    int dummy = 0;
    const void* address = &dummy;
    log(log_level::info, "Loading tileset %s...", name);
    log(log_level::error, "Invalid line in config file: '%s'", mutable_name);
    log(log_level::error, "Attempted to access missing tile: %s:%d", std::string("cave"), -12);
    log(log_level::debug, "Full screen = %s", "true");
    // 4000000000 does not fit a signed 32-bit int, so it would come out negative if values were
    // narrowed to int on their way to %s.
    log(log_level::debug, "%s %s x%s", x, 4000000000u, static_cast<const char*>("px"));
    log(log_level::warning, "at %s", address);
    // Flags still count: %02x pads 10 to "0a", and %-4d left-aligns 5 in four columns, giving "5
    // ".
    log(log_level::info, "[%02x|%-4d]", 10, 5);
    // Numbered placeholders pick values by position, so the second value, "a", is printed first.
    log(log_level::info, "%2% %1%", "b", "a");

    // How a pointer prints depends on the standard library, so the expected text comes from
    // streaming the same address.
    std::ostringstream pointer;
    pointer << address;
    EXPECT_EQ(sink.texts(), (strings{"Loading tileset tiles...", "Invalid line in config file: 'config'",
                                     "Attempted to access missing tile: cave:-12", "Full screen = true",
                                     "7 4000000000 xpx", "at " + pointer.str(), "[0a|5   ]", "a b"}));
    EXPECT_EQ(sink.lines()[1].first, 3);
    EXPECT_EQ(sink.lines()[5].first, 2);
}

TEST(FormattedLog, InternedStringsPrintTheirText)
{
    test::log_capture sink;
    log(log_level::error, "Undefined isong section: %s", qstring("chorus"));
    // A default-constructed qstring prints as empty text, so the line ends with the space after
    // the colon.
    log_error("Duplicate defined isong section: %s", qstring());
    EXPECT_EQ(sink.texts(), (strings{"Undefined isong section: chorus", "Duplicate defined isong section: "}));
}

TEST(FormattedLog, FixedLevelObjectsLogAtTheirLevelAndChain)
{
    test::log_capture sink;
    // The result of a call can be called again; each link writes a line of its own at the same
    // level, so these two statements give four lines.
    log_debug("Setting window title to \"%s\".", std::string("Tessarin Vale"))("second");
    log_error("Invalid date: '%s'", "bad")("Exception in fix_music...");
    ASSERT_EQ(sink.lines().size(), 4u);
    EXPECT_EQ(sink.lines()[0].first, 0);
    EXPECT_EQ(sink.lines()[1].first, 0);
    EXPECT_EQ(sink.lines()[2].first, 3);
    EXPECT_EQ(sink.lines()[3].first, 3);
    EXPECT_EQ(sink.texts(), (strings{"Setting window title to \"Tessarin Vale\".", "second", "Invalid date: 'bad'",
                                     "Exception in fix_music..."}));
}

TEST(FormattedLog, LiteralWithoutValuesIsWrittenAsItStands)
{
    test::log_capture sink;
    // Without values the literal is not parsed, so %s and %% stay as written. The same literal
    // with a value is formatted, and %% then becomes a single percent sign.
    log_error("Exception in %s::draw_subpixel...");
    log_error("Exception in %s::draw_subpixel...", "player");
    log_error("50%% off");
    log_error("50%% off %s", "now");
    log(log_level::info, "50%% off %s", "now");
    EXPECT_EQ(sink.texts(), (strings{"Exception in %s::draw_subpixel...", "Exception in player::draw_subpixel...",
                                     "50%% off", "50% off now", "50% off now"}));
}

TEST(FormattedLog, LiteralIsCutAtItsFirstNul)
{
    test::log_capture sink;
    // The array behind the literal goes on past the NUL. If that tail counted, its %s would have
    // no value and the line would carry the mismatch marker.
    log_error("shown %s\0hidden %s", 1);
    EXPECT_EQ(sink.texts(), strings{"shown 1"});
}

TEST(FormattedLog, FormatErrorsLogTheRawFormatWithAMarker)
{
    test::log_capture sink;
    // Too many values, too few, and a lone percent sign: none of them throws to the caller, and
    // the line keeps the level it was logged at.
    log(log_level::info, "%s", 1, 2);
    log(log_level::info, "two %s and %s", 1);
    log(log_level::warning, "%", 1);
    log_error("%s %s", 1);
    EXPECT_EQ(sink.texts(), (strings{"%s [log format mismatch]", "two %s and %s [log format mismatch]",
                                     "% [log format mismatch]", "%s %s [log format mismatch]"}));
    EXPECT_EQ(sink.lines()[2].first, 2);
}

// A type with an operator<< of its own.
struct two_lines {
    // Writes a raw line break from inside the operator, so escaping has to cover streamed output
    // and not just string arguments.
    friend std::ostream& operator<<(std::ostream& out, const two_lines&) { return out << "two\nlines"; }
};

// A value's text is written as a value, never as lines of its own or as
// commands to the console: a name from a file or a savegame holding a line
// break writes no line that looks like the program's.
TEST(FormattedLog, TextValuesStayOnTheirLineAndSendNoControls)
{
    // Each row carries a callable instead of a value because the values differ in type;
    // std::function lets the different lambdas share one array.
    const struct {
        const char* what;
        std::function<void()> write;
        const char* text;
    } cases[] = {
        {"plain text is unchanged", [] { log_error("'%s'", std::string("caves/Ember Deep \\ ok")); },
         "'caves/Ember Deep \\ ok'"},
        {"a line break", [] { log_error("Level does not exist: '%s'", std::string("x\n[2030-Jan-01 nfo] fake")); },
         "Level does not exist: 'x\\n[2030-Jan-01 nfo] fake'"},
        {"a carriage return and a tab", [] { log_error("%s", std::string_view("a\rb\tc")); }, "a\\rb\\tc"},
        {"the console's escape and DEL", [] { log_error("%s", "\x1b[31mred\x7f"); }, "\\x1b[31mred\\x7f"},
        {"a C1 control (NEL)", [] { log_error("%s", static_cast<const char*>("a\xc2\x85z")); }, "a\\u0085z"},
        // A name can neither reorder the line as a viewer shows it nor break it
        // there (the source's \u escapes are UTF-8 in a narrow literal).
        {"a right-to-left override", [] { log_error("Level '%s'", std::string("\u202Efdp.exe")); },
         "Level '\\u202efdp.exe'"},
        {"the embeddings and the pop", [] { log_error("%s", std::string("\u202A\u202B\u202C\u202D")); },
         "\\u202a\\u202b\\u202c\\u202d"},
        {"the isolates", [] { log_error("%s", std::string("\u2066\u2067\u2068\u2069")); },
         "\\u2066\\u2067\\u2068\\u2069"},
        {"the direction marks", [] { log_error("%s", std::string("a\u200E\u200F\u061C")); }, "a\\u200e\\u200f\\u061c"},
        {"the line and paragraph separators", [] { log_error("%s", std::string("a\u2028b\u2029c")); },
         "a\\u2028b\\u2029c"},
        // Their neighbours are ordinary text.
        {"characters beside them are unchanged",
         [] { log_error("%s", std::string("\u200D\u2027\u202F\u2065\u206A\u061B\u00A0")); },
         "\u200D\u2027\u202F\u2065\u206A\u061B\u00A0"},
        {"other text beyond ASCII is unchanged", [] { log_error("%s", std::string("\xc3\xa9t\xc3\xa9")); },
         "\xc3\xa9t\xc3\xa9"},
        {"bytes that are no UTF-8", [] { log_error("%s", std::string("a\xff\n")); }, "a\xef\xbf\xbd\\n"},
        {"a NUL inside a string", [] { log_error("[%s]", std::string("a\0b", 3)); }, "[a\\x00b]"},
        {"a character", [] { log_error("%s|%s", '\n', static_cast<unsigned char>('\x1b')); }, "\\n|\\x1b"},
        {"what a type's own operator writes", [] { log_error("%s", two_lines{}); }, "two\\nlines"},
        {"flags apply to the escaped text", [] { log_error("[%-6s]", std::string("a\nb")); }, "[a\\nb  ]"},
        // The format is the program's own text: its line breaks stay.
        {"the format's own line break", [] { log_error("first\n%s", "second"); }, "first\nsecond"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each row keeps the count at exactly one line.
        test::log_capture sink;
        c.write();
        ASSERT_EQ(sink.lines().size(), 1u) << c.what;
        EXPECT_EQ(sink.texts()[0], c.text) << c.what;
        // The raw line keeps its final newline, hence the 1 added below: "first\nsecond" must hold
        // two line breaks, while a value's escaped break adds none.
        const std::string line = sink.lines()[0].second;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'),
                  1 + std::count(c.text, c.text + std::strlen(c.text), '\n'))
            << c.what;
    }
    EXPECT_EQ(loggable_text("x\ny"), "x\\ny");
}

TEST(FormattedLog, LevelNoneFormatsNothing)
{
    test::log_capture sink;
    // Neither format fits its single value, which at another level would log the marker; at level
    // none there is neither an exception nor a line.
    EXPECT_NO_THROW(log(log_level::none, "%s %s %s", 1));
    EXPECT_NO_THROW(log(log_level::none, "%", 1));
    EXPECT_TRUE(sink.lines().empty());
}

} // namespace
} // namespace corvane
