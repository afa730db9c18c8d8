/*
 * Reads a token vector through a cursor, for parsers of indentation-based text. The expect and
 * read methods test the token under the cursor and step past it, or throw a parse_error that names
 * its position. Blocks are handed out as further streams over the same tokens, so nothing is
 * copied and the vector must outlive every stream made from it.
 */
#include "engine/script/token_stream.hpp"

#include "core/log.hpp"
#include "core/text_errors.hpp"

#include <cstring>
#include <sstream>

namespace corvane::quorvin {

// The text is shared, so copying the exception while it is thrown copies no string.
parse_error::parse_error(const token& at, const std::string& message)
    : message_(std::make_shared<const std::string>("Parse error on " + to_string(at) + ": " + message))
{}

parse_error::parse_error(const std::string& message)
    : message_(std::make_shared<const std::string>("Parse error: " + message))
{}

const char* parse_error::what() const noexcept { return message_->c_str(); }

void log_parse_error(const parse_error& e) { tell_text_error(e.what()); }

// The end mark is the last token itself, not the place after it, so the final token of the vector
// is a terminator that fail can still read for a position.
token_stream::token_stream(const token_vector& tokens)
    : current_(tokens.data()), last_(tokens.empty() ? tokens.data() : tokens.data() + tokens.size() - 1)
{}

bool token_stream::is_symbol(const char* text) const noexcept
{
    // Symbols are one or two characters: compare them without measuring the argument first.
    return !at_end() && current_->kind == token_type::SYMBOL && std::strcmp(current_->text.c_str(), text) == 0;
}

bool token_stream::is_word(const char* text) const noexcept
{
    return !at_end() && current_->kind == token_type::WORD && std::strcmp(current_->text.c_str(), text) == 0;
}

const token& token_stream::current() const
{
    if (at_end())
        log(log_level::error, "Warning: Token '%s' beyond the end of token stream accessed.", to_string(*last_));
    return *current_;
}

void token_stream::fail(const std::string& message) const { throw parse_error(*current_, message); }

// The cursor moves only after the test has passed, so the error names the offending token.
void token_stream::expect_symbol(const std::string& text)
{
    if (at_end() || current_->kind != token_type::SYMBOL || current_->text != text)
        fail("expected symbol '" + text + "'");
    advance();
}

void token_stream::expect_keyword(const std::string& text)
{
    if (at_end() || current_->kind != token_type::WORD || current_->text != text)
        fail("expected keyword '" + text + "'");
    advance();
}

std::string token_stream::read_word()
{
    if (!is_kind(token_type::WORD))
        fail("expected word");
    return (current_++)->text;
}

std::string token_stream::read_string()
{
    if (!is_kind(token_type::STRING))
        fail("expected string");
    return (current_++)->text;
}

void token_stream::expect_newline()
{
    if (!is_kind(token_type::NEWLINE))
        fail("expected newline");
    advance();
}

void token_stream::expect_indent()
{
    if (!is_kind(token_type::INDENT))
        fail("expected indent");
    advance();
}

void token_stream::expect_dedent()
{
    if (!is_kind(token_type::DEDENT))
        fail("expected dedent");
    advance();
}

std::int32_t token_stream::read_int()
{
    // Signs are counted rather than recursed over, so a long run of them cannot overflow the stack.
    bool negative = false;
    while (is_symbol("-")) {
        negative = !negative;
        advance();
    }
    if (!is_kind(token_type::WORD))
        fail("expected word");
    const std::string& text = (current_++)->text;
    std::int32_t result = 0;
    // At least one character must follow the prefix: a bare "0x" goes to the decimal branch and
    // fails at the 'x'. "0x1F" gives 31, while "0x80000000" does not fit the signed result and is
    // refused.
    if (text.size() >= 3 && text[0] == '0' && text[1] == 'x') {
        std::istringstream in(text.substr(2));
        in >> std::hex >> result;
        if (in.fail() || result < 0)
            fail("Illegal hex literal");
    } else {
        std::int64_t v = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                fail("Expected numeric literal");
            v = v * 10 + (c - '0');
            // Tested after each digit, so the 64-bit sum cannot overflow however long the word is;
            // 2147483648 is refused at its last digit.
            if (v > 2147483647)
                fail("Expected numeric literal");
        }
        result = static_cast<std::int32_t>(v);
    }
    // The negation of 0..2147483647 always fits.
    return negative ? -result : result;
}

void token_stream::skip_indented_block()
{
    // current_ is on an INDENT.
    advance();
    // The opening INDENT counts as one. A further INDENT, DEDENT, DEDENT takes the depth through
    // 2, 1 and 0, and the cursor stops just past the last of them.
    std::int64_t depth = 1;
    while (!at_end()) {
        if (current_->kind == token_type::INDENT) {
            ++depth;
        } else if (current_->kind == token_type::DEDENT && --depth == 0) {
            advance();
            return;
        }
        advance();
    }
    fail("indent unmatched by dedent");
}

// A block is either the indented lines after a NEWLINE or, when other tokens come first, the rest
// of the current line. Either way this stream ends up past the block.
token_stream token_stream::read_block()
{
    if (at_end())
        fail("block expected");
    if (current_->kind == token_type::NEWLINE) {
        advance();
        if (!is_kind(token_type::INDENT))
            fail("block expected");
        // Starts after the INDENT, so the new stream sees only the block's content.
        const token* first = current_ + 1;
        skip_indented_block();
        // The cursor is past the closing DEDENT, which ends the block.
        return token_stream(first, current_ - 1);
    }
    const token* first = current_;
    while (!at_end()) {
        if (current_->kind == token_type::NEWLINE) {
            advance();
            // The end mark is the token after the NEWLINE, which keeps the NEWLINE inside the
            // block.
            return token_stream(first, current_);
        }
        advance();
    }
    fail("unterminated line");
}

// Skips a line together with the block indented under it: from a in "a NEWLINE INDENT b NEWLINE
// DEDENT c" the cursor lands on c. Running out of tokens before a NEWLINE or INDENT simply ends
// the skip.
void token_stream::skip_line()
{
    if (at_end())
        return;
    if (current_->kind != token_type::INDENT) {
        while (!at_end() && current_->kind != token_type::NEWLINE && current_->kind != token_type::INDENT)
            advance();
        if (at_end())
            return;
    }
    // An INDENT met before any NEWLINE is passed over up to the next NEWLINE, and here a missing
    // one is an error.
    if (current_->kind == token_type::INDENT) {
        while (!at_end() && current_->kind != token_type::NEWLINE)
            advance();
        if (at_end())
            fail("unterminated line");
    }
    advance();
    if (is_kind(token_type::INDENT))
        skip_indented_block();
}

} // namespace corvane::quorvin
