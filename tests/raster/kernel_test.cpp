// The one-to-one and span kernel families against the reference model:
// every variant, widths 0 to 17 (heads, four-pixel bodies, tails; the
// one-to-one kernels to 40, for their eight- and sixteen-pixel bodies), starts
// at every alignment, sources wider than the block, exact words everywhere
// and no word outside the block touched; the one-to-one kernels at every
// vector level this processor runs.

#include <gtest/gtest.h>

#include "mirrorpane/raster/rect_kernels.hpp"
#include "mirrorpane/raster/simd_level.hpp"
#include "mirrorpane/raster/span_kernels.hpp"
#include "reference.hpp"

using namespace corvane::mirrorpane;
using raster_test::reference_rule;

namespace {

constexpr int pitch = 24, rows = 5;

// Every vector level this processor runs; the kernels go back to the best one after.
std::vector<simd_level> simd_levels()
{
    std::vector<simd_level> levels = {simd_level::base};
    if (best_simd_level() == simd_level::avx2)
        levels.push_back(simd_level::avx2);
    return levels;
}

struct best_simd_level_after {
    ~best_simd_level_after() { set_simd_level(best_simd_level()); }
};

struct buffers {
    std::vector<std::uint32_t> dst, light, unlit, lit;
};

buffers make_buffers(raster_test::pixel_source& src)
{
    return {src.pixels(pitch * rows), src.lights(pitch * rows), src.pixels(pitch * rows), src.pixels(pitch * rows)};
}

} // namespace

TEST(RectKernels, BitmapKernelsMatchTheModel)
{
    // Wide enough for two sixteen-pixel bodies and an eight-pixel one, every
    // start within 32 bytes.
    constexpr int wide_pitch = 56;
    raster_test::pixel_source src(7, true);
    const best_simd_level_after restore;
    for (const simd_level level : simd_levels()) {
        set_simd_level(level);
        for (int k = 0; k < raster_variant_count; ++k) {
            for (std::uint32_t w = 0; w <= 40; ++w) {
                for (int start = 0; start < 8; ++start) {
                    const std::uint32_t h = 1 + (w + start) % 3;
                    buffers b = {src.pixels(wide_pitch * rows), src.lights(wide_pitch * rows),
                                 src.pixels(wide_pitch * rows), src.pixels(wide_pitch * rows)};
                    std::vector<std::uint32_t> expect = b.dst;
                    const int sstart = 2 + (7 - start); // the source misaligned differently
                    const int spitch = wide_pitch - 1;
                    for (std::uint32_t y = 0; y < h; ++y)
                        for (std::uint32_t x = 0; x < w; ++x) {
                            const std::size_t o = y * wide_pitch + start + x, so = y * spitch + sstart + x;
                            expect[o] = reference_rule(k, expect[o], b.light[o], b.unlit[so], b.lit[so]);
                        }
                    // Unread sources are passed as null.
                    const bool mixed = k >= 5 && k <= 9, lit = k >= 10 && k <= 14;
                    raster_rect_bitmap[k](b.dst.data() + start, b.light.data() + start, wide_pitch,
                                          lit ? nullptr : b.unlit.data() + sstart,
                                          (mixed || lit) ? b.lit.data() + sstart : nullptr, spitch, w, h);
                    ASSERT_EQ(b.dst, expect)
                        << "variant " << k << " width " << w << " start " << start << " vector level " << int(level);
                }
            }
        }
    }
}

TEST(RectKernels, ColourKernelsMatchTheModel)
{
    raster_test::pixel_source src(8);
    for (int k = 0; k < raster_variant_count; ++k) {
        for (int trial = 0; trial < 12; ++trial) {
            const std::uint32_t w = std::uint32_t(trial + 6 * (k % 2)) % 18;
            const int start = trial % 4;
            // Colours of every kind, including the ones colour kernels decide on
            // once: transparent, opaque, partial, equal and different pairs.
            std::uint32_t u = src.pixel(), v = trial % 3 == 0 ? u : src.pixel();
            if (trial == 1)
                u = v = 0xFF000000;
            buffers b = make_buffers(src);
            std::vector<std::uint32_t> expect = b.dst;
            for (std::uint32_t y = 0; y < 3; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::size_t o = y * pitch + start + x;
                    expect[o] = reference_rule(k, expect[o], b.light[o], u, v);
                }
            raster_rect_colour[k](b.dst.data() + start, b.light.data() + start, pitch, u, v, w, 3);
            ASSERT_EQ(b.dst, expect) << "variant " << k << " width " << w << std::hex << " u " << u << " v " << v;
        }
    }
}

