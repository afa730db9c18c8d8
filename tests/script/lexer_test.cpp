// The script lexer: token kinds, indentation, brackets across lines, strings and
// every fault it logs, as source -> tokens tables.

#include "core/error.hpp"
#include "core/text_errors.hpp"
#include "core/told_once.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/script/limits.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"
#include "script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

using test::kinds;
using test::lex;
using test::positions;

struct token_case {
    const char* name;
    std::string source;
    std::string tokens;
};

TEST(ScriptLexer, SourcesGiveTheseTokens)
{
    const token_case cases[] = {
        {"empty text", "", "EOF"},
        {"blank and comment lines", "\n   \n# note\n   # indented note\n", "EOF"},
        {"one line", "x = 1\n", "WORD:x SYMBOL:= WORD:1 NEWLINE EOF"},
        {"last line without LF", "x", "WORD:x NEWLINE EOF"},
        {"word characters", "$g @hp _a9 0x1F", "WORD:$g WORD:@hp WORD:_a9 WORD:0x1F NEWLINE EOF"},
        {"a-1", "a-1", "WORD:a SYMBOL:- WORD:1 NEWLINE EOF"},
        {"fraction", "1.5", "WORD:1 SYMBOL:. WORD:5 NEWLINE EOF"},
        {"negative number", "-7", "SYMBOL:- WORD:7 NEWLINE EOF"},
        {"joined comparisons", "a<=b>=c!=d==e",
         "WORD:a SYMBOL:<= WORD:b SYMBOL:>= WORD:c SYMBOL:!= WORD:d SYMBOL:== WORD:e NEWLINE EOF"},
        {"no other pairs", "=< -- !", "SYMBOL:= SYMBOL:< SYMBOL:- SYMBOL:- SYMBOL:! NEWLINE EOF"},
        {"every symbol character", "-+*/%|^&~,.;:?",
         "SYMBOL:- SYMBOL:+ SYMBOL:* SYMBOL:/ SYMBOL:% SYMBOL:| SYMBOL:^ SYMBOL:& SYMBOL:~ SYMBOL:, SYMBOL:. SYMBOL:; "
         "SYMBOL:: SYMBOL:? NEWLINE EOF"},
        {"trailing comment", "a # b c\n", "WORD:a NEWLINE EOF"},
        {"string", "\"a b\"", "STRING:a b NEWLINE EOF"},
        {"block", "if a:\n    b\nc\n",
         "WORD:if WORD:a SYMBOL:: NEWLINE INDENT WORD:b NEWLINE DEDENT WORD:c NEWLINE EOF"},
        {"nested blocks closed at the end", "a\n  b\n    c\n",
         "WORD:a NEWLINE INDENT WORD:b NEWLINE INDENT WORD:c NEWLINE DEDENT DEDENT EOF"},
        {"comment lines inside a block", "a\n    b\n# x\n        # y\n    c\n",
         "WORD:a NEWLINE INDENT WORD:b NEWLINE WORD:c NEWLINE DEDENT EOF"},
        {"arguments across lines", "f(1,\n      2)\ng\n",
         "WORD:f SYMBOL:( WORD:1 SYMBOL:, WORD:2 SYMBOL:) NEWLINE WORD:g NEWLINE EOF"},
        {"brackets close across kinds", "(a]\n", "SYMBOL:( WORD:a SYMBOL:] NEWLINE EOF"},
        {"backslash joins lines", "a + \\\n      b\nc\n", "WORD:a SYMBOL:+ WORD:b NEWLINE WORD:c NEWLINE EOF"},
        {"strings side by side", "\"ab\" \"cd\"", "STRING:ab STRING:cd NEWLINE EOF"},
    };
    for (const token_case& c : cases) {
        corvane::test::log_capture sink;
        EXPECT_EQ(kinds(c.source), c.tokens) << c.name;
        EXPECT_TRUE(sink.texts_from(3).empty()) << c.name;
    }
}

TEST(ScriptLexer, StringEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"("a\\b")", "a\\b"},
        {R"("a\nb")", "a\nb"},
        {R"("say \"hi\"")", "say \"hi\""},
        {"\"ab\\\ncd\"", "abcd"},
        {R"("\q\t")", "\\q\\t"},
        {"\"two\nlines\"", "two\nlines"},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
    };
    for (const auto& [source, text] : cases) {
        corvane::test::log_capture sink;
        const token_vector tokens = lex(source);
        ASSERT_EQ(tokens.front().kind, token_type::STRING) << source;
        EXPECT_EQ(tokens.front().text, text) << source;
        EXPECT_TRUE(sink.texts_from(3).empty()) << source;
    }
}

