/*
 * Checks the integer colour arithmetic that drawing builds on, with bytes worked out in advance
 * and with random transforms. A transform holds a row of three weights and an offset for red,
 * green and blue, where a weight of 255 means one. The tests build transforms from three colours,
 * apply them to pixels, chain and blend them, and compare a composed transform with its parts
 * applied in turn. The later tests cover the draw state, which carries two transforms, an opacity
 * and a blend mode, and combine these into a fill colour.
 */
#include "mirrorpane/colour_transform.hpp"
#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/pixel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace corvane::mirrorpane {
namespace {

using bytes12 = std::array<std::uint8_t, 12>;

// The weights of one lie on the diagonal, at bytes 0, 5 and 10; bytes 3, 7 and 11 are the offsets.
const bytes12 identity_bytes = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};

TEST(ColourTransform, BuiltFromThreeColours)
{
    // The first colour fills the diagonal, the second adds 0.3, 0.6 and 0.1 of its channel across
    // that channel's row, and the third is the offset. For the red row of 0x804020, 0x102030,
    // 0x050607 that is 128 + 4 = 132, then 9, 1 and 5, with 4.8, 9.6 and 1.6 rounded down.
    const struct {
        std::uint32_t a, b, c;
        bytes12 rows;
    } cases[] = {
        {0xFFFFFF, 0, 0, identity_bytes},
        {0xAAFFFFFF, 0xBB000000, 0xCC000000, identity_bytes}, // top bytes ignored
        {0, 0, 0, {}},
        {0, 0x0000FF, 0, {0, 0, 0, 0, 0, 0, 0, 0, 76, 153, 25, 0}},
        {0, 0, 0x123456, {0, 0, 0, 0x12, 0, 0, 0, 0x34, 0, 0, 0, 0x56}},
        {0x804020, 0x102030, 0x050607, {132, 9, 1, 5, 9, 83, 3, 6, 14, 28, 36, 7}},
        {0xFF0000, 0x010000, 0, {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, // 0.3, 0.6, 0.1 floor to 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour_transform(c.a, c.b, c.c).bytes(), c.rows) << std::hex << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(colour_transform(0xFFFFFF, 0, 0), colour_transform());
    EXPECT_EQ(colour_transform(0, 0, 0), colour_transform::zero());
    // Byte sums wrap: a red of 255 plus 30 % of a luminance red of 100.
    EXPECT_EQ(colour_transform(0xFF0000, 0x640000, 0)[0].m0, std::uint8_t(255 + 30));
}

TEST(ColourTransform, Apply)
{
    const colour_transform t(0x804020, 0x102030, 0x050607);
    // The weighted sum is divided by 255 once and the offset added afterwards. For t and
    // 0x80123456, red is (132 * 18 + 9 * 52 + 1 * 86) / 255 = 11, plus 5 gives 16, or 0x10. The
    // top byte passes through and does not scale the offset.
    const struct {
        colour_transform transform;
        std::uint32_t in, out;
    } cases[] = {
        {colour_transform(), 0x7F123456, 0x7F123456},
        {colour_transform(), 0xFF000000, 0xFF000000},
        {colour_transform::zero(), 0x80404040, 0x80000000},
        {colour_transform(0, 0x0000FF, 0), 0x00FFFFFF, 0x000000FE},
        {t, 0x00FFFFFF, 0x00936555}, // white: each channel m0 + m1 + m2 + o
        {t, 0x80123456, 0x80101819},
        {colour_transform(0, 0, 0x00FF00), 0x33ABCDEF, 0x3300FF00}, // paints every pixel
        // Out of range: clamped per channel, never spilling into the neighbour.
        {colour_transform(bytes12{255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 200}), 0x00FFFFFF, 0x00FF00FF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.transform.apply(c.in), c.out) << std::hex << c.in;
}

TEST(ColourTransform, ComposeAppendInterpolateAndHash)
{
    const colour_transform t(0x804020, 0x102030, 0x050607);
    const colour_transform u(0x404040, 0x303030, 0x101010);
    EXPECT_EQ(colour_transform::compose(colour_transform(), t), t);
    EXPECT_EQ(colour_transform::compose(t, colour_transform()), t);
    // Any twelve bytes, in range or not, come back through the identity.
    std::mt19937 rng(94);
    // The identity multiplies by 255 and divides by 255 again, so no byte loses anything to
    // rounding.
    for (int round = 0; round < 100; ++round) {
        bytes12 any{};
        for (std::uint8_t& v : any)
            v = std::uint8_t(rng());
        const colour_transform x(any);
        EXPECT_EQ(colour_transform::compose(colour_transform(), x).bytes(), any);
        EXPECT_EQ(colour_transform::compose(x, colour_transform()).bytes(), any);
    }
    // The first argument is applied first, so the two orders differ. The red row of u is 78, 28,
    // 4, 16, and the first byte here is (78 * 132 + 28 * 9 + 4 * 14) / 255 = 41, rounded down.
    EXPECT_EQ(colour_transform::compose(t, u).bytes(), (bytes12{41, 12, 1, 18, 10, 30, 1, 18, 11, 17, 9, 18}));
    EXPECT_EQ(colour_transform::compose(u, t).bytes(), (bytes12{40, 17, 2, 13, 7, 31, 2, 11, 7, 15, 10, 11}));
    colour_transform appended = t;
    appended.append(u);
    EXPECT_EQ(appended, colour_transform::compose(t, u));

    using r = boost::rational<int>;
    // The ratio is the share of the first transform. At 2/6, which reduces to 1/3, the first byte
    // is (132 + 2 * 78) / 3 = 96.
    EXPECT_EQ(colour_transform::interpolate(t, u, r(1)), t);
    EXPECT_EQ(colour_transform::interpolate(t, u, r(0)), u);
    EXPECT_EQ(colour_transform::interpolate(t, u, r(2, 6)).bytes(),
              (bytes12{96, 21, 3, 12, 12, 89, 3, 12, 14, 28, 57, 13}));
    // Constructing the rational with a zero denominator throws, before interpolate() is entered.
    EXPECT_THROW(colour_transform::interpolate(t, u, r(1, 0)), boost::bad_rational);

    EXPECT_EQ(colour_transform().hash(), 4248598686213576728ull);
    EXPECT_EQ(colour_transform::zero().hash(), 7110546404675862471ull);
    EXPECT_EQ(t.hash(), 8797676938395910789ull);
    EXPECT_NE(t, u);
    EXPECT_EQ(colour_transform(t.bytes()), t);
}

// A transform whose outputs stay within 0..255: each row's weights and offset
// add up to at most 255.
colour_transform random_in_range(std::mt19937& rng, bool whole_weights)
{
    // Staying in range matters because apply() clamps. A clamp between two separate steps could
    // not be reproduced by one composed transform.
    colour_transform t = colour_transform::zero();
    for (int k = 0; k < 3; ++k) {
        auto& row = t[k];
        if (whole_weights) {
            // At most one weight of 255 per row: channel selection with an offset.
            const int pick = int(rng() % 4);
            std::uint8_t* w[3] = {&row.m0, &row.m1, &row.m2};
            if (pick < 3)
                *w[pick] = 255;
            row.o = pick < 3 ? 0 : std::uint8_t(rng() % 256);
        } else {
            // What remains of the row's 255. Each draw lies between 0 and left, so the four bytes
            // cannot add up to more than 255, and left + 1 is at least 1 for the modulo.
            int left = 255;
            for (std::uint8_t* w : {&row.m0, &row.m1, &row.m2, &row.o}) {
                const int v = int(rng() % unsigned(left + 1));
                *w = std::uint8_t(v);
                left -= v;
            }
        }
    }
    return t;
}

TEST(ColourTransform, ComposingMatchesApplyingInTurn)
{
    // A fixed seed makes a failure repeatable, since std::mt19937 yields the same sequence
    // everywhere.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 400; ++round) {
        const bool whole = round % 2 == 0;
        const colour_transform a = random_in_range(rng, whole), b = random_in_range(rng, whole);
        const colour_transform ab = colour_transform::compose(a, b);
        for (int sample = 0; sample < 20; ++sample) {
            const std::uint32_t x = rng();
            const std::uint32_t composed = ab.apply(x), in_turn = b.apply(a.apply(x));
            if (whole) {
                // Whole-unit weights divide exactly: the two agree bit for bit.
                ASSERT_EQ(composed, in_turn) << std::hex << x;
                continue;
            }
            // Integer matrices floor each partial product. With E the exact value,
            // applying in turn lies in (E - 2, E] and the composition in (E - 5, E],
            // so they differ by -4 to +1 per channel.
            EXPECT_EQ(composed >> 24, in_turn >> 24);
            // Applying in turn rounds down twice, losing less than 2. Composing rounds three
            // weights and the offset, and applying the result rounds once more, so it loses less
            // than 5.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int c = int((composed >> shift) & 0xFF), t = int((in_turn >> shift) & 0xFF);
                ASSERT_GE(c - t, -4) << std::hex << x;
                ASSERT_LE(c - t, 1) << std::hex << x;
            }
        }
    }
}

TEST(DrawState, DefaultsAndTransformAccess)
{
    draw_state s;
    EXPECT_EQ(s.opacity, 255);
    EXPECT_EQ(s.blend_mode, blend_mode::normal);
    EXPECT_EQ(s.colour_transform(0), colour_transform());
    EXPECT_EQ(s.colour_transform(1), colour_transform());
    EXPECT_FALSE(s.flip_x || s.flip_y || s.swap);

    const colour_transform tint(0, 0x00FF00, 0);
    // Without an index the transform goes into both slots; with an index it goes into one.
    s.set_colour_transform(tint);
    EXPECT_EQ(s.colour_transform(0), tint);
    EXPECT_EQ(s.colour_transform(1), tint);
    s.set_colour_transform(1, colour_transform());
    EXPECT_EQ(s.colour_transform(0), tint);
    EXPECT_EQ(s.colour_transform(1), colour_transform());
    // The accessor returns a reference into transforms, so assigning through it changes the state.
    s.colour_transform(0) = colour_transform::zero();
    EXPECT_EQ(s.transforms[0], colour_transform::zero());
}

TEST(DrawState, CarriesEachBlendMode)
{
    const struct {
        blend_mode mode;
        std::int32_t value;
    } modes[] = {
        {blend_mode::normal, 0},       {blend_mode::add, 1},       {blend_mode::subtract, 2},
        {blend_mode::light_add, 3},    {blend_mode::light_max, 4}, {blend_mode::light_subtract, 5},
        {blend_mode::light_normal, 6},
    };
    // The numeric values and the four-byte size are both fixed here, so reordering the enumerators
    // would fail the table.
    static_assert(sizeof(blend_mode) == 4);
    for (const auto& m : modes) {
        draw_state s;
        s.blend_mode = m.mode;
        const draw_state copy = s; // a plain value, copied into every call
        EXPECT_EQ(static_cast<std::int32_t>(copy.blend_mode), m.value);
        EXPECT_EQ(copy, s);
        EXPECT_LT(m.value, blend_mode_count);
    }
    draw_state other;
    other.blend_mode = static_cast<blend_mode>(7); // held as is; draws nothing
    EXPECT_EQ(static_cast<std::int32_t>(other.blend_mode), 7);
}

TEST(PixelOpacity, ScalesColourAndAlpha)
{
    // Transparency is turned into alpha, scaled and turned back. Opaque black at 77 keeps alpha 77
    // and stores 255 - 77 = 0xB2. Opacity 0 also clears the colour, giving transparent black.
    const struct {
        std::uint32_t in;
        std::uint32_t opacity;
        std::uint32_t out;
    } cases[] = {
        {0x00FF8040, 128, 0x7F804020}, {0x80404040, 128, 0xC0202020}, {0x00FF8040, 255, 0x00FF8040},
        {0x80404040, 255, 0x80404040}, {0x00FF8040, 0, 0xFF000000},   {0x80404040, 0, 0xFF000000},
        {0x00000000, 77, 0xB2000000},  {0xFF000000, 200, 0xFF000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale_pixel_opacity(c.in, c.opacity), c.out) << std::hex << c.in << " x " << std::dec << c.opacity;
}

// The colour a fill draws with: c as a diagonal multiplier, then the state's
// transform, applied to white and scaled by the opacity.
std::uint32_t fill_colour(std::uint32_t c, const draw_state& s, int k)
{
    // White times the diagonal c gives exactly c, so the state's transform acts on the fill colour
    // itself. Opacity comes last.
    const colour_transform t = colour_transform::compose(colour_transform(c, 0, 0), s.colour_transform(k));
    return scale_pixel_opacity(t.apply(0x00FFFFFF), s.opacity);
}

TEST(DrawState, FillColoursFollowTheTransformsAndOpacity)
{
    draw_state s;
    EXPECT_EQ(fill_colour(0x00FF0000, s, 0), 0x00FF0000u);
    EXPECT_EQ(fill_colour(0xFF0000FF, s, 0), 0x000000FFu) << "the colour's transparency byte plays no part";
    s.opacity = 128;
    EXPECT_EQ(fill_colour(0x00FF0000, s, 0), 0x7F800000u);
    s.opacity = 255;
    // Slot 0 alone is zeroed, so the same fill turns opaque black through slot 0 and stays white
    // through slot 1.
    s.set_colour_transform(0, colour_transform::zero());
    EXPECT_EQ(fill_colour(0x00FFFFFF, s, 0), 0x00000000u);
    EXPECT_EQ(fill_colour(0x00FFFFFF, s, 1), 0x00FFFFFFu);
}

} // namespace
} // namespace corvane::mirrorpane
