// The 2-D drawing helpers on the logical screen, drawn into bitmaps standing
// in for the window.

#include "engine/ui/draw_helpers.hpp"

#include "mirrorpane/display.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

using mirrorpane::bitmap;
using mirrorpane::point;

// The top byte of a pixel is transparency, not opacity: 0x00 is opaque and 0xFF fully transparent,
// so `clear` is transparent black.
constexpr std::uint32_t white = 0x00FFFFFF, clear = 0xFF000000;

// A window stand-in filled white, with the contexts pointed at it.
struct screen {
    explicit screen(int w = 640, int h = 480) : target(w, h)
    {
        target.fill(white, std::nullopt, mirrorpane::draw_state());
        // The contexts are globals, so the newest screen takes over all drawing. A test may keep
        // several screens alive, but only the last one built is drawn to.
        point_render_contexts_at(target);
    }
    ~screen()
    {
        // The contexts must not go on pointing at `target` once it is destroyed, so both go back
        // to empty ones.
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
    }
    std::uint32_t at(int x, int y) const { return target.pixel({x, y}); }
    // The pixels that are not white.
    int count_drawn() const
    {
        // White drawn on the white ground is not counted, so tests that use this count draw in
        // other colours.
        int n = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                n += at(x, y) != white;
        return n;
    }
    bitmap target;
};

template <class F> bitmap make(int w, int h, F&& value)
{
    bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.row_for_write(y)[x] = value(x, y);
    return b;
}

TEST(DrawHelpers, TheGameContextIsTheCentredScaledLogicalScreen)
{
    // The scale is the largest whole number that fits both ways: 1300 / 640 and 1000 / 480 both
    // give 2. The margins are half of what is left, (1300 - 1280) / 2 = 10 and (1000 - 960) / 2 =
    // 20.
    screen s(1300, 1000); // scale 2, margins 10 and 20
    EXPECT_EQ(screen_context.clip_rect(), (mirrorpane::rect{0, 0, 1300, 1000}));
    EXPECT_EQ(game_context.clip_rect(), (mirrorpane::rect{0, 0, 640, 480}));
    fill_rect(0, 0, 640, 480, 0);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1300; ++x) {
            const bool inside = x >= 10 && x < 1290 && y >= 20 && y < 980;
            ASSERT_EQ(s.at(x, y), inside ? 0u : white) << x << "," << y;
        }
    const mirrorpane::render_context copy = default_render_context();
    EXPECT_EQ(copy.origin(), game_context.origin());
    EXPECT_EQ(copy.scale_factors(), (mirrorpane::point_f{2, 2}));

    // The origin follows the same centring rule: (320 - 640) / 2 = -160 and (200 - 480) / 2 =
    // -140. The scale does not drop below 1, so the edges of the logical screen fall outside.
    screen small(320, 200); // smaller than the logical screen: scale 1, negative margins
    EXPECT_EQ(game_context.scale_factors(), (mirrorpane::point_f{1, 1}));
    EXPECT_EQ(game_context.origin(), (mirrorpane::point_f{-160, -140}));
}

TEST(DrawHelpers, FillsAndOutlines)
{
    screen s;
    // Fixed coordinates count 256 to the pixel. The edges at 1.5 and 2.5 are floored to 1 and 2,
    // which leaves one column.
    fill_rect_fixed(384, 0, 256, 256, 0); // 1.5 px wide 1 px: column 1 only
    EXPECT_EQ(s.at(1, 0), 0u);
    EXPECT_EQ(s.count_drawn(), 1);
    fill_rect(5, 5, 0, 10, 0);
    fill_rect(5, 5, 10, -1, 0);
    EXPECT_EQ(s.count_drawn(), 1) << "no width or height: nothing";

    screen t;
    draw_rect(10, 10, 3, 1, 0);
    EXPECT_EQ(t.count_drawn(), 3);
    EXPECT_EQ(t.at(11, 10), 0u);
    screen u;
    draw_rect(10, 10, 5, 4, 0);
    // The border of a 5 by 4 rectangle is two rows of 5 and two more pixels in each of the 2 rows
    // between: 10 + 4 = 14.
    EXPECT_EQ(u.count_drawn(), 14);
    EXPECT_EQ(u.at(12, 11), white) << "hollow";
    screen v;
    // The left edge at 10.5 is floored to 10 and the width stays 4. At 2 rows high the outline has
    // no inside, so all 8 pixels are drawn.
    draw_rect_fixed(10 * 256 + 128, 10 * 256, 4 * 256, 2 * 256, 0);
    EXPECT_EQ(v.at(10, 10), 0u);
    EXPECT_EQ(v.at(13, 11), 0u);
    EXPECT_EQ(v.count_drawn(), 8);
}

