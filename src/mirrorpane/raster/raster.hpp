#pragma once

// The software rasteriser's entry points: every bitmap, fill and quad that
// the software drawing functions make goes through one of these four. Each
// prepares its sources (the unlit and lit recoloured variants of the bitmap,
// or two colours), chooses one of the 21 pixel operations from the blend
// mode, the source relation and the transparency class, and runs its
// family's kernel for it. Nothing is allocated here beyond the bitmap's own
// variant cache; nothing is raised except by that cache (out of memory).

#include <cstdint>

#include "mirrorpane/bitmap_data.hpp"
#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/geometry.hpp"
#include "mirrorpane/raster/raster_variant.hpp"

namespace corvane::mirrorpane {

// Common leading arguments: dst and light, the destination pixels and the
// light buffer (same layout), pitch pixels per row of both; bitmap, the
// source or null for a flat colour (the colour the state's transforms give
// to white); st, the draw state (opacity, blend mode, the two transforms).
// The caller keeps every pixel drawn inside the buffers.

// A one-to-one rectangle. dst and light point at the block's top-left
// pixel. With a bitmap, area is the source rectangle in bitmap coordinates
// (inside the bitmap); without one only its size is used.
void raster_rect(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                 const draw_state& st, const rect& area);

// A rectangle drawn through a 16.16 mapping: vertices top-left, top-right,
// bottom-left, bottom-right with their texture coordinates. dst and light
// point at pixel (0, 0). Samples are clamped to the source rectangle the
// mapping's texture coordinates span.
void raster_mapped_rect(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                        const draw_state& st, const quad& mapping);
// As raster_mapped_rect, writing only pixels inside clip (integer pixels,
// inside the buffers): the pixels of the unclipped draw that lie there.
void raster_mapped_rect_clipped(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                                const draw_state& st, const quad& mapping, const rect& clip);

// A polygon of count (≥ 1) 16.16 vertices, textured or flat, not clipped.
// Samples are clamped to the bitmap.
void raster_quad(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                 const draw_state& st, const vertex* vertices, std::int32_t count);

// As raster_quad, writing only pixels inside clip (integer pixels, inside
// the buffers).
void raster_quad_clipped(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                         const draw_state& st, const vertex* vertices, std::int32_t count, const rect& clip);

// The variant a bitmap draw selects: the source relation from the two
// source pointers (unlit null: lit only; equal: one source), the class from
// the opacity and the bitmap's transparency scan (asked only for the modes
// that need it). Nothing for a blend mode outside 0 to 6.
std::optional<raster_variant> raster_bitmap_variant(std::int32_t mode, std::uint8_t opacity, const std::uint32_t* unlit,
                                                    const std::uint32_t* lit, const bitmap_data& bitmap);

// Dispatchers, one pair per family: each selects the variant and calls its
// family's kernel with the light buffer as destination for the light
// variants. unlit is null when drawing lit only; source_pitch is the
// bitmap's width. Zero sizes and modes outside 0 to 6 draw nothing.
void raster_rect_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                 const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                 const std::uint32_t* unlit, const std::uint32_t* lit, std::int32_t source_pitch,
                                 point size);
void raster_rect_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, std::int32_t mode,
                                 std::uint32_t unlit, std::uint32_t lit, point size);
void raster_mapped_rect_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                        const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                        const std::uint32_t* unlit, const std::uint32_t* lit, std::int32_t source_pitch,
                                        const quad& mapping, const rect* clip = nullptr);
void raster_mapped_rect_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, std::int32_t mode,
                                        std::uint32_t unlit, std::uint32_t lit, const quad& mapping,
                                        const rect* clip = nullptr);
void raster_quad_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                 const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                 const std::uint32_t* unlit, const std::uint32_t* lit, std::int32_t source_pitch,
                                 const vertex* vertices, std::int32_t count);
void raster_quad_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, std::int32_t mode,
                                 std::uint32_t unlit, std::uint32_t lit, const vertex* vertices, std::int32_t count);
void raster_quad_clipped_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                         const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                         const std::uint32_t* unlit, const std::uint32_t* lit,
                                         std::int32_t source_pitch, const vertex* vertices, std::int32_t count,
                                         const rect& clip);
void raster_quad_clipped_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                         std::int32_t mode, std::uint32_t unlit, std::uint32_t lit,
                                         const vertex* vertices, std::int32_t count, const rect& clip);

// The span family's dispatcher pair, which no entry calls: one run of count
// pixels at dst (and light), sampled from (u, v) by (du, dv) in 16.16 and
// clamped into the bitmap, or drawn from the colours. The int32 after the
// light pointer is not read.
void raster_span_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t, const bitmap_data& bitmap,
                          std::int32_t mode, std::uint8_t opacity, const std::uint32_t* unlit, const std::uint32_t* lit,
                          std::int32_t source_pitch, point start, point step, std::uint32_t count);
void raster_span_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t, std::int32_t mode,
                                 std::uint32_t unlit, std::uint32_t lit, std::uint32_t count);

} // namespace corvane::mirrorpane
