#pragma once
// The framework's own bitmap format: 32-bit pixels stored exactly as held in
// memory. All integers little-endian:
//
//   offset  size            field
//   0       15              "Duskwing bitmap"
//   15      1               0
//   16      4               version, always 0
//   20      4               width, signed, at most 131071
//   24      4               height, signed, at most 131071
//   28      4 × w × h       pixels 0xTTRRGGBB (premultiplied, TT = 255 - alpha),
//                           rows top to bottom, each left to right; nothing after

#include "util/image/multi_array.hpp"

#include <string>

namespace corvane {

// The file of the image; the base indices are not stored.
std::string encode_duskwing_bitmap(const multi_array<unsigned int, 2>& image);

// The image of a whole file, based at (0, 0). Throws corvane::parse_error: "Not a
// duskwing bitmap.", "Unsupported bitmap version.", "Unreasonably large bitmap.",
// "Truncated bitmap header.", "Truncated bitmap pixel data." (checked before
// anything is allocated) and "Extra data past end of bitmap.".
multi_array<unsigned int, 2> decode_duskwing_bitmap(const std::string& bytes);

} // namespace corvane
