// The token stream: tests, consuming operations, read_int, read_block, skip_line
// and the text of every parse error with its position.

#include "engine/script/token_stream.hpp"
#include "log_capture.hpp"
#include "script_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::quorvin {
namespace {

using test::lex;

// The message of the parse error the call raises ("" when it raises none).
template <typename F> std::string error_of(F&& call)
{
    try {
        // Only parse_error is caught; an exception of another type leaves the helper and fails the
        // test. The text is copied into the returned string before the exception object goes away.
        call();
    } catch (const parse_error& e) {
        return e.what();
    }
    return "";
}

TEST(ScriptTokenStream, TestsAndConsumingOperations)
{
    // The stream points into this vector, so the tokens have to outlive it.
    const token_vector tokens = lex("if x: \"s\"\n");
    token_stream s(tokens);
    EXPECT_TRUE(s.is_word("if"));
    EXPECT_FALSE(s.is_symbol("if"));
    s.expect_keyword("if");
    EXPECT_EQ(s.read_word(), "x");
    s.expect_symbol(":");
    EXPECT_EQ(s.read_string(), "s");
    s.expect_newline();
    // lex ends its tokens with EOF, yet the stream is at its end once the NEWLINE is consumed: EOF
    // lies just past the range. The tests below then answer false instead of failing.
    EXPECT_TRUE(s.at_end());
    EXPECT_FALSE(s.is_word("if"));
    EXPECT_FALSE(s.is_symbol(":"));
}

TEST(ScriptTokenStream, FailuresNameTheTokenAndDoNotMove)
{
    const token_vector tokens = lex("a\n  b\n", "f.txt");
    const std::string on_a = "Parse error on WORD ('a') [File: 'f.txt' Line: 1 Column: 1]: ";
    // Each entry is one operation that can't accept the WORD 'a', with the full message it must
    // raise. The lambdas take the stream as an argument so that every case can run on a new one.
    const std::pair<std::function<void(token_stream&)>, std::string> cases[] = {
        {[](token_stream& s) { s.expect_symbol("("); }, on_a + "expected symbol '('"},
        {[](token_stream& s) { s.expect_keyword("in"); }, on_a + "expected keyword 'in'"},
        {[](token_stream& s) { s.read_string(); }, on_a + "expected string"},
        {[](token_stream& s) { s.expect_newline(); }, on_a + "expected newline"},
        {[](token_stream& s) { s.expect_indent(); }, on_a + "expected indent"},
        {[](token_stream& s) { s.expect_dedent(); }, on_a + "expected dedent"},
        {[](token_stream& s) { s.fail("custom"); }, on_a + "custom"},
    };
    for (const auto& [call, message] : cases) {
        token_stream s(tokens);
        // The init-capture is needed because a structured binding can't be captured by plain
        // reference before C++20.
        EXPECT_EQ(error_of([&, &call = call] { call(s); }), message);
        // A failed operation leaves the position on the offending token, so a caller can still try
        // another reading there.
        EXPECT_EQ(s.position(), tokens.data());
    }
    token_stream s(tokens);
    s.advance();
    EXPECT_EQ(error_of([&] { s.read_word(); }),
              "Parse error on NEWLINE [File: 'f.txt' Line: 2 Column: 1]: expected word");
    EXPECT_EQ(parse_error("plain").what(), std::string("Parse error: plain"));
    // Copies share the text.
    const parse_error original("shared");
    const parse_error copy = original;
    // Both sides are character pointers, so this compares addresses: equal text in separate
    // buffers would not pass.
    EXPECT_EQ(copy.what(), original.what());
}

TEST(ScriptTokenStream, CurrentAtTheEndWarns)
{
    const token_vector tokens = lex("a");
    // An empty range whose end is the NEWLINE behind 'a'. The end pointer must refer to a real
    // token, since current() returns it and the messages quote it.
    token_stream s(tokens.data() + 1, tokens.data() + 1);
    corvane::test::log_capture sink;
    EXPECT_FALSE(s.is_word("x"));
    EXPECT_TRUE(sink.texts().empty());
    EXPECT_EQ(&s.current(), tokens.data() + 1);
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"Warning: Token 'NEWLINE [File: 't.txt' Line: 1 Column: "
                                                           "2]' beyond the end of token stream accessed."});
    // The token at the end is a NEWLINE, but it is outside the range and so does not satisfy
    // expect_newline.
    EXPECT_EQ(error_of([&] { s.expect_newline(); }),
              "Parse error on NEWLINE [File: 't.txt' Line: 1 Column: 2]: expected newline");
}

