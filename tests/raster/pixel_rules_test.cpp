// The 21 pixel rules on single pixels: the worked examples, and every rule
// against the reference model on many random words.

#include <gtest/gtest.h>

#include "mirrorpane/raster/rect_kernels.hpp"
#include "reference.hpp"

using namespace corvane::mirrorpane;
using raster_test::reference_rule;

namespace {

// Runs variant k's one-to-one bitmap kernel on a single pixel.
std::uint32_t run(raster_variant k, std::uint32_t d, std::uint32_t l, std::uint32_t u, std::uint32_t v)
{
    // The kernel writes through the address of the by-value d, so the caller's word stays as it
    // was and the return value is what the rule left. A rule that skips the pixel gives d back
    // unchanged.
    raster_rect_bitmap[int(k)](&d, &l, 1, &u, &v, 1, 1, 1);
    return d;
}

struct example {
    const char* what;
    raster_variant k;
    std::uint32_t d, l, u, v, expected;
};

} // namespace

TEST(PixelRules, WorkedExamples)
{
    using enum raster_variant;
    // The first row traced: S has T 128 and colour 0, so each channel is 0 + 255 × 128 / 255 =
    // 128, or 0x80, and T is 0 × 128 / 255 = 0. In the half-light row each channel is (0 × 127 +
    // 255 × 128) / 255 = 128.
    const example cases[] = {
        {"black t128 over white: mid grey", blend, 0x00FFFFFF, 0, 0x80000000, 0, 0x00808080},
        {"over with t 0 copies S whole", blend, 0x12345678, 0, 0x00ABCDEF, 0, 0x00ABCDEF},
        {"over with t 255 leaves D", blend, 0x12345678, 0, 0xFF0000FF, 0, 0x12345678},
        {"add onto transparent", add, 0xFF0F0F0F, 0, 0x00202020, 0, 0x002F2F2F},
        {"add saturates", add, 0x00F0F0F0, 0, 0x00202020, 0, 0x00FFFFFF},
        {"add ignores source T", add, 0x00010203, 0, 0x80010101, 0, 0x00020304},
        {"subtract clamps", subtract, 0x00101010, 0, 0x00202020, 0, 0x00000000},
        {"keyed skips only 0xFF000000", keyed_copy, 0x00112233, 0, 0xFF000000, 0, 0x00112233},
        {"keyed copies transparent blue", keyed_copy, 0x00112233, 0, 0xFF000001, 0, 0xFF000001},
        {"light keyed clears T", light_keyed_copy, 0x00112233, 0, 0xFF000001, 0, 0x00000001},
        {"mix copy half light", mix_copy, 0x00555555, 0x00808080, 0x00000000, 0x00FFFFFF, 0x00808080},
        {"mix copy full light writes V whole", mix_copy, 0, 0x00FFFFFF, 0x00111111, 0x40203040, 0x40203040},
        {"mix copy dark writes U whole", mix_copy, 0, 0, 0x00111111, 0x40203040, 0x00111111},
        {"mix copy blue 254", mix_copy, 0, 0x00FFFFFE, 0x00000064, 0x40203040,
         0x00203000 | ((0x64 * 1 + 0x40 * 254) / 255)},
        {"lit copy dark is opaque black", lit_copy, 0x00123456, 0, 0, 0x00FFFFFF, 0x00000000},
        {"mix blend t128 full light, V black", mix_blend, 0x00FFFFFF, 0x00FFFFFF, 0x80000000, 0x00000000, 0x00808080},
        {"light max per channel", light_max, 0x00300010, 0, 0x00102030, 0, 0x00302030},
        {"light copy clears T", light_copy, 0x00999999, 0, 0x40102030, 0, 0x00102030},
    };
    // Kernel and model are both held to the literal, so the failure label tells which of the two
    // departs from the table.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.k, c.d, c.l, c.u, c.v), c.expected) << c.what;
        EXPECT_EQ(reference_rule(int(c.k), c.d, c.l, c.u, c.v), c.expected) << c.what << " (model)";
    }
}

TEST(PixelRules, EveryRuleMatchesTheModelOnRandomWords)
{
    // Wild words break premultiplication, so channel sums in the over rules can pass 255 and have
    // to wrap modulo 256 as the model does.
    raster_test::pixel_source src(1234, true);
    for (int k = 0; k < raster_variant_count; ++k) {
        for (int i = 0; i < 20000; ++i) {
            // The declarators are evaluated left to right, so the fixed seed gives the same
            // sequence of d, l, u, v on each run.
            const std::uint32_t d = src.pixel(), l = src.light(), u = src.pixel(), v = src.pixel();
            ASSERT_EQ(run(raster_variant(k), d, l, u, v), reference_rule(k, d, l, u, v))
                << "variant " << k << std::hex << " d " << d << " l " << l << " u " << u << " v " << v;
        }
    }
}
