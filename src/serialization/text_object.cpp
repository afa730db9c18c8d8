/*
 * Turns the items of an object stream into indented text and reads such text back. When writing,
 * item_start either indents an item or lets it continue the line of its name, and everything
 * gathers in one string. When reading, the scanner supplies the tokens and item_end takes the
 * separator after a value. Both constructors deal with the header, first the id and then the
 * version, and finish closes the bracket opened there. Reads have to follow the order in which the
 * items were written.
 */
#include "serialization/text_object.hpp"

#include <charconv>
#include <cstdio>

namespace corvane::serialization_detail {

void append_byte_quoted(std::string& out, const std::string& text, char quote)
{
    static const char hex[] = "0123456789abcdef";
    out += quote;
    for (const char byte : text) {
        // Where char is signed, byte 0xE9 would be negative and index hex out of range, hence the
        // unsigned value.
        const auto c = static_cast<unsigned char>(byte);
        if (byte == quote || byte == '\\') {
            out += '\\';
            out += byte;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c <= 0x7E) {
            out += byte;
        } else {
            // Both digits are written even for small bytes, because the reader takes up to two:
            // byte 7 before a letter a becomes \X07a, while a lone 7 would swallow the a.
            out += "\\X";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += quote;
}

// Encoder

text_encoder::text_encoder(const qstring& stream_id, std::int32_t version)
{
    out_ = "[\n";
    // Set before the header items so that they are indented inside the bracket.
    depth_ = 1;
    write_qstring(stream_id);
    write_uint64(static_cast<std::uint64_t>(version));
}

void text_encoder::item_start()
{
    // The flag holds for one item: the value stays on the line of its name, and the item after it
    // is indented again, by four spaces at depth 2.
    if (after_name_)
        after_name_ = false;
    else
        out_.append(2 * static_cast<std::size_t>(depth_ > 0 ? depth_ : 0), ' ');
}

void text_encoder::write_name(const qstring& name)
{
    item_start();
    out_ += ':';
    out_ += name.str();
    out_ += ' ';
    after_name_ = true;
}

void text_encoder::write_qstring(const qstring& s)
{
    item_start();
    append_byte_quoted(out_, s.str(), '\'');
    out_ += ",\n";
}

void text_encoder::write_string(const qstring& s)
{
    item_start();
    append_byte_quoted(out_, s.str(), '"');
    out_ += ",\n";
}

void text_encoder::write_bool(bool b)
{
    item_start();
    out_ += b ? "true,\n" : "false,\n";
}

void text_encoder::write_null()
{
    item_start();
    out_ += "null,\n";
}

void text_encoder::write_int64(std::int64_t i)
{
    item_start();
    // An int64 takes at most 20 characters with its sign. to_chars writes no terminating zero, so
    // its end pointer bounds the append.
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, i).ptr);
    out_ += ",\n";
}

void text_encoder::write_uint64(std::uint64_t u)
{
    item_start();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, u).ptr);
    out_ += ",\n";
}

void text_encoder::write_byte(std::uint8_t b) { write_int64(b); }

void text_encoder::write_double(double d)
{
    item_start();
    // What Boost's lexical_cast makes of a double: "%.17g", and nan, -nan, inf, -inf.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    out_ += buffer;
    out_ += ",\n";
}

void text_encoder::write_object_reference(std::int32_t number)
{
    item_start();
    out_ += '*';
    char buffer[16];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
    out_ += ",\n";
}

void text_encoder::begin_inline_object(std::int32_t number, const qstring& class_id)
{
    item_start();
    out_ += '&';
    char buffer[16];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
    out_ += ' ';
    append_byte_quoted(out_, class_id.str(), '"');
    out_ += "(\n";
    // Raised after the opening line is written, so that line keeps the outer indentation.
    ++depth_;
}

void text_encoder::close(const char* closer)
{
    // Lowered before item_start, so the closer lines up with the line that opened the level.
    --depth_;
    item_start();
    out_ += closer;
}

void text_encoder::end_inline_object() { close("),\n"); }

void text_encoder::begin_array()
{
    item_start();
    out_ += "[\n";
    ++depth_;
}

