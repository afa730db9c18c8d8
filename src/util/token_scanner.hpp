#pragma once
// The read cursor over a core lexer token list: typed reads, peeks and look-ahead,
// each mismatch a corvane::parse_error at the offending token's position. A stack
// of indentation marks lets a reader treat the tokens as lines nested by column:
// a line is a token and every following token that stands to the right of it.

#include "util/lexer.hpp"

#include <boost/container/vector.hpp>

#include <cstdint>
#include <string>

namespace corvane {

class token_scanner {
public:
    // Over the whole list; the end position is that of the last token.
    explicit token_scanner(const token_list& tokens);
    // Over [begin, end). The end position is that of *end when end_is_token, else of
    // the last token in the range, else empty name, line 0, column 0.
    token_scanner(const token* begin, const token* end, bool end_is_token);

    // Re-derives the end position from the cursor and end as the range constructor does.
    void set_end_position(bool end_is_token);

    // True when no token is left, or when a mark exists, the cursor is past the
    // line's first token and the current token stands at or left of the mark.
    bool at_end() const;
    bool at_line_end() const { return at_end(); }

    // Steps forward; the caller makes sure a token is left.
    void next();
    // "Access past end of line" at the end of the line.
    const token& peek() const;
    // The current token, then steps past it; "At end of line" at the end of the line.
    token next_token();
    // "Unexpected token at end of line" unless at the end of the line.
    void expect_end_of_line() const;

    // Whether the current token is a SYMBOL or WORD with this text.
    bool peek_symbol(const std::string& s) const;
    // Whether the current token is a WORD with this text.
    bool peek_keyword(const std::string& s) const;
    void expect_symbol(const std::string& s);
    void expect_keyword(const std::string& s);

    qstring read_word();
    qstring read_string();
    qstring read_single_quoted_string();
    qstring read_resource();

    // Any number of "+" symbols, then a word: decimal, or 0x, 0o, 0b with a digit
    // after it, and an optional last "k" (x 1024) or "M" (x 1048576). Wraps modulo 2^64.
    std::uint64_t read_unsigned();
    // An optional "-" symbol, then read_unsigned; range-checked to int64.
    std::int64_t read_int();
    // Any number of "-" symbols (each negates), then a word converted as a whole.
    double read_double();
    // Whether read_int, respectively read_double, would succeed here; never moves.
    bool is_integer() const;
    bool is_number() const;

    // Pushes the current token's column as the new line's mark (at the end of the
    // line: a copy of the innermost mark, or 0).
    void begin_line();
    // Pops the innermost mark.
    void end_line();
    // The rest of the line at the current token's column or right of it; this scanner moves past it.
    token_scanner line_scanner();
    // The rest of the line strictly right of the current token's column; this scanner moves past it.
    token_scanner block_scanner();

    // Throws parse_error at the current token, or at the end position when none is left.
    [[noreturn]] void fail(const std::string& message) const;
    // For use inside a handler: steps back one token and rethrows.
    [[noreturn]] void back_up_and_rethrow();

private:
    void back_up();
    // Steps over a run of `sign` symbols, then returns read(their count); when
    // that throws, steps back over each sign before rethrowing.
    template <typename Read> auto read_after_signs(const char* sign, Read read);
    std::uint64_t read_unsigned_digits();
    double read_double_word();
    token_scanner sub_scanner(bool same_column);

    boost::container::vector<std::int32_t> marks_;
    bool line_start_ = true;
    const token* cursor_;
    const token* end_;
    qstring end_file_;
    std::int32_t end_line_ = 0;
    std::int32_t end_column_ = 0;
};

} // namespace corvane
