#pragma once
// The minimap's pictures are read as SDL's BMP loader reads them: all the image
// codec's BMP reader takes, and run-length data besides (compression 1 at 8
// bits per pixel, 2 at 4), as a paint program may save a picture of few colours.
//
// Run-length data is a stream of byte pairs: a count n > 0 and an index (at 4
// bits two, high nibble first, alternating) repeated n times, or a zero and an
// escape: 0 ends the row, 1 ends the picture, 2 moves the pen right and up by
// the next two bytes, 3..255 give that many indices as they are, padded to an
// even number of bytes. It fills the rows bottom first whatever the height's
// sign, as SDL does.

#include "engine/script/game_bounds.hpp"
#include "util/image/multi_array.hpp"

#include <cstdint>
#include <string>

namespace corvane::quorvin {

// The image of a minimap's BMP file, based at (0, 0), pixels 0x00RRGGBB. Pixels
// that run-length data never writes (a run past its row's end, a move, a row
// left early) keep colour 0 of the table; what it would write outside the
// picture is dropped. Throws corvane::parse_error with decode_bmp's messages,
// and "minimap picture too large (N pixels, at most MOST)" for a picture of
// more than minimap_picture_pixels (game_bounds.hpp), before its pixels are
// read; for run-length data also "Compressed BMP files not supported." (at
// another depth than its own) and "Truncated bmp pixel data." (data that ends
// before its end-of-picture escape).
multi_array<unsigned int, 2> decode_minimap_bmp(const std::string& bytes);

// The size of the picture the file holds, from its headers alone, with the
// errors decode_minimap_bmp throws for them (the bound of its pixels among
// them): what decoding it will cost is known before its pixels are read.
struct minimap_bmp_size {
    int width = 0;
    int height = 0;
};
minimap_bmp_size read_minimap_bmp_size(const std::string& bytes);

} // namespace corvane::quorvin
