#pragma once

// The software drawing functions: fill a rectangle, draw a bitmap's
// rectangle, draw a quad with or without a clip, over any 32-bit pixel
// buffer with its light buffer (same layout, one light value per pixel).
// The software driver draws the screen with them, and every bitmap draws
// into itself with them. None returns a result or raises, except that the
// bitmap's variant cache may run out of memory.

#include <cstdint>

#include "mirrorpane/bitmap_data.hpp"
#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/geometry.hpp"

namespace corvane::mirrorpane {

// A 32-bit pixel buffer and its light buffer (same layout), stride pixels per
// row, of which size is drawable.
struct sw_target {
    std::uint32_t* pixels = nullptr;
    std::uint32_t* light = nullptr;
    std::int32_t stride = 0;
    point size;
};

// Fills r with colour (its transparency byte plays no part; the state's
// opacity does). r must lie inside the buffers; an empty r draws nothing.
void sw_fill_rect(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, std::uint32_t colour, const rect& r,
                  const draw_state& st);

// Draws the source rectangle s of the bitmap into the destination rectangle
// d (inside the buffers), scaled, mirrored and turned as st's flip_x, flip_y
// and swap ask: one to one when nothing is asked and the sizes agree, else
// through the mapping of rect_mapping. Empty rectangles or an empty bitmap
// draw nothing. One to one, the part of s outside the bitmap draws nothing;
// mapped, samples are clamped into the bitmap.
void sw_draw_bitmap(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, const bitmap_data& source,
                    const rect& d, const rect& s, const draw_state& st);

// Draws the quad (16.16 vertices in outline order), textured by source or
// flat when it is null, into a target of size pixels: only pixels inside
// the target are written.
void sw_draw_quad(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, point size,
                  const bitmap_data* source, const draw_state& st, const quad& q);

// As sw_draw_quad, writing only pixels inside clip (integer target pixels)
// and the target.
void sw_draw_quad_clipped(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, point size,
                          const bitmap_data* source, const draw_state& st, const quad& q, const rect& clip);

// The same four held inside a target: whatever lies outside (0, 0, size)
// is cut off, and a bitmap's source rectangle is cut to the bitmap, so no
// call reads or writes outside the buffers. What remains are the pixels the
// unclipped call would write there.
void sw_fill_rect(const sw_target& t, std::uint32_t colour, const rect& r, const draw_state& st);
void sw_draw_bitmap(const sw_target& t, const bitmap_data& source, const rect& d, const rect& s, const draw_state& st);
void sw_draw_quad(const sw_target& t, const bitmap_data* source, const draw_state& st, const quad& q);
void sw_draw_quad_clipped(const sw_target& t, const bitmap_data* source, const draw_state& st, const quad& q,
                          const rect& clip);

} // namespace corvane::mirrorpane
