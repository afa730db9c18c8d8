// The geometry of the mapped-rectangle, quad and clipped-quad walkers: the
// worked shapes pixel by pixel, texel sampling, and clipped against
// unclipped drawing of random convex quads.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "mirrorpane/raster/mapped_rect_walkers.hpp"
#include "mirrorpane/raster/quad_walkers.hpp"
#include "reference.hpp"

using namespace corvane::mirrorpane;

namespace {

// The two words differ in the top byte. Drawn pixels are recognised only by not being equal to
// blank, so a test that draws this very word cannot see it through rows() or run().
constexpr std::uint32_t blank = 0xFF000000, ink = 0x00FFFFFF;

// Vertex coordinates are 16.16 fixed point, so fx(3) is 0x30000. The product overflows int from
// 32768 pixels upwards.
constexpr int fx(int pixels) { return pixels * 65536; }

// Takes all four values in whole pixels or texels. Tests that need sub-pixel positions or single
// units of u build the vertex by hand instead.
vertex vx(int x, int y, int u = 0, int v = 0) { return {fx(x), fx(y), fx(u), fx(v)}; }

// A destination of w × h pixels with its light buffer.
struct canvas {
    int w, h;
    // light takes its size from pixels.size(), so pixels must stay declared before it: members are
    // initialised in declaration order, whatever the initialiser list says.
    std::vector<std::uint32_t> pixels, light;
    canvas(int w_, int h_) : w(w_), h(h_), pixels(std::size_t(w_) * h_, blank), light(pixels.size(), 0) {}
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * w + x]; }

    // Each row as text: '#' where the pixel is not blank.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y) {
            std::string r;
            for (int x = 0; x < w; ++x)
                r += at(x, y) == blank ? '.' : '#';
            out.push_back(r);
        }
        return out;
    }
    // The first column and the count of drawn pixels of row y ({-1, 0} if none).
    std::pair<int, int> run(int y) const
    {
        // n counts drawn pixels over the whole row, not just the first unbroken stretch. A gap
        // shows only as a count smaller than the expected width.
        int first = -1, n = 0;
        for (int x = 0; x < w; ++x)
            if (at(x, y) != blank) {
                if (first < 0)
                    first = x;
                ++n;
            }
        return {first, n};
    }
};

// A source whose texel (x, y) holds y × 256 + x.
struct texture {
    int w, h;
    std::vector<std::uint32_t> texels;
    texture(int w_, int h_) : w(w_), h(h_), texels(std::size_t(w_) * h_)
    {
        // With fewer than 256 columns each word names a single texel, for example (3, 2) holds 2 ×
        // 256 + 3 = 515. At the sizes used here the top byte stays 0, so no texel can be mistaken
        // for blank.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                texels[std::size_t(y) * w + x] = std::uint32_t(y * 256 + x);
    }
    texel_box box() const { return {0, 0, w, h}; }
};

constexpr int copy = int(raster_variant::copy);

// The copy rule reads no light, so the light pointer is null. The unclipped walker is given no
// canvas height, so the outline itself has to lie within the canvas.
void fill_quad(canvas& c, const std::vector<vertex>& v)
{
    raster_quad_colour[copy](c.pixels.data(), nullptr, c.w, ink, ink, v.data(), int(v.size()));
}

// Takes the same arguments as fill_quad plus the clip, whose x1 and y1 are exclusive, so both
// walkers can be compared on one outline.
void fill_quad_clipped(canvas& c, const std::vector<vertex>& v, const rect& clip)
{
    raster_quad_clipped_colour[copy](c.pixels.data(), nullptr, c.w, ink, ink, v.data(), int(v.size()), clip);
}

} // namespace

