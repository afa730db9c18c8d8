#pragma once
// The pieces decode_bmp is made of: the file's layout before its pixels (read
// and checked against the bytes) and its plain rows. A reader that takes more
// of the format than the image codec's (the minimap's pictures, read as SDL
// reads them, take run-length data too) reads the layout here and its own
// pixel data after it. The byte layout is in bmp.hpp.

#include "util/image/byte_reader.hpp"
#include "util/image/multi_array.hpp"

#include <array>
#include <cstdint>

namespace corvane {

// Compression field values.
inline constexpr std::uint32_t bmp_uncompressed = 0;
inline constexpr std::uint32_t bmp_run_length_8 = 1; // at 8 bits per pixel
inline constexpr std::uint32_t bmp_run_length_4 = 2; // at 4 bits per pixel
inline constexpr std::uint32_t bmp_bit_fields = 3;

// Whether read_bmp_layout lets run-length data through (the image codec does not).
enum class bmp_run_length { refused, accepted };

struct bmp_layout {
    std::int64_t width = 0;
    std::int64_t rows = 0;  // the height's absolute value
    bool top_first = false; // a negative height
    int bits = 0;
    std::uint32_t compression = bmp_uncompressed;
    std::uint32_t red_mask = 0x00FF0000;
    std::uint32_t green_mask = 0x0000FF00;
    std::uint32_t blue_mask = 0x000000FF;
    // Entries as stored, blue | green << 8 | red << 16 (the reserved byte of a
    // 4-byte entry in bits 24-31); entries the file lacks are 0.
    std::array<std::uint32_t, 256> colours{};
};

// Reads the headers, masks and colour table and leaves `in` at the pixel data.
// Throws corvane::parse_error: "Missing bmp file marker.", "Compressed BMP
// files not supported." (compressions other than none and bit masks, and
// run-length data when accepted but at another depth than its own), "Unsupported
// bmp bit depth." (other than 1, 2, 4, 8, 15, 16, 24 and 32), "Invalid bmp
// size." (a negative width, a height of INT32_MIN, more pixels than an array
// holds), "Too many colours in bmp colour table." (more than 256), "Truncated
// bmp header.", "Truncated bmp colour table." and "Bmp pixel data offset past
// the end of the file.".
bmp_layout read_bmp_layout(image_detail::byte_reader& in, bmp_run_length run_length);

// The uncompressed or bit-mask rows at the reader's position, based at (0, 0),
// every pixel opaque. Throws corvane::parse_error "Truncated bmp pixel data."
// (the last row may lack its padding) before anything is allocated.
multi_array<unsigned int, 2> read_bmp_rows(image_detail::byte_reader& in, const bmp_layout& layout);

} // namespace corvane
