#pragma once
// The test frame: one 320 × 240 picture that uses every kind of drawing the
// render context offers (fills, bitmaps in every blend mode including the
// invalid 7, opacity and tints, the light map, a rotated quad, clipping,
// translated, mirrored, turned and scaled contexts, frames and a reflection).
// Drawn through the software driver it must give the golden picture, and
// drawn into a bitmap the same pixels (the reflection aside: bitmaps have none).

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/render_context.hpp"

namespace corvane::test {

inline constexpr mirrorpane::point frame_size{320, 240};

// The bitmaps the frame draws, made from formulas.
struct frame_assets {
    frame_assets();
    mirrorpane::bitmap tile;   // 32 × 32, opaque
    mirrorpane::bitmap sprite; // 24 × 16, keyed (fully transparent holes)
    mirrorpane::bitmap glass;  // 24 × 24, partly transparent
    mirrorpane::bitmap arrow;  // 16 × 12, opaque, no symmetry
    mirrorpane::bitmap light;  // 32 × 32, a light blob
};

// Draws everything but the reflection.
void draw_frame_body(const mirrorpane::render_context& context, frame_assets& assets);
// The reflection of the lower part of the frame.
void draw_frame_reflection(const mirrorpane::render_context& context);

} // namespace corvane::test
