// The entry points and dispatchers: the two selection tables, source
// preparation from the draw state (variants, lit only, colours), the light
// modes, mode 7, and the software drawing functions over a target.

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "mirrorpane/pixel.hpp"
#include "mirrorpane/raster/raster.hpp"
#include "mirrorpane/raster/sw_draw.hpp"
#include "reference.hpp"

using namespace corvane::mirrorpane;
using raster_test::reference_rule;

// Modes 0 to 2 take their variant from both the source relation and the class: moving one column
// right adds 5, so mode 1 gives 3, 8 and 13. The transparency class matters in modes 0 and 6
// alone, and modes 3 to 6 give the same variants whatever the relation.
TEST(VariantSelection, BitmapTable)
{
    using R = source_relation;
    using C = transparency_class;
    // Rows: mode; columns: one source, mixed, lit only; each the variants for
    // the opaque, keyed and translucent classes.
    const int table[7][3][3] = {
        {{0, 1, 2}, {5, 6, 7}, {10, 11, 12}},       {{3, 3, 3}, {8, 8, 8}, {13, 13, 13}},
        {{4, 4, 4}, {9, 9, 9}, {14, 14, 14}},       {{15, 15, 15}, {15, 15, 15}, {15, 15, 15}},
        {{16, 16, 16}, {16, 16, 16}, {16, 16, 16}}, {{17, 17, 17}, {17, 17, 17}, {17, 17, 17}},
        {{18, 19, 20}, {18, 19, 20}, {18, 19, 20}},
    };
    // The order of these two arrays must match the columns of the table, since r and c index both.
    const R relations[] = {R::one, R::mixed, R::lit_only};
    const C classes[] = {C::opaque, C::keyed, C::translucent};
    for (int mode = 0; mode < 7; ++mode)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(select_bitmap_variant(mode, relations[r], classes[c]), raster_variant(table[mode][r][c]))
                    << mode << " " << r << " " << c;
    // The blend modes run from 0 to 6; a number on either side of that range gives an empty
    // optional, not a default variant.
    for (int mode : {7, 8, -1, 1000})
        EXPECT_FALSE(select_bitmap_variant(mode, R::one, C::opaque).has_value()) << mode;
}

// With plain colours there is no relation to pass in: two equal colours count as one source and
// two different ones as mixed, and the top byte tells opaque from translucent. No row expects a
// keyed variant (1, 6 or 19).
TEST(VariantSelection, ColourTable)
{
    // The top byte is transparency, so 0x00 is opaque and 0x40 partly see-through. The third
    // colour is opaque too, which makes the pair (translucent, other) a test that one translucent
    // colour is enough to leave the opaque variant: mode 0 gives 7, not 5.
    const std::uint32_t opaque = 0x00102030, translucent = 0x40102030, other = 0x00302010;
    struct row {
        int mode, same_opaque, same_translucent, mixed_opaque, mixed_translucent;
    };
    // Mode 6 gives 18 or 20 by the first colour, and a different second colour changes nothing.
    const row rows[] = {{0, 0, 2, 5, 7},     {1, 3, 3, 8, 8},     {2, 4, 4, 9, 9},    {3, 15, 15, 15, 15},
                        {4, 16, 16, 16, 16}, {5, 17, 17, 17, 17}, {6, 18, 20, 18, 20}};
    for (const auto& r : rows) {
        EXPECT_EQ(select_colour_variant(r.mode, opaque, opaque), raster_variant(r.same_opaque));
        EXPECT_EQ(select_colour_variant(r.mode, translucent, translucent), raster_variant(r.same_translucent));
        EXPECT_EQ(select_colour_variant(r.mode, opaque, other), raster_variant(r.mixed_opaque));
        EXPECT_EQ(select_colour_variant(r.mode, translucent, other), raster_variant(r.mixed_translucent));
    }
    EXPECT_FALSE(select_colour_variant(7, opaque, opaque).has_value());
    EXPECT_FALSE(select_colour_variant(-3, opaque, opaque).has_value());
}