void text_encoder::end_array() { close("],\n"); }
void text_encoder::finish() { close("],\n"); }

// Decoder

text_decoder::text_decoder(std::string data, const qstring& expected_id) : scanner_(std::move(data))
{
    scanner_.expect_symbol("[");
    // The text is copied before item_end, whose look at the next token may reuse the slot that
    // holds it.
    const qstring id(std::string(scanner_.read_single_quoted_string()));
    item_end();
    // The id and its comma are consumed by now, so a mismatch is reported at the version.
    if (id != expected_id)
        fail("serialization id mismatch");
    version_ = static_cast<std::int32_t>(scanner_.read_int());
    item_end();
}

void text_decoder::fail(const std::string& message) const { scanner_.fail(message); }

void text_decoder::item_end()
{
    // With neither symbol there, nothing is consumed. A value followed by a name needs its comma,
    // or the colon of the name is taken as the separator.
    if (!scanner_.skip_symbol(','))
        scanner_.skip_symbol(':');
}

token_kind text_decoder::current_kind()
{
    if (scanner_.at_end())
        scanner_.fail("Access past end of line");
    return scanner_.kind();
}

bool text_decoder::is_string() { return current_kind() == token_kind::STRING; }
bool text_decoder::is_qstring() { return current_kind() == token_kind::SINGLE_QUOTE_STRING; }

qstring text_decoder::read_name()
{
    scanner_.expect_symbol(":");
    return qstring(std::string(scanner_.read_word()));
}

void text_decoder::expect_name(const qstring& name)
{
    scanner_.expect_symbol(":");
    // read_word has already stepped on, so a mismatch is reported at the token after the name.
    if (scanner_.read_word() != name.str())
        fail("unexpected field name: " + name.str());
}

qstring text_decoder::peek_name()
{
    // Looks two tokens ahead and consumes none; has_token(1) must precede kind(1), which reads a
    // ring slot unchecked.
    if (scanner_.peek_symbol(":") && scanner_.has_token(1) && scanner_.kind(1) == token_kind::WORD)
        return qstring(std::string(scanner_.text(1)));
    return qstring();
}

qstring text_decoder::read_qstring()
{
    qstring s(std::string(scanner_.read_single_quoted_string()));
    item_end();
    return s;
}

qstring text_decoder::read_string()
{
    qstring s(std::string(scanner_.read_string()));
    item_end();
    return s;
}

bool text_decoder::read_bool()
{
    bool b = false;
    if (scanner_.peek_keyword("true")) {
        scanner_.next();
        b = true;
    } else {
        scanner_.expect_keyword("false");
    }
    item_end();
    return b;
}

void text_decoder::read_null()
{
    scanner_.expect_keyword("null");
    item_end();
}

std::int64_t text_decoder::read_int64()
{
    const std::int64_t v = scanner_.read_int();
    item_end();
    return v;
}

std::uint64_t text_decoder::read_uint64()
{
    // A minus sign is refused here. The scanner keeps its default overflow rule, so
    // 18446744073709551616, which is 2^64, reads as 0.
    const std::uint64_t v = scanner_.read_unsigned();
    item_end();
    return v;
}

double text_decoder::read_double()
{
    const double d = scanner_.read_double();
    item_end();
    return d;
}

std::int32_t text_decoder::read_object_reference()
{
    scanner_.expect_symbol("*");
    const auto n = static_cast<std::int32_t>(scanner_.read_int());
    item_end();
    return n;
}

qstring text_decoder::begin_inline_object(std::int32_t number)
{
    scanner_.expect_symbol("&");
    if (scanner_.read_int() != number)
        fail("Invalid object number");
    qstring class_id(std::string(scanner_.read_string()));
    scanner_.expect_symbol("(");
    return class_id;
}

void text_decoder::end_inline_object()
{
    scanner_.expect_symbol(")");
    item_end();
}

void text_decoder::begin_array() { scanner_.expect_symbol("["); }

void text_decoder::end_array()
{
    scanner_.expect_symbol("]");
    item_end();
}

void text_decoder::finish() { end_array(); }

} // namespace corvane::serialization_detail
