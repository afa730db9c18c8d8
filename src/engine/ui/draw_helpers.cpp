/*
 * Turns pixel and 24.8 requests into clipped drawing on copies of game_context. Fills and outlines
 * meet in fill_fixed_rect; bitmaps get their colours from tinted, are placed and clipped, and end
 * in turn_and_draw. The scale and margins are worked out only in point_render_contexts_at, so they
 * stay as they are until it is called again. make_outlined_bitmap needs no context and works on
 * pixels alone.
 */
#include "engine/ui/draw_helpers.hpp"

#include "mirrorpane/colour_transform.hpp"
#include "mirrorpane/display.hpp"

#include <algorithm>
#include <climits>

namespace corvane::quorvin {

using mirrorpane::bitmap;
using mirrorpane::blend_mode;
using mirrorpane::render_context;

render_context screen_context;
render_context game_context;

namespace {

// A 24.8 value floored to whole pixels (arithmetic shift), from 64 bits.
int whole(std::int64_t fixed) { return int(std::clamp<std::int64_t>(fixed >> 8, INT_MIN, INT_MAX)); }

void fill_fixed_rect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint32_t colour)
{
    render_context c = game_context;
    // Floors the edges, not the width, so rectangles that share an edge meet without gap or
    // overlap. From 0.5 with width 1 the edges 128 and 384 become 0 and 1; from 0 with width 0.5
    // nothing is covered.
    c.clip(whole(x0), whole(y0), whole(x1), whole(y1));
    c.fill(colour, blend_mode::normal);
}

void outline_fixed(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint32_t colour)
{
    if (w > 0) {
        fill_fixed_rect(x, y, x + w, y + 256, colour);
        // 256 is one pixel, and the line lies inside the rectangle: with y = 0 and h = 2560 it
        // covers 2304 to 2560, pixel row 9.
        fill_fixed_rect(x, y + h - 256, x + w, y + h, colour);
    }
    if (h > 0) {
        fill_fixed_rect(x, y, x + 256, y + h, colour);
        fill_fixed_rect(x + w - 256, y, x + w, y + h, colour);
    }
}

// Steps 4 to 8 of drawing a bitmap: turn, mirror, fade and draw.
void turn_and_draw(render_context& c, bitmap& b, int flags, int opacity)
{
    // Each step works in the coordinates left by the one before, so the flips act on the bitmap's
    // own axes and the turn on the flipped picture. Each translation moves the origin to the far
    // side first, because the turn or mirror then runs back from there over the footprint.
    if (flags & quarter_turn) {
        c.translate(b.height(), 0);
        c.rotate(1);
    }
    if (flags & flip_horizontally) {
        c.translate(b.width(), 0);
        c.flip_x();
    }
    if (flags & flip_vertically) {
        c.translate(0, b.height());
        c.flip_y();
    }
    c.multiply_opacity(opacity);
    c.draw_at_origin(b, (flags & draw_additively) ? blend_mode::add : blend_mode::normal);
}

// The footprint of the whole bitmap, turned with it; false when empty.
bool footprint(const bitmap& b, int flags, int& fw, int& fh)
{
    fw = b.width();
    fh = b.height();
    // The callers clip before the turn, in screen directions, so a 32 × 16 bitmap needs a 16 × 32
    // area.
    if (flags & quarter_turn)
        std::swap(fw, fh);
    return fw > 0 && fh > 0;
}

render_context tinted(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    render_context context = game_context;
    context.apply_colour_transform(mirrorpane::colour_transform(a, b, c));
    return context;
}

} // namespace

mirrorpane::rect game_screen_area(mirrorpane::point size)
{
    // A 1920 × 1080 target gives min(3, 2) = 2 and margins 320 and 60. On a target smaller than
    // the logical screen s stays 1 and the margins turn negative, so the middle remains visible.
    const int s = std::max(1, std::min(size.x / logical_width, size.y / logical_height));
    const int left = (size.x - logical_width * s) / 2, top = (size.y - logical_height * s) / 2;
    return {left, top, left + logical_width * s, top + logical_height * s};
}

