/*
 * Splits a text into tokens on demand and reads typed values from them. A peek or read calls
 * ensure, which runs lex_one until enough tokens stand in the ring; next then drops the front one.
 * Plain tokens refer to the source by offset, while strings with escapes and resource names carry
 * their own text. Lexing faults are mostly logged and passed over, whereas a failed read or a bad
 * code point throws a parse_error. Line and column are worked out from byte offsets only when a
 * message or a caller needs them.
 */
#include "serialization/text_scanner.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/hex.hpp"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/throw_exception.hpp>
#include <utf8.h>

#include <cstring>
#include <limits>

namespace corvane::serialization_detail {

namespace {

constexpr const char* file_name = "<string>";
// Lines and columns stop at this value instead of overflowing.
constexpr std::int32_t max_position = std::numeric_limits<std::int32_t>::max();

// Character classes of the core lexer.
enum : unsigned char { word_class = 1, symbol_class = 2, string_stop_class = 4 };

// Built at compile time, so classifying a byte costs one table lookup. Quotes, '$' and '#' have
// neither the word nor the symbol class; the lexer tests for them by themselves.
struct class_table {
    unsigned char of[256] = {};
    constexpr class_table()
    {
        for (int c = 0; c < 256; ++c) {
            if (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                of[c] |= word_class;
        }
        for (const char* s = "-+*/%|^&=<>!~,.;:?[{()}]@"; *s; ++s)
            of[static_cast<unsigned char>(*s)] |= symbol_class;
        // Holds both quote characters, so one scan serves both kinds of string; lex_string sorts
        // out a stop at the other quote.
        for (const char* s = "\"'\\\n"; *s; ++s)
            of[static_cast<unsigned char>(*s)] |= string_stop_class;
    }
};
constexpr class_table classes;

bool is_word(char c) { return classes.of[static_cast<unsigned char>(c)] & word_class; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string warning_prefix(std::int32_t line, std::int32_t column)
{
    return (boost::format("Lexer warning in file \"%s\" at line %s, column %s") % file_name % line % column).str();
}

} // namespace

// p_ and end_ point into source_, so source_ has to be initialized first and must not change
// afterwards. The ring starts at 8 because its indices are masked with size - 1, which needs a
// power of two.
text_scanner::text_scanner(std::string text, bool slash_comments, integer_overflow overflow)
    : source_(std::move(text)),
      p_(source_.data()),
      end_(source_.data() + source_.size()),
      slash_comments_(slash_comments),
      overflow_(overflow),
      ring_(8)
{}

// Walks on from the last offset asked for, so rising offsets cost one pass over the text in total;
// a smaller offset starts again from the beginning. Columns count bytes, so a two-byte UTF-8
// character moves the column by two.
std::pair<std::int32_t, std::int32_t> text_scanner::line_column(std::size_t offset)
{
    if (offset < cached_offset_) {
        cached_offset_ = 0;
        cached_line_ = 1;
        cached_column_ = 1;
    }
    const char* s = source_.data();
    for (std::size_t i = cached_offset_; i < offset; ++i) {
        const char c = s[i];
        // A carriage return breaks the line only when no line feed follows, so CR LF counts once.
        if (c == '\n' || (c == '\r' && (i + 1 == source_.size() || s[i + 1] != '\n'))) {
            if (cached_line_ < max_position)
                ++cached_line_;
            cached_column_ = 1;
        } else if (c == '\r') {
            // CR LF: the line feed moves the line.
        } else if (c == '\t') {
            // Moves to the next of the columns 1, 5, 9 and so on: from column 3 the step is 4 - 2
            // = 2, which gives 5.
            const std::int32_t step = 4 - (cached_column_ - 1) % 4;
            cached_column_ = cached_column_ > max_position - step ? max_position : cached_column_ + step;
        } else if (cached_column_ < max_position) {
            ++cached_column_;
        }
    }
    cached_offset_ = offset;
    return {cached_line_, cached_column_};
}

std::string text_scanner::error_prefix(std::size_t offset)
{
    const auto [line, column] = line_column(offset);
    return lex_error_prefix(file_name, line, column);
}

void text_scanner::fail_at(std::size_t offset, const std::string& message)
{
    const auto [line, column] = line_column(offset);
    BOOST_THROW_EXCEPTION(parse_error(file_name, line, column, message));
}

void text_scanner::fail(const std::string& message)
{
    // ensure may still lex a token here, so an error raised between tokens is placed at the one
    // that comes next.
    if (ensure(0))
        fail_at(slot(0).offset, message);
    if (last_token_)
        fail_at(*last_token_, message);
    // No token at all: the token scanner's empty end position.
    BOOST_THROW_EXCEPTION(parse_error(std::string(), 0, 0, message));
}

// Lexing

text_scanner::token& text_scanner::push_token(token_kind kind, std::size_t offset)
{
    if (count_ == ring_.size()) {
        // Grow, keeping the order of the tokens held.
        std::vector<token> bigger(ring_.size() * 2);
        // slot still masks with the old size, so the tokens are moved out before the ring is
        // replaced. They land from index 0 on, hence the reset of head_.
        for (std::size_t i = 0; i < count_; ++i)
            bigger[i] = std::move(slot(i));
        ring_ = std::move(bigger);
        head_ = 0;
    }
    // Wraps round: with 8 slots, head_ 6 and count_ 3 the new token goes to 9 & 7 = 1. The slot
    // may hold an old token, whose own text is left in place because it is read only when decoded
    // is set.
    token& t = ring_[(head_ + count_) & (ring_.size() - 1)];
    t.kind = kind;
    t.offset = offset;
    t.text_offset = offset;
    t.length = 0;
    t.decoded = false;
    ++count_;
    last_token_ = offset;
    return t;
}

// Loops until one token is pushed or the text ends. Setting done_ makes the end final, so ensure
// does not lex, or log the same fault, again.
bool text_scanner::lex_one()
{
    for (;;) {
        skip_blanks();
        if (p_ == end_) {
            done_ = true;
            return false;
        }
        const char c = *p_;
        const unsigned char cls = classes.of[static_cast<unsigned char>(c)];
        if (c == '\n') {
            ++p_;
        } else if (c == '"' || c == '\'') {
            if (!lex_string(c)) {
                done_ = true;
                return false;
            }
            return true;
        } else if (c == '$') {
            // A malformed '$' yields no token; unless the text is used up, lexing goes on right
            // behind it.
            if (lex_resource())
                return true;
            if (p_ == end_) {
                done_ = true;
                return false;
            }
        } else if (cls & word_class) {
            lex_word();
            return true;
        } else if (cls & symbol_class) {
            lex_symbol();
            return true;
        } else {
            // The byte is dropped after the message, so it parts two words without ending the
            // scan.
            log(log_level::error, "%s: Unrecognized character: %s (0x%02x)",
                error_prefix(static_cast<std::size_t>(p_ - source_.data())), std::string(1, c),
                static_cast<std::int32_t>(static_cast<signed char>(c)));
            ++p_;
        }
    }
}

void text_scanner::skip_blanks()
{
    while (p_ != end_) {
        const char c = *p_;
        if (c == ' ') {
            // Indentation comes in runs: eight spaces at a time while they last.
            ++p_;
            std::uint64_t word;
            // memcpy allows the read at any alignment, and as all eight bytes are equal the byte
            // order of the machine does not matter.
            while (end_ - p_ >= 8 && (std::memcpy(&word, p_, 8), word == 0x2020202020202020))
                p_ += 8;
        } else if (c == '#' || (c == '/' && slash_comments_ && p_ + 1 != end_ && p_[1] == '/')) {
            // Stops at the line feed without taking it; lex_one steps over that.
            const void* line_end = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
            p_ = line_end ? static_cast<const char*>(line_end) : end_;
        } else if (c == '/' && p_ + 1 != end_ && p_[1] == '*') {
            p_ += 2;
            while (p_ != end_ && !(*p_ == '*' && p_ + 1 != end_ && p_[1] == '/'))
                ++p_;
            p_ = p_ == end_ ? end_ : p_ + 2;
        } else if (c == '\\') {
            // A backslash before a line feed joins the two lines; elsewhere it is logged and
            // dropped.
            ++p_;
            if (p_ != end_ && *p_ == '\n')
                ++p_;
            else
                log(log_level::error, "%s: '\\' at position other than end of line",
                    error_prefix(static_cast<std::size_t>(p_ - source_.data())));
        } else {
            return;
        }
    }
}

void text_scanner::lex_word()
{
    const char* start = p_;
    const bool numeric = is_digit(*p_);
    ++p_;
    if (numeric) {
        // Keeps 1.5 and 1e+20 whole, while 1+5 becomes three tokens since its sign does not follow
        // an e. p_[-1] is in range because the first digit has already been passed.
        while (p_ != end_ && (is_word(*p_) || *p_ == '.' || ((*p_ == '+' || *p_ == '-') && p_[-1] == 'e')))
            ++p_;
    } else {
        while (p_ != end_ && is_word(*p_))
            ++p_;
    }
    token& t = push_token(token_kind::WORD, static_cast<std::size_t>(start - source_.data()));
    t.length = static_cast<std::size_t>(p_ - start);
}

void text_scanner::lex_symbol()
{
    const char* start = p_;
    const char c = *p_++;
    // Takes the longest operator: first a doubled character, then an equals sign, so <<= is one
    // token. For the same reason :: and ++ are single symbols that skip_symbol(':') and
    // skip_symbol('+') do not match.
    if (p_ != end_ && *p_ == c && std::strchr("><&|:*+-?", c) != nullptr)
        ++p_;
    if (p_ != end_ && *p_ == '=' && c != '\0' && std::strchr("!<>=:+-*/%&^|", c) != nullptr)
        ++p_;
    token& t = push_token(token_kind::SYMBOL, static_cast<std::size_t>(start - source_.data()));
    t.length = static_cast<std::size_t>(p_ - start);
}

bool text_scanner::lex_string(char quote)
{
    const std::size_t offset = static_cast<std::size_t>(p_ - source_.data());
    ++p_;
    // The common case: no escape and no line break up to the closing quote.
    const char* run = p_;
    while (run != end_ && !(classes.of[static_cast<unsigned char>(*run)] & string_stop_class))
        ++run;
    const token_kind kind = quote == '"' ? token_kind::STRING : token_kind::SINGLE_QUOTE_STRING;
    // The token just points at the source between the quotes, with nothing copied. On any other
    // stop the bytes scanned so far start the decoded text below.
    if (run != end_ && *run == quote) {
        token& t = push_token(kind, offset);
        t.text_offset = offset + 1;
        t.length = static_cast<std::size_t>(run - p_);
        p_ = run + 1;
        return true;
    }
    std::string text(p_, run);
    p_ = run;
    for (;;) {
        if (p_ == end_) {
            // Reported at the opening quote. No token is pushed, and p_ stands at the end, as
            // lex_one relies on when it sets done_.
            log(log_level::error, "%s: Unterminated string", error_prefix(offset));
            return false;
        }
        const char c = *p_;
        if (c == quote) {
            ++p_;
            token& t = push_token(kind, offset);
            t.decoded = true;
            t.own = std::move(text);
            return true;
        }
        if (c == '\\') {
            ++p_;
            if (p_ == end_) {
                log(log_level::error, "%s: Unterminated string", error_prefix(offset));
                return false;
            }
            const char e = *p_++;
            // p_ is already past the escape letter, so read_escape finds any hex digits right at
            // p_.
            read_escape(e, quote, text, offset);
            continue;
        }
        if (c == '\n') {
            const auto [line, column] = line_column(offset);
            log(log_level::warning, "%s: String with embedded line break", warning_prefix(line, column));
            text += c;
            ++p_;
            continue;
        }
        // The plain bytes up to the next quote, backslash or line feed, in one piece.
        const char* plain = p_;
        while (plain != end_ && !(classes.of[static_cast<unsigned char>(*plain)] & string_stop_class))
            ++plain;
        // The string's own quote, backslash and line feed were handled above, so only the other
        // quote can stop the run at once. Without this step the loop would never advance.
        if (plain == p_)
            ++plain; // the other quote character
        text.append(p_, plain);
        p_ = plain;
    }
}

std::uint32_t text_scanner::read_hex(int limit)
{
    std::uint32_t value = 0;
    // Fewer digits than the limit are accepted, and none at all gives 0. The largest limit used is
    // 8, which just fills 32 bits.
    for (int i = 0; i < limit && p_ != end_; ++i) {
        const int digit = hex_digit_value(*p_);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uint32_t>(digit);
        ++p_;
    }
    return value;
}

// Decodes one escape into out; errors are placed at the string's opening quote, not at the escape.
void text_scanner::read_escape(char e, char quote, std::string& out, std::size_t string_offset)
{
    const auto append_code_point = [&](std::uint32_t c) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            fail_at(string_offset, "Invalid code point in string escape");
        utf8::append(static_cast<char32_t>(c), std::back_inserter(out));
    };
    switch (e) {
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case '\\': out += '\\'; break;
    case '/': out += '/'; break;
    case 'x': append_code_point(read_hex(2)); break;
    // One raw byte, unlike the lower-case form: \Xe9 appends E9, whereas \xe9 is code point U+00E9
    // and appends C3 A9.
    case 'X': out += static_cast<char>(read_hex(2)); break;
    case 'u': {
        std::uint32_t c = read_hex(4);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate must be followed by the escape of a low one.
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                fail_at(string_offset, "Unpaired surrogate in string escape");
            p_ += 2;
            const std::uint32_t low = read_hex(4);
            if (low < 0xDC00 || low > 0xDFFF)
                fail_at(string_offset, "Unpaired surrogate in string escape");
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            fail_at(string_offset, "Unpaired surrogate in string escape");
        }
        append_code_point(c);
        break;
    }
    case 'U': append_code_point(read_hex(8)); break;
    // A backslash at the end of a line continues the string; neither character enters the text.
    case '\n': break;
    default:
        if (e == quote) {
            out += quote;
        } else {
            // An unknown escape keeps its backslash, so \q stays two characters.
            out += '\\';
            out += e;
        }
    }
}

bool text_scanner::lex_resource()
{
    const std::size_t offset = static_cast<std::size_t>(p_ - source_.data());
    ++p_;
    if (p_ == end_ || *p_ != '(') {
        log(log_level::error, "%s: Malformed resource name", error_prefix(offset + 1));
        return false;
    }
    ++p_;
    // The name is taken as it stands up to the first closing parenthesis, without escapes and even
    // across lines.
    const void* close = std::memchr(p_, ')', static_cast<std::size_t>(end_ - p_));
    if (!close) {
        p_ = end_;
        log(log_level::error, "%s: Unexpected end of file while parsing resource name", error_prefix(source_.size()));
        return false;
    }
    const char* text_end = static_cast<const char*>(close);
    token& t = push_token(token_kind::RESOURCE, offset);
    t.decoded = true;
    t.own.assign(p_, text_end);
    p_ = text_end + 1;
    return true;
}

// Reads

bool text_scanner::peek_symbol(std::string_view s, std::size_t ahead)
{
    if (!ensure(ahead))
        return false;
    const token& t = slot(ahead);
    // Words match too, but strings do not, so a quoted "[" is never taken for the bracket.
    return (t.kind == token_kind::SYMBOL || t.kind == token_kind::WORD) && t.text(source_) == s;
}

bool text_scanner::peek_keyword(std::string_view s, std::size_t ahead)
{
    if (!ensure(ahead))
        return false;
    const token& t = slot(ahead);
    return t.kind == token_kind::WORD && t.text(source_) == s;
}

void text_scanner::expect_symbol(std::string_view s)
{
    // Checked before stepping, so the error is placed at the token that did not match.
    if (!peek_symbol(s))
        fail("expected symbol '" + std::string(s) + "'");
    next();
}

void text_scanner::expect_keyword(std::string_view s)
{
    if (!peek_keyword(s))
        fail("expected keyword '" + std::string(s) + "'");
    next();
}

namespace {

template <typename Scanner> std::string_view read_kind(Scanner& s, token_kind kind, const char* message)
{
    if (s.at_end() || s.kind() != kind)
        s.fail(message);
    const std::string_view text = s.text();
    s.next();
    // The token's text lives in the source or in its ring slot, which the next
    // lexed token may reuse: callers take it before reading on.
    return text;
}

} // namespace

std::string_view text_scanner::read_word() { return read_kind(*this, token_kind::WORD, "expected word"); }
std::string_view text_scanner::read_string() { return read_kind(*this, token_kind::STRING, "expected string"); }
std::string_view text_scanner::read_single_quoted_string()
{
    return read_kind(*this, token_kind::SINGLE_QUOTE_STRING, "expected single quote string");
}

std::optional<std::uint64_t> text_scanner::unsigned_word_value(std::string_view t, bool* wrapped)
{
    bool beyond = false;
    if (t.empty() || !is_digit(t[0]))
        return std::nullopt;
    unsigned base = 10;
    std::size_t i = 0;
    // A prefix needs a digit place after it: 0x alone stays decimal, stops at the x and is refused
    // below.
    if (t.size() >= 3 && t[0] == '0') {
        if (t[1] == 'x')
            base = 16;
        else if (t[1] == 'o')
            base = 8;
        else if (t[1] == 'b')
            base = 2;
        if (base != 10)
            i = 2;
    }
    std::uint64_t value = 0;
    for (; i < t.size(); ++i) {
        const int digit = hex_digit_value(t[i]);
        if (digit < 0 || digit >= static_cast<int>(base))
            break;
        // Asks before multiplying whether value * base + digit would pass 2^64 - 1; the product
        // itself wraps silently.
        beyond = beyond || value > (~std::uint64_t{0} - static_cast<unsigned>(digit)) / base;
        value = value * base + static_cast<unsigned>(digit);
    }
    // A suffix counts only as the last character: 4k gives 4 << 10 = 4096. The shift loses the top
    // 10 bits, so value >> 54 must be zero, and for M likewise the top 20.
    if (i + 1 == t.size() && t[i] == 'k') {
        beyond = beyond || value >> 54 != 0;
        value <<= 10;
        ++i;
    } else if (i + 1 == t.size() && t[i] == 'M') {
        beyond = beyond || value >> 44 != 0;
        value <<= 20;
        ++i;
    }
    // Leftover characters, as in 12ab or 1.5, make it no number. wrapped is then left untouched,
    // which is why word_value clears its flag beforehand.
    if (i != t.size())
        return std::nullopt;
    if (wrapped)
        *wrapped = beyond;
    return value;
}

std::optional<std::uint64_t> text_scanner::word_value(std::size_t ahead)
{
    const token& t = slot(ahead);
    // Offsets differ between tokens, so the offset alone identifies the word parsed last.
    if (t.offset != parsed_offset_) {
        parsed_wrapped_ = false;
        parsed_value_ = unsigned_word_value(t.text(source_), &parsed_wrapped_);
        parsed_offset_ = t.offset;
    }
    if (parsed_wrapped_ && overflow_ == integer_overflow::refuse)
        return std::nullopt;
    return parsed_value_;
}

std::uint64_t text_scanner::read_unsigned_digits()
{
    if (at_end() || kind() != token_kind::WORD || !is_digit(text()[0]))
        fail("expected number");
    const std::optional<std::uint64_t> value = word_value(0);
    // When overflow is refused, word_value returns nothing but parsed_value_ stays set; that tells
    // a number too large from a malformed one.
    if (!value)
        fail(parsed_value_ ? "Integer out of range." : "Illegal numeric literal");
    next();
    return *value;
}

std::uint64_t text_scanner::read_unsigned()
{
    while (skip_symbol('+')) {
    }
    return read_unsigned_digits();
}

std::int64_t text_scanner::read_int()
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    if (skip_symbol('-')) {
        const std::uint64_t u = read_unsigned();
        // Tested after the word is consumed, so a range error is placed at the token that follows.
        if (u > limit)
            fail("Negative integer out of range.");
        // Negates in unsigned arithmetic, where 2^63 maps to itself and becomes the smallest
        // int64; negating it as an int64 would overflow.
        return static_cast<std::int64_t>(~u + 1);
    }
    const std::uint64_t u = read_unsigned();
    if (u > limit - 1)
        fail("Positive integer out of range.");
    return static_cast<std::int64_t>(u);
}

