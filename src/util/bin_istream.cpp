/*
 * Reads and writes integers, single bytes and counted strings in a fixed byte order, low byte
 * first, whatever the host's own order. The multi-byte overloads are thin casts around one pair of
 * helpers that shift values byte by byte, and strings use the same helpers for their 32-bit count.
 * Readers give a value even when the stream runs short, so it means something only after the
 * caller has tested the stream.
 */
#include "util/bin_istream.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <array>

namespace corvane {

namespace {

void put_bytes(std::ostream& os, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        os.put(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// The count must not exceed 4, the size of the buffer. Going from the last byte down puts the
// first one lowest: 34 12 gives 0x1234. The buffer starts zeroed, so bytes that a short read did
// not deliver count as zero.
std::uint32_t get_bytes(std::istream& is, int count)
{
    std::array<unsigned char, 4> bytes{};
    is.read(reinterpret_cast<char*>(bytes.data()), count);
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    return value;
}

template <typename T> void read_byte(std::istream& is, T& value)
{
    // The end of the stream is told apart before the cast, as narrowing eof would look like a real
    // 0xFF byte.
    const auto c = is.get();
    value = c == std::istream::traits_type::eof() ? T(0) : static_cast<T>(static_cast<unsigned char>(c));
}

// Strings are read in chunks of this size, so a hostile count costs at most one
// chunk beyond the bytes the stream really holds.
constexpr std::size_t string_chunk = 64 * 1024;

} // namespace

void write_binary(std::ostream& os, const char& value) { os.put(value); }
void write_binary(std::ostream& os, const signed char& value) { os.put(static_cast<char>(value)); }
void write_binary(std::ostream& os, const unsigned char& value) { os.put(static_cast<char>(value)); }
// Negative values go out as two's complement, so -2 is written as FE FF and the matching reader
// casts it back.
void write_binary(std::ostream& os, const std::int16_t& value) { put_bytes(os, static_cast<std::uint16_t>(value), 2); }
void write_binary(std::ostream& os, const std::uint16_t& value) { put_bytes(os, value, 2); }
void write_binary(std::ostream& os, const std::int32_t& value) { put_bytes(os, static_cast<std::uint32_t>(value), 4); }
void write_binary(std::ostream& os, const std::uint32_t& value) { put_bytes(os, value, 4); }
void write_binary(std::ostream& os, const char32_t& value) { put_bytes(os, static_cast<std::uint32_t>(value), 4); }

void write_binary(std::ostream& os, const std::string& value)
{
    bin_detail::write_string(os, value.data(), value.size());
}

void bin_detail::write_string(std::ostream& os, const char* data, std::size_t size)
{
    // Tested before the count is written, so a refused string leaves nothing on the stream.
    if (static_cast<std::uint64_t>(size) > 0xFFFFFFFFu)
        BOOST_THROW_EXCEPTION(error("String of %s bytes is too long for a 32-bit length", std::to_string(size)));
    put_bytes(os, static_cast<std::uint32_t>(size), 4);
    os.write(data, static_cast<std::streamsize>(size));
}

void read_binary(std::istream& is, char& value) { read_byte(is, value); }
void read_binary(std::istream& is, signed char& value) { read_byte(is, value); }
void read_binary(std::istream& is, unsigned char& value) { read_byte(is, value); }

void read_binary(std::istream& is, bool& value)
{
    const auto c = is.get();
    value = c != std::istream::traits_type::eof() && c != 0;
}

void read_binary(std::istream& is, std::int16_t& value) { value = static_cast<std::int16_t>(get_bytes(is, 2)); }
void read_binary(std::istream& is, std::uint16_t& value) { value = static_cast<std::uint16_t>(get_bytes(is, 2)); }
void read_binary(std::istream& is, std::int32_t& value) { value = static_cast<std::int32_t>(get_bytes(is, 4)); }
void read_binary(std::istream& is, std::uint32_t& value) { value = get_bytes(is, 4); }
void read_binary(std::istream& is, char32_t& value) { value = static_cast<char32_t>(get_bytes(is, 4)); }

void read_binary(std::istream& is, std::string& value)
{
    std::uint32_t count = 0;
    read_binary(is, count);
    value.clear();
    // A count cut short comes back partly filled with zeros and must not be used as a length; the
    // string stays empty.
    if (!is)
        return;
    std::uint64_t left = count;
    while (left > 0) {
        // A count of 100000 is read as 65536 bytes, then 34464.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, string_chunk));
        const std::size_t old_size = value.size();
        value.resize(old_size + chunk);
        is.read(value.data() + old_size, static_cast<std::streamsize>(chunk));
        const auto got = static_cast<std::size_t>(is.gcount());
        // The resize above added zero bytes for the whole chunk; those the stream did not fill are
        // cut off again.
        if (got < chunk) {
            value.resize(old_size + got);
            return;
        }
        left -= chunk;
    }
}

void bin_istream::fail(const std::string& description) const
{
    // Only the low 32 bits of the position are kept, through which the -1 of a failed stream
    // passes unchanged.
    const auto pos = static_cast<long long>(is_.tellg());
    BOOST_THROW_EXCEPTION(parse_error() << stream_pos_info(static_cast<int>(static_cast<std::uint32_t>(pos)))
                                        << error_description_info(description));
}

} // namespace corvane
