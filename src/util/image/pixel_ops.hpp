#pragma once
// Whole-array operations on premultiplied 0xTTRRGGBB pixels (TT = 255 - alpha):
// compositing, blending a mask between two colours, and box shrinking.

#include "util/image/multi_array.hpp"

#include <utility>

namespace corvane {

// Premultiplied source-over: the source element at (sx, sy) lands on the
// destination element at (sx + offset.first, sy + offset.second); only the
// overlap is touched.
void composite_over(multi_array<unsigned int, 2>& destination, const multi_array<unsigned int, 2>& source,
                    std::pair<int, int> offset);

// A pixel array with the bounds of values whose element i blends colour0 (v = 0)
// to colour1 (v = 255), alpha included.
multi_array<unsigned int, 2> colorize(const multi_array<unsigned char, 2>& values, unsigned int colour0,
                                      unsigned int colour1);

// Shrinks by an integer factor, averaging each byte of factor × factor blocks
// (blocks are cut to the array when it is smaller than the factor). A factor of
// 1 or an empty source gives a copy. Throws std::invalid_argument for a factor
// below 1 or a source empty in exactly one dimension.
multi_array<unsigned int, 2> box_downscale(const multi_array<unsigned int, 2>& source, int factor);
multi_array<unsigned char, 2> box_downscale_u8(const multi_array<unsigned char, 2>& source, int factor);

} // namespace corvane