double text_scanner::read_double()
{
    std::size_t signs = 0;
    while (peek_symbol("-")) {
        next();
        ++signs;
    }
    if (at_end() || kind() != token_kind::WORD)
        fail("expected floating-point number");
    const std::string word(text());
    next();
    double value = 0;
    if (!boost::conversion::try_lexical_convert(word, value))
        fail("expected floating-point number");
    // The sign is applied to the converted value, so -0 keeps its sign, and two separate minus
    // signs cancel out.
    return signs % 2 ? -value : value;
}

// Follows the steps of read_int by index instead of moving. 9223372036854775808 passes only behind
// a minus sign, and the parsed word stays cached for the read that follows.
bool text_scanner::is_integer()
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    std::size_t i = 0;
    const bool negative = peek_symbol("-");
    if (negative)
        ++i;
    while (peek_symbol("+", i))
        ++i;
    if (!ensure(i) || kind(i) != token_kind::WORD)
        return false;
    const std::optional<std::uint64_t> value = word_value(i);
    return value && *value <= (negative ? limit : limit - 1);
}

// Integer words such as 1 pass as well, so a caller who must tell the two apart has to ask
// is_integer first.
bool text_scanner::is_number()
{
    std::size_t i = 0;
    while (peek_symbol("-", i))
        ++i;
    if (!ensure(i) || kind(i) != token_kind::WORD)
        return false;
    double value = 0;
    return boost::conversion::try_lexical_convert(std::string(text(i)), value);
}

} // namespace corvane::serialization_detail
