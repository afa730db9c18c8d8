// The render context: coordinate systems, clipping, what each drawing call
// hands its target, and the line and frame helpers.

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/render_context.hpp"
#include "recording_target.hpp"

#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <boost/math/policies/error_handling.hpp>
#include <boost/rational.hpp>

#include <map>

namespace corvane::mirrorpane {
namespace {

using test::recorded_call;
using test::recording_target;

bitmap with_origin(int w, int h, point origin)
{
    bitmap b(w, h);
    b.set_origin(origin);
    return b;
}

TEST(RenderContext, DrawingABitmapPlacesItsOriginAtTheLocalPoint)
{
    recording_target target;
    bitmap sprite = with_origin(32, 32, {16, 16});
    render_context c(target);
    c.translate(100, 50);
    c.draw(sprite);
    ASSERT_EQ(target.calls.size(), 1u);
    // The origin (16, 16) lands on (100, 50), so the first corner is 100 - 16 = 84 and 50 - 16 =
    // 34, and the far corner lies 32 further each way.
    EXPECT_EQ(target.calls[0].destination, (rect{84, 34, 116, 66}));
    EXPECT_EQ(target.calls[0].source, (rect{0, 0, 32, 32}));
    EXPECT_EQ(target.calls[0].texture, &sprite);

    // The position overload, and the context left as it was.
    c.draw(sprite, point{10, 20}, blend_mode::add);
    EXPECT_EQ(target.calls[1].destination, (rect{94, 54, 126, 86}));
    EXPECT_EQ(target.calls[1].state.blend_mode, blend_mode::add);
    EXPECT_EQ(c.state().blend_mode, blend_mode::normal);
    EXPECT_EQ(c.origin(), (point_f{100, 50}));
}

TEST(RenderContext, ClipCutsTheSourceAndTheDestination)
{
    recording_target target;
    bitmap b(32, 32);
    render_context c(target);
    c.clip(0, 0, 10, 10);
    c.draw(b);
    EXPECT_EQ(target.calls.at(0).source, (rect{0, 0, 10, 10}));
    EXPECT_EQ(target.calls.at(0).destination, (rect{0, 0, 10, 10}));

    // Clipping only narrows; an empty or disjoint clip draws nothing.
    c.clip(rect{-5, 5, 100, 100});
    EXPECT_EQ(c.clip_rect(), (rect{0, 5, 10, 10}));
    // This clip starts at x = 20, beyond the right edge 10 still in force, so nothing is left and
    // neither the draw nor the fill reaches the target.
    c.clip(point{20, 0}, point{30, 30});
    c.draw(b);
    c.fill(0x00FFFFFF);
    EXPECT_EQ(target.calls.size(), 1u);
}

TEST(RenderContext, ScaleMapsLocalUnitsAndShrinksTheClip)
{
    recording_target target;
    bitmap b(10, 10);
    render_context c(target);
    c.scale(rational(2, 1));
    EXPECT_EQ(c.clip_f(), (rect_f{0, 0, 320, 240}));
    c.draw(b);
    EXPECT_EQ(target.calls.at(0).destination, (rect{0, 0, 20, 20}));
    EXPECT_EQ(target.calls.at(0).source, (rect{0, 0, 10, 10}));

    render_context d(target);
    d.translate(10, 10);
    // Scaling keeps the origin's place on the target: 10 / (1/2) = 20 and 10 / 2 = 5. The corner
    // (4, 4) then maps to (20 + 4) × 1/2 = 12 and (5 + 4) × 2 = 18.
    d.scale(rational(1, 2), rational(2));
    // The translation was made in target units: origin (20, 5) after the scale.
    EXPECT_EQ(d.to_target(rect_f{0, 0, 4, 4}), (rect_f{10, 10, 12, 18}));
}

TEST(RenderContext, MirrorsAndTurnsSetTheStateFlagsAndKeepTheFootprint)
{
    const int w = 24, h = 10;
    bitmap b(w, h);
    {
        recording_target target;
        render_context c(target);
        // Flipping x sends local 0 to 24 to the left of the origin; moving the origin to w first
        // brings the picture back to 0 to 24.
        c.translate(w, 0);
        c.flip_x();
        c.draw(b);
        EXPECT_EQ(target.calls.at(0).destination, (rect{0, 0, w, h}));
        EXPECT_TRUE(target.calls[0].state.flip_x);
        EXPECT_FALSE(target.calls[0].state.flip_y);
    }
    {
        recording_target target;
        render_context c(target);
        c.translate(0, h);
        c.flip_y();
        c.draw(b);
        EXPECT_EQ(target.calls.at(0).destination, (rect{0, 0, w, h}));
        EXPECT_TRUE(target.calls[0].state.flip_y);
    }
    {
        recording_target target;
        render_context c(target);
        // A quarter turn sends the height to negative x, so the origin moves right by h, and the
        // footprint becomes 10 wide and 24 high.
        c.translate(h, 0);
        c.rotate(1);
        c.draw(b);
        EXPECT_EQ(target.calls.at(0).destination, (rect{0, 0, h, w}));
        // The source stays in the bitmap's own unturned layout; the turn travels in the flags, as
        // swap together with flip_y.
        EXPECT_EQ(target.calls[0].source, (rect{0, 0, w, h}));
        EXPECT_TRUE(target.calls[0].state.swap);
        EXPECT_TRUE(target.calls[0].state.flip_y);
        EXPECT_FALSE(target.calls[0].state.flip_x);
        // A quarter turn maps local (x, y) to target (-y, x).
        render_context turned(target);
        turned.rotate(1);
        EXPECT_EQ(turned.to_target_point({3, 5}), (point_f{-5, 3}));
    }
}

TEST(RenderContext, TwoQuarterTurnsAreAHalfTurn)
{
    recording_target target;
    render_context quarter(target), half(target), both(target);
    // An offset, a scale that is not whole and an uneven clip let an error in the order of steps
    // show in the comparisons.
    for (render_context* c : {&quarter, &half, &both}) {
        c->translate(7, -3);
        c->scale(rational(3, 2));
        c->clip(1, 2, 30, 40);
    }
    quarter.rotate(1);
    quarter.rotate(1);
    half.rotate(2);
    EXPECT_EQ(quarter.origin(), half.origin());
    EXPECT_EQ(quarter.scale_factors(), half.scale_factors());
    EXPECT_EQ(quarter.clip_f(), half.clip_f());
    EXPECT_TRUE(half.state().flip_x && half.state().flip_y);
    // Both flags: the half turn first, then the quarter turn.
    both.rotate(3);
    // half already holds two quarter turns, so one more makes the three that rotate(3) applied at
    // once.
    half.rotate(1);
    EXPECT_EQ(both.origin(), half.origin());
    EXPECT_EQ(both.clip_f(), half.clip_f());
    EXPECT_EQ(both.state(), half.state());
}

TEST(RenderContext, OpacityAndColourTransforms)
{
    render_context c;
    c.multiply_opacity(128);
    EXPECT_EQ(c.state().opacity, 128);
    c.multiply_opacity(128);
    EXPECT_EQ(c.state().opacity, 64);

    // The new transform acts first, then those already there.
    const colour_transform red_only(0xFF0000, 0, 0), paint_blue(0, 0, 0x0000FF);
    c.state().set_colour_transform(0, red_only);
    c.apply_colour_transform(paint_blue);
    EXPECT_EQ(c.state().colour_transform(0), colour_transform::compose(paint_blue, red_only));
    // White becomes blue first and red_only then removes the blue, which leaves black; in the
    // other order the blue would survive.
    EXPECT_EQ(c.state().colour_transform(0).apply(0x00FFFFFF), 0x00000000u);
    EXPECT_EQ(c.state().colour_transform(1), paint_blue);
    const colour_transform half(0x808080, 0, 0);
    // Without this reset, half would be combined with the transform already in slot 0 and the
    // comparison below would fail.
    c.state().set_colour_transform(colour_transform());
    c.apply_colour_transforms(half, paint_blue);
    EXPECT_EQ(c.state().colour_transform(0), half);
    EXPECT_EQ(c.state().colour_transform(1), paint_blue);
    c.copy_lit_transform();
    EXPECT_EQ(c.state().colour_transform(0), paint_blue);
}

TEST(RenderContext, FillUsesTheRoundedClipAndItsOwnMode)
{
    recording_target target;
    render_context c(target);
    // Left and right are both 5, so the clip has no width and the fill is dropped before the
    // target.
    c.clip(5, 5, 5, 9);
    c.fill(0x00FF0000);
    EXPECT_TRUE(target.calls.empty());

    render_context d(target);
    d.translate(rational_point{rational(1, 2), rational(0)});
    d.clip(0, 0, 10, 10);
    d.fill(0x00FF0000, blend_mode::subtract);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].area, (rect{1, 0, 11, 10})); // 0.5 and 10.5 rounded away from zero
    EXPECT_EQ(target.calls[0].colour, 0x00FF0000u);
    EXPECT_EQ(target.calls[0].state.blend_mode, blend_mode::subtract);