TEST(QuadWalker, SquareInEveryWindingAndStartingCorner)
{
    const std::vector<vertex> corners = {vx(0, 0), vx(10, 0), vx(10, 10), vx(0, 10)};
    for (int start = 0; start < 4; ++start)
        for (int dir : {1, 3}) {
            // A dir of 3 is one step back modulo 4: start 1 gives corners 1, 0, 3, 2. The eight
            // outlines must all fill columns and rows 0 to 9, leaving out the right and bottom
            // edges at 10.
            std::vector<vertex> q;
            for (int i = 0; i < 4; ++i)
                q.push_back(corners[(start + dir * i) % 4]);
            canvas c(12, 12);
            fill_quad(c, q);
            for (int y = 0; y < 12; ++y)
                EXPECT_EQ(c.run(y), y < 10 ? std::make_pair(0, 10) : std::make_pair(-1, 0))
                    << "row " << y << " start " << start << " dir " << dir;
        }
}

TEST(QuadWalker, Rhombus)
{
    canvas c(12, 12);
    fill_quad(c, {vx(5, 0), vx(10, 5), vx(5, 10), vx(0, 5)});
    // The numbers follow from taking both edges at the middle of the row and rounding down. In row
    // 0 the edges are at 4.5 and 5.5, which gives columns 4 up to but not including 5. In row 4
    // they are at 0.5 and 9.5, which gives nine columns from 0.
    const int counts[] = {1, 3, 5, 7, 9, 9, 7, 5, 3, 1}, firsts[] = {4, 3, 2, 1, 0, 0, 1, 2, 3, 4};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(c.run(y), std::make_pair(firsts[y], counts[y])) << y;
    EXPECT_EQ(c.run(10).second, 0);
}

TEST(QuadWalker, BowTieFillsOnlyBetweenTheChainsFromTheTop)
{
    canvas c(12, 12);
    fill_quad(c, {vx(0, 0), vx(10, 10), vx(10, 0), vx(0, 10)});
    // The two chains leaving the top vertex (0, 0) are the diagonal to (10, 10) and the vertical
    // to (0, 10). At the middle of row y the diagonal is at y + 0.5, so the row has y pixels and
    // row 0 has none. The crossing edge from (10, 0) adds nothing.
    EXPECT_EQ(c.run(0).second, 0);
    for (int y = 1; y <= 9; ++y)
        EXPECT_EQ(c.run(y), std::make_pair(0, y)) << y;
    EXPECT_EQ(c.run(10).second, 0);
}

TEST(QuadWalker, ChevronNotchIsFilledOver)
{
    canvas chevron(24, 24), triangle(24, 24);
    fill_quad(chevron, {vx(10, 0), vx(20, 20), vx(10, 10), vx(0, 20)});
    fill_quad(triangle, {vx(10, 0), vx(20, 20), vx(0, 20)});
    EXPECT_EQ(chevron.rows(), triangle.rows());
    // At height 15.5 the outer edges are at 10 − 7.75 = 2.25 and 10 + 7.75 = 17.75, so columns 2
    // to 16 are drawn, 15 in all.
    EXPECT_EQ(chevron.run(15), std::make_pair(2, 15)); // no gap below the notch at (10, 10)
}

TEST(QuadWalker, DegenerateOutlinesDrawNothing)
{
    const std::vector<std::vector<vertex>> outlines = {
        {vx(0, 3), vx(10, 3), vx(8, 3), vx(2, 3)}, // one pixel row
        {vx(2, 2)},                                // count 1
        {vx(2, 0), vx(8, 9)},                      // count 2
    };
    for (const auto& o : outlines) {
        // Both walkers get the same outline, and the clip covers the whole canvas, so a blank
        // result cannot come from clipping.
        canvas c(12, 12), k(12, 12);
        fill_quad(c, o);
        fill_quad_clipped(k, o, rect{0, 0, 12, 12});
        EXPECT_EQ(c.pixels, canvas(12, 12).pixels) << o.size();
        EXPECT_EQ(k.pixels, canvas(12, 12).pixels) << o.size();
    }
}