namespace {

// A target of w × h pixels and its light buffer.
struct surface {
    int w, h;
    // The order of these two members matters: light takes its size from pixels.size() in the
    // constructor, and members are initialised in the order they are declared.
    std::vector<std::uint32_t> pixels, light;
    // By default the target is white and the light is dark, so a test that sets neither sees the
    // unlit source.
    surface(int w_, int h_, std::uint32_t fill = 0x00FFFFFF, std::uint32_t lit = 0)
        : w(w_), h(h_), pixels(std::size_t(w_) * h_, fill), light(pixels.size(), lit)
    {}
    // Rows are stored without gaps, so w is also the pitch: in a surface 4 wide, (1, 2) is word 9.
    // The coordinates are not checked.
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * w + x]; }
};

// Builds a bitmap from w × h words given row by row; px must hold at least that many, as it is
// indexed unchecked. The returned pointer owns the bitmap, so keep it alive while a raw pointer or
// reference to it is in use.
boost::intrusive_ptr<bitmap_data> make_bitmap(int w, int h, const std::vector<std::uint32_t>& px)
{
    boost::intrusive_ptr<bitmap_data> b(new bitmap_data(w, h));
    // The order is materialise(), then the writes through row(), then invalidate() after the last
    // write.
    b->materialise();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->row(y)[x] = px[std::size_t(y) * w + x];
    b->invalidate();
    return b;
}

// The mode is an int cast without a check, so the tests can also pass numbers outside 0 to 6. The
// colour transforms stay at their defaults; index 0 is the unlit one and index 1 the lit one.
draw_state state(int mode, std::uint8_t opacity = 255)
{
    draw_state st;
    st.blend_mode = blend_mode(mode);
    st.opacity = opacity;
    return st;
}

// Draws the bitmap one to one at (0, 0) of s.
void blit(surface& s, const bitmap_data& b, const draw_state& st)
{
    // The call passes a pitch but no height, so s must be at least as large as the bitmap.
    raster_rect(s.pixels.data(), s.light.data(), s.w, &b, st, rect{0, 0, b.width(), b.height()});
}

} // namespace

// The default transforms make the unlit and lit sources the same, so the light has no say: even at
// half light the source words arrive exactly.
TEST(RasterEntries, OpaqueBitmapCopiesWithoutReadingLight)
{
    const auto b = make_bitmap(3, 1, {0x00112233, 0x00445566, 0x00778899});
    surface s(3, 1, 0x00FFFFFF, 0x00808080);
    blit(s, *b, state(0));
    EXPECT_EQ(s.pixels, (std::vector<std::uint32_t>{0x00112233, 0x00445566, 0x00778899}));
}

TEST(RasterEntries, OpacityBelow255Blends)
{
    // The black pixel is the telling one. A copy would write 0, but opacity 254 means transparency
    // 1, which lets about 1/255 of the white target through.
    const std::vector<std::uint32_t> px = {0x00FF8040, 0x00000000};
    const auto b = make_bitmap(2, 1, px);
    surface s(2, 1, 0x00FFFFFF);
    blit(s, *b, state(0, 254));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(s.pixels[i], reference_rule(2, 0x00FFFFFF, 0, scale_pixel_opacity(px[i], 254), 0));
    EXPECT_NE(s.pixels[1], 0u); // blended, not copied
}

// The key is the whole word 0xFF000000. 0xFF000001 has the same top byte but differs in one bit,
// so it is copied, top byte included.
TEST(RasterEntries, KeyedBitmapSkipsOnlyTheTransparentWord)
{
    const auto b = make_bitmap(3, 1, {0xFF000000, 0xFF000001, 0x00ABCDEF});
    surface s(3, 1, 0x00123456);
    blit(s, *b, state(0));
    EXPECT_EQ(s.pixels, (std::vector<std::uint32_t>{0x00123456, 0xFF000001, 0x00ABCDEF}));
    surface l(3, 1, 0x00123456, 0x00010101);
    blit(l, *b, state(6)); // light_normal: keyed copy into the light buffer
    // The light buffer keeps no transparency byte: 0xFF000001 is stored as 0x00000001, while the
    // keyed word still leaves the old light in place.
    EXPECT_EQ(l.light, (std::vector<std::uint32_t>{0x00010101, 0x00000001, 0x00ABCDEF}));
    EXPECT_EQ(l.pixels, std::vector<std::uint32_t>(3, 0x00123456));
}