TEST(RectKernels, EmptyBlocksTouchNothing)
{
    for (int k = 0; k < raster_variant_count; ++k) {
        std::uint32_t d = 0x12345678;
        // Null sources and light: an empty block must not read them.
        raster_rect_bitmap[k](&d, nullptr, 1, nullptr, nullptr, 1, 0, 5);
        raster_rect_bitmap[k](&d, nullptr, 1, nullptr, nullptr, 1, 5, 0);
        raster_rect_colour[k](&d, nullptr, 1, 0, 0, 0, 3);
        EXPECT_EQ(d, 0x12345678u) << k;
    }
}

namespace {

// The model of a bitmap span: the first sample half a step in, arithmetic
// shifts, 32-bit steps, each sample clamped into the box.
void model_span(int k, std::uint32_t* d, const std::uint32_t* l, const std::uint32_t* us, const std::uint32_t* vs,
                int spitch, const texel_box& box, std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv,
                std::uint32_t n)
{
    const auto half = [](std::int32_t s) { return s >= 0 ? s / 2 : -((-std::int64_t(s) + 1) / 2); };
    std::int64_t cu = u + half(du), cv = v + half(dv);
    for (std::uint32_t i = 0; i < n; ++i, cu += du, cv += dv) {
        const std::int32_t tu = std::clamp<std::int32_t>(std::int32_t(cu) >> 16, box.u0, box.u1 - 1);
        const std::int32_t tv = std::clamp<std::int32_t>(std::int32_t(cv) >> 16, box.v0, box.v1 - 1);
        const std::size_t a = std::size_t(tv) * spitch + tu;
        d[i] = reference_rule(k, d[i], l[i], us[a], vs[a]);
    }
}

} // namespace

TEST(SpanKernels, BitmapSpansMatchTheModel)
{
    raster_test::pixel_source src(9, true);
    constexpr int sw = 8, sh = 8;
    const texel_box box{0, 0, sw, sh};
    for (int k = 0; k < raster_variant_count; ++k) {
        for (std::uint32_t n = 0; n <= 17; ++n) {
            for (int start = 0; start < 4; ++start) {
                std::vector<std::uint32_t> d = src.pixels(24), l = src.lights(24);
                const std::vector<std::uint32_t> us = src.pixels(sw * sh), vs = src.pixels(sw * sh);
                // A line that stays inside the source: from one random point to
                // another, in 16.16.
                auto& rng = src.rng();
                const std::int32_t u0 = std::int32_t(rng() % (sw << 16)), v0 = std::int32_t(rng() % (sh << 16));
                const std::int32_t u1 = std::int32_t(rng() % (sw << 16)), v1 = std::int32_t(rng() % (sh << 16));
                const std::int32_t du = n ? (u1 - u0) / std::int32_t(n) : 0, dv = n ? (v1 - v0) / std::int32_t(n) : 0;
                std::vector<std::uint32_t> expect = d;
                model_span(k, expect.data() + start, l.data() + start, us.data(), vs.data(), sw, box, u0, v0, du, dv,
                           n);
                raster_span_bitmap[k](d.data() + start, l.data() + start, us.data(), vs.data(), sw, box, u0, v0, du, dv,
                                      n);
                ASSERT_EQ(d, expect) << "variant " << k << " count " << n << " start " << start;
            }
        }
    }
}

