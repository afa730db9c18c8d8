/*
 * Checks the lexer from text to tokens: kinds, texts, positions, escapes, and the messages it logs
 * for text it cannot read. Most tests go through lexed, which clears the record of told errors,
 * runs lex under the name t.txt and turns each token into a plain tok that can be compared; texts
 * keeps only the strings. Where messages matter, a log_capture is set up before lexing and cleared
 * between checks, since its list is compared whole. The last tests cover the bound on problems,
 * the printed form of tokens, and reading from a file.
 */
#include "util/lexer.hpp"

#include "core/error.hpp"
#include "core/text_errors.hpp"
#include "core/told_once.hpp"
#include "log_capture.hpp"
#include "util/fs/path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utf8.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// A token without its file name, which lexed checks by itself. The defaulted comparison lets whole
// vectors be compared in one expectation.
struct tok {
    token_kind kind;
    std::string text;
    int line;
    int column;
    bool operator==(const tok&) const = default;
};

// Lets a failed comparison show readable tokens instead of raw bytes; the kind appears as its
// number.
std::ostream& operator<<(std::ostream& out, const tok& t)
{
    return out << static_cast<int>(t.kind) << " '" << t.text << "' " << t.line << ":" << t.column;
}

// The tokens of the text, read as the file's first reading (a file's errors
// are told once for the program's life: core/text_errors.hpp).
std::vector<tok> lexed(const std::string& text, bool hash_comments = true)
{
    forget_all_told_places();
    std::vector<tok> out;
    for (const token& t : lex(text, qstring("t.txt"), hash_comments)) {
        EXPECT_EQ(t.file_name.str(), "t.txt");
        out.push_back({t.kind, t.text.str(), t.line, t.column});
    }
    return out;
}

// Only the texts, for the cases where positions do not matter.
std::vector<std::string> texts(const std::string& text)
{
    std::vector<std::string> out;
    for (const auto& t : lexed(text))
        out.push_back(t.text);
    return out;
}

constexpr auto SYM = token_kind::SYMBOL;
constexpr auto WORD = token_kind::WORD;
constexpr auto STR = token_kind::STRING;
constexpr auto SQS = token_kind::SINGLE_QUOTE_STRING;
constexpr auto RES = token_kind::RESOURCE;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using V = std::vector<std::string>;

TEST(Lexer, KindsAndPositions)
{
    // Lines and columns start at 1. A quoted string or resource is placed at its opening quote or
    // $, though its text leaves the delimiters out: the resource starts at column 18, not at the
    // 20 of its first letter.
    EXPECT_EQ(lexed("set x = \"hi\" 'c' $(img/a b.png)\n  @y"), (std::vector<tok>{{WORD, "set", 1, 1},
                                                                                  {WORD, "x", 1, 5},
                                                                                  {SYM, "=", 1, 7},
                                                                                  {STR, "hi", 1, 9},
                                                                                  {SQS, "c", 1, 14},
                                                                                  {RES, "img/a b.png", 1, 18},
                                                                                  {SYM, "@", 2, 3},
                                                                                  {WORD, "y", 2, 4}}));
}

TEST(Lexer, BlankTextsGiveNoTokensAndNoMessages)
{
    test::log_capture log;
    // A block comment left open runs to the end of the text without a message, unlike an open
    // string.
    for (const char* text : {"", "   ", "\n\n \n", "# only a comment\n", "/* block */ \n", "/* open"})
        EXPECT_TRUE(lexed(text).empty()) << text;
    EXPECT_TRUE(log.lines().empty());
}