// A zero unlit transform leaves nothing to draw where it is dark, so the lit source is used alone,
// scaled by the light.
TEST(RasterEntries, ZeroUnlitTransformDrawsLitOnlyInNormalAndAdd)
{
    const auto b = make_bitmap(3, 1, {0x00804020, 0x00804020, 0x00804020});
    for (int mode : {0, 1}) {
        draw_state st = state(mode);
        st.colour_transform(0) = colour_transform::zero();
        // The black target lets one expectation serve both modes, since adding to black gives the
        // same words as copying.
        surface s(3, 1, 0x00000000);
        s.light = {0, 0x00808080, 0x00FFFFFF};
        blit(s, *b, st);
        // Dark: black; half light: the lit pixel scaled; full light: the pixel.
        EXPECT_EQ(s.pixels[0], 0u) << mode;
        EXPECT_EQ(s.pixels[1], reference_rule(10, 0, 0x00808080, 0, 0x00804020)) << mode;
        EXPECT_EQ(s.pixels[2], 0x00804020u) << mode;
    }
    // Both lookups used the lit (here the default) key: no recoloured copy of
    // the unlit transform was made.
    EXPECT_EQ(b->variant_count(), 0u);
}

// Subtracting black changes nothing, so the unlit pixel stays white; at full light each channel
// becomes 0xFF − 0x40 = 0xBF.
TEST(RasterEntries, ZeroUnlitTransformInSubtractMixesWithBlack)
{
    const auto b = make_bitmap(2, 1, {0x00404040, 0x00404040});
    draw_state st = state(2);
    st.colour_transform(0) = colour_transform::zero();
    surface s(2, 1, 0x00FFFFFF);
    s.light = {0, 0x00FFFFFF};
    blit(s, *b, st);
    EXPECT_EQ(s.pixels, (std::vector<std::uint32_t>{0x00FFFFFF, 0x00BFBFBF}));
}

// Light 0 gives the unlit colour, full light the lit one, and half light a mix of the two by rule
// 5, channel by channel.
TEST(RasterEntries, DifferentTransformsMixThroughTheLight)
{
    const auto b = make_bitmap(3, 1, {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF});
    draw_state st = state(0);
    st.colour_transform(0) = colour_transform(0x00000000, 0, 0x00102030); // paints 0x102030
    surface s(3, 1, 0x00000000);
    s.light = {0, 0x00808080, 0x00FFFFFF};
    blit(s, *b, st);
    EXPECT_EQ(s.pixels[0], 0x00102030u);
    EXPECT_EQ(s.pixels[1], reference_rule(5, 0, 0x00808080, 0x00102030, 0x00FFFFFF));
    EXPECT_EQ(s.pixels[2], 0x00FFFFFFu);
}

TEST(RasterEntries, LightModesWriteOnlyTheLightFromTheUnlitSource)
{
    const auto b = make_bitmap(1, 1, {0x00102030});
    struct c {
        int mode;
        std::uint32_t light_before, light_after;
    };
    // With the source 0x102030, mode 3 adds and stops at 0xFF (F0 + 10 gives FF, 01 + 20 gives
    // 21), mode 4 keeps the larger channel (30, 20, 30), mode 5 subtracts from the light and stops
    // at 0 (30 − 10 = 20, 10 − 30 gives 0), and mode 6 replaces the light.
    for (const c& k : {c{3, 0x00F00101, 0x00FF2131}, c{4, 0x00300010, 0x00302030}, c{5, 0x00302010, 0x00200000},
                       c{6, 0x00999999, 0x00102030}}) {
        draw_state st = state(k.mode);
        st.colour_transform(1) = colour_transform::zero(); // never read by the light modes
        surface s(1, 1, 0x00445566, k.light_before);
        blit(s, *b, st);
        EXPECT_EQ(s.light[0], k.light_after) << k.mode;
        EXPECT_EQ(s.pixels[0], 0x00445566u) << k.mode;
    }
}

