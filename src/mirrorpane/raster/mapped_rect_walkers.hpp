#pragma once

// Mapped rectangles: an axis-aligned destination rectangle whose pixels take
// their texels through a 16.16 mapping (scaled, mirrored or quarter-turned
// blits). One walker per raster variant, indexed by its number; each hands
// its rows to the span kernel of its own variant.

#include <array>
#include <cstdint>

#include "mirrorpane/geometry.hpp"
#include "mirrorpane/raster/span_kernels.hpp"

namespace corvane::mirrorpane {

// dst and light: pixel (0, 0) of the buffers (dst is the light buffer for
// variants 15 to 20), pitch pixels per row. mapping: four vertices, V0
// top-left, V1 top-right, V2 bottom-left, V3 bottom-right. The sources are
// as for the span kernels; every sample is clamped into box. clip (or null)
// limits the pixels written to a rectangle.
using raster_mapped_rect_bitmap_walker = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                                  const std::uint32_t* unlit, const std::uint32_t* lit,
                                                  std::int32_t source_pitch, const texel_box& box,
                                                  const vertex* mapping, const rect* clip);

// The same rectangle drawn from constant colours.
using raster_mapped_rect_colour_walker = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                                  std::uint32_t unlit, std::uint32_t lit, const vertex* mapping,
                                                  const rect* clip);

extern const std::array<raster_mapped_rect_bitmap_walker, raster_variant_count> raster_mapped_rect_bitmap;
extern const std::array<raster_mapped_rect_colour_walker, raster_variant_count> raster_mapped_rect_colour;

} // namespace corvane::mirrorpane