TEST(Lexer, SymbolsWordsAndComments)
{
    // The longest known symbol wins, so <<= is one token, while ~= and -> are not known and fall
    // apart. A sign stays inside a word after a lowercase e, which keeps 1.5e-3 whole and also
    // 0xfe-1, but splits 1.5E-3. The backslash in "?\?=" keeps the compiler from reading a
    // trigraph.
    const std::pair<const char*, V> cases[] = {
        {"a<<=b", {"a", "<<=", "b"}},
        {"x==y!=z", {"x", "==", "y", "!=", "z"}},
        {"a->b", {"a", "-", ">", "b"}},
        {"?\?= ::= ~= **= ^^", {"?\?", "=", "::=", "~", "=", "**=", "^", "^"}},
        {"//x", {"/", "/", "x"}},
        {"/* a*b/c */ d", {"d"}},
        {"a # b", {"a"}},
        {"9.5 1.5e-3 0.5 2e+10 0x1F 12abc 3.14.15", {"9.5", "1.5e-3", "0.5", "2e+10", "0x1F", "12abc", "3.14.15"}},
        {"1.5E-3", {"1.5E", "-", "3"}},
        {"x.y", {"x", ".", "y"}},
        {"0xfe-1", {"0xfe-1"}},
        {"a\\\nb", {"a", "b"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(texts(text), expected) << text;
}

TEST(Lexer, TabStopsCrLfAndContinuationPositions)
{
    test::log_capture log;
    // Tab stops are four columns apart: the tab at column 2 moves b to column 5. The tab is still
    // logged as unrecognized, though it acts as a separator.
    EXPECT_EQ(lexed("a\tb"), (std::vector<tok>{{WORD, "a", 1, 1}, {WORD, "b", 1, 5}}));
    EXPECT_THAT(log.tagged(), ElementsAre(HasSubstr("Lexer error in file \"t.txt\" at line 1, column 2: "
                                                    "Unrecognized character: \\t (0x09)")));
    log.clear();

    // The tabs at columns 3 and 5 lead to 5 and then 9; on the second line the tab leads to 5 and
    // the space to 6.
    EXPECT_EQ(lexed("ab\t\tc\n\t d"), (std::vector<tok>{{WORD, "ab", 1, 1}, {WORD, "c", 1, 9}, {WORD, "d", 2, 6}}));
    log.clear();

    // CR and LF together end one line, not two, and the CR is logged once.
    EXPECT_EQ(lexed("a\r\nb"), (std::vector<tok>{{WORD, "a", 1, 1}, {WORD, "b", 2, 1}}));
    EXPECT_THAT(log.tagged(), ElementsAre(HasSubstr("at line 1, column 2: Unrecognized character")));
    log.clear();

    // A lone CR starts a line of its own.
    EXPECT_EQ(lexed("a\rb"), (std::vector<tok>{{WORD, "a", 1, 1}, {WORD, "b", 2, 1}}));
    log.clear();

    EXPECT_EQ(lexed("first \\\n second"), (std::vector<tok>{{WORD, "first", 1, 1}, {WORD, "second", 2, 2}}));
    EXPECT_TRUE(log.lines().empty());

    // Columns count bytes: the two-byte character takes two columns.
    EXPECT_EQ(lexed("\"\xC3\xA9\" x"), (std::vector<tok>{{STR, "\xC3\xA9", 1, 1}, {WORD, "x", 1, 6}}));
}

TEST(Lexer, StringEscapes)
{
    // \x names a code point, written as UTF-8, so \xe9 gives two bytes; \X gives the byte itself.
    // \x takes at most two digits and stops early at a character that is none, as in \x4g. An
    // unknown escape keeps its backslash, and so does an escaped quote of the other kind. A
    // backslash before a line break joins the lines.
    const std::pair<const char*, std::string> cases[] = {
        {R"("\b\f\n\r\t\\\/\"")", "\b\f\n\r\t\\/\""},
        {R"("\x41\X41")", "AA"},
        {R"("\xe9")", "\xC3\xA9"},
        {R"("\Xe9")", "\xE9"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\U0001F600")", "\xF0\x9F\x98\x80"},
        {R"("\x4g")", "\x04g"},
        {R"("\q\'")", "\\q\\'"},
        {R"('it\'s')", "it's"},
        {R"('\"')", "\\\""},
        {"\"a\\\nb\"", "ab"},
        {"\"tab\tand\rcr\"", "tab\tand\rcr"},
    };
    test::log_capture log;
    for (const auto& [text, expected] : cases) {
        const auto tokens = lexed(text);
        // Stops the test here if the count is wrong, as tokens[0] would be out of range on an
        // empty list.
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_EQ(tokens[0].text, expected) << text;
    }
    // Without any digits \x gives a zero byte, so the expected string is built by count.
    EXPECT_EQ(lexed(R"("\x")")[0].text, std::string(1, '\0'));
    EXPECT_TRUE(log.lines().empty());
    // A doubled quote is no escape: it ends one string and starts the next.
    EXPECT_EQ(texts("'it''s'"), (V{"it", "s"}));
    // A surrogate or a value past 10FFFF is not logged and skipped like other problems; the
    // exception leaves lex, and the tokens before it are lost.
    EXPECT_THROW(lex(R"(a "\ud800")", qstring("t.txt"), true), utf8::invalid_code_point);
    EXPECT_THROW(lex(R"("\U00110000")", qstring("t.txt"), true), utf8::invalid_code_point);
}

TEST(Lexer, QuotedTextsLexBackToThemselves)
{
    // All 256 values in order are not valid UTF-8, and this string is quoted only with the bytes
    // flag set; the samples below are valid and are tried both ways.
    std::string every_byte;
    for (int i = 0; i < 256; ++i)
        every_byte += static_cast<char>(i);
    const std::string samples[] = {"", "plain", "quote \" and 'single' and \\ back", "line\nfeed\ttab\r",
                                   "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \x01\x7F"};
    for (const char q : {'"', '\''}) {
        for (const auto& s : samples) {
            for (const bool bytes : {false, true}) {
                const auto tokens = lex(quote(qstring(s), q, bytes).str(), qstring("q"), true);
                ASSERT_EQ(tokens.size(), 1u) << s;
                EXPECT_EQ(tokens[0].text.str(), s);
                EXPECT_EQ(tokens[0].kind, q == '"' ? STR : SQS);
            }
        }
        const auto tokens = lex(quote(qstring(every_byte), q, true).str(), qstring("q"), true);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].text.str(), every_byte);
    }
}

TEST(Lexer, ProblemsAreLoggedAndSkipped)
{
    test::log_capture log;
    EXPECT_EQ(texts("a # b"), (V{"a"}));
    // With hash comments off, # is just an unknown character: it is logged and skipped, and the
    // rest of the line is still read.
    EXPECT_EQ(lexed("a # b", false), (std::vector<tok>{{WORD, "a", 1, 1}, {WORD, "b", 1, 5}}));
    EXPECT_THAT(log.tagged(), ElementsAre(HasSubstr("column 3: Unrecognized character: # (0x23)")));
    log.clear();

    // The line break stays in the string's text. The leading 2 marks a warning, where errors have
    // 3, and the position is that of the opening quote.
    EXPECT_EQ(texts("\"one\ntwo\" x"), (V{"one\ntwo", "x"}));
    EXPECT_THAT(log.tagged(), ElementsAre("2 Lexer warning in file \"t.txt\" at line 1, column 1: "
                                          "String with embedded line break"));
    log.clear();

    // An open string swallows the rest of the text and gives no token. Both texts fail at the same
    // place in t.txt, so the second message depends on lexed forgetting what was told.
    EXPECT_EQ(texts("a \"never closed"), (V{"a"}));
    EXPECT_EQ(texts("a 'ends in a backslash\\"), (V{"a"}));
    EXPECT_THAT(log.tagged(),
                ElementsAre(HasSubstr("3 Lexer error in file \"t.txt\" at line 1, column 3: Unterminated string"),
                            HasSubstr("at line 1, column 3: Unterminated string")));
    log.clear();

    EXPECT_EQ(lexed("$(a b)"), (std::vector<tok>{{RES, "a b", 1, 1}}));
    // Only the $ is dropped; the message points at column 2, where the parenthesis was missing,
    // and x is read from there as a word.
    EXPECT_EQ(lexed("$x"), (std::vector<tok>{{WORD, "x", 1, 2}}));
    EXPECT_EQ(texts("$(abc\nd"), V{});
    EXPECT_THAT(log.tagged(),
                ElementsAre(HasSubstr("line 1, column 2: Malformed resource name"),
                            HasSubstr("line 2, column 2: Unexpected end of file while parsing resource name")));
    log.clear();

    // The stray backslash is reported at the column after it. A character outside ASCII is
    // reported byte by byte, each shown as a replacement character and with its value widened from
    // a signed char, so C3 appears as 0xffffffc3.
    EXPECT_EQ(texts("a \\ b \xC3\xA9 `"), (V{"a", "b"}));
    // Each problem is told on a line of its own.
    EXPECT_THAT(log.tagged(), ElementsAre(HasSubstr("column 4: '\\' at position other than end of line"),
                                          HasSubstr("column 7: Unrecognized character: \xEF\xBF\xBD (0xffffffc3)"),
                                          HasSubstr("column 8: Unrecognized character: \xEF\xBF\xBD (0xffffffa9)"),
                                          HasSubstr("column 10: Unrecognized character: ` (0x60)")));
    log.clear();

    EXPECT_EQ(texts("a \xC3\xA9"), (V{"a"}));
    EXPECT_THAT(log.tagged(), ElementsAre(HasSubstr("column 3: Unrecognized character: \xEF\xBF\xBD (0xffffffc3)"),
                                          HasSubstr("column 4: Unrecognized character: \xEF\xBF\xBD (0xffffffa9)")));
}

// The first 16 problems of a text are told each, then the count of the rest.
// Past the bound of problems the text is refused whole, with an error that
// names it and its first problem; nothing more is told.
TEST(Lexer, PastTheBoundOfProblemsTheTextIsRefused)
{
    test::log_capture log;
    // Exactly as many bad characters as are allowed. The "a" before them takes column 1, so the
    // first 16 problems lie in columns 2 to 17.
    const std::string most(max_text_errors, '`');
    std::vector<std::string> first;
    for (int column = 2; column < 18; ++column)
        first.push_back("3 Lexer error in file \"t.txt\" at line 1, column " + std::to_string(column) +
                        ": Unrecognized character: ` (0x60)");
    std::vector<std::string> told = first;
    told.push_back("3 t.txt: " + std::to_string(max_text_errors - 16) + " more errors not shown");
    EXPECT_EQ(texts("a" + most), (V{"a"}));
    EXPECT_EQ(log.tagged(), told);
    log.clear();
    try {
        // This calls lex directly, so the told places must be forgotten by hand; the same 16
        // messages were already logged by the run above.
        forget_all_told_places();
        lex("a" + most + "`", qstring("t.txt"), true);
        ADD_FAILURE() << "not refused";
    } catch (const data_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("more than " + std::to_string(max_text_errors) + " errors"));
        EXPECT_THAT(e.what(), HasSubstr("column 2: Unrecognized character"));
        EXPECT_THAT(e.what(), HasSubstr("'t.txt'"));
    }
    // The refused text logs the first 16 problems but no line with the count of the rest.
    EXPECT_EQ(log.tagged(), first);
}