TEST(QuadWalker, LeftLeaningEdgeReachesColumnEightOnItsLastRow)
{
    canvas c(24, 301);
    fill_quad(c, {vx(10, 0), vx(20, 0), vx(20, 300), vx(9, 300)});
    // The left edge moves −65536 / 300 per row, rounded down to −219. After 299.5 rows it has
    // moved about 65590 units, more than one pixel, so it ends just below column 9 and the span
    // starts at 8. Truncating to −218 would leave it in column 9.
    EXPECT_EQ(c.run(299), std::make_pair(8, 12));
    EXPECT_EQ(c.run(300).second, 0);
}

TEST(QuadWalker, TextureSquareSamplesEveryOtherTexel)
{
    const texture t(8, 8);
    canvas c(4, 4);
    // Eight texels over four pixels is a step of 2, and the first sample lies half a step in.
    // Columns 0 to 3 therefore read texels 1, 3, 5 and 7, and rows do the same.
    const std::vector<vertex> q = {vx(0, 0, 0, 0), vx(4, 0, 8, 0), vx(4, 4, 8, 8), vx(0, 4, 0, 8)};
    raster_quad_bitmap[copy](c.pixels.data(), nullptr, 4, t.texels.data(), nullptr, t.w, t.box(), q.data(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(c.at(x, y), std::uint32_t((2 * y + 1) * 256 + 2 * x + 1)) << x << "," << y;
}

TEST(QuadWalker, SpanTextureStepTruncatesTowardZero)
{
    // One row two pixels wide whose u falls by 5 units: the step is −2, so the
    // first sample (half a step in) stays in texel 2.
    const texture t(4, 1);
    canvas c(2, 1);
    // With step −2 the samples are 0x20001 − 1 = 0x20000, in texel 2, and then 0x1FFFE, in texel
    // 1. A step rounded down to −3 would put the first sample in texel 1 already, as the
    // mapped-rectangle walker does.
    const std::vector<vertex> q = {
        {0, 0, 0x20001, 0}, {fx(2), 0, 0x1FFFC, 0}, {fx(2), fx(1), 0x1FFFC, 0}, {0, fx(1), 0x20001, 0}};
    raster_quad_bitmap[copy](c.pixels.data(), nullptr, 2, t.texels.data(), nullptr, t.w, t.box(), q.data(), 4);
    EXPECT_EQ(c.pixels, (std::vector<std::uint32_t>{2, 1}));
}

TEST(QuadWalker, LightVariantsWriteOnlyTheLightBuffer)
{
    // The light buffer starts at 0, so adding the colour once must leave exactly that colour, and
    // a pixel drawn twice would show as a larger value.
    canvas c(6, 6);
    const std::vector<vertex> q = {vx(1, 1), vx(5, 1), vx(5, 5), vx(1, 5)};
    // The dispatcher passes the light buffer as the destination.
    raster_quad_colour[int(raster_variant::light_add)](c.light.data(), nullptr, 6, 0x00102030, 0x00102030, q.data(), 4);
    EXPECT_EQ(c.pixels, canvas(6, 6).pixels);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(c.light[std::size_t(y) * 6 + x], (x >= 1 && x < 5 && y >= 1 && y < 5) ? 0x00102030u : 0u);
}

TEST(ClippedQuadWalker, CrossedQuadDiffersFromTheUnclippedWalk)
{
    // The edges cross, and the clipped walker draws nothing at all although its clip covers the
    // whole canvas. The unclipped one still fills row 6 from column 1, where the edge from (10, 2)
    // to (0, 7) stands at height 6.5: 10 − 2 × 4.5 = 1. Equality between the walkers is therefore
    // tested on convex quads.
    const std::vector<vertex> q = {vx(10, 2), vx(3, 6), vx(8, 4), vx(0, 7)};
    canvas clipped(12, 9), plain(12, 9);
    fill_quad_clipped(clipped, q, rect{0, 0, 12, 9});
    fill_quad(plain, q);
    EXPECT_EQ(clipped.pixels, canvas(12, 9).pixels);
    EXPECT_EQ(plain.run(6), std::make_pair(1, 5));
}

TEST(ClippedQuadWalker, ClipLimitsAndEmptyClips)
{
    const std::vector<vertex> q = {vx(2, 2), vx(14, 3), vx(13, 13), vx(3, 12)};
    canvas full(16, 16);
    fill_quad(full, q);
    // The clips are the whole canvas, an inner window, a single row, one without width and one
    // without height, then a strip left of the quad, a strip below it, and one that reaches
    // outside the canvas but ends at row 0. The last must write nothing, since its columns are not
    // valid here.
    for (const rect& clip : {rect{0, 0, 16, 16}, rect{5, 4, 9, 11}, rect{0, 7, 16, 8}, rect{8, 8, 8, 12},
                             rect{3, 9, 12, 9}, rect{0, 0, 2, 16}, rect{0, 14, 16, 16}, rect{-100, -100, 100, 0}}) {
        canvas c(16, 16);
        fill_quad_clipped(c, q, clip);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
                EXPECT_EQ(c.at(x, y), inside ? full.at(x, y) : blank)
                    << x << "," << y << " clip " << clip.x0 << " " << clip.y0 << " " << clip.x1 << " " << clip.y1;
            }
    }
}

TEST(ClippedQuadWalker, LeftCutKeepsTheFullSpanStep)
{
    // Columns 3 to 19 (17 pixels) over texels 0 to 34: cut at column 10, the
    // span starts 7 steps in and keeps the step of the 17-pixel span.
    const texture t(40, 1);
    // The step is 34 / 17 = 2 texels. Working it out again from the 10 visible pixels would give
    // 3.4 and shift the samples.
    const std::vector<vertex> q = {vx(3, 0, 0, 0), vx(20, 0, 34, 0), vx(20, 1, 34, 0), vx(3, 1, 0, 0)};
    canvas full(24, 1), cut(24, 1);
    raster_quad_bitmap[copy](full.pixels.data(), nullptr, 24, t.texels.data(), nullptr, t.w, t.box(), q.data(), 4);
    raster_quad_clipped_bitmap[copy](cut.pixels.data(), nullptr, 24, t.texels.data(), nullptr, t.w, t.box(), q.data(),
                                     4, rect{10, 0, 24, 1});
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(cut.at(x, 0), x >= 10 && x < 20 ? full.at(x, 0) : blank) << x;
    EXPECT_EQ(cut.at(10, 0), 15u); // 7 steps of 2 texels, sampled at 14 + 1
}

TEST(ClippedQuadWalker, ConvexQuadsMatchTheUnclippedWalkInsideTheClip)
{
    std::mt19937 rng(77);
    const texture t(64, 64);
    constexpr int size = 48;
    for (int trial = 0; trial < 400; ++trial) {
        // A convex quad: four points on an ellipse, in angle order, in either
        // winding, starting anywhere, with sub-pixel positions.
        std::uniform_real_distribution<double> angle(0, 6.283185307179586);
        // The engine's output is fixed by the standard but that of the distribution is not, so a
        // trial number reproduces the same quad only with the same standard library.
        std::vector<double> a(4);
        for (auto& x : a)
            x = angle(rng);
        // Points taken in angle order round an ellipse form a convex outline. Reversing them gives
        // the other winding, and shift picks the starting corner.
        std::sort(a.begin(), a.end());
        if (rng() % 2)
            std::reverse(a.begin(), a.end());
        // The radii run from 4 to 21 around the centre 24, so each point stays between 3 and 45.
        // The unclipped walk needs this, because nothing else keeps it inside the 48-pixel canvas.
        const double cx = 24, cy = 24, rx = 4 + rng() % 18, ry = 4 + rng() % 18;
        std::vector<vertex> q;
        const int shift = int(rng() % 4);
        for (int i = 0; i < 4; ++i) {
            const double th = a[(i + shift) % 4];
            const int x = int((cx + rx * std::cos(th)) * 65536), y = int((cy + ry * std::sin(th)) * 65536);
            // u and v stay below 60 texels, inside the 64 × 64 texture, and are chosen
            // independently for each corner.
            q.push_back({x, y, int(rng() % (60 << 16)), int(rng() % (60 << 16))});
        }
        rect clip{int(rng() % size) - 4, int(rng() % size) - 4, 0, 0};
        clip.x1 = clip.x0 + int(rng() % size);
        clip.y1 = clip.y0 + int(rng() % size);
        // Cutting to the canvas can leave x1 below x0: an origin of −4 with width 0 becomes 0 to
        // −4. Such a clip contains no pixel, and the walker must treat it as empty.
        clip = {std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, size), std::min(clip.y1, size)};

        canvas full(size, size), cut(size, size);
        raster_quad_bitmap[copy](full.pixels.data(), nullptr, size, t.texels.data(), nullptr, t.w, t.box(), q.data(),
                                 4);
        raster_quad_clipped_bitmap[copy](cut.pixels.data(), nullptr, size, t.texels.data(), nullptr, t.w, t.box(),
                                         q.data(), 4, clip);
        // The flat fill must cover the same pixels as the textured one. Only coverage is compared,
        // since the colours differ.
        canvas flat(size, size);
        fill_quad_clipped(flat, q, clip);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
                const std::uint32_t want = inside ? full.at(x, y) : blank;
                ASSERT_EQ(cut.at(x, y), want) << "trial " << trial << " at " << x << "," << y;
                ASSERT_EQ(flat.at(x, y) != blank, want != blank) << "trial " << trial;
            }
    }
}

