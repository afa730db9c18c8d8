/*
 * Checks the integer geometry used for drawing: printing, half-open rectangles, arithmetic on rect
 * and vertex, and the mapping of a source rectangle onto a destination quad. Positions and texture
 * coordinates in a quad are 16.16 fixed point, so 1 is stored as 65536. Division must round down
 * and addition must wrap at the ends of int, which the tables probe with INT_MIN and INT_MAX.
 */
#include "mirrorpane/geometry.hpp"

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace corvane::mirrorpane {
namespace {

template <typename T> std::string text(const T& v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

TEST(Geometry, PointAndRectPrintTheirLogForms)
{
    EXPECT_EQ(text(point{640, 480}), "(640, 480)");
    EXPECT_EQ(text(point{-3, 0}), "(-3, 0)");
    // The members are left, top, right, bottom, but the output pairs left with right and top with
    // bottom.
    EXPECT_EQ(text(rect{10, 20, 330, 260}), "(10:330, 20:260)");
    EXPECT_EQ(text(rect{}), "(0:0, 0:0)");
    EXPECT_EQ(text(rect{-320, -60, 320, 60}), "(-320:320, -60:60)");
    // As the display's log messages format them.
    EXPECT_EQ(boost::str(boost::format("Margins = %s") % rect{-320, -60, 320, 60}), "Margins = (-320:320, -60:60)");
    EXPECT_EQ(boost::str(boost::format("%s x%s at %s") % point{640, 480} % 2 % point{1280, 960}),
              "(640, 480) x2 at (1280, 960)");
}

TEST(Geometry, RectIsHalfOpen)
{
    EXPECT_TRUE((rect{0, 0, 0, 5}).empty());
    // A rectangle whose right edge lies before its left edge counts as empty too.
    EXPECT_TRUE((rect{3, 0, 2, 5}).empty());
    EXPECT_TRUE((rect{0, 5, 4, 5}).empty());
    EXPECT_FALSE((rect{0, 0, 1, 1}).empty());
    EXPECT_EQ((rect{2, 3, 7, 11}).width(), 5);
    EXPECT_EQ((rect{2, 3, 7, 11}).height(), 8);
}

TEST(Geometry, DivisionRoundsTowardMinusInfinity)
{
    struct row {
        int value, divisor, quotient;
    };
    // C++ division truncates, so -7 / 2 would give -3 where -4 is wanted. INT_MIN / -1 does not
    // fit in an int and is expected to wrap back to INT_MIN.
    const row rows[] = {
        {7, 2, 3},
        {-7, 2, -4},
        {7, -2, -4},
        {-7, -2, 3},
        {6, 3, 2},
        {-6, 3, -2},
        {0, -5, 0},
        {-1, 65536, -1},
        {65535, 65536, 0},
        {INT_MIN, 2, INT_MIN / 2},
        {INT_MIN, -1, INT_MIN},
        {INT_MAX, -1, -INT_MAX},
    };
    for (const auto& r : rows) {
        rect v{r.value, r.value, r.value, r.value};
        // The operator must return the object itself, not a copy.
        rect& same = (v /= r.divisor);
        EXPECT_EQ(&same, &v);
        EXPECT_EQ(v, (rect{r.quotient, r.quotient, r.quotient, r.quotient})) << r.value << " / " << r.divisor;
        vertex w{r.value, r.value, r.value, r.value};
        w /= r.divisor;
        EXPECT_EQ(w, (vertex{r.quotient, r.quotient, r.quotient, r.quotient}));
    }
    rect mixed{-7, 7, -8, 9};
    mixed /= 2;
    EXPECT_EQ(mixed, (rect{-4, 3, -4, 4}));
}

TEST(Geometry, AdditionIsComponentwiseAndWraps)
{
    rect r{1, 2, 3, 4};
    (r += rect{10, 20, 30, 40}) += rect{100, 200, 300, 400};
    // The chained sum reaches r because += returns a reference. With a copy, the second addition
    // would be lost and left would be 11.
    EXPECT_EQ(r, (rect{111, 222, 333, 444}));
    rect edge{INT_MAX, INT_MIN, 0, -1};
    edge += rect{1, -1, 0, 1};
    EXPECT_EQ(edge, (rect{INT_MIN, INT_MAX, 0, 0}));
    vertex v{1 << 16, 2 << 16, 3, 4};
    v += vertex{-(1 << 16), 1, 2, INT_MAX};
    // The last field is 4 + INT_MAX, which wraps to INT_MIN + 3.
    EXPECT_EQ(v, (vertex{0, (2 << 16) + 1, 5, INT_MIN + 3}));
}

TEST(Geometry, RectMappingCoversEveryFlipAndSwap)
{
    const rect d{1, 2, 3, 4};
    const rect s{10, 20, 30, 40};
    const int X0 = 10 << 16, X1 = 30 << 16, Y0 = 20 << 16, Y1 = 40 << 16;
    struct row {
        bool flip_x, flip_y, swap;
        int uv[4][2]; // top-left, top-right, bottom-right, bottom-left
    };
    // A flip_x exchanges X0 and X1 at each corner, and flip_y exchanges Y0 and Y1, with or without
    // swap. With swap alone, the destination's top edge runs down the source's right edge, from
    // (X1, Y0) to (X1, Y1).
    const row rows[] = {
        {false, false, false, {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}}},
        {false, false, true, {{X1, Y0}, {X1, Y1}, {X0, Y1}, {X0, Y0}}},
        {false, true, false, {{X0, Y1}, {X1, Y1}, {X1, Y0}, {X0, Y0}}},
        {false, true, true, {{X1, Y1}, {X1, Y0}, {X0, Y0}, {X0, Y1}}},
        {true, false, false, {{X1, Y0}, {X0, Y0}, {X0, Y1}, {X1, Y1}}},
        {true, false, true, {{X0, Y0}, {X0, Y1}, {X1, Y1}, {X1, Y0}}},
        {true, true, false, {{X1, Y1}, {X0, Y1}, {X0, Y0}, {X1, Y0}}},
        {true, true, true, {{X0, Y1}, {X0, Y0}, {X1, Y0}, {X1, Y1}}},
    };
    const int positions[4][2] = {{1 << 16, 2 << 16}, {3 << 16, 2 << 16}, {3 << 16, 4 << 16}, {1 << 16, 4 << 16}};
    for (const auto& r : rows) {
        const quad q = rect_mapping(d, s, r.flip_x, r.flip_y, r.swap);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << r.flip_x << r.flip_y << r.swap << " corner " << i);
            EXPECT_EQ(q[i].x, positions[i][0]);
            EXPECT_EQ(q[i].y, positions[i][1]);
            EXPECT_EQ(q[i].u, r.uv[i][0]);
            EXPECT_EQ(q[i].v, r.uv[i][1]);
        }
    }
}