TEST(ScriptTokenStream, ReadInt)
{
    // A minus is a token of its own and may repeat: "- - 5" gives 5. Hex reading stops at the
    // first character that is no hex digit, so "0xffz" gives 255, and it accepts a second prefix,
    // so "0x0x5" gives 5.
    const std::pair<std::string, std::int32_t> good[] = {
        {"0", 0},     {"007", 7},     {"2147483647", 2147483647},
        {"- 5", -5},  {"- - 5", 5},   {"- 2147483647", -2147483647},
        {"0x1F", 31}, {"0xffz", 255}, {"0x7FFFFFFF", 2147483647},
        {"0x0x5", 5},
    };
    for (const auto& [source, expected] : good) {
        const token_vector tokens = lex(source + " next");
        token_stream s(tokens);
        EXPECT_EQ(s.read_int(), expected) << source;
        EXPECT_TRUE(s.is_word("next")) << source;
    }
    // Decimal words must be digits throughout and fit 32 signed bits, unlike hex ones, which may
    // have a tail. Only a lower-case prefix with something behind it counts as hex, so "0X5" and
    // "0x" get the decimal message, while "0xg" and the too large "0x80000000" get the hex one.
    const std::pair<std::string, std::string> bad[] = {
        {"2147483648", "Expected numeric literal"},
        {"12a", "Expected numeric literal"},
        {"0X5", "Expected numeric literal"},
        {"0x", "Expected numeric literal"},
        {"0xg", "Illegal hex literal"},
        {"0x80000000", "Illegal hex literal"},
    };
    // The expected column is that of "next": "12a" fills columns 1 to 3, the space is 4, and the
    // word starts at 3 + 2 = 5.
    for (const auto& [source, message] : bad) {
        const token_vector tokens = lex(source + " next");
        token_stream s(tokens);
        // The word is consumed first: the error names the token after it.
        EXPECT_EQ(error_of([&] { s.read_int(); }), "Parse error on WORD ('next') [File: 't.txt' Line: 1 Column: " +
                                                       std::to_string(source.size() + 2) + "]: " + message)
            << source;
    }
    // Here no word is consumed, so the error names the ':' itself.
    const token_vector tokens = lex(":");
    token_stream s(tokens);
    EXPECT_EQ(error_of([&] { s.read_int(); }),
              "Parse error on SYMBOL (':') [File: 't.txt' Line: 1 Column: 1]: expected word");
}

TEST(ScriptTokenStream, ReadBlock)
{
    const token_vector tokens = lex("on a:\n  x\n  if y:\n    z\n  w\nnext\n");
    token_stream s(tokens);
    s.advance(); // on
    s.advance(); // a
    s.expect_symbol(":");
    // The block is a second stream over the same tokens, without the leading NEWLINE and INDENT.
    // The outer stream moves past the closing DEDENT, which belongs to neither.
    token_stream block = s.read_block();
    // The block runs to the DEDENT that matches its own INDENT.
    EXPECT_EQ(test::kinds(token_vector(block.position(), block.end_token())),
              "WORD:x NEWLINE WORD:if WORD:y SYMBOL:: NEWLINE INDENT WORD:z NEWLINE DEDENT WORD:w NEWLINE");
    EXPECT_EQ(block.end_token()->kind, token_type::DEDENT);
    EXPECT_TRUE(s.is_word("next"));

    const token_vector line = lex("on a: x y\nnext\n");
    token_stream t(line);
    t.advance();
    t.advance();
    t.advance();
    token_stream one = t.read_block();
    EXPECT_EQ(test::kinds(token_vector(one.position(), one.end_token())), "WORD:x WORD:y NEWLINE");
    // A block on the same line keeps its NEWLINE and has no DEDENT to step over, so its end is
    // exactly where the outer stream goes on.
    EXPECT_EQ(one.end_token(), t.position());
    EXPECT_TRUE(t.is_word("next"));
}

TEST(ScriptTokenStream, ReadBlockErrors)
{
    {
        const token_vector tokens = lex("a:\nb\n");
        token_stream s(tokens);
        s.advance();
        s.advance();
        EXPECT_EQ(error_of([&] { s.read_block(); }),
                  "Parse error on WORD ('b') [File: 't.txt' Line: 2 Column: 1]: block expected");
        // The NEWLINE was consumed before the missing INDENT was noticed, so this failure does
        // move the stream.
        EXPECT_TRUE(s.is_word("b"));
    }
    {
        const token_vector tokens = lex("x");
        token_stream s(tokens.data() + 1, tokens.data() + 1);
        EXPECT_EQ(error_of([&] { s.read_block(); }),
                  "Parse error on NEWLINE [File: 't.txt' Line: 1 Column: 2]: block expected");
    }
    {
        // A hand-made stream without the closing DEDENT, and one without a NEWLINE.
        token_vector tokens = lex("a\n  b\n");
        // The tokens end in NEWLINE DEDENT EOF, so end() - 2 is the DEDENT.
        tokens.erase(tokens.end() - 2);
        token_stream s(tokens.data() + 1, tokens.data() + tokens.size() - 1);
        EXPECT_EQ(error_of([&] { s.read_block(); }),
                  "Parse error on EOF [File: 't.txt' Line: 3 Column: 1]: indent unmatched by dedent");
        EXPECT_TRUE(s.at_end());
        const token_vector words = lex("a b");
        token_stream w(words.data(), words.data() + 2);
        EXPECT_EQ(error_of([&] { w.read_block(); }),
                  "Parse error on NEWLINE [File: 't.txt' Line: 1 Column: 4]: unterminated line");
        EXPECT_TRUE(w.at_end());
    }
}

TEST(ScriptTokenStream, SkipLine)
{
    const token_vector tokens = lex("bad entry:\n  x\n  y:\n    z\ngood\n");
    token_stream s(tokens);
    s.advance();
    // Skipping from the middle of a line also drops the indented block below it, nested levels
    // included, so reading resumes at the next entry of the same level.
    s.skip_line();
    EXPECT_TRUE(s.is_word("good"));

    const token_vector at_indent = lex("a\n  b c\n  d\ne\n");
    token_stream t(at_indent);
    t.advance();
    t.advance(); // on the INDENT
    // Starting on an INDENT skips only the first line inside it, not the whole block: "b c" goes
    // and "d" remains.
    t.skip_line();
    EXPECT_TRUE(t.is_word("d"));

    const token_vector last = lex("a b");
    token_stream u(last.data(), last.data() + 2);
    // Without a NEWLINE in the range, the skip stops at the end and raises nothing.
    u.skip_line();
    EXPECT_TRUE(u.at_end());
}

} // namespace
} // namespace corvane::quorvin
