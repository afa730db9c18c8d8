#pragma once
// The 2-D drawing helpers of the game and the interface: fills, outlines and
// bitmaps (flipped, turned, faded, recoloured) on the 640 × 480 logical
// screen, in whole pixels or in 24.8 fixed point (1/256 pixel). Each helper
// starts from a fresh copy of game_context, so none leaves state behind.

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/render_context.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

// The whole window. Both contexts draw into the null target until the shell
// points them at the display (point_render_contexts_at).
extern mirrorpane::render_context screen_context;
// The 640 × 480 logical screen, scaled by the largest integer factor that
// fits the window and centred in it.
extern mirrorpane::render_context game_context;

// The logical screen the game draws on.
inline constexpr int logical_width = 640;
inline constexpr int logical_height = 480;

// Points screen_context over the whole target and game_context at the
// centred logical screen: with the target's size W × H and s = min(W / 640,
// H / 480) (at least 1), clipped to the 640 s × 480 s rectangle with margins
// ((W - 640 s) / 2, (H - 480 s) / 2), translated to its corner, scaled by s.
// The shell calls it with the display each time it opens or reconfigures it.
void point_render_contexts_at(mirrorpane::render_target& target);
// Where game_context lies on a target of that size: the 640 s × 480 s
// rectangle described there.
mirrorpane::rect game_screen_area(mirrorpane::point target_size);

// Bitmap flags: mirror, turn and blend.
enum bitmap_flags : int {
    flip_horizontally = 1,
    flip_vertically = 2,
    quarter_turn = 4, // width and height swapped
    draw_additively = 8,
};

// A copy of game_context.
mirrorpane::render_context default_render_context();

// Fills (opaque black is 0); nothing when w or h is below 1.
void fill_rect(int x, int y, int w, int h, std::uint32_t colour);
// The same in 24.8 fixed point, floored to whole pixels.
void fill_rect_fixed(int x, int y, int w, int h, std::uint32_t colour);
// A one-pixel outline.
void draw_rect(int x, int y, int w, int h, std::uint32_t colour);
void draw_rect_fixed(int x, int y, int w, int h, std::uint32_t colour);

// The whole bitmap with its top-left corner at (x, y): flags as bitmap_flags,
// opacity 0..255, and the colour transform made from the colours a, b, c
// (mirrorpane::colour_transform: a × colour + b × luminance + c).
void draw_bitmap(mirrorpane::bitmap& b, int x, int y, int flags = 0, int opacity = 255, std::uint32_t a = 0xFFFFFF,
                 std::uint32_t b_colour = 0, std::uint32_t c = 0);
// The same at the floored 24.8 position.
void draw_bitmap_fixed(mirrorpane::bitmap& b, int x, int y, int flags = 0, int opacity = 255,
                       std::uint32_t a = 0xFFFFFF, std::uint32_t b_colour = 0, std::uint32_t c = 0);
// The part (sx, sy, w, h) of the bitmap at (x, y), all 24.8; the flips and
// the turn still use the whole bitmap's size.
void draw_bitmap_part_fixed(mirrorpane::bitmap& b, int x, int y, int sx, int sy, int w, int h, int flags = 0,
                            int opacity = 255, std::uint32_t a = 0xFFFFFF, std::uint32_t b_colour = 0,
                            std::uint32_t c = 0);
// The same in whole pixels.
void draw_bitmap_part(mirrorpane::bitmap& b, int x, int y, int sx, int sy, int w, int h, int flags = 0,
                      int opacity = 255, std::uint32_t a = 0xFFFFFF, std::uint32_t b_colour = 0, std::uint32_t c = 0);

// Rings of one pixel around the source's shape, ring j in rings[j], growing
// outwards in four-neighbour steps; out is the source's size plus 2 n and
// holds only the rings (a transparent hole in the shape of the source).
void make_outlined_bitmap(mirrorpane::bitmap& out, const mirrorpane::bitmap& source,
                          const std::vector<std::uint32_t>& rings);

// lo when value < lo, else hi when value > hi, else value.
int clamp(int lo, int value, int hi);
// Of the positions start, start + step, start + 2 step … (step above 0), the
// first at which a piece `size` pixels long reaches past 0: where a row of
// pieces along a frame's edge begins to show on the logical screen, so that a
// frame of any size draws only the pieces a screen holds.
std::int64_t first_showing(std::int64_t start, std::int64_t step, std::int64_t size);
// Which edges of a frame around the rectangle (x, y, w, h) reach the logical
// screen, each a row or column of pieces `piece` pixels long, 8 pixels thick
// outside the rectangle: an edge off the screen is not walked at all, so a
// frame far off it costs its corners only.
struct frame_edges {
    bool top;
    bool bottom;
    bool left;
    bool right;
};
frame_edges showing_edges(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t piece);
// The pixel scale of the current display's settings (1 without an open display).
int display_scale();
// Called after the display settings were applied; nothing to do.
void display_reconfigured_hook();
// An empty message text.
std::string empty_message_text();

} // namespace corvane::quorvin