    // Values beyond an int cannot be rounded.
    render_context far(target);
    // Each step makes the clip 2^30 times larger in local units, 640 × 2^60 wide in the end. It
    // takes two steps because 1 << 60 would overflow an int.
    far.scale(rational(1, 1 << 30));
    far.scale(rational(1, 1 << 30));
    EXPECT_THROW(far.clip_rect(), boost::math::rounding_error);
}

TEST(RenderContext, QuadsAreMappedAndClippedToTheRoundedClip)
{
    recording_target target;
    bitmap texture(4, 4);
    render_context c(target);
    c.translate(10, 20);
    c.scale(rational(2));
    c.clip(0, 0, 5, 5);
    c.draw_quad({vertex_f{0, 0, 0, 0}, vertex_f{1.5f, 0, 4, 0}, vertex_f{1.5f, 1, 4, 4}, vertex_f{0, 1, 0, 4}},
                &texture, blend_mode::add);
    ASSERT_EQ(target.calls.size(), 1u);
    const recorded_call& q = target.calls[0];
    EXPECT_EQ(q.kind, recorded_call::quad_clipped);
    EXPECT_EQ(q.q[0], (vertex{10 << 16, 20 << 16, 0, 0}));
    // 10 + 1.5 × 2 = 13, shifted into 16.16 form; the texture coordinate 4 is shifted too but
    // takes no part in the translation or scale.
    EXPECT_EQ(q.q[1], (vertex{13 << 16, 20 << 16, 4 << 16, 0}));
    EXPECT_EQ(q.q[2], (vertex{13 << 16, 22 << 16, 4 << 16, 4 << 16}));
    EXPECT_EQ(q.clip, (rect{10, 20, 20, 30}));
    EXPECT_EQ(q.texture, &texture);
    EXPECT_EQ(q.state.blend_mode, blend_mode::add);

    // 16.16 positions: their integer part is mapped, texture coordinates pass.
    target.calls.clear();
    quad fixed;
    // x is 1.5 here, and only its 1 is used: 10 + 1 × 2 = 12, where the full value would give 13.
    // The other corners keep their defaults and go unchecked.
    fixed[0] = {(1 << 16) + 0x8000, 2 << 16, 123, 456};
    c.draw_quad(fixed, nullptr);
    EXPECT_EQ(target.calls.at(0).q[0], (vertex{12 << 16, 24 << 16, 123, 456}));
    EXPECT_EQ(target.calls[0].texture, nullptr);
    EXPECT_EQ(c.to_target_fixed({-1, 0}), (point{8 << 16, 20 << 16}));
}

