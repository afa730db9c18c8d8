/*
 * Pins down how token_scanner walks a list of lexed tokens: typed reads, signs and number ranges,
 * look-ahead, and lines marked by indentation. Apart from the empty list, the tests lex a short
 * text with tokens_of, build a scanner on the result and check what it reads. A thrown parse_error
 * is turned into a position, so an error's place can be compared along with its message. The
 * cursor is often checked afterwards, because failing reads differ in whether they consume the
 * word.
 */
#include "util/token_scanner.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace corvane {
namespace {

// The defaulted comparison covers all four fields, so a right message at a wrong column still
// fails a test.
struct position {
    std::string file;
    int line;
    int column;
    std::string message;
    bool operator==(const position&) const = default;
};

// gtest finds this by argument-dependent lookup and prints a mismatch as, say, "s.txt:1:26
// expected word" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const position& p)
{
    return out << p.file << ":" << p.line << ":" << p.column << " " << p.message;
}

// Runs f, which must throw parse_error, and returns where and what.
template <typename F> position failure(F&& f)
{
    try {
        f();
    } catch (const parse_error& e) {
        // get_error_info returns a null pointer for a piece that is absent, so a parse_error
        // reaching this point must carry all four.
        return {*boost::get_error_info<file_name_info>(e), *boost::get_error_info<line_info>(e),
                *boost::get_error_info<column_info>(e), *boost::get_error_info<error_description_info>(e)};
    }
    // ADD_FAILURE rather than FAIL, which returns without a value and so cannot stand in a
    // function that returns one. The empty position below matches none of the expected ones.
    ADD_FAILURE() << "no parse_error";
    return {};
}

token_list tokens_of(const std::string& text) { return lex(text, qstring("s.txt"), true); }

TEST(TokenScanner, TypedReads)
{
    // Columns count from 1: name is at 1, the string at 6, = at 24 and end at 26, the column the
    // failures below report.
    const auto tokens = tokens_of("name \"str\" 'sq' $(res) = end");
    token_scanner s(tokens);
    EXPECT_EQ(s.read_word().str(), "name");
    EXPECT_EQ(s.read_string().str(), "str");
    EXPECT_EQ(s.read_single_quoted_string().str(), "sq");
    EXPECT_EQ(s.read_resource().str(), "res");
    EXPECT_TRUE(s.peek_symbol("="));
    EXPECT_FALSE(s.peek_keyword("="));
    s.expect_symbol("=");
    EXPECT_TRUE(s.peek_symbol("end")); // a symbol match also takes a word
    // A failed expectation consumes nothing: this one and the next both stop at column 26, and the
    // word is still there for expect_keyword.
    EXPECT_EQ(failure([&] { s.expect_keyword("begin"); }), (position{"s.txt", 1, 26, "expected keyword 'begin'"}));
    EXPECT_EQ(failure([&] { s.read_string(); }), (position{"s.txt", 1, 26, "expected string"}));
    s.expect_keyword("end");
    EXPECT_TRUE(s.at_end());
    s.expect_end_of_line();
    // After the last token a failure names the last token's position.
    EXPECT_EQ(failure([&] { s.read_word(); }), (position{"s.txt", 1, 26, "expected word"}));
    EXPECT_EQ(failure([&] { s.peek(); }), (position{"s.txt", 1, 26, "Access past end of line"}));
    EXPECT_EQ(failure([&] { s.next_token(); }), (position{"s.txt", 1, 26, "At end of line"}));
}

TEST(TokenScanner, EmptyListFailsAtTheEmptyPosition)
{
    const token_list none;
    token_scanner s(none);
    EXPECT_TRUE(s.at_end());
    EXPECT_EQ(failure([&] { s.read_int(); }), (position{"", 0, 0, "expected number"}));
    EXPECT_EQ(failure([&] { s.expect_symbol("("); }), (position{"", 0, 0, "expected symbol '('"}));
    EXPECT_FALSE(s.is_integer());
}

TEST(TokenScanner, UnsignedNumbers)
{
    // The suffixes are binary multiples and also follow a prefixed number: 0x10k is 16 * 1024 =
    // 16384. Values wrap modulo 2^64, so 2^64 itself reads as 0 and 2^64 + 1 as 1.
    const std::pair<const char*, std::uint64_t> good[] = {
        {"0x1F", 31},
        {"0o17", 15},
        {"0b1111", 15},
        {"15", 15},
        {"4k", 4096},
        {"2M", 2097152},
        {"0x10k", 16384},
        {"0k", 0},
        {"+ + 7", 7},
        {"0xff", 255},
        {"18446744073709551616", 0},
        {"18446744073709551617", 1},
    };
    for (const auto& [text, value] : good) {
        const auto tokens = tokens_of(text);
        token_scanner s(tokens);
        EXPECT_EQ(s.read_unsigned(), value) << text;
        EXPECT_TRUE(s.at_end()) << text;
    }
    // Prefixes and suffixes are case-sensitive, a prefix needs digits, a suffix must end the word,
    // and each digit must fit the base.
    for (const char* text : {"0x", "0X1F", "4K", "4m", "1k2", "0b102"}) {
        const auto tokens = tokens_of(text);
        token_scanner s(tokens);
        EXPECT_EQ(failure([&] { s.read_unsigned(); }).message, "Illegal numeric literal") << text;
        EXPECT_EQ(s.peek().text.str(), text) << "the cursor stays on the word";
    }
    // Neither text begins with a digit, so the complaint is a missing number, not a malformed one.
    for (const char* text : {"x1", "("}) {
        const auto tokens = tokens_of(text);
        token_scanner s(tokens);
        EXPECT_EQ(failure([&] { s.read_unsigned(); }).message, "expected number") << text;
    }
}

TEST(TokenScanner, SignedIntegersAndRanges)
{
    const auto tokens = tokens_of("- 9223372036854775808 9223372036854775807 + 5 - + 5 9223372036854775808 z");
    token_scanner s(tokens);
    // The magnitude 2^63 is one more than the maximum, so it is accepted only behind a minus; the
    // same digits without one fail below.
    EXPECT_EQ(s.read_int(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(s.read_int(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(s.read_int(), 5);
    EXPECT_EQ(s.read_int(), -5);
    // Range errors come after the number was read: they name the next token.
    EXPECT_EQ(failure([&] { s.read_int(); }), (position{"s.txt", 1, 73, "Positive integer out of range."}));
    EXPECT_EQ(s.peek().text.str(), "z");

    const auto negative = tokens_of("- 9223372036854775809");
    token_scanner n(negative);
    // The number was consumed and nothing follows it, so the error falls back to the last token,
    // the number at column 3.
    EXPECT_EQ(failure([&] { n.read_int(); }), (position{"s.txt", 1, 3, "Negative integer out of range."}));
    EXPECT_TRUE(n.at_end());

    const auto not_a_number = tokens_of("- x");
    token_scanner m(not_a_number);
    // The error names x at column 3, where the number was missing, although the cursor then
    // returns to the sign.
    EXPECT_EQ(failure([&] { m.read_int(); }), (position{"s.txt", 1, 3, "expected number"}));
    EXPECT_EQ(m.peek().text.str(), "-") << "back on the sign";
}

TEST(TokenScanner, LongRunsOfSignsNeitherRecurseNorLoseTheCursor)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "+ ";
    const auto plus = tokens_of(text + "x");
    token_scanner s(plus);
    EXPECT_EQ(failure([&] { s.read_unsigned(); }).message, "expected number");
    EXPECT_EQ(s.peek().column, 1) << "back on the first sign";
    const auto good = tokens_of(text + "42");
    token_scanner g(good);
    EXPECT_EQ(g.read_int(), 42);

    std::string minus;
    // An odd count of minus signs leaves the result negative; 200000 of them would cancel out to
    // 2.5.
    for (int i = 0; i < 200001; ++i)
        minus += "- ";
    const auto doubles = tokens_of(minus + "2.5");
    token_scanner d(doubles);
    EXPECT_EQ(d.read_double(), -2.5);
}

TEST(TokenScanner, Doubles)
{
    const auto tokens = tokens_of("1.5e-3 - 2 - - 2 inf 1.5x after");
    token_scanner s(tokens);
    EXPECT_DOUBLE_EQ(s.read_double(), 0.0015);
    EXPECT_EQ(s.read_double(), -2.0);
    EXPECT_EQ(s.read_double(), 2.0);
    EXPECT_TRUE(std::isinf(s.read_double()));
    // The word is consumed before the conversion fails, so the error names the next token.
    EXPECT_EQ(failure([&] { s.read_double(); }), (position{"s.txt", 1, 27, "expected floating-point number"}));
    EXPECT_EQ(s.peek().text.str(), "after");

    const auto signed_bad = tokens_of("- 1.5x after");
    token_scanner b(signed_bad);
    // The bad word at column 3 is already consumed, so the error names "after" at column 8.
    // Backing up over the one sign then reaches the word, not the sign, unlike the failed read_int
    // on "- x".
    EXPECT_EQ(failure([&] { b.read_double(); }).column, 8);
    EXPECT_EQ(b.peek().text.str(), "1.5x") << "one step back from after the word";
}

TEST(TokenScanner, LookAheadNeverMoves)
{
    const auto tokens = tokens_of("- 12 - x 3.5 word");
    token_scanner s(tokens);
    EXPECT_TRUE(s.is_integer());
    EXPECT_TRUE(s.is_number());
    EXPECT_EQ(s.read_int(), -12);
    EXPECT_FALSE(s.is_integer());
    EXPECT_FALSE(s.is_number());
    EXPECT_EQ(s.peek().text.str(), "-");
    // Two steps pass the sign and x, which the failed look-ahead left unread.
    s.next();
    s.next();
    EXPECT_FALSE(s.is_integer());
    EXPECT_TRUE(s.is_number());
    EXPECT_EQ(s.read_double(), 3.5);
}

TEST(TokenScanner, IndentationMarksMakeLines)
{
    // a b
    //  c
    // d e
    const auto tokens = tokens_of("a b\n c\nd e");
    token_scanner s(tokens);
    s.begin_line();
    EXPECT_EQ(s.read_word().str(), "a");
    EXPECT_EQ(s.read_word().str(), "b");
    EXPECT_EQ(s.read_word().str(), "c") << "column 2 on a later line continues the line";
    EXPECT_TRUE(s.at_line_end()) << "column 1 ends it";
    // d is a word, but it lies beyond the marked line, so the read fails and names d's position.
    EXPECT_EQ(failure([&] { s.read_word(); }), (position{"s.txt", 3, 1, "expected word"}));
    s.expect_end_of_line();
    // An empty nested line copies the mark, and ending it restores the outer line.
    s.begin_line();
    EXPECT_TRUE(s.at_end());
    s.end_line();
    s.end_line();
    EXPECT_FALSE(s.at_end());
    s.begin_line();
    EXPECT_EQ(s.read_word().str(), "d");
    EXPECT_EQ(s.read_word().str(), "e");
    EXPECT_TRUE(s.at_end());
    s.end_line();
}

TEST(TokenScanner, LineAndBlockScanners)
{
    // x
    //   p q
    //   r
    //     t
    // y
    const auto tokens = tokens_of("x\n  p q\n  r\n    t\ny");
    token_scanner s(tokens);
    s.begin_line();
    s.next();
    // The block's limit is column 3, where p stands. Taking it also moves s on: the next scanner
    // made from s starts at r.
    token_scanner block = s.block_scanner();
    EXPECT_EQ(block.read_word().str(), "p");
    EXPECT_EQ(block.read_word().str(), "q");
    EXPECT_TRUE(block.at_end()) << "r stands at p's column, not right of it";
    EXPECT_EQ(failure([&] { block.read_word(); }), (position{"s.txt", 3, 3, "expected word"}));

    token_scanner line = s.line_scanner();
    EXPECT_EQ(line.read_word().str(), "r");
    EXPECT_EQ(line.read_word().str(), "t");
    EXPECT_TRUE(line.at_end());
    EXPECT_EQ(failure([&] { line.read_word(); }), (position{"s.txt", 5, 1, "expected word"}));

    // y stands at column 1, the column marked at x, so the line of s ends before it.
    EXPECT_TRUE(s.at_end());
    token_scanner empty = s.line_scanner();
    EXPECT_TRUE(empty.at_end());
    EXPECT_EQ(failure([&] { empty.read_word(); }), (position{"s.txt", 5, 1, "expected word"}));
    s.end_line();
    EXPECT_EQ(s.read_word().str(), "y");
    // Nothing is left after y, and a scanner made here reports the empty position, whereas a
    // scanner that has read its own tokens names the last one.
    token_scanner none = s.line_scanner();
    EXPECT_EQ(failure([&] { none.read_word(); }), (position{"", 0, 0, "expected word"}));
}

TEST(TokenScanner, SignBackUpRestoresTheLineStart)
{
    // A failed signed read at the start of a marked line puts the cursor back on
    // the sign and keeps the line open.
    const auto tokens = tokens_of("- x");
    token_scanner s(tokens);
    s.begin_line();
    EXPECT_EQ(failure([&] { s.read_int(); }).message, "expected number");
    // The sign stands at the marked column itself, which ends the line for a later token, so
    // backing up must also restore it as the line's start.
    EXPECT_FALSE(s.at_end());
    EXPECT_EQ(s.peek().text.str(), "-");
}

} // namespace
} // namespace corvane