namespace {

// The mapping of a destination rectangle onto a source rectangle, V0
// top-left, V1 top-right, V2 bottom-left, V3 bottom-right.
std::vector<vertex> mapping(rect d, rect s, bool flip_x = false, bool flip_y = false, bool swap = false)
{
    // The flips exchange the ends of the source range before the corners are built, so they act
    // along the source axes even when swap is set.
    int ul = s.x0, ur = s.x1, vt = s.y0, vb = s.y1;
    if (flip_x)
        std::swap(ul, ur);
    if (flip_y)
        std::swap(vt, vb);
    if (!swap)
        return {vx(d.x0, d.y0, ul, vt), vx(d.x1, d.y0, ur, vt), vx(d.x0, d.y1, ul, vb), vx(d.x1, d.y1, ur, vb)};
    // Here v runs along the destination's x and u along its y, from ur at the top to ul at the
    // bottom. Without flips the top-left pixel shows the source's top-right texel.
    return {vx(d.x0, d.y0, ur, vt), vx(d.x1, d.y0, ur, vb), vx(d.x0, d.y1, ul, vt), vx(d.x1, d.y1, ul, vb)};
}

// The last argument is the clip, and null draws the whole mapping, so the destination rectangle
// must fit in w × h.
canvas draw_mapped(const texture& t, int w, int h, const std::vector<vertex>& m)
{
    canvas c(w, h);
    raster_mapped_rect_bitmap[copy](c.pixels.data(), nullptr, w, t.texels.data(), nullptr, t.w, t.box(), m.data(),
                                    nullptr);
    return c;
}

std::uint32_t tx(int x, int y) { return std::uint32_t(y * 256 + x); }

} // namespace

