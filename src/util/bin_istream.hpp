#pragma once
// Little-endian binary primitives: write_binary puts one value on a stream,
// read_binary takes one back. Neither reports errors itself: a short read leaves
// the stream failed, and the caller tests the stream.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace corvane {

void write_binary(std::ostream& os, const char& value);
void write_binary(std::ostream& os, const signed char& value);
void write_binary(std::ostream& os, const unsigned char& value);
void write_binary(std::ostream& os, const std::int16_t& value);
void write_binary(std::ostream& os, const std::uint16_t& value);
void write_binary(std::ostream& os, const std::int32_t& value);
void write_binary(std::ostream& os, const std::uint32_t& value);
void write_binary(std::ostream& os, const char32_t& value);
// A 32-bit byte count, then the bytes. Throws corvane::error for a string of
// 2^32 bytes or more, whose length the count cannot hold.
void write_binary(std::ostream& os, const std::string& value);

void read_binary(std::istream& is, char& value);
void read_binary(std::istream& is, signed char& value);
void read_binary(std::istream& is, unsigned char& value);
// Any non-zero byte is true.
void read_binary(std::istream& is, bool& value);
void read_binary(std::istream& is, std::int16_t& value);
void read_binary(std::istream& is, std::uint16_t& value);
void read_binary(std::istream& is, std::int32_t& value);
void read_binary(std::istream& is, std::uint32_t& value);
void read_binary(std::istream& is, char32_t& value);
// Replaces the string with the counted bytes. The count is not trusted: the bytes
// are read in bounded chunks and reading stops at the first short read, leaving
// the stream failed and the string holding what was there.
void read_binary(std::istream& is, std::string& value);

namespace bin_detail {
// The string writer's body, for any byte range.
void write_string(std::ostream& os, const char* data, std::size_t size);
} // namespace bin_detail

// The stream a binary decoder reads, and its way of reporting a format error.
class bin_istream {
public:
    explicit bin_istream(std::istream& is) : is_(is) {}

    std::istream& stream() const { return is_; }

    // Throws corvane::parse_error with the stream's read position (-1 once the
    // stream has failed) and the description.
    [[noreturn]] void fail(const std::string& description) const;

private:
    std::istream& is_;
};

} // namespace corvane