TEST(RasterEntries, FillColoursFromTheTransformsAndOpacity)
{
    // White through the identity at opacity 200: transparency 55, channels 200.
    surface s(1, 1, 0xFF000000);
    // A null bitmap means a plain fill. The black target adds nothing to the channels, and its top
    // byte is scaled by the transparency: 255 × 55 / 255 = 0x37.
    raster_rect(s.pixels.data(), s.light.data(), 1, nullptr, state(0, 200), rect{0, 0, 1, 1});
    EXPECT_EQ(s.pixels[0], 0x37C8C8C8u);
    // Rows of 128 on the diagonal with offset 10: channels 138 × 200 / 255 = 108.
    draw_state st = state(0, 200);
    // Each row of four holds three factors and an offset; white gives 255 × 128 / 255 + 10 = 138
    // before the opacity is applied.
    st.set_colour_transform(
        colour_transform(std::array<std::uint8_t, 12>{128, 0, 0, 10, 0, 128, 0, 10, 0, 0, 128, 10}));
    surface t(1, 1, 0xFF000000);
    raster_rect(t.pixels.data(), t.light.data(), 1, nullptr, st, rect{0, 0, 1, 1});
    EXPECT_EQ(t.pixels[0], 0x376C6C6Cu);
    // Opacity 0: fully transparent colour, the blend leaves every pixel.
    surface u(2, 2, 0x00123456);
    raster_rect(u.pixels.data(), u.light.data(), 2, nullptr, state(0, 0), rect{0, 0, 2, 2});
    EXPECT_EQ(u.pixels, std::vector<std::uint32_t>(4, 0x00123456));
}

// An unknown mode must leave both buffers alone in all four entries, with a bitmap and with a
// plain fill. The same quad can go to each of them, because nothing is drawn and its corner order
// plays no part.
TEST(RasterEntries, ModeSevenDrawsNothing)
{
    const auto b = make_bitmap(2, 2, {0x00112233, 0x80101010, 0xFF000000, 0x00FFFFFF});
    const quad q = rect_mapping({0, 0, 4, 4}, {0, 0, 2, 2}, false, false, false);
    for (int mode : {7, 8, 100, -1}) {
        for (const bitmap_data* src :
             {static_cast<const bitmap_data*>(b.get()), static_cast<const bitmap_data*>(nullptr)}) {
            surface s(4, 4, 0x00ABCDEF, 0x00010203);
            const surface before = s;
            const draw_state st = state(mode);
            raster_rect(s.pixels.data(), s.light.data(), 4, src, st, rect{0, 0, 2, 2});
            raster_mapped_rect(s.pixels.data(), s.light.data(), 4, src, st, q);
            raster_quad(s.pixels.data(), s.light.data(), 4, src, st, q.data(), 4);
            raster_quad_clipped(s.pixels.data(), s.light.data(), 4, src, st, q.data(), 4, rect{0, 0, 4, 4});
            EXPECT_EQ(s.pixels, before.pixels) << mode;
            EXPECT_EQ(s.light, before.light) << mode;
        }
    }
}