TEST(MappedRectWalker, FourIntoEightFillsTwoByTwoBlocks)
{
    // The step is half a texel and the samples start a quarter in: 0.25, 0.75, 1.25, 1.75. Rounded
    // down they give each texel twice.
    const texture t(4, 4);
    const canvas c = draw_mapped(t, 8, 8, mapping({0, 0, 8, 8}, {0, 0, 4, 4}));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(c.at(x, y), tx(x / 2, y / 2)) << x << "," << y;
}

TEST(MappedRectWalker, ThreeIntoTwoSamplesTheOuterTexels)
{
    const texture t(3, 3);
    // The step is 1.5 texels, so the samples are at 0.75 and 2.25, in texels 0 and 2. The middle
    // texel is never read.
    const canvas c = draw_mapped(t, 2, 2, mapping({0, 0, 2, 2}, {0, 0, 3, 3}));
    EXPECT_EQ(c.pixels, (std::vector<std::uint32_t>{tx(0, 0), tx(2, 0), tx(0, 2), tx(2, 2)}));
}

TEST(MappedRectWalker, FlipXWalksBackwards)
{
    const texture t(4, 1);
    // u starts at 4 and steps by −1, and the half step moves the first sample to 3.5. Without it
    // the walk would begin on texel 4, outside the source.
    const canvas c = draw_mapped(t, 4, 1, mapping({0, 0, 4, 1}, {0, 0, 4, 1}, true));
    EXPECT_EQ(c.pixels, (std::vector<std::uint32_t>{3, 2, 1, 0}));
}

