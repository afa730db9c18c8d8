#pragma once
// The k5p format: 15-bit colour with a transparency flag, read only.
//
//   offset  size        field
//   0       3           "k5p"
//   3       1           0
//   4       4           32-bit word, must be 0
//   8       4           32-bit word, must be 0
//   12      2           width, big-endian
//   14      2           height, big-endian
//   16      2 × w × h   pixels, little-endian 16-bit, rows top to bottom; nothing after
//
// A pixel: bit 15 set means fully transparent; otherwise red in bits 10-14, green
// in 5-9, blue in 0-4, each 0..31.

#include "util/bin_istream.hpp"
#include "util/image/multi_array.hpp"

#include <string>

namespace corvane {

// Reads one k5p image from the stream's position, based at (0, 0), and leaves the
// stream after its last pixel. Throws corvane::parse_error: "Not an k5p image
// file.", "Invalid k5p header.", "Truncated k5p header." and "Truncated k5p pixel
// data." (the pixels are read before the image is made, so a short stream costs
// no more memory than it holds).
multi_array<unsigned int, 2> read_k5p(bin_istream& stream);

// A whole k5p file; besides read_k5p's errors, "Extra data past end of k5p file.".
multi_array<unsigned int, 2> decode_k5p(const std::string& bytes);

} // namespace corvane