TEST(DrawHelpers, BitmapsTurnedAndMirroredInTheirOwnPlace)
{
    // Each pixel holds its own index, 0 to 127, so a drawn value tells which source pixel it came
    // from, and none can be mistaken for white.
    const bitmap wide = make(16, 8, [](int x, int y) { return std::uint32_t(y * 16 + x); });
    bitmap b = wide;
    {
        screen s;
        draw_bitmap(b, 100, 50);
        EXPECT_EQ(s.at(100, 50), 0u);
        EXPECT_EQ(s.at(115, 57), 127u);
        EXPECT_EQ(s.count_drawn(), 16 * 8);
    }
    {
        screen s;
        draw_bitmap(b, 100, 50, quarter_turn);
        // The bounding box starts inside out, so the first drawn pixel sets all four sides. It
        // shows that the turned 16 by 8 bitmap covers 8 by 16 with its top left corner still at
        // (100, 50).
        int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (s.at(x, y) != white) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        EXPECT_EQ(x0, 100);
        EXPECT_EQ(y0, 50);
        EXPECT_EQ(x1 - x0 + 1, 8);
        EXPECT_EQ(y1 - y0 + 1, 16);
    }
    {
        screen s;
        draw_bitmap(b, 100, 50, flip_horizontally | flip_vertically);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(s.at(100 + x, 50 + y), wide.pixel({15 - x, 7 - y})) << x << "," << y;
    }
    {
        screen s;
        draw_bitmap(b, 100, 50, flip_horizontally);
        EXPECT_EQ(s.at(100, 50), wide.pixel({15, 0}));
        draw_bitmap(b, 200, 50, flip_vertically);
        EXPECT_EQ(s.at(200, 50), wide.pixel({0, 7}));
    }
}

TEST(DrawHelpers, PartsOpacityTintAndAddition)
{
    // Red encodes the row and green the column, with the top byte 0 for opaque. Red reaches only
    // 0x80 and the first pixel is 0x00100010, so doubling that one below carries nothing into
    // another channel.
    bitmap b = make(16, 8, [](int x, int y) { return std::uint32_t(0x00100000 * (y + 1) + 0x00000100 * x + 0x10); });
    const bitmap original = b;
    {
        screen s;
        draw_bitmap_part(b, 100, 100, 4, 2, 8, 4);
        EXPECT_EQ(s.at(100, 100), original.pixel({4, 2}));
        // The last pixel of the part is 7 right and 3 down from its start, so it comes from (4 +
        // 7, 2 + 3) = (11, 5).
        EXPECT_EQ(s.at(107, 103), original.pixel({11, 5}));
        EXPECT_EQ(s.count_drawn(), 32);
        draw_bitmap_part(b, 0, 0, 0, 0, 0, 4);
        EXPECT_EQ(s.count_drawn(), 32);
    }
    {
        screen s;
        draw_bitmap_part_fixed(b, 100 * 256, 100 * 256, 4 * 256, 2 * 256, 8 * 256, 4 * 256);
        EXPECT_EQ(s.at(100, 100), original.pixel({4, 2}));
        EXPECT_EQ(s.count_drawn(), 32);
    }
    {
        screen s;
        // On black the ground adds nothing, so the results below are the bitmap's own scaled,
        // tinted or added values.
        fill_rect(0, 0, 640, 480, 0);
        draw_bitmap(b, 10, 10, 0, 128);
        // The target stays opaque after blending, so the transparency byte of the scaled pixel is
        // masked off before comparing.
        EXPECT_EQ(s.at(10, 10), mirrorpane::scale_pixel_opacity(original.pixel({0, 0}), 128) & 0x00FFFFFF);
        draw_bitmap(b, 40, 10, 0, 255, 0xFF0000, 0, 0); // red only
        EXPECT_EQ(s.at(43, 12), original.pixel({3, 2}) & 0x00FF0000);
        // 70 + 200/256 and 10 + 255/256 are floored to 70 and 10, so both draws land on the same
        // pixels and add up there.
        draw_bitmap_fixed(b, 70 * 256 + 200, 10 * 256, draw_additively);
        draw_bitmap_fixed(b, 70 * 256, 10 * 256 + 255, draw_additively);
        EXPECT_EQ(s.at(70, 10), 2 * original.pixel({0, 0})) << "added twice onto black at the floored position";
    }
}

