/*
 * Writes value calls as indented ASCII JSON and reads such text back through a token scanner. Each
 * value and each opening bracket written passes through begin_item, which chooses comma, line
 * break or colon from first_, in_object_ and key_next_; close resets these from kinds_ when a
 * container ends. Inside an object the caller must alternate keys and values, as a key is just a
 * string written while key_next_ is set. When reading, the caller peeks and then makes the call
 * that fits, and each read also consumes the separator behind its element.
 */
#include "serialization/json_value.hpp"

#include <utf8.h>

#include <charconv>
#include <cstdio>

namespace corvane::sser {

// Encoder

void json_encoder::indent(std::size_t levels) { out_.spaces(2 * levels); }

// In an object the calls flip key_next_ in turn: writing "a" and then 1 into a fresh object gives
// a line break, two spaces and "a", then ": " and 1, and leaves key_next_ set for the next key. In
// an array key_next_ stays false, so each element takes the comma and line break path.
void json_encoder::begin_item()
{
    if (in_object_ && !key_next_) {
        // The value of the key just written.
        out_.put(": ");
        key_next_ = true;
        first_ = false;
        return;
    }
    if (!first_)
        out_.put(',');
    // Only the very first top-level value starts without a line break; the first element of a
    // container needs the break but no comma.
    if (!first_ || !kinds_.empty()) {
        out_.put('\n');
        indent(kinds_.size());
    }
    first_ = false;
    key_next_ = false;
}

void json_encoder::close(char closer)
{
    // Popped before indenting, so the closer lines up with the line that opened the container.
    if (!kinds_.empty())
        kinds_.pop_back();
    if (kinds_.empty()) {
        in_object_ = false;
        // An empty outermost container closes on its own line as {} because first_ is still true;
        // a nested empty one gets a line break before its closer.
        if (!first_)
            out_.put('\n');
    } else {
        in_object_ = kinds_.back();
        out_.put('\n');
        indent(kinds_.size());
    }
    out_.put(closer);
    first_ = false;
    // The closed container was itself a value, so in an enclosing object a key comes next.
    key_next_ = in_object_;
}

namespace {

// Bytes written as they are inside a JSON string: printable ASCII but the quote and the backslash.
struct plain_table {
    // 0x7F and the bytes from 0x80 up stay false, which sends them to the decoding branch of
    // write_string.
    bool plain[256] = {};
    constexpr plain_table()
    {
        for (int c = 0x20; c <= 0x7E; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
constexpr plain_table plain_bytes;

} // namespace

void json_encoder::write_string(const qstring& s)
{
    static const char hex[] = "0123456789abcdef";
    const auto put_unit = [this](std::uint32_t unit) {
        char* p = out_.reserve(6);
        p[0] = '\\';
        p[1] = 'u';
        p[2] = hex[unit >> 12 & 15];
        p[3] = hex[unit >> 8 & 15];
        p[4] = hex[unit >> 4 & 15];
        p[5] = hex[unit & 15];
        out_.commit(6);
    };
    begin_item();
    out_.put('"');
    const std::string& text = s.str();
    auto it = text.begin();
    const auto end = text.end();
    while (it != end) {
        // Runs of plain bytes go out in one piece.
        auto run = it;
        while (run != end && plain_bytes.plain[static_cast<unsigned char>(*run)])
            ++run;
        out_.put(std::string_view(&*it, static_cast<std::size_t>(run - it)));
        it = run;
        if (it == end)
            break;
        // The byte here is an ASCII character to escape or the start of a longer sequence, so a
        // whole code point is decoded and the iterator moves past it.
        const std::uint32_t c = utf8::next(it, end);
        if (c == '"') {
            out_.put("\\\"");
        } else if (c == '\\') {
            out_.put("\\\\");
        } else if (c == '\n') {
            out_.put("\\n");
        } else if (c >= 0x10000) {
            put_unit(0xD800 + ((c - 0x10000) >> 10));
            put_unit(0xDC00 + (c & 0x3FF));
        } else {
            put_unit(c);
        }
    }
    out_.put('"');
}

void json_encoder::write_bool(bool b)
{
    begin_item();
    out_.put(b ? std::string_view("true") : std::string_view("false"));
}

void json_encoder::write_null()
{
    begin_item();
    out_.put("null");
}

void json_encoder::write_double(double d)
{
    begin_item();
    // Six significant digits with sign, point and exponent, as in -1.23457e-308, stay well below
    // 32 characters, so the returned length is never a truncated one.
    char buffer[32];
    out_.put(std::string_view(buffer, static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%g", d))));
}

void json_encoder::write_int64(std::int64_t i)
{
    begin_item();
    // The longest value, -9223372036854775808, takes exactly 20 characters, so to_chars cannot run
    // out of room.
    char* p = out_.reserve(20);
    out_.commit(static_cast<std::size_t>(std::to_chars(p, p + 20, i).ptr - p));
}

void json_encoder::write_uint64(std::uint64_t u)
{
    begin_item();
    char* p = out_.reserve(20);
    out_.commit(static_cast<std::size_t>(std::to_chars(p, p + 20, u).ptr - p));
}

void json_encoder::begin_object(std::int32_t)
{
    // Must run while the flags still describe the enclosing container; they are switched to the
    // new one only afterwards.
    begin_item();
    out_.put('{');
    kinds_.push_back(true);
    in_object_ = true;
    key_next_ = true;
    first_ = true;
}

void json_encoder::begin_array(std::int32_t)
{
    begin_item();
    out_.put('[');
    kinds_.push_back(false);
    in_object_ = false;
    key_next_ = false;
    first_ = true;
}

void json_encoder::end_object() { close('}'); }
void json_encoder::end_array() { close(']'); }

// Decoder

json_decoder::json_decoder(std::string text)
    : strings_(text.size()), scanner_(std::move(text), true, serialization_detail::integer_overflow::refuse)
{}

void json_decoder::fail(const std::string& message) const { scanner_.fail(message); }

// Takes at most one separator and is content with none. A second comma in a row stays behind as
// the next token.
void json_decoder::skip_separator()
{
    if (!scanner_.skip_symbol(','))
        scanner_.skip_symbol(':');
}

// Both closers and the end of the text give element_end, so a loop that reads until then also
// stops on truncated text. The end_object or end_array that follows asks for its own closer.
element_kind json_decoder::peek()
{
    if (scanner_.at_end())
        return element_end;
    const token_kind kind = scanner_.kind();
    // A string is no sign and no word, so it cannot start an integer.
    if (kind == token_kind::STRING)
        return element_string;
    const std::string_view text = scanner_.text();
    if (kind == token_kind::SYMBOL && text.size() == 1) {
        switch (text[0]) {
        case '[': return element_array;
        case '{': return element_object;
        case ']':
        case '}': return element_end;
        default: break;
        }
    } else if (kind == token_kind::WORD) {
        if (text == "null")
            return element_null;
        if (text == "true" || text == "false")
            return element_bool;
    }
    // Symbols that are no bracket and words that are no keyword fall through to this test, since a
    // sign or a word may begin an integer.
    if (scanner_.is_integer())
        return element_integer;
    if (kind == token_kind::STRING)
        return element_string;
    fail("Invalid json element");
}

std::int64_t json_decoder::read_int64()
{
    const std::int64_t v = scanner_.read_int();
    skip_separator();
    return v;
}

std::uint64_t json_decoder::read_uint64()
{
    const std::uint64_t v = scanner_.read_unsigned();
    skip_separator();
    return v;
}

std::string json_decoder::read_string()
{
    std::string s(scanner_.read_string());
    skip_separator();
    return s;
}

qstring json_decoder::read_qstring()
{
    qstring s = strings_.intern(scanner_.read_string());
    skip_separator();
    return s;
}

bool json_decoder::read_bool()
{
    bool b = false;
    if (scanner_.peek_keyword("true")) {
        scanner_.next();
        b = true;
    } else {
        scanner_.expect_keyword("false");
    }
    skip_separator();
    return b;
}

void json_decoder::begin_object()
{
    scanner_.expect_symbol("{");
    skip_separator();
}

void json_decoder::end_object()
{
    scanner_.expect_symbol("}");
    skip_separator();
}

void json_decoder::begin_array()
{
    scanner_.expect_symbol("[");
    skip_separator();
}

void json_decoder::end_array()
{
    scanner_.expect_symbol("]");
    skip_separator();
}

void json_decoder::skip() { skip_element(0); }

// The keys of an object are skipped as ordinary string elements, so one loop serves arrays and
// objects. The outermost container has depth 0, and one that would sit at max_nesting_depth is
// refused, which bounds the recursion.
void json_decoder::skip_element(int depth)
{
    switch (peek()) {
    case element_array:
    case element_object: {
        if (depth >= max_nesting_depth)
            fail(nesting_too_deep_message);
        // Remembered now, because the begin call consumes the bracket that tells the two kinds
        // apart.
        const bool array = peek() == element_array;
        array ? begin_array() : begin_object();
        while (peek() != element_end)
            skip_element(depth + 1);
        array ? end_array() : end_object();
        break;
    }
    case element_null:
        scanner_.expect_keyword("null");
        skip_separator();
        break;
    case element_bool: read_bool(); break;
    case element_integer: read_int64(); break;
    case element_string: read_string(); break;
    case element_end: fail("No element to skip.");
    }
}

} // namespace corvane::sser