TEST(ScriptLexer, Positions)
{
    // Tabs stop every 4 columns; a string spanning lines moves the line; NEWLINE
    // carries the next line's first column; the end tokens carry the end position.
    EXPECT_EQ(positions(lex("ab cd\n")), "WORD@1:1 WORD@1:4 NEWLINE@2:1 EOF@2:1");
    EXPECT_EQ(positions(lex("a\n  b\n")), "WORD@1:1 NEWLINE@2:1 INDENT@2:3 WORD@2:3 NEWLINE@3:1 DEDENT@3:1 EOF@3:1");
    EXPECT_EQ(positions(lex("\"x\ny\" z")), "STRING@1:1 WORD@2:4 NEWLINE@2:5 EOF@2:5");
    const token_vector third = lex("a\nb\nc\nd");
    EXPECT_EQ(third[5].kind, token_type::NEWLINE);
    EXPECT_EQ(third[5].line, 4);
    EXPECT_EQ(third[5].column, 1);
    corvane::test::log_capture sink;
    // The tab is skipped with a fault; the word after it stands at column 5.
    EXPECT_EQ(positions(lex("\tx")), "WORD@1:5 NEWLINE@1:6 EOF@1:6");
    // Column arithmetic of the tab stops: 1 -> 5, 2 -> 5, 5 -> 9.
    EXPECT_EQ(positions(lex("a\tb")), "WORD@1:1 WORD@1:5 NEWLINE@1:6 EOF@1:6");
    EXPECT_EQ(positions(lex("abcd\tb")), "WORD@1:1 WORD@1:9 NEWLINE@1:10 EOF@1:10");
}

TEST(ScriptLexer, DedentToAnUnknownLevel)
{
    corvane::test::log_capture sink;
    // Levels 0, 4 and 8, then a line at 2: two DEDENTs and the error; the stack is
    // [0], so the next line at 2 opens a level.
    EXPECT_EQ(kinds("a\n    b\n        c\n  d\n  e\n"),
              "WORD:a NEWLINE INDENT WORD:b NEWLINE INDENT WORD:c NEWLINE DEDENT DEDENT WORD:d NEWLINE "
              "INDENT WORD:e NEWLINE DEDENT EOF");
    EXPECT_EQ(sink.texts_from(3),
              std::vector<std::string>{"Lexer error in file \"t.txt\" at line 4, column 3: Indentation error"});
}

TEST(ScriptLexer, TabIndentationClosesEveryLevel)
{
    corvane::test::log_capture sink;
    EXPECT_EQ(kinds("a\n    b\n\tc\n"), "WORD:a NEWLINE INDENT WORD:b NEWLINE DEDENT WORD:c NEWLINE EOF");
    EXPECT_EQ(sink.texts_from(3),
              std::vector<std::string>{
                  "Lexer error in file \"t.txt\" at line 3, column 1: Unrecognized character: \\t (0x09)"});
}

struct fault_case {
    const char* name;
    std::string source;
    std::string tokens;
    std::vector<std::string> faults;
};