TEST(Lexer, PrintsTokens)
{
    const auto print = [](const token& t) {
        std::ostringstream out;
        out << t;
        return out.str();
    };
    EXPECT_EQ(print(token(qstring("x.txt"), 3, 5, WORD, qstring("abc"))),
              "WORD ('abc') [File: 'x.txt' Line: 3 Column: 5]");
    // A single-quoted string prints a fixed text in place of its kind and leaves its own text out;
    // the match is exact, spelling included.
    EXPECT_EQ(print(token(qstring("f"), 1, 2, SQS, qstring("s"))), "<unkown> [File: 'f' Line: 1 Column: 2]");
    EXPECT_EQ(print(token(qstring("f"), 1, 2, RES, qstring("r"))), "RESOURCE ('r') [File: 'f' Line: 1 Column: 2]");
    EXPECT_EQ(print(token(qstring("f"), 1, 2, token_kind::END_OF_FILE, qstring())),
              "EOF [File: 'f' Line: 1 Column: 2]");
}

TEST(Lexer, LexFileReadsNormalisedTextUnderThePathsName)
{
    // Each test runs in a fresh working directory, reachable through the "PWD" root.
    std::ofstream("script.txt", std::ios::binary) << "\xEF\xBB\xBF"
                                                     "a\r\nb\rc # note\r\n";
    // The temporary stream above is destroyed at the end of its statement, so the file is closed
    // and complete before it is read.
    const fs::path file("PWD/script.txt");
    const token_list tokens = lex_file(file, true);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].file_name.str(), file.str());
    EXPECT_EQ(tokens[1].text.str(), "b");
    EXPECT_EQ(tokens[1].line, 2);
    EXPECT_EQ(tokens[2].line, 3);
    EXPECT_THROW(lex_file(fs::path("PWD/missing.txt"), true), file_not_found);
}

} // namespace
} // namespace corvane
