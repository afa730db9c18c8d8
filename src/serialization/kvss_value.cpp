/*
 * Writes and reads value streams in the kvss binary form. The encoder appends tagged items to a
 * byte string that already holds the signature. The decoder works through one input: peek
 * classifies the next item without consuming it, the read, begin and end methods consume it, and
 * skip passes over a whole item, nested contents included. Reading and skipping advance the same
 * item count, which failures report next to the stream position.
 */
#include "serialization/kvss_value.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::sser {

kvss_encoder::kvss_encoder() : bytes_(reinterpret_cast<const char*>(kvss::signature), sizeof kvss::signature) {}

void kvss_encoder::write_string(const qstring& s) { strings_.write(bytes_, s, 0); }
void kvss_encoder::write_bool(bool b) { bytes_ += static_cast<char>(b ? 0xF2 : 0xF1); }
void kvss_encoder::write_null() { bytes_ += static_cast<char>(0xF0); }
void kvss_encoder::write_double(double) {}
void kvss_encoder::write_int64(std::int64_t i) { kvss::append_int64(bytes_, i); }
void kvss_encoder::write_uint64(std::uint64_t u) { kvss::append_uint64(bytes_, u); }
void kvss_encoder::begin_object(std::int32_t) { bytes_ += static_cast<char>(0xF4); }
void kvss_encoder::end_object() { bytes_ += static_cast<char>(0xFF); }
void kvss_encoder::begin_array(std::int32_t) { bytes_ += static_cast<char>(0xF3); }
void kvss_encoder::end_array() { bytes_ += static_cast<char>(0xFF); }

// The signature is checked in the body, once input_ and item_count_ are both initialised, because
// fail reads both.
kvss_decoder::kvss_decoder(std::string data) : input_(std::move(data), *this) { input_.check_signature(); }

void kvss_decoder::fail(const std::string& message) const
{
    parse_error e;
    e << stream_pos_info(static_cast<int>(static_cast<unsigned int>(input_.position())))
      << line_info(static_cast<int>(static_cast<unsigned int>(item_count_))) << error_description_info(message);
    BOOST_THROW_EXCEPTION(e);
}

element_kind kvss_decoder::peek()
{
    // Running out of data and an FF marker both give element_end, so a loop over elements stops at
    // either.
    if (input_.at_end())
        return element_end;
    const std::uint8_t t = input_.next_byte();
    if (t < 0xA0 || (t >= 0xC0 && t <= 0xCF))
        return element_integer;
    // Bytes below A0 have already returned, so this takes A0 to AF, a string in place, and E0, a
    // repeated one.
    if (t < 0xB0 || t == 0xE0)
        return element_string;
    switch (t) {
    case 0xF0: return element_null;
    case 0xF1:
    case 0xF2: return element_bool;
    case 0xF3: return element_array;
    case 0xF4: return element_object;
    case 0xFF: return element_end;
    default: fail("Invalid kvss element");
    }
}

std::int64_t kvss_decoder::read_int64()
{
    const std::int64_t v = input_.read_int64();
    // Counted only after the read succeeds, so a failure reports the number of items completed
    // before it.
    ++item_count_;
    return v;
}

std::uint64_t kvss_decoder::read_uint64()
{
    const std::uint64_t v = input_.read_uint64();
    ++item_count_;
    return v;
}

qstring kvss_decoder::read_qstring()
{
    qstring s = input_.read_string_item(0);
    ++item_count_;
    return s;
}

std::string kvss_decoder::read_string() { return read_qstring().str(); }

bool kvss_decoder::read_bool()
{
    const std::uint8_t t = input_.read_byte();
    if (t != 0xF1 && t != 0xF2)
        fail("Not a boolean.");
    ++item_count_;
    return t == 0xF2;
}

void kvss_decoder::expect_byte(std::uint8_t byte, const char* message)
{
    if (input_.read_byte() != byte)
        fail(message);
    ++item_count_;
}

void kvss_decoder::begin_object() { expect_byte(0xF4, "Not an object."); }
void kvss_decoder::end_object() { expect_byte(0xFF, "Not an end marker."); }
void kvss_decoder::begin_array() { expect_byte(0xF3, "Not an array."); }
void kvss_decoder::end_array() { expect_byte(0xFF, "Not an end marker."); }

void kvss_decoder::skip() { item_count_ += skip_item(0); }

std::uint64_t kvss_decoder::skip_item(int depth)
{
    if (depth > max_nesting_depth)
        fail(nesting_too_deep_message);
    const std::uint8_t t = input_.read_byte();
    if (t < 0x80 || (t >= 0xF0 && t <= 0xF2))
        return 1;
    if (t <= 0xDF) {
        // The low four bits give the payload length, and 15 means the length follows as an integer
        // item: A5 is followed by 5 bytes, AF by a length and then that many.
        std::uint64_t n = t & 0x0F;
        if (n == 15)
            n = input_.read_uint64();
        const std::string_view bytes = input_.take(n);
        // A string passed over still takes its place in the table, or every
        // later repeat would name the wrong string.
        if (t >= 0xA0 && t <= 0xAF)
            input_.add_string(bytes);
        return 1;
    }
    if (t <= 0xEF) {
        // The repeat's index is part of the item.
        skip_item(depth + 1);
        return 1;
    }
    if (t == 0xF3 || t == 0xF4) {
        // The total matches reading element by element: an array of two integers gives 1 for the
        // opening, 2 for the integers and 1 for the end marker, so 4.
        std::uint64_t count = 1;
        while (peek() != element_end)
            count += skip_item(depth + 1);
        input_.read_byte();
        return count + 1;
    }
    fail("Invalid byte in stream.");
}

} // namespace corvane::sser