TEST(ScriptLexer, FaultsAreLoggedAndSkipped)
{
    const std::string at = "Lexer error in file \"t.txt\" at line ";
    const fault_case cases[] = {
        {"unrecognized quote",
         "a 'b",
         "WORD:a WORD:b NEWLINE EOF",
         {at + "1, column 3: Unrecognized character: ' (0x27)"}},
        {"backslash followed by a blank",
         "a \\ b",
         "WORD:a WORD:b NEWLINE EOF",
         {at + "1, column 4: '\\' at position other than end of line"}},
        {"backslash at the end of the text",
         "a \\",
         "WORD:a NEWLINE EOF",
         {at + "1, column 4: '\\' at position other than end of line"}},
        {"backslash starting a line",
         "\\a",
         "WORD:a NEWLINE EOF",
         {at + "1, column 1: Unrecognized character: \\ (0x5c)"}},
        {"closing bracket at depth 0",
         "a)\nb",
         "WORD:a SYMBOL:) NEWLINE WORD:b NEWLINE EOF",
         {at + "1, column 2: Unmatched bracket"}},
        {"text ends inside brackets",
         "f(a,\n",
         "WORD:f SYMBOL:( WORD:a SYMBOL:, NEWLINE EOF",
         {at + "2, column 1: Unmatched bracket"}},
        {"unterminated string", "a \"bc\n", "WORD:a NEWLINE EOF", {at + "2, column 1: Unterminated string"}},
        {"unterminated after a backslash", "\"bc\\", "NEWLINE EOF", {at + "1, column 5: Unterminated string"}},
        {"unterminated inside an open block",
         "a\n  \"x",
         "WORD:a NEWLINE INDENT NEWLINE DEDENT EOF",
         {at + "2, column 5: Unterminated string"}},
        {"lone CR", "a\rb", "WORD:a WORD:b NEWLINE EOF", {at + "1, column 2: Unrecognized character: \\r (0x0d)"}},
        {"NUL byte",
         std::string("a\0b", 3),
         "WORD:a WORD:b NEWLINE EOF",
         {at + "1, column 2: Unrecognized character: \\x00 (0x00)"}},
        {"high byte",
         "a\xC3\xA9",
         "WORD:a NEWLINE EOF",
         // Each fault is told on a line of its own.
         {at + "1, column 2: Unrecognized character: \xEF\xBF\xBD (0xc3)",
          at + "1, column 3: Unrecognized character: \xEF\xBF\xBD (0xa9)"}},
        {"invalid UTF-8 in a string",
         "\"a\xFF\xC3(b\"",
         "STRING:a(b NEWLINE EOF",
         {at + "1, column 3: Invalid UTF-8 in string", at + "1, column 4: Invalid UTF-8 in string"}},
        {"NUL and CR in a string",
         std::string("\"a\0\rb\"", 6),
         "STRING:ab NEWLINE EOF",
         {at + "1, column 3: Unrecognized character: \\x00 (0x00)",
          at + "1, column 4: Unrecognized character: \\r (0x0d)"}},
    };
    for (const fault_case& c : cases) {
        corvane::test::log_capture sink;
        EXPECT_EQ(kinds(c.source), c.tokens) << c.name;
        EXPECT_EQ(sink.texts_from(3), c.faults) << c.name;
    }
}