// Transforms 0 keeps one source, 1 recolours the unlit one so that the light mixes two, and 2 adds
// opacity 180 so that the pixels blend too.
TEST(RasterEntries, EveryFamilyAgreesWithTheOneToOneBlit)
{
    // A 5 × 3 bitmap of every pixel kind drawn at its own size by all four
    // entries, in every blend mode, with mixed transforms: the same words.
    raster_test::pixel_source src(21);
    const auto b = make_bitmap(5, 3, src.pixels(15));
    const quad m = rect_mapping({0, 0, 5, 3}, {0, 0, 5, 3}, false, false, false);
    quad mapped = m;
    // raster_mapped_rect takes the last two corners in the opposite order to raster_quad, so the
    // same rectangle needs two quads.
    std::swap(mapped[2], mapped[3]);
    const std::vector<std::uint32_t> dst = src.pixels(15), light = src.lights(15);
    for (int mode = 0; mode < 7; ++mode)
        for (int transforms = 0; transforms < 3; ++transforms) {
            draw_state st = state(mode, transforms == 2 ? 180 : 255);
            if (transforms >= 1)
                st.colour_transform(0) = colour_transform(0x00808080, 0, 0x00101010);
            std::vector<surface> out(5, surface(5, 3));
            for (auto& s : out)
                s.pixels = dst, s.light = light;
            raster_rect(out[0].pixels.data(), out[0].light.data(), 5, b.get(), st, {0, 0, 5, 3});
            raster_mapped_rect(out[1].pixels.data(), out[1].light.data(), 5, b.get(), st, mapped);
            raster_quad(out[2].pixels.data(), out[2].light.data(), 5, b.get(), st, m.data(), 4);
            raster_quad_clipped(out[3].pixels.data(), out[3].light.data(), 5, b.get(), st, m.data(), 4, {0, 0, 5, 3});
            // The span dispatcher, row by row, with the bitmap's own variants.
            const bitmap_variant_key unlit_key(st.colour_transform(0), st.opacity),
                lit_key(st.colour_transform(1), st.opacity);
            // The dispatcher takes ready recoloured words, so the bitmap's copies are looked up
            // here with the state's transforms and opacity. The first pointer has to stay valid
            // through the second lookup.
            const std::uint32_t* unlit = b->variant(unlit_key).data();
            const std::uint32_t* lit = b->variant(lit_key).data();
            // Positions are 16.16 fixed point: row y starts at y × 65536, and a step of 65536
            // moves one texel right per pixel, which makes the span one to one.
            for (int y = 0; y < 3; ++y)
                raster_span_dispatch(out[4].pixels.data() + 5 * y, out[4].light.data() + 5 * y, 0, *b, mode, st.opacity,
                                     unlit, lit, 5, point{0, y * 65536}, point{65536, 0}, 5);
            // Surface 0, drawn by raster_rect, is the yardstick. Both buffers are compared because
            // modes 3 to 5 and 6 write the light and the others the pixels.
            for (int i = 1; i < 5; ++i) {
                EXPECT_EQ(out[i].pixels, out[0].pixels) << "mode " << mode << " entry " << i;
                EXPECT_EQ(out[i].light, out[0].light) << "mode " << mode << " entry " << i;
            }
        }
}

TEST(SoftwareDrawing, FillIgnoresTheColoursTransparencyByte)
{
    surface s(4, 4, 0x00000000);
    // Rectangles leave out their right and bottom edges, so {1, 1, 3, 2} covers just (1, 1) and
    // (2, 1). The 0xFF on top of the colour would mean fully transparent in a bitmap word; here
    // the fill is opaque blue.
    sw_fill_rect(s.pixels.data(), s.light.data(), 4, 0xFF0000FF, rect{1, 1, 3, 2}, draw_state());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s.at(x, y), (y == 1 && x >= 1 && x < 3) ? 0x000000FFu : 0u) << x << "," << y;
    surface t(1, 1, 0xFF000000);
    sw_fill_rect(t.pixels.data(), t.light.data(), 1, 0x00FF0000, rect{0, 0, 1, 1}, state(0, 128));
    // The transparency comes from the opacity alone: 255 − 128 = 0x7F on top, and red becomes 255
    // × 128 / 255 = 0x80.
    EXPECT_EQ(t.pixels[0], 0x7F800000u);
    // An empty rectangle reaches nothing.
    sw_fill_rect(nullptr, nullptr, 1, 0x00FF0000, rect{2, 2, 2, 5}, draw_state());
}

