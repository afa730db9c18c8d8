#pragma once
// The token reader of the framework's text encodings (JSON and the text object
// encoding): the core lexer's tokens and the token scanner's reads, made on
// demand instead of for the whole text at once. Tokens are not interned and
// look-ahead never throws, which is what makes large texts fast to read.
//
// The tokens and messages are the core lexer's (util/lexer.hpp) and the reads
// and their errors those of corvane::token_scanner, with these differences:
// - "//" starts a comment up to the end of the line (when slash comments are on);
// - a \u escape of a high surrogate followed by a \u escape of a low surrogate
//   is one code point; an unpaired surrogate, or a \U escape of a surrogate or
//   beyond U+10FFFF, is a parse_error at the string instead of utfcpp's exception.
// Errors are parse_errors with the file name "<string>" and the line and column
// of the current token (of the last token when none is left).

#include "util/lexer.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::serialization_detail {

// What a number word whose value needs more than 64 bits reads as: wrapped modulo
// 2^64 as the token scanner has it, or refused (a parse_error "Integer out of
// range." from the reads, and no integer for is_integer).
enum class integer_overflow { wrap, refuse };

class text_scanner {
public:
    // '#' comments are always on, as every reader of these encodings has them.
    explicit text_scanner(std::string text, bool slash_comments = true,
                          integer_overflow overflow = integer_overflow::wrap);
    text_scanner(const text_scanner&) = delete;
    text_scanner& operator=(const text_scanner&) = delete;

    // Tokens

    // True when no token is left.
    bool at_end() { return !ensure(0); }
    // Kind and text of the token `ahead` places after the current one; only
    // when has_token(ahead). A text stays valid until the scanner moves.
    bool has_token(std::size_t ahead) { return ensure(ahead); }
    token_kind kind(std::size_t ahead = 0) { return slot(ahead).kind; }
    std::string_view text(std::size_t ahead = 0) { return slot(ahead).text(source_); }
    // Line and column where the token starts (a string at its opening quote).
    std::pair<std::int32_t, std::int32_t> place(std::size_t ahead = 0) { return line_column(slot(ahead).offset); }
    // Steps past the current token, if there is one.
    void next()
    {
        if (!ensure(0))
            return;
        head_ = (head_ + 1) & (ring_.size() - 1);
        --count_;
    }

    // Whether the token is a SYMBOL or WORD with this text.
    bool peek_symbol(std::string_view s, std::size_t ahead = 0);
    // Whether the current token is the one-character symbol c (a punctuation character).
    bool peek_symbol(char c)
    {
        if (!ensure(0))
            return false;
        const token& t = slot(0);
        return t.kind == token_kind::SYMBOL && t.length == 1 && source_[t.text_offset] == c;
    }
    // Steps past the current token when it is the one-character symbol c.
    bool skip_symbol(char c)
    {
        if (!peek_symbol(c))
            return false;
        next();
        return true;
    }
    // Whether the token is a WORD with this text.
    bool peek_keyword(std::string_view s, std::size_t ahead = 0);

    // Reads, as corvane::token_scanner has them

    void expect_symbol(std::string_view s);
    void expect_keyword(std::string_view s);
    std::string_view read_word();
    std::string_view read_string();
    std::string_view read_single_quoted_string();
    // "+" symbols, then a number word: decimal, or after 0x, 0o, 0b, with an
    // optional last k (x 1024) or M (x 1048576); beyond 64 bits as the
    // scanner's integer_overflow says.
    std::uint64_t read_unsigned();
    // An optional "-" symbol, then read_unsigned, range-checked to int64.
    std::int64_t read_int();
    // "-" symbols (each negates), then a word converted as Boost's lexical_cast does.
    double read_double();
    // Whether read_int, respectively read_double, would succeed; never moves or throws.
    bool is_integer();
    bool is_number();

    // Throws parse_error at the current token, or at the last token when none is left.
    [[noreturn]] void fail(const std::string& message);

    // The value of a number word modulo 2^64, or nothing when it is not one
    // (read_unsigned's rules); `wrapped`, when given, tells whether it needed more bits.
    static std::optional<std::uint64_t> unsigned_word_value(std::string_view word, bool* wrapped = nullptr);

    // Line and column of a byte offset by the core lexer's rules (tab stops every 4).
    std::pair<std::int32_t, std::int32_t> line_column(std::size_t offset);

private:
    struct token {
        token_kind kind = token_kind::SYMBOL;
        // Where the token starts (an opening quote for a string): its place in errors.
        std::size_t offset = 0;
        // The text, in the source when not decoded.
        std::size_t text_offset = 0;
        std::size_t length = 0;
        // The decoded text of a string with escapes, or of a resource name.
        bool decoded = false;
        std::string own;

        std::string_view text(const std::string& source) const
        {
            return decoded ? std::string_view(own) : std::string_view(source.data() + text_offset, length);
        }
    };

    // Lexes until `ahead` tokens follow the current one; false at the end of the text.
    bool ensure(std::size_t ahead)
    {
        while (count_ <= ahead) {
            if (done_ || !lex_one())
                return false;
        }
        return true;
    }
    token& slot(std::size_t ahead) { return ring_[(head_ + ahead) & (ring_.size() - 1)]; }
    // Lexes one token into the ring; false when the text ends first.
    bool lex_one();
    token& push_token(token_kind kind, std::size_t offset);
    void skip_blanks();
    void lex_word();
    void lex_symbol();
    bool lex_string(char quote);
    bool lex_resource();
    void read_escape(char e, char quote, std::string& out, std::size_t string_offset);
    std::uint32_t read_hex(int limit);
    std::uint64_t read_unsigned_digits();
    // unsigned_word_value of a WORD token, kept for the token last asked about:
    // a look-ahead and the read after it parse the same word. Nothing for a
    // word beyond 64 bits when such words are refused.
    std::optional<std::uint64_t> word_value(std::size_t ahead);
    [[noreturn]] void fail_at(std::size_t offset, const std::string& message);
    std::string error_prefix(std::size_t offset);

    std::string source_;
    const char* p_;
    const char* end_;
    bool slash_comments_;
    integer_overflow overflow_;
    bool done_ = false;

    // The look-ahead ring: count_ tokens from head_; its size is a power of two.
    std::vector<token> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    // The token word_value parsed last (its offset) and the result.
    std::size_t parsed_offset_ = ~std::size_t{0};
    std::optional<std::uint64_t> parsed_value_;
    bool parsed_wrapped_ = false;
    // Offset of the last token lexed, the place of errors at the end.
    std::optional<std::size_t> last_token_;

    // Position cache for line_column: the place of one offset.
    std::size_t cached_offset_ = 0;
    std::int32_t cached_line_ = 1;
    std::int32_t cached_column_ = 1;
};

} // namespace corvane::serialization_detail