void point_render_contexts_at(mirrorpane::render_target& target)
{
    screen_context = render_context(target);
    const mirrorpane::rect area = game_screen_area(target.size());
    render_context game(target);
    // The clip is given in target pixels, so it has to come before the translation and the scale.
    game.clip(area.x0, area.y0, area.x1, area.y1);
    game.translate(area.x0, area.y0);
    // The width was made as 640 s, so this division gives s back exactly.
    game.scale(mirrorpane::rational((area.x1 - area.x0) / logical_width));
    game_context = game;
}

render_context default_render_context() { return game_context; }

void fill_rect(int x, int y, int w, int h, std::uint32_t colour)
{
    // From 8388608 pixels on the product no longer fits an int; it is held at the limit instead of
    // wrapping to the opposite side of the screen.
    fill_rect_fixed(int(std::clamp<std::int64_t>(std::int64_t(x) * 256, INT_MIN, INT_MAX)),
                    int(std::clamp<std::int64_t>(std::int64_t(y) * 256, INT_MIN, INT_MAX)),
                    int(std::clamp<std::int64_t>(std::int64_t(w) * 256, INT_MIN, INT_MAX)),
                    int(std::clamp<std::int64_t>(std::int64_t(h) * 256, INT_MIN, INT_MAX)), colour);
}

void fill_rect_fixed(int x, int y, int w, int h, std::uint32_t colour)
{
    if (w < 1 || h < 1)
        return;
    fill_fixed_rect(x, y, std::int64_t(x) + w, std::int64_t(y) + h, colour);
}

void draw_rect(int x, int y, int w, int h, std::uint32_t colour)
{
    outline_fixed(std::int64_t(x) * 256, std::int64_t(y) * 256, std::int64_t(w) * 256, std::int64_t(h) * 256, colour);
}

void draw_rect_fixed(int x, int y, int w, int h, std::uint32_t colour) { outline_fixed(x, y, w, h, colour); }

void draw_bitmap(bitmap& b, int x, int y, int flags, int opacity, std::uint32_t a, std::uint32_t b_colour,
                 std::uint32_t c)
{
    int fw = 0, fh = 0;
    if (!footprint(b, flags, fw, fh))
        return;
    render_context context = tinted(a, b_colour, c);
    context.translate(x, y);
    context.clip(0, 0, fw, fh);
    turn_and_draw(context, b, flags, opacity);
}

void draw_bitmap_fixed(bitmap& b, int x, int y, int flags, int opacity, std::uint32_t a, std::uint32_t b_colour,
                       std::uint32_t c)
{
    // The shift floors negative positions too: -128, half a pixel left of 0, becomes -1.
    draw_bitmap(b, x >> 8, y >> 8, flags, opacity, a, b_colour, c);
}

namespace {

// A part of a bitmap; coordinates already in whole pixels.
void draw_part(bitmap& b, int tx, int ty, int cx0, int cy0, int cx1, int cy1, int flags, int opacity, std::uint32_t a,
               std::uint32_t b_colour, std::uint32_t c)
{
    int fw = 0, fh = 0;
    if (!footprint(b, flags, fw, fh))
        return;
    render_context context = tinted(a, b_colour, c);
    context.translate(tx, ty);
    context.clip(cx0, cy0, cx1, cy1);
    turn_and_draw(context, b, flags, opacity);
}

} // namespace

void draw_bitmap_part_fixed(bitmap& b, int x, int y, int sx, int sy, int w, int h, int flags, int opacity,
                            std::uint32_t a, std::uint32_t b_colour, std::uint32_t c)
{
    if (w <= 0 || h <= 0)
        return;
    // Places the whole bitmap so that the part lands at (x, y), and clips to the part. In pixels,
    // x = 100, sx = 16 and w = 8 put the origin at 84 and show columns 16 to 24, which is 100 to
    // 108 on the screen.
    draw_part(b, whole(std::int64_t(x) - sx), whole(std::int64_t(y) - sy), whole(sx), whole(sy),
              whole(std::int64_t(sx) + w), whole(std::int64_t(sy) + h), flags, opacity, a, b_colour, c);
}