TEST(DrawHelpers, OutlinedBitmapGrowsRingsAroundTheShape)
{
    const bitmap dot = make(1, 1, [](int, int) { return 0x00FFFFFFu; });
    bitmap out;
    // Each colour adds one ring, from the inside out, and one pixel on every side: 1 + 2 * 2 = 5.
    make_outlined_bitmap(out, dot, {0x00AA0000, 0x0000BB00});
    ASSERT_EQ(out.data().size(), (point{5, 5}));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Rings grow sideways and up and down, not diagonally, so the ring number is the sum
            // of both distances. The middle, at distance 0, stays clear because the shape itself
            // is not copied.
            const int d = std::abs(x - 2) + std::abs(y - 2);
            const std::uint32_t want = d == 1 ? 0x00AA0000 : d == 2 ? 0x0000BB00 : clear;
            EXPECT_EQ(out.pixel({x, y}), want) << x << "," << y;
        }
    // Partly transparent pixels count as shape; fully transparent ones do not.
    const bitmap shape = make(3, 1, [](int x, int) { return x == 1 ? 0xFF000000u : 0x80202020u; });
    make_outlined_bitmap(out, shape, {0x00010203});
    EXPECT_EQ(out.data().size(), (point{5, 3}));
    EXPECT_EQ(out.pixel({2, 1}), 0x00010203u) << "the hole between the two is a neighbour of both";
    // This is the shape's left pixel, moved by the one-pixel border; the output holds the rings
    // only.
    EXPECT_EQ(out.pixel({1, 1}), clear);
    EXPECT_EQ(out.pixel({0, 0}), clear);
    // Without colours there is no border, and the reused output shrinks back to the size of the
    // shape.
    make_outlined_bitmap(out, shape, {});
    EXPECT_EQ(out.pixel({0, 0}), clear);
    EXPECT_EQ(out.data().size(), (point{3, 1}));
}

TEST(DrawHelpers, SmallFunctions)
{
    // The arguments are lower bound, value, upper bound.
    EXPECT_EQ(clamp(0, 5, 3), 3);
    EXPECT_EQ(clamp(0, -1, 3), 0);
    EXPECT_EQ(clamp(0, 2, 3), 2);
    EXPECT_EQ(empty_message_text(), "");
    display_reconfigured_hook();
    EXPECT_EQ(display_scale(), 1) << "no display";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    {
        mirrorpane::display_settings s(200, 100);
        s.driver = "software";
        s.pixel_scale = 2;
        mirrorpane::display d(s);
        EXPECT_EQ(display_scale(), 2);
        // Reopened at exactly the logical size, the display gives scale 1, so the fill below
        // covers pixels 0 to 9.
        d.open(mirrorpane::display_settings(640, 480));
        point_render_contexts_at(d);
        EXPECT_EQ(game_context.scale_factors(), (mirrorpane::point_f{1, 1}));
        fill_rect(0, 0, 10, 10, 0x00FF0000);
        EXPECT_EQ(d.screenshot().pixel({9, 9}), 0x00FF0000u) << "drawn through the display";
        EXPECT_EQ(d.screenshot().pixel({10, 9}), 0u);
        // The contexts point at `d`, so they are emptied before it goes out of scope. The inner
        // block also ends the display before SDL's video is shut down.
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace corvane::quorvin
