/*
 * Turns integers and strings into tagged byte items and reads them back from a buffer. Writer and
 * reader each number the strings as they first meet them, and the number appears in the bytes only
 * at a repeat, so both must pass the same strings in the same order. A failed check leaves through
 * the sink and does not return.
 */
#include "serialization/kvss_codec.hpp"

#include "serialization/limits.hpp"

#include <bit>

namespace corvane::kvss {

void append_integer(std::string& out, std::uint64_t magnitude, bool negative)
{
    if (!negative && magnitude < 128) {
        out += static_cast<char>(magnitude);
        return;
    }
    // Bits rounded up to whole bytes: 300 has 9 bits, so n is 2 and the item is 82 01 2C. For -1
    // the magnitude is 0, which leaves the lone tag 90.
    const int n = magnitude == 0 ? 0 : (64 - std::countl_zero(magnitude) + 7) / 8;
    char buffer[9];
    buffer[0] = static_cast<char>((negative ? 0x90 : 0x80) | n);
    for (int i = 0; i < n; ++i)
        buffer[1 + i] = static_cast<char>(magnitude >> (8 * (n - 1 - i)));
    out.append(buffer, static_cast<std::size_t>(n + 1));
}

void string_table_writer::write(std::string& out, const qstring& s, int kind)
{
    // The size is taken before the insertion, so a new string gets the next free number. The kind
    // is not part of the key: a string first written as one kind is a repeat for the others too.
    const auto [found, added] = index_.try_emplace(s, static_cast<std::int32_t>(index_.size()));
    if (!added) {
        out += static_cast<char>(0xE0 + kind);
        append_int64(out, found->second);
        return;
    }
    const std::size_t length = s.size();
    // 15 in the low bits announces a separate length item, so a length of 15 itself already needs
    // that form.
    if (length < 15) {
        out += static_cast<char>((0xA0 + 16 * kind) | static_cast<int>(length));
    } else {
        out += static_cast<char>(0xAF + 16 * kind);
        append_uint64(out, length);
    }
    out += s.str();
}

void input::check_signature()
{
    for (const unsigned char expected : signature) {
        if (read_byte() != expected)
            fail("Failed to find kvss signature");
    }
}

std::string_view input::take(std::uint64_t n)
{
    // Comparing with the bytes left, not adding n to the position, keeps a huge n from
    // overflowing.
    const std::size_t left = data_.size() - position_;
    if (n > left) {
        position_ = data_.size();
        fail("Attempt to read past end of stream.");
    }
    const std::string_view bytes(data_.data() + position_, static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    return bytes;
}

std::uint64_t input::decode_integer(std::uint8_t tag, int depth)
{
    if (tag < 0x80)
        return tag;
    if (tag >= 0xA0)
        fail("Not an integer.");
    std::uint64_t n = tag & 0x0F;
    if (n == 15)
        n = read_uint64(depth + 1);
    // The result holds 8 bytes; this also refuses the counts 9 to 14 that a tag can state
    // directly.
    if (n > 8)
        fail("Integer out of range.");
    std::uint64_t payload = 0;
    for (std::uint64_t i = 0; i < n; ++i)
        payload = payload << 8 | read_byte();
    return payload;
}

std::int64_t input::read_int64()
{
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    const std::uint8_t tag = read_byte();
    const std::uint64_t payload = decode_integer(tag);
    if (tag >= 0x90 && tag <= 0x9F) {
        if (payload >= limit)
            fail("Negative integer out of range.");
        // Undoes the -v - 1 form: payload 0 is -1, and the largest one allowed, 2^63 - 1, is the
        // smallest int64.
        return static_cast<std::int64_t>(~payload);
    }
    if (payload >= limit)
        fail("Positive integer out of range.");
    return static_cast<std::int64_t>(payload);
}

std::uint64_t input::read_uint64(int depth)
{
    // A payload count may itself be written with a count: bound that chain.
    if (depth > max_nesting_depth)
        fail(nesting_too_deep_message);
    const std::uint8_t tag = read_byte();
    if (tag >= 0x90 && tag <= 0x9F)
        fail("Negative integer in unsigned context.");
    return decode_integer(tag, depth);
}

// The returned reference points into the table, so it must be copied before another full string is
// read, which may move the entries.
const qstring& input::read_string_item(int kind)
{
    const std::uint8_t tag = read_byte();
    if (tag == 0xE0 + kind) {
        const std::uint64_t i = read_uint64();
        if (i >= strings_.size())
            fail("Invalid string reference.");
        return strings_[static_cast<std::size_t>(i)];
    }
    if (tag >> 4 != 0xA + kind)
        fail("Not a string.");
    std::uint64_t length = tag & 0x0F;
    if (length == 15)
        length = read_uint64();
    add_string(take(length));
    return strings_.back();
}

void input::add_string(std::string_view text) { strings_.emplace_back(std::string(text)); }

} // namespace corvane::kvss
