#pragma once
// Windows BMP files, read only. Integers little-endian:
//
//   offset  size  field
//   0       2     "BM"
//   2       4     file size (ignored)
//   6       4     reserved (ignored)
//   10      4     offset of the pixel rows from the start of the file
//   14      4     header size: 12 for the core header, otherwise the 40-byte
//                 information header (or a longer one that begins with it)
//   core:   18 width u16, 20 height u16, 22 planes, 24 bits per pixel
//   info:   18 width i32, 22 height i32 (negative: top row first), 26 planes,
//           28 bits per pixel, 30 compression (0 none, 1 run-length at 8 bits,
//           2 run-length at 4 bits, 3 bit masks), 34 image size, 38 and 42
//           resolution, 46 colours used, 50 important colours
//
// Then, where present, three 32-bit masks (red, green, blue) and the colour
// table (3-byte entries after a core header, 4-byte ones otherwise). Rows are
// padded to 4 bytes and stored bottom row first unless the height is negative.
// Run-length data is not read here (bmp_layout.hpp has the pieces for a reader
// that does).

#include "util/image/multi_array.hpp"

#include <string>

namespace corvane {

// The image of a whole BMP file at 1, 2, 4, 8, 15, 16, 24 or 32 bits per pixel,
// based at (0, 0), every pixel opaque. Throws corvane::parse_error: "Missing bmp
// file marker.", "Compressed BMP files not supported." (run-length data among
// them), "Unsupported bmp bit depth.", "Invalid bmp size." (a negative width, a
// height of INT32_MIN, or more pixels than an array holds), "Too many colours in
// bmp colour table." (more than 256), "Bmp pixel data offset past the end of the
// file.", and "Truncated bmp header.", "Truncated bmp colour table." or
// "Truncated bmp pixel data."; sizes are checked against the bytes there before
// anything is allocated.
multi_array<unsigned int, 2> decode_bmp(const std::string& bytes);

// BMP files are not written: any image gives zero bytes.
std::string encode_bmp(const multi_array<unsigned int, 2>& image);

} // namespace corvane
