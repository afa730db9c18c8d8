/*
 * Encodes names, values, references and nested objects as tagged bytes, and decodes them with a
 * mirrored set of calls. The encoder's constructor writes the signature and opens an outer array
 * with the stream id and version, which finish closes; the decoder's constructor checks that same
 * opening. The reader must make its calls in the writer's order, because the items follow each
 * other without an index and the string table on each side grows as they pass. A failed check
 * throws a parse_error from kvss_decoder::fail.
 */
#include "serialization/kvss_object.hpp"

#include "core/error.hpp"
#include "serialization/portable_float.hpp"

#include <boost/throw_exception.hpp>

#include <bit>
#include <limits>

namespace corvane::serialization_detail {

// Encoder

kvss_encoder::kvss_encoder(const qstring& stream_id, std::int32_t version)
    : bytes_(reinterpret_cast<const char*>(kvss::signature), sizeof kvss::signature)
{
    // Opens the outer array; its end marker comes from finish, so the bytes are incomplete until
    // that is called.
    bytes_ += static_cast<char>(0xF3);
    strings_.write(bytes_, stream_id, 0);
    kvss::append_int64(bytes_, version);
}

// Names are kind 1, qstrings and class ids kind 0, other strings kind 2. The kind changes the tag
// only, as all of them share the one table in strings_.
void kvss_encoder::write_name(const qstring& name) { strings_.write(bytes_, name, 1); }
void kvss_encoder::write_qstring(const qstring& s) { strings_.write(bytes_, s, 0); }
void kvss_encoder::write_string(const qstring& s) { strings_.write(bytes_, s, 2); }
void kvss_encoder::write_bool(bool b) { bytes_ += static_cast<char>(b ? 0xF2 : 0xF1); }
void kvss_encoder::write_null() { bytes_ += static_cast<char>(0xF0); }
void kvss_encoder::write_int64(std::int64_t i) { kvss::append_int64(bytes_, i); }
void kvss_encoder::write_uint64(std::uint64_t u) { kvss::append_uint64(bytes_, u); }
// Stored as an ordinary integer item, so a byte from 128 up takes two: 200 becomes 81 C8.
void kvss_encoder::write_byte(std::uint8_t b) { kvss::append_uint64(bytes_, b); }

void kvss_encoder::write_double(double d)
{
    const portable_float p = portable_float::from_double(d);
    switch (p.cls) {
    case FP_INFINITE: bytes_ += static_cast<char>(p.sign ? 0xF8 : 0xF7); break;
    case FP_ZERO: bytes_ += static_cast<char>(p.sign ? 0xFA : 0xF9); break;
    case FP_NORMAL:
        bytes_ += static_cast<char>(p.sign ? 0xE5 : 0xE4);
        kvss::append_int64(bytes_, p.exponent);
        // Reversed, so that the zero low bytes of a short fraction cost nothing.
        kvss::append_uint64(bytes_, __builtin_bswap64(p.mantissa));
        break;
    default: bytes_ += static_cast<char>(0xFB);
    }
}

void kvss_encoder::write_object_reference(std::int32_t number)
{
    bytes_ += static_cast<char>(0xE3);
    kvss::append_int64(bytes_, number);
}

// The integer argument leaves no trace in the bytes; the stream holds only the class id, and the
// decoder's counterpart ignores its argument as well.
void kvss_encoder::begin_inline_object(std::int32_t, const qstring& class_id)
{
    bytes_ += static_cast<char>(0xF6);
    strings_.write(bytes_, class_id, 0);
}

void kvss_encoder::end_inline_object() { bytes_ += static_cast<char>(0xFF); }
void kvss_encoder::begin_array() { bytes_ += static_cast<char>(0xF3); }
void kvss_encoder::end_array() { bytes_ += static_cast<char>(0xFF); }
void kvss_encoder::finish() { bytes_ += static_cast<char>(0xFF); }

// Decoder

kvss_decoder::kvss_decoder(std::string data, const qstring& expected_id) : input_(std::move(data), *this)
{
    // These checks need a fully built input_, since fail asks it for the position.
    input_.check_signature();
    if (input_.read_byte() != 0xF3)
        fail("Not an array.");
    if (input_.read_string_item(0) != expected_id)
        fail("serialization id mismatch");
    version_ = static_cast<std::int32_t>(input_.read_int64());
}

void kvss_decoder::fail(const std::string& message) const
{
    // The position is that of the cursor, which has already passed the byte just read: a wrong tag
    // at offset 12 is reported at 13.
    parse_error e;
    e << stream_pos_info(static_cast<int>(static_cast<unsigned int>(input_.position())))
      << error_description_info(message);
    BOOST_THROW_EXCEPTION(e);
}

void kvss_decoder::expect_byte(std::uint8_t byte, const char* message)
{
    if (input_.read_byte() != byte)
        fail(message);
}

void kvss_decoder::expect_name(const qstring& name)
{
    if (input_.read_string_item(1) != name)
        fail("unexpected field name:" + name.str());
}

qstring kvss_decoder::read_name() { return input_.read_string_item(1); }

// Reads the name in the normal way and then undoes both effects. Without cutting the table back, a
// name spelled in full would be entered twice when it is read again, and later repeats would point
// at the wrong strings.
qstring kvss_decoder::peek_name()
{
    const std::size_t position = input_.position();
    const std::size_t known = input_.strings().size();
    // A copy, because resize below may destroy the table entry that the returned reference points
    // to.
    qstring name = input_.read_string_item(1);
    input_.set_position(position);
    input_.strings().resize(known);
    return name;
}

qstring kvss_decoder::read_qstring() { return input_.read_string_item(0); }
qstring kvss_decoder::read_string() { return input_.read_string_item(2); }
std::int64_t kvss_decoder::read_int64() { return input_.read_int64(); }
std::uint64_t kvss_decoder::read_uint64() { return input_.read_uint64(); }

bool kvss_decoder::read_bool()
{
    const std::uint8_t t = input_.read_byte();
    if (t != 0xF1 && t != 0xF2)
        fail("Not a boolean.");
    return t == 0xF2;
}

void kvss_decoder::read_null() { expect_byte(0xF0, "Not null."); }

// These are exactly the tags that read_double accepts.
bool kvss_decoder::is_double() { return next_is(0xE4, 0xE5) || next_is(0xE8, 0xE8) || next_is(0xF7, 0xFB); }

double kvss_decoder::read_double()
{
    const std::uint8_t t = input_.read_byte();
    switch (t) {
    case 0xE4:
    case 0xE5: {
        const auto exponent = static_cast<std::int32_t>(input_.read_int64());
        // Swapped back to match write_double, which reverses the mantissa's bytes before storing
        // it.
        const std::uint64_t mantissa = __builtin_bswap64(input_.read_uint64());
        return portable_float(t == 0xE5, exponent, mantissa).to_double();
    }
    // Eight raw bytes of an IEEE double, highest first. The encoder above does not write this
    // form, but it is accepted here.
    case 0xE8: {
        std::uint64_t bits = 0;
        for (const char b : input_.take(8))
            bits = bits << 8 | static_cast<std::uint8_t>(b);
        return ieee_bits_to_double(bits);
    }
    case 0xF7: return std::numeric_limits<double>::infinity();
    case 0xF8: return -std::numeric_limits<double>::infinity();
    case 0xF9: return 0.0;
    case 0xFA: return -0.0;
    // One fixed quiet NaN, so the sign and payload of a NaN do not survive a round trip.
    case 0xFB: return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
    default: fail("Not a floating point value.");
    }
}

std::int32_t kvss_decoder::read_object_reference()
{
    expect_byte(0xE3, "Not an object reference.");
    return static_cast<std::int32_t>(input_.read_int64());
}

qstring kvss_decoder::begin_inline_object(std::int32_t)
{
    expect_byte(0xF6, "Not an inline object.");
    return input_.read_string_item(0);
}

// Inline objects, arrays and the whole stream share the end marker FF, so a wrongly paired end
// call goes unnoticed here and shows only in later reads, if at all.
void kvss_decoder::end_inline_object() { expect_byte(0xFF, "Not an end marker."); }
void kvss_decoder::begin_array() { expect_byte(0xF3, "Not an array."); }
void kvss_decoder::end_array() { expect_byte(0xFF, "Not an end marker."); }
void kvss_decoder::finish() { expect_byte(0xFF, "Not an end marker."); }

} // namespace corvane::serialization_detail