TEST(RenderContext, ReflectionMirrorsTheClipAboveTheLine)
{
    test::log_capture sink;
    recording_target target;
    render_context c(target);
    c.render_reflection(100);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].kind, recorded_call::reflection);
    // The 100 rows between the clip's top and the line are mirrored below it, which gives rows 100
    // to 200.
    EXPECT_EQ(target.calls[0].destination, (rect{0, 100, 640, 200}));
    EXPECT_EQ(target.calls[0].line, 100);
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"render_context::render_reflection((0:640, 0:480), 100)",
                                                      "render_context::render_reflection((0:640, 100:200), 100)"}));

    // The band ends with the target's clip; a line below the clip reflects nothing.
    target.calls.clear();
    render_context low(target);
    low.translate(0, -300);
    low.clip(0, 300, 640, 450);
    low.render_reflection(400);
    EXPECT_EQ(target.calls.at(0).destination, (rect{0, 100, 640, 150}));
    target.calls.clear();
    c.render_reflection(480);
    EXPECT_TRUE(target.calls.empty());
}

TEST(RenderContext, MapRectShowsTheContentOverTheArea)
{
    recording_target target;
    {
        render_context c(target);
        c.map_rect(rect{10, 20, 110, 70}, rect{0, 0, 50, 25});
        // New (0, 0) shows at old (10, 20), new units are twice as large.
        EXPECT_EQ(c.to_target(rect_f{0, 0, 50, 25}), (rect_f{10, 20, 110, 70}));
        EXPECT_EQ(c.clip_f(), (rect_f{0, 0, 50, 25}));
    }
    {
        render_context c(target);
        c.map_rect(rect{10, 20, 30, 40}, rect{5, 5, 25, 25}); // same size: a translation
        EXPECT_EQ(c.to_target(rect_f{5, 5, 25, 25}), (rect_f{10, 20, 30, 40}));
        EXPECT_EQ(c.scale_factors(), (point_f{1, 1}));
    }
    {
        render_context c(target);
        c.map_rect(rect{10, 20, 30, 40}, rect{10, 20, 30, 40}); // equal: a clip
        EXPECT_EQ(c.origin(), (point_f{0, 0}));
        EXPECT_EQ(c.clip_rect(), (rect{10, 20, 30, 40}));
    }
    {
        render_context c(target);
        // The scale is 1/3 across and 1/2 down, so the far corner (3, 2) must land on (1, 1);
        // rationals hold the third exactly.
        const rational_rect area{rational(0), rational(0), rational(1), rational(1)};
        const rational_rect content{rational(0), rational(0), rational(3), rational(2)};
        c.map_rect(area, content);
        EXPECT_FLOAT_EQ(c.to_target_point({3, 2}).x, 1.0f);
        EXPECT_FLOAT_EQ(c.to_target_point({3, 2}).y, 1.0f);
    }
    render_context c(target);
    // A content width of 0 would need the scale 10 / 0, which boost::rational refuses by throwing.
    EXPECT_THROW(c.map_rect(rect{0, 0, 10, 10}, rect{0, 0, 0, 10}), boost::bad_rational);
}