TEST(SoftwareDrawing, BitmapDrawsScaledFlippedAndTurned)
{
    // A 2 × 3 source whose pixel (x, y) is y × 16 + x + 1.
    std::vector<std::uint32_t> px(6);
    // No word is 0, so a 0 in the target can only mean that nothing was drawn there. For i = 5 the
    // word is 2 × 16 + 1 + 1 = 34, which is p(1, 2).
    for (int i = 0; i < 6; ++i)
        px[i] = std::uint32_t((i / 2) * 16 + i % 2 + 1);
    const auto b = make_bitmap(2, 3, px);
    const auto p = [](int x, int y) { return std::uint32_t(y * 16 + x + 1); };
    struct c {
        bool fx, fy, swap;
        rect d;
        std::vector<std::uint32_t> want; // the 4 × 4 target, 0 where not drawn
    };
    // Swap alone is a quarter turn anticlockwise: target (x, y) shows source (1 − y, x), so the
    // top row is the right column read downwards. With flip_x it becomes source (y, x), a plain
    // transpose. The last case stretches two columns over four, each appearing twice.
    const c cases[] = {
        {false,
         false,
         false,
         {1, 0, 3, 3},
         {0, p(0, 0), p(1, 0), 0, 0, p(0, 1), p(1, 1), 0, 0, p(0, 2), p(1, 2), 0, 0, 0, 0, 0}},
        {true,
         false,
         false,
         {0, 0, 2, 3},
         {p(1, 0), p(0, 0), 0, 0, p(1, 1), p(0, 1), 0, 0, p(1, 2), p(0, 2), 0, 0, 0, 0, 0, 0}},
        {false,
         true,
         false,
         {0, 0, 2, 3},
         {p(0, 2), p(1, 2), 0, 0, p(0, 1), p(1, 1), 0, 0, p(0, 0), p(1, 0), 0, 0, 0, 0, 0, 0}},
        {false,
         false,
         true,
         {0, 0, 3, 2},
         {p(1, 0), p(1, 1), p(1, 2), 0, p(0, 0), p(0, 1), p(0, 2), 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {true,
         false,
         true,
         {0, 0, 3, 2},
         {p(0, 0), p(0, 1), p(0, 2), 0, p(1, 0), p(1, 1), p(1, 2), 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {false,
         false,
         false,
         {0, 0, 4, 3},
         {p(0, 0), p(0, 0), p(1, 0), p(1, 0), p(0, 1), p(0, 1), p(1, 1), p(1, 1), p(0, 2), p(0, 2), p(1, 2), p(1, 2), 0,
          0, 0, 0}},
    };
    for (const auto& k : cases) {
        draw_state st;
        st.flip_x = k.fx;
        st.flip_y = k.fy;
        st.swap = k.swap;
        surface s(4, 4, 0);
        sw_draw_bitmap(s.pixels.data(), s.light.data(), 4, *b, k.d, rect{0, 0, 2, 3}, st);
        EXPECT_EQ(s.pixels, k.want) << k.fx << k.fy << k.swap;
    }
}

// One to one, the part of the source rectangle outside the bitmap draws
// nothing (and is never read); the rest lands where it would have anyway.
TEST(SoftwareDrawing, OneToOneSourcesAreCutToTheBitmap)
{
    std::vector<std::uint32_t> px(16);
    for (int i = 0; i < 16; ++i)
        px[i] = std::uint32_t((i / 4) * 16 + i % 4 + 1);
    const auto b = make_bitmap(4, 4, px);
    struct c {
        rect d, s;
    };
    // Each pair has equal sizes, so no scaling takes part. In the second, the source starts at
    // (−1, −2), so drawing begins at target (1, 2) with texel (0, 0). The fourth and fifth lie
    // wholly outside the bitmap and draw nothing; the last lies wholly inside.
    for (const c k : {c{{1, 1, 5, 5}, {2, 2, 6, 6}}, c{{0, 0, 4, 4}, {-1, -2, 3, 2}}, c{{3, 0, 8, 2}, {-2, 3, 3, 5}},
                      c{{0, 0, 4, 4}, {4, 0, 8, 4}}, c{{0, 0, 4, 4}, {0, -4, 4, 0}}, c{{2, 2, 6, 6}, {0, 0, 4, 4}}}) {
        surface s(8, 8, 0);
        sw_draw_bitmap(s.pixels.data(), s.light.data(), 8, *b, k.d, k.s, draw_state());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The source position is worked out from the uncut rectangles, so cutting that
                // also shifted the picture would fail here.
                const int sx = x - k.d.x0 + k.s.x0, sy = y - k.d.y0 + k.s.y0;
                const bool drawn =
                    x >= k.d.x0 && x < k.d.x1 && y >= k.d.y0 && y < k.d.y1 && sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
                EXPECT_EQ(s.at(x, y), drawn ? std::uint32_t(sy * 16 + sx + 1) : 0u)
                    << "(" << x << ", " << y << ") for source " << k.s.x0 << "," << k.s.y0;
            }
    }
}

TEST(SoftwareDrawing, QuadsStayInsideTheTarget)
{
    // An 8 × 8 target inside a 12-pixel-wide buffer of 10 rows: a quad that
    // reaches far past every side writes only the target.
    surface s(12, 10, 0x00ABCDEF);
    const quad q = rect_mapping({-20, -20, 30, 30}, {0, 0, 1, 1}, false, false, false);
    // The target's size is passed apart from the pitch of 12, so the four columns and two rows
    // beyond it show any stray write. The null source fills with white.
    sw_draw_quad(s.pixels.data(), s.light.data(), 12, point{8, 8}, nullptr, draw_state(), q);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(s.at(x, y), (x < 8 && y < 8) ? 0x00FFFFFFu : 0x00ABCDEFu) << x << "," << y;
    // A clip partly outside the target is cut to it.
    surface t(12, 10, 0x00ABCDEF);
    // With a single texel every drawn pixel is 1, so the check is about coverage alone: the clip
    // {6, −5, 40, 3} is cut to columns 6 and 7 and rows 0 to 2.
    const auto b = make_bitmap(1, 1, {0x00000001});
    sw_draw_quad_clipped(t.pixels.data(), t.light.data(), 12, point{8, 8}, b.get(), draw_state(), q,
                         rect{6, -5, 40, 3});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(t.at(x, y), (x >= 6 && x < 8 && y < 3) ? 0x00000001u : 0x00ABCDEFu) << x << "," << y;
}

TEST(SoftwareDrawing, ConvexQuadsInsideTheTargetMatchTheUnclippedWalk)
{
    raster_test::pixel_source src(5);
    const auto b = make_bitmap(16, 16, src.pixels(256));
    std::mt19937 rng(3);
    // The radius runs from 4 to 17 about the centre (20, 20), so the corners stay between 3 and 37
    // and the target's edges never cut the quad. Both ways of drawing must then agree exactly.
    for (int trial = 0; trial < 100; ++trial) {
        // A rotated, scaled square well inside a 40 × 40 target.
        const double a = (rng() % 6283) / 1000.0, r = 4 + rng() % 14;
        quad q;
        for (int i = 0; i < 4; ++i) {
            const double th = a + i * 1.5707963267948966;
            // Corners go round in quarter turns, and the texture corners follow in step: (0, 0),
            // (16, 0), (16, 16), (0, 16), in 16.16 like the positions.
            q[i] = vertex{int((20 + r * std::cos(th)) * 65536), int((20 + r * std::sin(th)) * 65536),
                          (i == 1 || i == 2) ? 16 << 16 : 0, i >= 2 ? 16 << 16 : 0};
        }
        surface via_sw(40, 40), direct(40, 40);
        const draw_state st = state(int(rng() % 3), std::uint8_t(rng() % 2 ? 255 : 99));
        sw_draw_quad(via_sw.pixels.data(), via_sw.light.data(), 40, {40, 40}, b.get(), st, q);
        raster_quad(direct.pixels.data(), direct.light.data(), 40, b.get(), st, q.data(), 4);
        ASSERT_EQ(via_sw.pixels, direct.pixels) << trial;
    }
}

TEST(RasterEntries, ColourSpanDispatcher)
{
    surface s(4, 1, 0x00FFFFFF, 0x00FFFFFF);
    // Equal colours are copied whatever the light, and the count of 3 leaves the fourth pixel
    // white.
    raster_span_colour_dispatch(s.pixels.data(), s.light.data(), 0, 0, 0x00102030, 0x00102030, 3);
    EXPECT_EQ(s.pixels, (std::vector<std::uint32_t>{0x00102030, 0x00102030, 0x00102030, 0x00FFFFFF}));
    // Different colours mix through the light (full here: the lit colour).
    raster_span_colour_dispatch(s.pixels.data(), s.light.data(), 0, 0, 0x00000000, 0x00AABBCC, 2);
    EXPECT_EQ(s.pixels[0], 0x00AABBCCu);
    // light_subtract runs the subtract rule on the light buffer.
    raster_span_colour_dispatch(s.pixels.data(), s.light.data(), 0, 5, 0x00010203, 0x00010203, 4);
    // The light is still full from the start, as the two mode 0 calls wrote pixels only: 0xFFFFFF
    // − 0x010203 = 0xFEFDFC.
    EXPECT_EQ(s.light, std::vector<std::uint32_t>(4, 0x00FEFDFC));
    const surface before = s;
    raster_span_colour_dispatch(s.pixels.data(), s.light.data(), 0, 7, 0x00010203, 0x00010203, 4);
    EXPECT_EQ(s.pixels, before.pixels);
    EXPECT_EQ(s.light, before.light);
}