TEST(MappedRectWalker, SwapTurnsAQuarterAndWithFlipXTransposes)
{
    const texture t(2, 3);
    const canvas turned = draw_mapped(t, 3, 2, mapping({0, 0, 3, 2}, {0, 0, 2, 3}, false, false, true));
    EXPECT_EQ(turned.pixels, (std::vector<std::uint32_t>{tx(1, 0), tx(1, 1), tx(1, 2), tx(0, 0), tx(0, 1), tx(0, 2)}));
    const canvas transposed = draw_mapped(t, 3, 2, mapping({0, 0, 3, 2}, {0, 0, 2, 3}, true, false, true));
    EXPECT_EQ(transposed.pixels,
              (std::vector<std::uint32_t>{tx(0, 0), tx(0, 1), tx(0, 2), tx(1, 0), tx(1, 1), tx(1, 2)}));
}

TEST(MappedRectWalker, OnePixelWideSamplesHalfWay)
{
    const texture t(8, 1);
    // The single step spans the four texels from 2 to 6, so half of it lands on 2 + 2 = 4.
    const canvas c = draw_mapped(t, 1, 1, mapping({0, 0, 1, 1}, {2, 0, 6, 1}));
    EXPECT_EQ(c.at(0, 0), tx(4, 0));
}

TEST(MappedRectWalker, RowTextureStepRoundsDown)
{
    // u falls by 5 units over 2 pixels: step −3, first sample 0x1FFFF (texel 1).
    const texture t(4, 1);
    const std::vector<vertex> m = {
        {0, 0, 0x20001, 0}, {fx(2), 0, 0x1FFFC, 0}, {0, fx(1), 0x20001, 0}, {fx(2), fx(1), 0x1FFFC, 0}};
    // The second sample is 0x1FFFF − 3 = 0x1FFFC, still texel 1. The quad walker gives 2, 1 for
    // the same values, so the two roundings must not be merged.
    EXPECT_EQ(draw_mapped(t, 2, 1, m).pixels, (std::vector<std::uint32_t>{1, 1}));
}

TEST(MappedRectWalker, FlatMappingDrawsNothing)
{
    const texture t(4, 4);
    std::vector<vertex> m = mapping({0, 0, 4, 4}, {0, 0, 4, 4});
    // 0xFFFF is just short of a full pixel, so V0 and V2 share row 0 and the mapping has no rows.
    // V3 still lies at row 4, which shows that the height comes from V2.
    m[2].y = m[0].y + 0xFFFF; // V2 in V0's pixel row
    EXPECT_EQ(draw_mapped(t, 4, 4, m).pixels, canvas(4, 4).pixels);
}