TEST(RenderContext, ADefaultContextDrawsIntoTheNullTarget)
{
    render_context c;
    EXPECT_EQ(&c.target(), &null_target);
    EXPECT_EQ(c.clip_rect(), (rect{0, 0, 0, 0}));
    bitmap b(4, 4);
    // With an empty clip these calls must pass without a real target; the bitmap's native() stays
    // null through them.
    c.draw(b);
    c.fill(0);
    c.draw_quad(quad{}, &b);
    c.render_reflection(3);
    c.clear_light_map();
    EXPECT_EQ(null_target.size(), (point{0, 0}));
    EXPECT_EQ(b.native(), nullptr);

    // Over a real target, the clip is the target's size.
    recording_target target({17, 9});
    const render_context over(target);
    EXPECT_EQ(over.clip_rect(), (rect{0, 0, 17, 9}));
    over.clear_light_map();
    EXPECT_EQ(target.calls.at(0).flags, clear_flags::light);
}

// How often each pixel is covered by the fills a call made.
std::map<std::pair<int, int>, int> coverage(const recording_target& t)
{
    // Rectangles are half open, so x1 and y1 are left out. A pixel gets an entry only once
    // covered, which makes count.size() the number of distinct pixels. Each recorded fill must
    // carry an area.
    std::map<std::pair<int, int>, int> count;
    for (const recorded_call& c : t.calls) {
        EXPECT_EQ(c.kind, recorded_call::fill);
        for (int y = c.area->y0; y < c.area->y1; ++y)
            for (int x = c.area->x0; x < c.area->x1; ++x)
                ++count[{x, y}];
    }
    return count;
}

TEST(RenderContextHelpers, FramesCoverEveryBorderPixelOnce)
{
    // A 3 × 3 frame leaves out one pixel, 9 - 1 = 8; a 2 × 5 one is all border, 10; a 5 × 4 one
    // leaves out 3 × 2, 20 - 6 = 14; the last has no height and draws nothing.
    const struct {
        rect r;
        std::size_t pixels;
    } cases[] = {{{10, 10, 13, 13}, 8}, {{4, 4, 6, 9}, 10}, {{0, 0, 5, 4}, 14}, {{3, 3, 4, 3}, 0}};
    for (const auto& k : cases) {
        recording_target target;
        draw_frame(render_context(target), k.r, 0x00FFFFFF);
        const auto count = coverage(target);
        EXPECT_EQ(count.size(), k.pixels) << k.r;
        // The right number of pixels, each covered once and each on the border, together prove the
        // frame complete and without overlaps.
        for (const auto& [at, n] : count) {
            EXPECT_EQ(n, 1) << at.first << "," << at.second;
            const bool border =
                at.first == k.r.x0 || at.first == k.r.x1 - 1 || at.second == k.r.y0 || at.second == k.r.y1 - 1;
            EXPECT_TRUE(border);
        }
    }
}

TEST(RenderContextHelpers, LinesAndFillRect)
{
    recording_target target;
    render_context c(target);
    // The length runs from the start point: 3 + 5 = 8 across, with a height of one pixel; the
    // vertical line likewise ends at 4 + 5 = 9.
    draw_hline(c, {3, 4}, 5, 1);
    draw_vline(c, {3, 4}, 5, 2);
    EXPECT_EQ(target.calls.at(0).area, (rect{3, 4, 8, 5}));
    EXPECT_EQ(target.calls.at(1).area, (rect{3, 4, 4, 9}));
    EXPECT_EQ(c.clip_rect(), (rect{0, 0, 640, 480})) << "lines draw on copies";
    // Since the clip stays narrowed, a later draw through c would reach just this rectangle; pass
    // a copy to keep the caller's clip.
    fill_rect(c, {1, 2, 3, 4}, 3);
    EXPECT_EQ(target.calls.at(2).area, (rect{1, 2, 3, 4}));
    EXPECT_EQ(c.clip_rect(), (rect{1, 2, 3, 4})) << "fill_rect narrows the caller's context";
}

} // namespace
} // namespace corvane::mirrorpane
