#pragma once
// The pieces that the kvss value encoding and the kvss object encoding share:
// the signature, integer items, string items with their one string table, and
// the byte cursor of the decoders.
//
// Byte layout of both encodings:
//   offset 0: "kvss" 00 0D 0A 1A 0A FF 71 3D (12 bytes), then items.
//   Every item starts with its tag byte:
//     00-7F          integer 0..127, the byte itself
//     80-8E / 8F     non-negative integer: n = low 4 bits payload bytes, big-endian
//                    (8F: n as an integer item first)
//     90-9E / 9F     negative integer v: the payload holds -v - 1
//     A0+16k..AE+16k string of kind k (0, 1, 2) in full: length in the low 4 bits
//                    (AF+16k: the length as an integer item), then the bytes
//     E0+k           string of kind k repeated: its table index as an integer item
//   The table numbers the distinct strings of a stream in order of first writing.

#include "util/qstring.hpp"

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::kvss {

inline constexpr unsigned char signature[12] = {'k', 'v', 's', 's', 0x00, 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0x71, 0x3D};

// Writing

// An integer item of a magnitude: one byte below 128 (not negative), else the
// tag 0x80 | n (0x90 | n when negative) and the n significant bytes.
void append_integer(std::string& out, std::uint64_t magnitude, bool negative);
inline void append_int64(std::string& out, std::int64_t v)
{
    if (v >= 0)
        append_integer(out, static_cast<std::uint64_t>(v), false);
    else
        append_integer(out, ~static_cast<std::uint64_t>(v), true);
}
inline void append_uint64(std::string& out, std::uint64_t v) { append_integer(out, v, false); }

// The writer's string table: a string is written in full once, then as a repeat.
class string_table_writer {
public:
    // Appends the string item of kind k (0 to 2).
    void write(std::string& out, const qstring& s, int kind);

private:
    boost::unordered_map<qstring, std::int32_t> index_;
};

// Reading

// Where a cursor reports its errors: the owning decoder's fail.
class failure_sink {
public:
    [[noreturn]] virtual void fail(const std::string& message) const = 0;

protected:
    ~failure_sink() = default;
};

// The read position over a copy of the data, with the reader's string table.
class input {
public:
    input(std::string data, const failure_sink& sink) : data_(std::move(data)), sink_(sink) {}

    // Takes the 12 signature bytes one by one.
    void check_signature();

    bool at_end() const noexcept { return position_ >= data_.size(); }
    // The next byte; only when not at the end.
    std::uint8_t next_byte() const noexcept { return static_cast<std::uint8_t>(data_[position_]); }
    std::uint8_t read_byte()
    {
        if (at_end())
            fail("Attempt to read past end of stream.");
        return static_cast<std::uint8_t>(data_[position_++]);
    }
    // n bytes; when fewer are left, they are all taken and the read fails.
    std::string_view take(std::uint64_t n);

    // The value of an integer item whose tag is read already.
    std::uint64_t decode_integer(std::uint8_t tag, int depth = 0);
    std::int64_t read_int64();
    std::uint64_t read_uint64(int depth = 0);

    // A string item of kind k: full (appended to the table) or a repeat.
    const qstring& read_string_item(int kind);
    // Appends a string read in full to the table, as a skip that passes over it must.
    void add_string(std::string_view text);

    std::size_t position() const noexcept { return position_; }
    void set_position(std::size_t p) noexcept { position_ = p; }
    std::size_t size() const noexcept { return data_.size(); }
    std::vector<qstring>& strings() noexcept { return strings_; }
    [[noreturn]] void fail(const std::string& message) const
    {
        sink_.fail(message);
        std::abort(); // the sink never returns
    }

private:
    std::string data_;
    std::size_t position_ = 0;
    std::vector<qstring> strings_;
    const failure_sink& sink_;
};

} // namespace corvane::kvss
