#pragma once
// BMP files spelled out field by field for the tests of the readers that take
// them (the image codec's and the minimap's).

#include "image_test_support.hpp"

#include <cstdint>
#include <string>

namespace corvane::test {

// "BM", file size, reserved, pixel offset.
inline std::string bmp_file_header(std::uint32_t pixel_offset)
{
    std::string s = "BM";
    put_u32(s, 0);
    put_u32(s, 0);
    put_u32(s, pixel_offset);
    return s;
}

// The 40-byte information header.
inline std::string bmp_info_header(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression = 0,
                                   std::uint32_t colours_used = 0)
{
    std::string s;
    put_u32(s, 40);
    put_u32(s, static_cast<std::uint32_t>(width));
    put_u32(s, static_cast<std::uint32_t>(height));
    put_u16(s, 1);
    put_u16(s, static_cast<std::uint32_t>(bits));
    put_u32(s, compression);
    put_u32(s, 0);
    put_u32(s, 2835);
    put_u32(s, 2835);
    put_u32(s, colours_used);
    put_u32(s, 0);
    return s;
}

// A file whose pixel data follows the header (and `between`) directly.
inline std::string bmp_with_rows(const std::string& header, const std::string& rows, const std::string& between = "")
{
    return bmp_file_header(static_cast<std::uint32_t>(14 + header.size() + between.size())) + header + between + rows;
}

} // namespace corvane::test
