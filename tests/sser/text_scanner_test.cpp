// The text token reader against the core lexer and token scanner it stands in
// for: the same tokens, places, messages and reads, on chosen and on random texts.

#include "core/told_once.hpp"
#include "log_capture.hpp"
#include "serialization/text_scanner.hpp"
#include "stream_support.hpp"
#include "util/lexer.hpp"
#include "util/token_scanner.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::serialization_detail {
namespace {

struct lexed {
    // One line per token: kind, text, line, column.
    std::vector<std::string> tokens;
    std::vector<std::string> messages;
    bool failed = false; // the lexer gave up on a code point
};

std::string describe(int kind, std::string_view text, int line, int column)
{
    std::ostringstream out;
    out << kind << " '" << text << "' " << line << ':' << column;
    return out.str();
}

lexed lex_with_core(const std::string& text)
{
    lexed out;
    // Each text is read as its file's first reading (a file's faults are told
    // once in the program's life).
    forget_all_told_places();
    test::log_capture log;
    try {
        for (const token& t : lex(text, qstring("<string>"), true))
            out.tokens.push_back(describe(static_cast<int>(t.kind), t.text.str(), t.line, t.column));
    } catch (const utf8::exception&) {
        out.failed = true;
    }
    out.messages = log.texts();
    return out;
}

lexed lex_with_scanner(const std::string& text, bool slash_comments)
{
    lexed out;
    test::log_capture log;
    try {
        text_scanner s(text, slash_comments);
        while (!s.at_end()) {
            const auto [line, column] = s.place();
            out.tokens.push_back(describe(static_cast<int>(s.kind()), s.text(), line, column));
            s.next();
        }
    } catch (const parse_error&) {
        out.failed = true;
    }
    out.messages = log.texts();
    return out;
}

// The scanner's messages as the core lexer tells a text's faults: the first
// 16 each, then the count of the rest. (The scanner reads the text object
// encoding, no file of the game's data, and tells each fault as it meets it.)
std::vector<std::string> as_told(const std::vector<std::string>& messages)
{
    if (messages.size() <= 16)
        return messages;
    std::vector<std::string> told(messages.begin(), messages.begin() + 16);
    const std::size_t rest = messages.size() - 16;
    told.push_back("<string>: " + std::to_string(rest) + (rest == 1 ? " more error" : " more errors") + " not shown");
    return told;
}

void expect_same_tokens(const std::string& text)
{
    const lexed core = lex_with_core(text);
    const lexed ours = lex_with_scanner(text, false);
    if (core.failed) {
        // Only surrogate escapes make the lexer give up; they pair or fail here.
        return;
    }
    EXPECT_FALSE(ours.failed) << text;
    EXPECT_EQ(ours.tokens, core.tokens) << text;
    EXPECT_EQ(as_told(ours.messages), core.messages) << text;
}

// The outcome of one read, as text: the value, or the error with its place.
template <typename Read> std::string outcome(Read read)
{
    try {
        std::ostringstream out;
        const auto v = read();
        if constexpr (std::is_floating_point_v<decltype(v)>) {
            if (std::isnan(v))
                out << (std::signbit(v) ? "-nan" : "nan");
            else
                out << v << (std::signbit(v) ? " negative" : "");
        } else {
            out << v;
        }
        return out.str();
    } catch (const parse_error& e) {
        const auto d = test::details_of(e);
        return "error " + d.description + " at " + d.file.value_or("?") + " " + std::to_string(d.line.value_or(-1)) +
               ":" + std::to_string(d.column.value_or(-1));
    }
}

// Every read of the token scanner, started at every token, gives the same outcome here.
void expect_same_reads(const std::string& text)
{
    token_list tokens;
    try {
        tokens = lex(text, qstring("<string>"), true);
    } catch (const utf8::exception&) {
        return;
    }
    test::log_capture quiet;
    for (std::size_t start = 0; start <= tokens.size(); ++start) {
        const auto core_at = [&] { return token_scanner(tokens.data() + start, tokens.data() + tokens.size(), false); };
        const auto ours_at = [&] {
            auto s = std::make_unique<text_scanner>(text, false);
            for (std::size_t i = 0; i < start; ++i)
                s->next();
            return s;
        };
        const std::string at = text + " @" + std::to_string(start);
        {
            token_scanner c = core_at();
            EXPECT_EQ(ours_at()->is_integer(), c.is_integer()) << at;
            EXPECT_EQ(ours_at()->is_number(), c.is_number()) << at;
        }
        if (start == tokens.size())
            continue; // an empty range has no last token to report; checked through the decoders
        EXPECT_EQ(outcome([&] { return ours_at()->read_int(); }), outcome([&] { return core_at().read_int(); })) << at;
        EXPECT_EQ(outcome([&] { return ours_at()->read_unsigned(); }),
                  outcome([&] { return core_at().read_unsigned(); }))
            << at;
        EXPECT_EQ(outcome([&] { return ours_at()->read_double(); }), outcome([&] { return core_at().read_double(); }))
            << at;
        EXPECT_EQ(outcome([&] { return std::string(ours_at()->read_string()); }),
                  outcome([&] { return core_at().read_string().str(); }))
            << at;
        EXPECT_EQ(outcome([&] {
                      ours_at()->expect_symbol(",");
                      return 0;
                  }),
                  outcome([&] {
                      core_at().expect_symbol(",");
                      return 0;
                  }))
            << at;
    }
}

TEST(TextScanner, TokensAndMessagesAreTheCoreLexers)
{
    const char* const texts[] = {
        "",
        "   \n  \n",
        "a<<=b x==y!=z a->b ?\?= ::",
        "//x",
        "/* a*b/c */ d",
        "/* open",
        "9.5 1.5e-3 0.5 1.5E-3 x.y 0xfe-1 3.14.15 12abc",
        "a # b\nc",
        "a\tb",
        "a\r\nb\rc",
        "\"caf\xC3\xA9\" x",
        "\"\\x41\\X41\\xe9\\Xe9\\u00e9\\q\\x\" 'it''s' \"\\'\" '\\''",
        "\"line\nbreak\" \"joined\\\nline\"",
        "$(a b) $x $(abc",
        "a \\\n b \\ c",
        "\"unterminated",
        "\"ends in backslash\\",
        "`@~%^&|;.?",
        "\x80\xFF x",
        "\"\\U0001F600\" \"\\u0000\" \"\\t\\b\\f\\r\\n\\/\"",
        "\"\\ud800\"",
    };
    for (const char* text : texts)
        expect_same_tokens(text);
}

TEST(TextScanner, ReadsAreTheTokenScanners)
{
    const char* const texts[] = {
        "- 5 + + 7 - + 3 -- 4",
        "0x10 0o17 0b101 4k 2M 0xk 12abc 1.5 nan -inf Infinity",
        "9223372036854775807 9223372036854775808 - 9223372036854775808 - 9223372036854775809",
        "18446744073709551615 18446744073709551616 99999999999999999999999",
        "\"s\" 's' , : x",
        "- - 2.5e3 -",
    };
    for (const char* text : texts)
        expect_same_reads(text);
}

// Texts made of fragments that exercise every rule of the lexer.
std::string random_text(std::mt19937& random)
{
    static const char* const fragments[] = {
        " ",       "  ",          "\n",
        "\t",      "\r",          "\r\n",
        "a",       "Zz9",         "_x",
        "12",      "1.5e-3",      "0x1F",
        "4k",      "2M",          "e",
        "+",       "-",           "--",
        "->",      "<<=",         "==",
        "!=",      "::",          "?",
        "?\?=",    "@",           "#c",
        "/* c */", "/*",          "*/",
        "/",       "\\",          "\\\n",
        "\"",      "'",           "\\\"",
        "\\x41",   "\\X4",        "\\u00e9",
        "\\q",     "$(r)",        "$",
        "$(",      ")",           "\xC3\xA9",
        "\x80",    "`",           "{",
        "}",       "[",           "]",
        ",",       ":",           ".",
        "nan",     "\\U0001F600", "\\ud83d\\ude00",
        "\\ud800", "*",           "&",
        "(",       "-0",          "9223372036854775808",
        "inf",     "0b1",         "x0",
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::string text;
    for (int i = length(random); i > 0; --i)
        text += fragments[pick(random)];
    return text;
}

TEST(TextScanner, RandomTextsLexAndReadAsWithTheCoreLexer)
{
    std::mt19937 random(20240611);
    for (int i = 0; i < 300; ++i) {
        const std::string text = random_text(random);
        expect_same_tokens(text);
        if (i % 25 == 0)
            expect_same_reads(text);
        if (HasFailure()) {
            ADD_FAILURE() << "text: " << text;
            return;
        }
    }
}

TEST(TextScanner, SlashCommentsEndAtTheLineEnd)
{
    const lexed ours = lex_with_scanner("a // b c\nd//e", true);
    EXPECT_EQ(ours.tokens, (std::vector<std::string>{"1 'a' 1:1", "1 'd' 2:1"}));
    // Inside strings two slashes are text.
    EXPECT_EQ(lex_with_scanner("\"http://x\"", true).tokens, std::vector<std::string>{"2 'http://x' 1:1"});
}

TEST(TextScanner, SurrogatePairsAreOneCodePoint)
{
    text_scanner s("\"\\ud83d\\ude00\" \"\\uD800\\uDFFF\"");
    EXPECT_EQ(s.read_string(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(s.read_string(), "\xF0\x90\x8F\xBF");
}

TEST(TextScanner, ErrorsWithNoTokenCarryTheEmptyPlace)
{
    text_scanner s("  # nothing\n");
    const auto failure = test::parse_failure([&] { s.read_int(); });
    EXPECT_EQ(failure.description, "expected number");
    EXPECT_EQ(failure.file, "");
    EXPECT_EQ(failure.line, 0);
    EXPECT_EQ(failure.column, 0);
}

} // namespace
} // namespace corvane::serialization_detail
