#pragma once

// One-to-one rectangles: a w × h block drawn from a source of the same size
// and orientation (a bitmap blit) or from constant colours (a fill). One
// kernel per raster variant, indexed by its number.

#include <array>
#include <cstdint>

#include "mirrorpane/raster/raster_variant.hpp"

namespace corvane::mirrorpane {

// dst: the block's top-left pixel (the light buffer for variants 15 to 20);
// light: the light word beside it (read by variants 5 to 14); both advance
// by pitch pixels per row. unlit / lit: the source texel of the block's
// top-left corner, advancing by source_pitch per row; one-source variants
// (0 to 4, 15 to 20) read unlit, the lit variants (10 to 14) read lit, the
// mixed ones (5 to 9) both. Unread pointers may be null. No clipping.
using raster_rect_bitmap_kernel = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                           const std::uint32_t* unlit, const std::uint32_t* lit,
                                           std::int32_t source_pitch, std::uint32_t w, std::uint32_t h);

// As the bitmap kernel with constant unlit and lit colours.
using raster_rect_colour_kernel = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                           std::uint32_t unlit, std::uint32_t lit, std::uint32_t w, std::uint32_t h);

extern const std::array<raster_rect_bitmap_kernel, raster_variant_count> raster_rect_bitmap;
extern const std::array<raster_rect_colour_kernel, raster_variant_count> raster_rect_colour;

} // namespace corvane::mirrorpane
