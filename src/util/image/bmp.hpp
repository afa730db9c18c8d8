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
//           2 run-length at 4 bits, 3 bit masks), 34 image
//           size, 38 and 42 resolution, 46 colours used, 50 important colours
//
// Then, where present, three 32-bit masks (red, green, blue) and the colour
// table (3-byte entries after a core header, 4-byte ones otherwise). Rows are
// padded to 4 bytes and stored bottom row first unless the height is negative.
// Run-length data is a stream of byte pairs: a count and an index (or two at 4
// bits) repeated, or a zero and an escape: 0 end of row, 1 end of picture, 2
// move right and up by the next two bytes, 3..255 that many plain indices padded
// to an even byte count. It fills the rows bottom first, whatever the height's
// sign, as SDL reads it.

#include "util/image/multi_array.hpp"

#include <cstdint>
#include <string>

namespace corvane {

// Run-length data of a few bytes can stand for a picture of any size: larger
// run-length pictures are refused (64 MiB of pixels, 4096 × 4096).
inline constexpr std::int64_t bmp_max_run_length_pixels = std::int64_t(1) << 24;

// The image of a whole BMP file at 1, 2, 4, 8, 15, 16, 24 or 32 bits per pixel,
// or run-length encoded at 4 or 8, based at (0, 0), every pixel opaque. Pixels
// that run-length data never writes (a run past its row's end, a move, a row
// left early) keep colour 0 of the table; what it would write outside the
// picture is dropped. Throws corvane::parse_error: "Missing bmp file marker.",
// "Compressed BMP files not supported." (also run-length data at another
// depth), "Unsupported bmp bit depth.", "Invalid bmp size." (a negative width, a
// height of INT32_MIN, more pixels than an array holds, or a run-length picture
// above bmp_max_run_length_pixels), "Too many colours in bmp colour table."
// (more than 256), "Bmp pixel data offset past the end of the file.", and
// "Truncated bmp header.", "Truncated bmp colour table." or "Truncated bmp pixel
// data." (run-length data that ends before its end-of-picture escape); sizes are
// checked against the bytes there before anything is allocated.
multi_array<unsigned int, 2> decode_bmp(const std::string& bytes);

// BMP files are not written: any image gives zero bytes.
std::string encode_bmp(const multi_array<unsigned int, 2>& image);

} // namespace corvane