TEST(Geometry, SdlRectangleConversions)
{
    EXPECT_FALSE(from_sdl_rect(nullptr).has_value());
    const SDL_Rect in{10, 20, 30, 40};
    // SDL stores a size where rect stores the far edges, so 10 + 30 = 40 and 20 + 40 = 60.
    EXPECT_EQ(from_sdl_rect(&in), (rect{10, 20, 40, 60}));
    const SDL_Rect out = to_sdl_rect(rect{10, 20, 40, 60});
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 20);
    EXPECT_EQ(out.w, 30);
    EXPECT_EQ(out.h, 40);
}

TEST(Geometry, FixedPointConversionsRoundHalvesAwayFromZero)
{
    // 1/131072 is half a fixed-point unit and rounds to 1; its negative rounds to -1. These inputs
    // are exact in binary, so plain equality is enough.
    EXPECT_EQ(to_fixed_rect(0.5f, 2.0f, -0.5f, 1.0f / 131072.0f), (std::array<int, 4>{0x8000, 0x20000, -0x8000, 1}));
    EXPECT_EQ(to_fixed_rect(-1.0f / 131072.0f, 0, 0, 0)[0], -1);
    EXPECT_EQ(from_fixed_rect(0x8000, 0x20000, -0x10000, 1),
              (std::array<float, 4>{0.5f, 2.0f, -1.0f, 1.0f / 65536.0f}));
}

TEST(Geometry, ClearFlagsAreBits)
{
    const clear_flags f{clear_flags::screen | clear_flags::light};
    EXPECT_TRUE(f.has(clear_flags::screen));
    EXPECT_FALSE(f.has(clear_flags::stencil));
    EXPECT_TRUE(f.has(clear_flags::light));
    EXPECT_EQ(clear_flags::screen, 1);
    EXPECT_EQ(clear_flags::stencil, 2);
    EXPECT_EQ(clear_flags::light, 4);
}

} // namespace
} // namespace corvane::mirrorpane
