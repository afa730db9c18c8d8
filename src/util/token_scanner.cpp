/*
 * Reads typed values from a range of tokens through a cursor that moves forward and steps back
 * only when a read fails after a sign. The scanner holds pointers into the caller's token storage,
 * which must outlive it and every scanner split off from it. Peeks and reads ask at_end first, and
 * at_end combines the range's end with the innermost indentation mark, so a reader cannot run on
 * into the next line. begin_line and end_line must be paired around each line, while sub_scanner
 * instead cuts a line or block out as a scanner of its own, without marks.
 */
#include "util/token_scanner.hpp"

#include "core/error.hpp"
#include "util/hex.hpp"

#include <boost/lexical_cast.hpp>
#include <boost/throw_exception.hpp>

#include <cstdint>

namespace corvane {

token_scanner::token_scanner(const token_list& tokens)
    : token_scanner(tokens.data(), tokens.data() + tokens.size(), false)
{}

token_scanner::token_scanner(const token* begin, const token* end, bool end_is_token) : cursor_(begin), end_(end)
{
    set_end_position(end_is_token);
}

void token_scanner::set_end_position(bool end_is_token)
{
    // With end_is_token, end_ is dereferenced and so must point to a real token. The position is
    // copied here so that fail can report the end later without touching end_.
    const token* at = nullptr;
    if (end_is_token)
        at = end_;
    else if (cursor_ != end_)
        at = end_ - 1;
    if (at != nullptr) {
        end_file_ = at->file_name;
        end_line_ = at->line;
        end_column_ = at->column;
    } else {
        end_line_ = 0;
        end_column_ = 0;
    }
}

bool token_scanner::at_end() const
{
    if (cursor_ == end_)
        return true;
    // The first token of a line stands exactly on the mark, and line_start_ keeps it readable.
    // With the mark at 4 and tokens at columns 4, 9 and 4, the first is let through by the flag,
    // the second by its column, and the third ends the line.
    if (marks_.empty() || line_start_)
        return false;
    return cursor_->column <= marks_.back();
}

void token_scanner::next()
{
    ++cursor_;
    line_start_ = false;
}

const token& token_scanner::peek() const
{
    if (at_end())
        fail("Access past end of line");
    return *cursor_;
}

token token_scanner::next_token()
{
    if (at_end())
        fail("At end of line");
    token t = *cursor_;
    next();
    return t;
}

void token_scanner::expect_end_of_line() const
{
    if (!at_end())
        fail("Unexpected token at end of line");
}

bool token_scanner::peek_symbol(const std::string& s) const
{
    // at_end comes first because the cursor may not be dereferenced at the end of the range.
    return !at_end() && (cursor_->kind == token_kind::SYMBOL || cursor_->kind == token_kind::WORD) &&
           cursor_->text.str() == s;
}

bool token_scanner::peek_keyword(const std::string& s) const
{
    return !at_end() && cursor_->kind == token_kind::WORD && cursor_->text.str() == s;
}

void token_scanner::expect_symbol(const std::string& s)
{
    if (!peek_symbol(s))
        fail("expected symbol '" + s + "'");
    next();
}

void token_scanner::expect_keyword(const std::string& s)
{
    if (!peek_keyword(s))
        fail("expected keyword '" + s + "'");
    next();
}

namespace {

qstring read_kind(token_scanner& scanner, token_kind kind, const char* message)
{
    // The at_end test precedes peek so that a missing token is reported with the caller's message
    // and not with peek's own.
    if (scanner.at_end() || scanner.peek().kind != kind)
        scanner.fail(message);
    qstring text = scanner.peek().text;
    scanner.next();
    return text;
}

} // namespace

qstring token_scanner::read_word() { return read_kind(*this, token_kind::WORD, "expected word"); }
qstring token_scanner::read_string() { return read_kind(*this, token_kind::STRING, "expected string"); }
qstring token_scanner::read_single_quoted_string()
{
    return read_kind(*this, token_kind::SINGLE_QUOTE_STRING, "expected single quote string");
}
qstring token_scanner::read_resource() { return read_kind(*this, token_kind::RESOURCE, "expected resource"); }

template <typename Read> auto token_scanner::read_after_signs(const char* sign, Read read)
{
    std::size_t signs = 0;
    while (peek_symbol(sign)) {
        next();
        ++signs;
    }
    try {
        return read(signs);
    } catch (...) {
        // One step back for each sign passed. The error already carries its position, so moving
        // the cursor does not change what is reported.
        for (std::size_t i = 0; i < signs; ++i)
            back_up();
        throw;
    }
}

std::uint64_t token_scanner::read_unsigned()
{
    // Signs are counted in a loop, so no run of them can exhaust the stack; a
    // failure after them steps back over each, as if every sign had been a
    // nested read.
    return read_after_signs("+", [this](std::size_t) { return read_unsigned_digits(); });
}

// Reads digits up to the first character that does not fit the base, then an optional suffix, and
// demands that the whole word is used up. "0x10" gives 16, "010" is decimal 10, "12k" gives 12288,
// and "0b12" fails at the 2. The cursor moves only on success, which lets the callers step back
// over their signs by count.
std::uint64_t token_scanner::read_unsigned_digits()
{
    if (at_end() || cursor_->kind != token_kind::WORD)
        fail("expected number");
    const std::string& t = cursor_->text.str();
    if (t.empty() || t[0] < '0' || t[0] > '9')
        fail("expected number");
    unsigned base = 10;
    std::size_t i = 0;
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
        value = value * base + static_cast<unsigned>(digit);
    }
    // A suffix counts only as the last character, so "1k2" is left unfinished and fails below.
    if (i + 1 == t.size() && t[i] == 'k') {
        value <<= 10;
        ++i;
    } else if (i + 1 == t.size() && t[i] == 'M') {
        value <<= 20;
        ++i;
    }
    if (i != t.size())
        fail("Illegal numeric literal");
    next();
    return value;
}

