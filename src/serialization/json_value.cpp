#include "serialization/json_value.hpp"

#include <utf8.h>

#include <charconv>
#include <cstdio>

namespace corvane::sser {

// Encoder

void json_encoder::indent(std::size_t levels) { out_.append(2 * levels, ' '); }

void json_encoder::begin_item()
{
    if (in_object_ && !key_next_) {
        // The value of the key just written.
        out_ += ": ";
        key_next_ = true;
        first_ = false;
        return;
    }
    if (!first_)
        out_ += ',';
    if (!first_ || !kinds_.empty()) {
        out_ += '\n';
        indent(kinds_.size());
    }
    first_ = false;
    key_next_ = false;
}

void json_encoder::close(char closer)
{
    if (!kinds_.empty())
        kinds_.pop_back();
    if (kinds_.empty()) {
        in_object_ = false;
        if (!first_)
            out_ += '\n';
    } else {
        in_object_ = kinds_.back();
        out_ += '\n';
        indent(kinds_.size());
    }
    out_ += closer;
    first_ = false;
    key_next_ = in_object_;
}

void json_encoder::write_string(const qstring& s)
{
    begin_item();
    out_ += '"';
    const std::string& text = s.str();
    auto it = text.begin();
    const auto end = text.end();
    char buffer[16];
    while (it != end) {
        // Runs of plain printable ASCII go out in one piece.
        auto run = it;
        while (run != end && *run >= 0x20 && *run <= 0x7E && *run != '"' && *run != '\\')
            ++run;
        out_.append(it, run);
        it = run;
        if (it == end)
            break;
        const std::uint32_t c = utf8::next(it, end);
        if (c == '"') {
            out_ += "\\\"";
        } else if (c == '\\') {
            out_ += "\\\\";
        } else if (c == '\n') {
            out_ += "\\n";
        } else if (c >= 0x10000) {
            const std::uint32_t high = 0xD800 + ((c - 0x10000) >> 10);
            const std::uint32_t low = 0xDC00 + (c & 0x3FF);
            std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x", high, low);
            out_ += buffer;
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out_ += buffer;
        }
    }
    out_ += '"';
}

void json_encoder::write_bool(bool b)
{
    begin_item();
    out_ += b ? "true" : "false";
}

void json_encoder::write_null()
{
    begin_item();
    out_ += "null";
}

void json_encoder::write_double(double d)
{
    begin_item();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", d);
    out_ += buffer;
}

void json_encoder::write_int64(std::int64_t i)
{
    begin_item();
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, i);
    out_.append(buffer, end);
}

void json_encoder::write_uint64(std::uint64_t u)
{
    begin_item();
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, u);
    out_.append(buffer, end);
}

void json_encoder::begin_object(std::int32_t)
{
    begin_item();
    out_ += '{';
    kinds_.push_back(true);
    in_object_ = true;
    key_next_ = true;
    first_ = true;
}

void json_encoder::begin_array(std::int32_t)
{
    begin_item();
    out_ += '[';
    kinds_.push_back(false);
    in_object_ = false;
    key_next_ = false;
    first_ = true;
}

void json_encoder::end_object() { close('}'); }
void json_encoder::end_array() { close(']'); }

// Decoder

json_decoder::json_decoder(std::string text) : scanner_(std::move(text)) {}

void json_decoder::fail(const std::string& message) const { scanner_.fail(message); }

void json_decoder::skip_separator()
{
    if (scanner_.peek_symbol(","))
        scanner_.next();
    else if (scanner_.peek_symbol(":"))
        scanner_.next();
}

element_kind json_decoder::peek()
{
    if (scanner_.at_end())
        return element_end;
    const token_kind kind = scanner_.kind();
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
    qstring s(std::string(scanner_.read_string()));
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

void json_decoder::skip_element(int depth)
{
    switch (peek()) {
    case element_array:
    case element_object: {
        if (depth >= max_nesting_depth)
            fail(nesting_too_deep_message);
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
