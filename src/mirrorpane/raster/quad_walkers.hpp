#pragma once

// Quads and clipped quads: a polygon of count 16.16 vertices (the software
// driver passes four) filled with a constant colour or with nearest-sampled
// texels interpolated along its edges and across each row. One walker per
// raster variant and source kind, indexed by the variant's number; each
// hands its spans to the span kernel of its own variant.

#include <array>
#include <cstdint>

#include "mirrorpane/geometry.hpp"
#include "mirrorpane/raster/span_kernels.hpp"

namespace corvane::mirrorpane {

// dst and light: pixel (0, 0) of the buffers (dst is the light buffer for
// variants 15 to 20), pitch pixels per row; the sources as for the span
// kernels, every sample clamped into box. No clipping: every covered pixel
// must lie inside the buffers. count ≥ 1.
using raster_quad_bitmap_walker = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                           const std::uint32_t* unlit, const std::uint32_t* lit,
                                           std::int32_t source_pitch, const texel_box& box, const vertex* vertices,
                                           std::int32_t count);
using raster_quad_colour_walker = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                           std::uint32_t unlit, std::uint32_t lit, const vertex* vertices,
                                           std::int32_t count);

// As the quad walkers, writing only pixels inside clip (which must lie
// inside the buffers). For a convex polygon the pixels and texels are those
// of the unclipped walker inside clip.
using raster_quad_clipped_bitmap_walker = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                                   const std::uint32_t* unlit, const std::uint32_t* lit,
                                                   std::int32_t source_pitch, const texel_box& box,
                                                   const vertex* vertices, std::int32_t count, const rect& clip);
using raster_quad_clipped_colour_walker = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch,
                                                   std::uint32_t unlit, std::uint32_t lit, const vertex* vertices,
                                                   std::int32_t count, const rect& clip);

extern const std::array<raster_quad_bitmap_walker, raster_variant_count> raster_quad_bitmap;
extern const std::array<raster_quad_colour_walker, raster_variant_count> raster_quad_colour;
extern const std::array<raster_quad_clipped_bitmap_walker, raster_variant_count> raster_quad_clipped_bitmap;
extern const std::array<raster_quad_clipped_colour_walker, raster_variant_count> raster_quad_clipped_colour;

} // namespace corvane::mirrorpane
