#pragma once

// Span kernels: one run of consecutive destination pixels, sampled
// nearest-texel along a straight 16.16 line through the source, or drawn
// from constant colours. The mapped-rectangle and quad walkers hand every
// row to these. One kernel per raster variant, indexed by its number.

#include <array>
#include <cstdint>

#include "mirrorpane/raster/raster_variant.hpp"
#include "mirrorpane/raster/row_ops.hpp"

namespace corvane::mirrorpane {

// Texel bounds a bitmap span kernel keeps every sample inside.
using raster_detail::texel_box;

// dst: the span's first pixel (a light-buffer pixel for variants 15 to 20);
// light: the light word beside it (variants 5 to 14); unlit / lit: texel
// (0, 0) of the sources, source_pitch texels per row (which of them a
// variant reads is as for the one-to-one kernels). (u, v) is the 16.16
// source position at the span's left edge and (du, dv) the step per pixel;
// the first sample lies half a step in. Samples are clamped into box.
using raster_span_bitmap_kernel = void (*)(std::uint32_t* dst, const std::uint32_t* light, const std::uint32_t* unlit,
                                           const std::uint32_t* lit, std::int32_t source_pitch, const texel_box& box,
                                           std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                                           std::uint32_t count);

// The same run drawn from constant unlit and lit colours.
using raster_span_colour_kernel = void (*)(std::uint32_t* dst, const std::uint32_t* light, std::uint32_t unlit,
                                           std::uint32_t lit, std::uint32_t count);

extern const std::array<raster_span_bitmap_kernel, raster_variant_count> raster_span_bitmap;
extern const std::array<raster_span_colour_kernel, raster_variant_count> raster_span_colour;

} // namespace corvane::mirrorpane
