/*
 * Pins with worked values how a tile's integer draw flags, frame word and opacity become the
 * opacity, colour values, glow and blit flags of a draw. Results are compared as exact integers,
 * so a change in rounding or in the order of the tints fails here. The last test works on a global
 * flag value that outlives each call: it expects to find zero and leaves zero behind.
 */
#include "engine/game/tile_draw_flags.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

TEST(TileDrawFlags, OpacityFromFaintAndTranslucent)
{
    // Rounding matters: halving 255 by integer division would give 127, but 128 is expected. Both
    // flags together give 192, the sum of 128 and 64, not a quarter of a half.
    const struct {
        int flags, opacity, expected;
    } cases[] = {
        {0, 255, 255},
        {draw_translucent, 255, 128},
        {draw_faint, 255, 64},
        {draw_faint | draw_translucent, 255, 192},
        {draw_translucent, 100, 50},
        {0, 300, 44}, // low byte only
        {draw_faint, 3, 0},
    };
    // std::hex stays set for the rest of the message, so a failing opacity of 100 is printed as
    // 64.
    for (const auto& c : cases)
        EXPECT_EQ(image_draw_for(c.flags, c.opacity).opacity, c.expected) << std::hex << c.flags << " " << c.opacity;
}

TEST(TileDrawFlags, ColourTransformsOfModesAndTints)
{
    // Underwater with darken shows the order: the tint's 0x004040 is halved to 0x002020, whereas
    // darkening first would leave it whole.
    const struct {
        int flags;
        std::uint32_t a, b, c;
        bool glow;
    } cases[] = {
        {0, 0xFFFFFF, 0, 0, false},
        {1, 0, 0xC0803F, 0x3F7FC0, false},
        {5, 0, 0, 0, false},
        {6, 0xFFFFFF, 0, 0, true},
        {7, 0, 0x3F3FC0, 0xC0C03F, false},
        // Underwater halves and adds a blue-green tint.
        {draw_underwater, 0x7F7F7F, 0, 0x004040, false},
        {4 | draw_underwater, 0, 0, 0x7F7F7F + 0x004040, false},
        // Monochrome: the luminance of a + b in every channel, a gone, c grey.
        {draw_monochrome, 0, 0xFFFFFF, 0, false},
        {1 | draw_monochrome, 0, 0x8C8C8C, 0x727272, false},
        // Darken halves all three, after the other tints.
        {draw_darken, 0x7F7F7F, 0, 0, false},
        {draw_underwater | draw_darken, 0x3F3F3F, 0, 0x002020, false},
        {draw_monochrome | draw_darken, 0, 0x7F7F7F, 0, false},
    };
    for (const auto& c : cases) {
        const auto d = image_draw_for(c.flags, 255);
        EXPECT_EQ(d.a, c.a) << std::hex << c.flags;
        EXPECT_EQ(d.b, c.b) << std::hex << c.flags;
        EXPECT_EQ(d.c, c.c) << std::hex << c.flags;
        EXPECT_EQ(d.glow, c.glow) << std::hex << c.flags;
    }
}

TEST(TileDrawFlags, BlitFlags)
{
    EXPECT_EQ(image_draw_for(0, 255).blit_flags, 0);
    EXPECT_EQ(image_draw_for(draw_mirror_x, 255).blit_flags, blit_mirror_x);
    EXPECT_EQ(image_draw_for(draw_mirror_y | draw_turn, 255).blit_flags, blit_mirror_y | blit_turn);
    EXPECT_EQ(image_draw_for(draw_additive | draw_mirror_x | draw_mirror_y, 255).blit_flags,
              blit_additive | blit_mirror_x | blit_mirror_y);
}

TEST(TileDrawFlags, FrameBitsCombineWithTheCallersFlags)
{
    // Mirrors toggle, so a frame's mirror cancels the caller's. Under a frame's turn the caller's
    // mirrors swap axes: for 0xC001 with mirror y, that mirror becomes x and cancels the x from
    // the clear bit 13, while bit 14 supplies the remaining y.
    const struct {
        std::uint16_t frame;
        int flags, expected;
    } cases[] = {
        {0x0001, 0, 0},
        {0x2001, 0, draw_mirror_x},
        {0x2001, draw_mirror_x, 0},
        {0x4001, draw_mirror_x, draw_mirror_x | draw_mirror_y},
        {0x6001, draw_turn, draw_turn | draw_mirror_x | draw_mirror_y}, // the turn flag stays as it is
        // Bits 13 and 15: a plain quarter turn; with the caller's turn both mirrors and no turn.
        {0xA001, 0, draw_turn},
        {0xA001, draw_turn, draw_mirror_x | draw_mirror_y},
        // Bit 15 alone: turned and mirrored horizontally (NOT bit 13).
        {0x8001, 0, draw_turn | draw_mirror_x},
        {0x8001, draw_mirror_x, draw_turn | draw_mirror_x | draw_mirror_y},
        {0xC001, draw_mirror_y, draw_turn | draw_mirror_y},
        // Other flags pass through untouched.
        {0x8001, 0x805, 0x805 | draw_turn | draw_mirror_x},
    };
    for (const auto& c : cases)
        EXPECT_EQ(combine_frame_bits(c.frame, c.flags), c.expected)
            << std::hex << "frame " << c.frame << " flags " << c.flags;
}

TEST(TileDrawFlags, FrameSelectionWrapsAndTakesNegativesUnsigned)
{
    // Wrapping is not counting back from the end: -1 gives the last frame of 4 but the first of 3.
    // A signed remainder would be negative, no usable index.
    EXPECT_EQ(select_frame(0, 3), 0u);
    EXPECT_EQ(select_frame(7, 3), 1u);
    EXPECT_EQ(select_frame(-1, 3), 0u); // 2^64 - 1 is a multiple of 3
    EXPECT_EQ(select_frame(-2, 3), 2u);
    EXPECT_EQ(select_frame(-1, 4), 3u);
    EXPECT_EQ(select_frame(123456, 1), 0u);
}

TEST(TileDrawFlags, GlowRingsFollowTheirFormula)
{
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = 16u * unsigned(i);
        // Only ring 0 needs the upper clamp, as 256 would carry into the next channel. Ring 1 is
        // 0x10F0E0D0; blue reaches zero at ring 6 and green at ring 8, while red ends at 16 and
        // needs no lower clamp.
        const std::uint32_t r = std::min(255, 256 - 16 * i);
        const std::uint32_t g = std::max(0, std::min(255, 256 - 32 * i));
        const std::uint32_t b = std::max(0, std::min(255, 256 - 48 * i));
        EXPECT_EQ(glow_ring_colours[std::size_t(i)], t << 24 | r << 16 | g << 8 | b) << i;
    }
}

TEST(TileDrawFlags, GlobalFlagsExchangeAndRestore)
{
    // Fails if an earlier test in the same run left flags set.
    EXPECT_EQ(global_draw_flags(), 0);
    const int saved = exchange_global_draw_flags(draw_monochrome);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(global_draw_flags(), draw_monochrome);
    EXPECT_EQ(exchange_global_draw_flags(0), draw_monochrome);
    exchange_global_draw_flags(draw_darken);
    restore_global_draw_flags(saved);
    EXPECT_EQ(global_draw_flags(), 0);
}

} // namespace
} // namespace corvane::quorvin