TEST(SpanKernels, SamplingExamples)
{
    // A source row of texels 0 to 7 whose words are their own index.
    std::vector<std::uint32_t> row(8);
    for (std::uint32_t i = 0; i < 8; ++i)
        row[i] = i;
    const texel_box box{0, 0, 8, 1};
    struct sampling {
        std::int32_t u, du;
        std::vector<std::uint32_t> texels;
    };
    const sampling cases[] = {
        {0, 0x8000, {0, 0, 1, 1}},         // step 0.5: 0.25, 0.75, 1.25, 1.75
        {0, 0x20000, {1, 3, 5, 7}},        // step 2.0: 1.0, 3.0, 5.0, 7.0
        {0x40000, -0x10000, {3, 2, 1, 0}}, // backwards from 4.0: 3.5 ... 0.5
        {0x30000, 0, {3, 3, 3, 3}},        // zero step: the start texel
        // Step −3 units halves to −2: a start just past texel 2 stays in 2.
        {0x30000 + 1, -3, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> d(4, 0xFFFFFFFF);
        raster_span_bitmap[int(raster_variant::copy)](d.data(), nullptr, row.data(), nullptr, 8, box, c.u, 0, c.du, 0,
                                                      4);
        EXPECT_EQ(d, c.texels) << "u " << c.u << " du " << c.du;
    }
}

TEST(SpanKernels, SamplesAreClampedIntoTheBox)
{
    std::vector<std::uint32_t> src(4 * 3);
    for (std::uint32_t i = 0; i < src.size(); ++i)
        src[i] = i;
    // The box is the middle 2 × 1 texels (1, 1) and (2, 1).
    const texel_box box{1, 1, 3, 2};
    std::vector<std::uint32_t> d(6, 0xFFFFFFFF);
    // From texel −1 to texel 4 along row 0: clamped to (1, 1) and (2, 1).
    raster_span_bitmap[int(raster_variant::copy)](d.data(), nullptr, src.data(), nullptr, 4, box, -0x10000, 0, 0x10000,
                                                  0, 6);
    EXPECT_EQ(d, (std::vector<std::uint32_t>{5, 5, 5, 6, 6, 6}));
    // An empty box draws nothing.
    std::vector<std::uint32_t> e(2, 0xABCDEF01);
    raster_span_bitmap[int(raster_variant::copy)](e.data(), nullptr, src.data(), nullptr, 4, texel_box{2, 0, 2, 3}, 0,
                                                  0, 0x10000, 0, 2);
    EXPECT_EQ(e, (std::vector<std::uint32_t>{0xABCDEF01, 0xABCDEF01}));
}

TEST(SpanKernels, LightWordsBelongToThePixelNotTheTexel)
{
    // One texel sampled for the whole span; light word i is used for pixel i.
    const std::uint32_t texel = 0x00FFFFFF, black = 0;
    std::vector<std::uint32_t> d(3, 0x00123456);
    const std::vector<std::uint32_t> light = {0, 0x00808080, 0x00FFFFFF};
    raster_span_bitmap[int(raster_variant::mix_copy)](d.data(), light.data(), &black, &texel, 1, texel_box{0, 0, 1, 1},
                                                      0, 0, 0, 0, 3);
    EXPECT_EQ(d, (std::vector<std::uint32_t>{0, 0x00808080, 0x00FFFFFF}));
}

TEST(SpanKernels, ColourSpansMatchTheModel)
{
    raster_test::pixel_source src(10);
    for (int k = 0; k < raster_variant_count; ++k) {
        for (std::uint32_t n = 0; n <= 17; ++n) {
            const std::uint32_t u = src.pixel(), v = n % 4 == 0 ? u : src.pixel();
            std::vector<std::uint32_t> d = src.pixels(20), l = src.lights(20);
            std::vector<std::uint32_t> expect = d;
            const int start = int(n % 3);
            for (std::uint32_t i = 0; i < n; ++i)
                expect[start + i] = reference_rule(k, expect[start + i], l[start + i], u, v);
            raster_span_colour[k](d.data() + start, l.data() + start, u, v, n);
            ASSERT_EQ(d, expect) << "variant " << k << " count " << n;
        }
    }
}