TEST(MappedRectWalker, MirroredMagnificationStaysInsideTheSource)
{
    // One texel drawn mirrored across 300 pixels: the rounded-down step would
    // carry the far end one texel before it; the samples are clamped.
    const texture t(3, 1);
    const texel_box box{1, 0, 2, 1}; // the source rectangle: texel 1 alone
    canvas c(300, 1);
    // u runs from 131072 to 65536 with a step of −219. At the last pixel it is about 131072 −
    // 65590 = 65482, which is in texel 0. The box starts at texel 1, so the clamp has to bring it
    // back.
    const std::vector<vertex> m = mapping({0, 0, 300, 1}, {1, 0, 2, 1}, true);
    raster_mapped_rect_bitmap[copy](c.pixels.data(), nullptr, 300, t.texels.data(), nullptr, t.w, box, m.data(),
                                    nullptr);
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(c.at(x, 0), tx(1, 0)) << x;
}

TEST(MappedRectWalker, ColourWalkersKeyedAndLightCopy)
{
    const std::vector<vertex> m = mapping({1, 1, 3, 3}, {0, 0, 1, 1});
    canvas keyed(4, 4), light(4, 4);
    raster_mapped_rect_colour[int(raster_variant::keyed_copy)](keyed.pixels.data(), nullptr, 4, 0xFF000000, 0xFF000000,
                                                               m.data(), nullptr);
    EXPECT_EQ(keyed.pixels, canvas(4, 4).pixels);
    // The light buffer is passed as the destination here too. No texels are given to the colour
    // walkers, so the source rectangle in the mapping does not affect the result.
    raster_mapped_rect_colour[int(raster_variant::light_copy)](light.light.data(), nullptr, 4, 0x00405060, 0x00405060,
                                                               m.data(), nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(light.light[std::size_t(y) * 4 + x], (x >= 1 && x < 3 && y >= 1 && y < 3) ? 0x00405060u : 0u);
}

TEST(ClippedMappedRectWalker, MatchesTheUnclippedWalkInsideTheClip)
{
    // Scaled, mirrored and turned mappings, partly outside the canvas, drawn
    // once over a large canvas and once clipped into a window of it.
    std::mt19937 rng(91);
    const texture t(64, 64);
    constexpr int size = 40, margin = 20, big = size + 2 * margin;
    for (int trial = 0; trial < 300; ++trial) {
        const int x0 = int(rng() % big), y0 = int(rng() % big);
        // The right and bottom edges reach at most 79 + 1 + 49 = 129, so the unclipped drawing
        // always fits the canvas of big + 50 = 130. The source rectangle likewise ends at 63 or
        // less.
        const rect d{x0, y0, x0 + 1 + int(rng() % 50), y0 + 1 + int(rng() % 50)};
        const int sx = int(rng() % 40), sy = int(rng() % 40);
        const rect s{sx, sy, sx + 1 + int(rng() % 24), sy + 1 + int(rng() % 24)};
        // The order in which function arguments are evaluated is unspecified, so compilers may
        // hand the three draws to different flags. Either way the trials mix flips and quarter
        // turns.
        const std::vector<vertex> m = mapping(d, s, rng() % 2, rng() % 2, rng() % 2);
        canvas full(big + 50, big + 50), cut(big + 50, big + 50);
        raster_mapped_rect_bitmap[copy](full.pixels.data(), nullptr, full.w, t.texels.data(), nullptr, t.w, t.box(),
                                        m.data(), nullptr);
        const rect clip{margin, margin, margin + size, margin + size};
        raster_mapped_rect_bitmap[copy](cut.pixels.data(), nullptr, cut.w, t.texels.data(), nullptr, t.w, t.box(),
                                        m.data(), &clip);
        for (int y = 0; y < cut.h; ++y)
            for (int x = 0; x < cut.w; ++x) {
                const bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
                // The whole canvas is compared, not just the window, so a write outside the clip
                // fails as well.
                ASSERT_EQ(cut.at(x, y), inside ? full.at(x, y) : blank) << "trial " << trial << " at " << x << "," << y;
            }
    }
}