void draw_bitmap_part(bitmap& b, int x, int y, int sx, int sy, int w, int h, int flags, int opacity, std::uint32_t a,
                      std::uint32_t b_colour, std::uint32_t c)
{
    if (w <= 0 || h <= 0)
        return;
    const auto to_int = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    draw_part(b, to_int(std::int64_t(x) - sx), to_int(std::int64_t(y) - sy), sx, sy, to_int(std::int64_t(sx) + w),
              to_int(std::int64_t(sy) + h), flags, opacity, a, b_colour, c);
}

void make_outlined_bitmap(bitmap& out, const bitmap& source, const std::vector<std::uint32_t>& rings)
{
    constexpr std::uint32_t clear = 0xFF000000u, mark = 0x01FFFFFFu;
    // Counted in 64 bits so that adding the margins cannot overflow before the size is checked.
    const std::int64_t n = std::int64_t(rings.size());
    // std::length_error (before anything is allocated) when the size does not fit.
    corvane::multi_array<unsigned int, 2> p(int(std::min<std::int64_t>(source.width() + 2 * n, INT_MAX)),
                                            int(std::min<std::int64_t>(source.height() + 2 * n, INT_MAX)));
    const int w = p.width(), h = p.height(), k = int(n);
    p.fill(clear);
    // Marks each source pixel that is not fully transparent, shifted by the ring margin. The mark
    // differs from clear, so the rings cannot grow into the shape.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (source.pixel({x, y}) < clear)
                p(x + k, y + k) = mark;
    for (int j = 0; j < k; ++j) {
        // Ring 0 grows from the marked shape, each later one from the pixels that carry the
        // previous ring's colour.
        const std::uint32_t e = j == 0 ? mark : rings[std::size_t(j) - 1];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (p(x, y) != clear)
                    continue;
                if ((x > 0 && p(x - 1, y) == e) || (x + 1 < w && p(x + 1, y) == e) || (y > 0 && p(x, y - 1) == e) ||
                    (y + 1 < h && p(x, y + 1) == e))
                    p(x, y) = rings[std::size_t(j)];
            }
    }
    // The marks go only now, as ring 0 needed them. With no rings the result is wholly
    // transparent.
    for (unsigned int& v : p.elements())
        if (v == mark)
            v = clear;
    // Assigned last, after the source has been read, so out may be the source itself.
    out = bitmap(p);
}

std::int64_t first_showing(std::int64_t start, std::int64_t step, std::int64_t size)
{
    if (start + size > 0)
        return start;
    // The dividend is not negative here, so the division rounds down. Start -100, step 8 and size
    // 8 give 92 / 8 + 1 = 12 steps, to -4; the piece before, at -12, ends at -4 and stays hidden.
    return start + step * ((-size - start) / step + 1);
}

frame_edges showing_edges(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::int64_t piece)
{
    // Both bounds are strict, as a piece that ends at 0 or starts at 480 shows nothing. A
    // rectangle filling the screen with pieces of 8 has its top edge at -8 and its bottom edge at
    // 480, both off.
    const auto row_shows = [piece](std::int64_t top) { return top > -piece && top < logical_height; };
    const auto column_shows = [piece](std::int64_t left) { return left > -piece && left < logical_width; };
    return {row_shows(y - 8), row_shows(y + h), column_shows(x - 8), column_shows(x + w)};
}

int clamp(int lo, int value, int hi)
{
    // Testing lo first gives crossed bounds a defined result, unlike std::clamp: clamp(10, 7, 5)
    // is 10.
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

int display_scale()
{
    const mirrorpane::display* d = mirrorpane::display::current();
    return d && d->is_open() ? d->settings().pixel_scale : 1;
}

void display_reconfigured_hook() {}

std::string empty_message_text() { return {}; }

} // namespace corvane::quorvin