std::int64_t token_scanner::read_int()
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    if (peek_symbol("-")) {
        next();
        std::uint64_t u = 0;
        try {
            u = read_unsigned();
        } catch (...) {
            // A failed read_unsigned leaves the cursor just after the minus, so a single step
            // returns to it.
            back_up_and_rethrow();
        }
        // The magnitude may reach 2^63, one more than a positive value may. The negation is done
        // in unsigned arithmetic, where 2^63 maps to the lowest int64 without signed overflow.
        if (u > limit)
            fail("Negative integer out of range.");
        return static_cast<std::int64_t>(~u + 1);
    }
    const std::uint64_t u = read_unsigned();
    if (u > limit - 1)
        fail("Positive integer out of range.");
    return static_cast<std::int64_t>(u);
}

double token_scanner::read_double()
{
    return read_after_signs("-", [this](std::size_t signs) {
        const double value = read_double_word();
        // Only an odd number of signs negates: "- - 2.5" is 2.5, whereas read_int takes one minus
        // at most.
        return signs % 2 ? -value : value;
    });
}

double token_scanner::read_double_word()
{
    if (at_end() || cursor_->kind != token_kind::WORD)
        fail("expected floating-point number");
    const std::string text = cursor_->text.str();
    next();
    double value = 0;
    // The whole word must convert, so the suffixes of read_unsigned are not accepted here: "1k"
    // fails.
    if (!boost::conversion::try_lexical_convert(text, value))
        fail("expected floating-point number");
    return value;
}

namespace {

// Whether `read` succeeds on a copy of the scanner; the scanner itself never moves.
template <typename Read> bool reads_on_copy(const token_scanner& scanner, Read read)
{
    // The copy has its own cursor and marks, so whatever the trial read does to them stays in the
    // copy. Only parse_error means "no"; other exceptions pass through.
    token_scanner copy(scanner);
    try {
        read(copy);
        return true;
    } catch (const parse_error&) {
        return false;
    }
}

} // namespace

// Tests the next number only, not what follows it. An integer outside int64's range, such as
// 9223372036854775808, gives false.
bool token_scanner::is_integer() const
{
    return reads_on_copy(*this, [](token_scanner& s) { s.read_int(); });
}

// Not a wider form of is_integer: "1k" is an integer but not a number, and "1.5" the reverse.
bool token_scanner::is_number() const
{
    return reads_on_copy(*this, [](token_scanner& s) { s.read_double(); });
}

void token_scanner::begin_line()
{
    if (at_end()) {
        // An empty line still pushes a mark, so that the matching end_line does not pop the
        // enclosing line's. Repeating the enclosing mark keeps at_end true.
        marks_.push_back(marks_.empty() ? 0 : marks_.back());
        return;
    }
    marks_.push_back(cursor_->column);
    line_start_ = true;
}

void token_scanner::end_line()
{
    if (!marks_.empty())
        marks_.pop_back();
}

token_scanner token_scanner::line_scanner() { return sub_scanner(true); }

token_scanner token_scanner::block_scanner() { return sub_scanner(false); }

token_scanner token_scanner::sub_scanner(bool same_column)
{
    if (cursor_ == end_)
        return token_scanner(cursor_, cursor_, false);
    // The line is over but a token follows, so the empty scanner takes its end position from that
    // token.
    if (at_end())
        return token_scanner(cursor_, cursor_, true);
    const token* begin = cursor_;
    const std::int32_t column = cursor_->column;
    next();
    // The first token is always taken; the rest must stand right of the innermost mark and not
    // left of the first. For columns 4, 9, 4, 2 without a mark, line_scanner takes three tokens
    // and block_scanner two; with a mark at 4, both take two.
    while (cursor_ != end_ && (marks_.empty() || cursor_->column > marks_.back()) &&
           (same_column ? cursor_->column >= column : cursor_->column > column))
        next();
    line_start_ = false;
    return token_scanner(begin, cursor_, cursor_ != end_);
}

void token_scanner::fail(const std::string& message) const
{
    // When a mark ended the line, the cursor is on a token of a later line, and that token's
    // position is reported.
    if (cursor_ != end_)
        BOOST_THROW_EXCEPTION(parse_error(cursor_->file_name.str(), cursor_->line, cursor_->column, message));
    BOOST_THROW_EXCEPTION(parse_error(end_file_.str(), end_line_, end_column_, message));
}

// Undoes next, so a token must precede the cursor. The flag is set again on the mark's column,
// since otherwise at_end would hide the line's first token.
void token_scanner::back_up()
{
    --cursor_;
    if (!marks_.empty() && cursor_->column == marks_.back())
        line_start_ = true;
}

void token_scanner::back_up_and_rethrow()
{
    back_up();
    // A bare throw passes on the exception being handled; with none active it ends the program.
    throw;
}

} // namespace corvane