// A string in a file is one script string's length at most, as a script's
// own strings are, so that nothing a data file brings is longer than a text a
// savegame may hold: the rest is left out, whole characters kept, and the
// string is told once.
TEST(ScriptLexer, AStringIsOneScriptStringAtMost)
{
    const auto most = static_cast<std::size_t>(script_string_bytes);
    const struct {
        const char* name;
        std::string text; // between the quotes
        std::string token;
        int faults;
    } cases[] = {
        {"one string", std::string(most, 'a'), std::string(most, 'a'), 0},
        {"a byte more", std::string(most + 1, 'a'), std::string(most, 'a'), 1},
        {"far more, with escapes", std::string(most, 'a') + std::string(1000, 'b') + "\\n\\\\", std::string(most, 'a'),
         1},
        {"a character that does not fit whole", std::string(most - 1, 'a') + "\xC3\xA9", std::string(most - 1, 'a'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        corvane::test::log_capture sink;
        const token_vector tokens = lex("x = \"" + c.text + "\"\ny = 1\n");
        ASSERT_GE(tokens.size(), 3u);
        EXPECT_EQ(tokens[2].kind, token_type::STRING);
        EXPECT_EQ(tokens[2].text, c.token);
        EXPECT_EQ(sink.count("String too long"), c.faults);
        ASSERT_GE(tokens.size(), 5u);
        EXPECT_EQ(tokens[4].text, "y") << "the lines after it are read";
    }
}

// A word (the name of an item or a flag) is held to the same length.
TEST(ScriptLexer, AWordIsOneScriptStringAtMost)
{
    const auto most = static_cast<std::size_t>(script_string_bytes);
    for (const std::size_t length : {most, most + 1, most + 1000}) {
        SCOPED_TRACE(length);
        corvane::test::log_capture sink;
        const token_vector tokens = lex(std::string(length, 'w') + " = 1\n");
        ASSERT_GE(tokens.size(), 3u);
        EXPECT_EQ(tokens[0].kind, token_type::WORD);
        EXPECT_EQ(tokens[0].text, std::string(std::min(length, most), 'w'));
        EXPECT_EQ(tokens[1].text, "=") << "the line goes on";
        EXPECT_EQ(sink.count("Word too long"), length > most ? 1 : 0);
    }
}

TEST(ScriptLexer, IndentationDepthIsBounded)
{
    std::string source;
    for (int i = 0; i < 300; ++i)
        source += std::string(static_cast<std::size_t>(i), ' ') + "a\n";
    corvane::test::log_capture sink;
    const token_vector tokens = lex(source);
    int indents = 0, dedents = 0;
    for (const token& t : tokens) {
        indents += t.kind == token_type::INDENT;
        dedents += t.kind == token_type::DEDENT;
    }
    EXPECT_EQ(indents, static_cast<int>(max_indentation_levels));
    EXPECT_EQ(dedents, indents);
    // A fault a line from line 202 to 300: the first 16 told each, then the
    // count of the rest.
    std::vector<std::string> told;
    for (int line = 202; line < 218; ++line)
        told.push_back("Lexer error in file \"t.txt\" at line " + std::to_string(line) + ", column " +
                       std::to_string(line) + ": Indentation too deep");
    told.push_back("t.txt: " + std::to_string(300 - 202 + 1 - 16) + " more errors not shown");
    EXPECT_EQ(sink.texts_from(3), told);
}

// The first 16 faults of a file are told each, then the count of the rest;
// past their bound the file is refused with an error naming it, and nothing
// more is told.
TEST(ScriptLexer, PastTheBoundOfFaultsTheFileIsRefused)
{
    corvane::test::log_capture sink;
    const std::string most(max_text_errors, '\t');
    // The tabs at columns 2, 5, 9, 13, ...
    std::vector<std::string> first;
    for (int i = 0; i < 16; ++i)
        first.push_back("Lexer error in file \"t.txt\" at line 1, column " + std::to_string(i == 0 ? 2 : 1 + 4 * i) +
                        ": Unrecognized character: \\t (0x09)");
    std::vector<std::string> told = first;
    told.push_back("t.txt: " + std::to_string(max_text_errors - 16) + " more errors not shown");
    EXPECT_EQ(kinds("a" + most), "WORD:a NEWLINE EOF");
    EXPECT_EQ(sink.texts_from(3), told);
    sink.clear();
    try {
        lex("a" + most + "\t");
        ADD_FAILURE() << "not refused";
    } catch (const data_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("more than " + std::to_string(max_text_errors) + " errors"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("'t.txt'"));
    }
    EXPECT_EQ(sink.texts_from(3), first);
}

// A reading that goes on over several scopes (an area whose import waited)
// keeps one tally: its errors are told and counted as one reading of the
// file, a file read inside it keeps its own, the count line comes when its
// owner ends it, and the refusal counts every scope's errors.
TEST(TextErrors, AReadingResumedOverScopesIsToldAndCountedAsOne)
{
    forget_all_told_places();
    corvane::test::log_capture sink;
    text_error_tally reading("a.txt");
    {
        const text_errors scope(reading);
        for (int i = 0; i < 10; ++i)
            tell_text_error("a" + std::to_string(i));
    }
    EXPECT_EQ(sink.texts_from(3).size(), 10u) << "no count line while the reading goes on";
    {
        const text_errors scope(reading);
        for (int i = 10; i < 20; ++i) {
            tell_text_error("a" + std::to_string(i));
            if (i == 12) {
                const text_errors inner("b.txt");
                tell_text_error("b0");
            }
        }
    }
    reading.end();
    std::vector<std::string> told;
    for (int i = 0; i < 13; ++i)
        told.push_back("a" + std::to_string(i));
    told.push_back("b0");
    for (int i = 13; i < 16; ++i)
        told.push_back("a" + std::to_string(i));
    told.push_back("a.txt: 4 more errors not shown");
    EXPECT_EQ(sink.texts_from(3), told);

    // The bound counts the errors of every scope.
    text_error_tally long_reading("c.txt");
    {
        const text_errors scope(long_reading);
        for (std::size_t i = 0; i < max_text_errors - 1; ++i)
            tell_text_error("c");
    }
    const text_errors scope(long_reading);
    EXPECT_NO_THROW(tell_text_error("c"));
    EXPECT_THROW(tell_text_error("c"), data_error);
}

// The files whose errors are told share one bound with the other faults of
// the data's files: past max_told_data_files files a file's errors, its
// count line among them, are counted as lines of places beyond those told,
// not as repeats; a file told before still counts them as repeats, and the
// first files tell exactly what they told before.
TEST(TextErrors, PastTheDataFilesToldAFilesErrorsAreCountedNotTold)
{
    forget_all_told_places();
    // What earlier cases left uncounted goes first.
    tell_left_out_lines();
    const corvane::test::left_out_lines left_out;
    corvane::test::log_capture sink;
    const auto read = [](const std::string& file, int errors) {
        const text_errors reading(file);
        for (int i = 0; i < errors; ++i)
            tell_text_error(file + " error " + std::to_string(i));
    };
    std::vector<std::string> told;
    for (std::size_t f = 0; f < max_told_data_files; ++f) {
        const std::string file = "f" + std::to_string(f) + ".txt";
        read(file, f == 0 ? 20 : 1);
        told.push_back(file + " error 0");
        if (f == 0) {
            for (int i = 1; i < 16; ++i)
                told.push_back(file + " error " + std::to_string(i));
            told.push_back(file + ": 4 more errors not shown");
        }
    }
    EXPECT_EQ(sink.texts_from(3), told);
    EXPECT_EQ(left_out.counted(), 0u);

    read("beyond.txt", 20);
    EXPECT_EQ(sink.texts_from(3), told) << "a file beyond the bound told a line";
    EXPECT_EQ(left_out.counted(), 17u) << "its 16 lines and its count line";
    EXPECT_EQ(untold_repeated_lines(), 0u) << "a file never told repeats nothing";
    read("f0.txt", 20);
    EXPECT_EQ(left_out.counted(), 34u);
    EXPECT_EQ(untold_repeated_lines(), 17u);
    EXPECT_EQ(sink.texts_from(3), told);
}

// count_tokens counts what tokenize makes, exactly, without making or
// telling anything: over texts of every construct (strings over lines and
// with escapes, brackets over lines, comments, indentation up and down and
// wrong, unterminated strings, words past their bound) and random bytes.
TEST(ScriptLexer, TokensAreCountedAsTheyAreMade)
{
    std::vector<std::string> texts = {
        "",
        "x",
        "x = 1\n",
        "if a:\n    b = [1,\n  2]\n        c\n  d\ne\n",
        "s = \"a\\\"b\\\nc\n d\" # comment \"\n",
        "a=a*a+a-a*a+a-a*123\n",
        "f(a, \\\n  b)\n\"unterminated\n",
        "x == y != z <= w >= v\n\t\r\x01\xff\n",
        std::string(300, ' ') + "deep\n" + "a" + std::string(70000, 'w') + "\n",
        "on update:\n" + std::string(2000, '(') + "\n",
    };
    std::string nested;
    for (int depth = 0; depth < 250; ++depth)
        nested += std::string(std::size_t(depth), ' ') + "if 1:\n";
    texts.push_back(nested);
    std::mt19937 random(5);
    const char alphabet[] = "ab1 _$@\"\\#\n\n    ()[]{}=<>!-+*/%,.:;?\t\r\x80\xc3\xa9";
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const std::size_t size = random() % 200;
        for (std::size_t k = 0; k < size; ++k)
            text += alphabet[random() % (sizeof alphabet - 1)];
        texts.push_back(text);
    }
    corvane::test::log_capture sink;
    for (const std::string& text : texts) {
        const std::size_t counted = [&] {
            sink.clear();
            const std::size_t n = count_tokens(text);
            EXPECT_TRUE(sink.texts().empty()) << "told while counting";
            return n;
        }();
        forget_all_told_places();
        token_vector tokens;
        tokenize(text, "t.txt", tokens);
        EXPECT_EQ(counted, tokens.size()) << ::testing::PrintToString(text);
    }
}

TEST(ScriptLexer, EveryByteIsSafe)
{
    // Every byte value in every position of a short line: always ends with one EOF, never throws.
    corvane::test::log_capture sink;
    for (int b = 0; b < 256; ++b) {
        const std::string source = std::string("a") + static_cast<char>(b) + "\"" + static_cast<char>(b) + "(";
        const token_vector tokens = lex(source);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.back().kind, token_type::END_OF_FILE);
    }
}

TEST(ScriptLexer, PrintedToken)
{
    const token_vector tokens = lex("x \"s\"\n", "areas/a.txt");
    EXPECT_EQ(to_string(tokens[0]), "WORD ('x') [File: 'areas/a.txt' Line: 1 Column: 1]");
    EXPECT_EQ(to_string(tokens[1]), "STRING ('s') [File: 'areas/a.txt' Line: 1 Column: 3]");
    EXPECT_EQ(to_string(tokens[2]), "NEWLINE [File: 'areas/a.txt' Line: 2 Column: 1]");
    EXPECT_EQ(to_string(tokens[3]), "EOF [File: 'areas/a.txt' Line: 2 Column: 1]");
}

} // namespace
} // namespace corvane::quorvin
