/*
 * Turns a tile's draw flags into the colour transform, opacity and blit bits of one blit. A colour
 * mode picks three colours, which the tint flags then rewrite in a fixed order; a frame value's
 * own bits are merged into the flags by a separate step. The process-wide flags are only stored
 * here: the conversion does not read them.
 */
#include "engine/game/tile_draw_flags.hpp"

#include <algorithm>
#include <utility>

namespace corvane::quorvin {

namespace {

struct colour_mode {
    std::uint32_t a, b, c;
};

// a weights each channel by itself, b by the luminance, c is added; mode 6 uses
// the glow variant.
constexpr colour_mode colour_modes[8] = {
    {0xFFFFFF, 0x000000, 0x000000}, // 0: as drawn
    {0x000000, 0xC0803F, 0x3F7FC0}, // 1: dark blue to white
    {0x000000, 0x00FF00, 0xFF0000}, // 2: dark red to yellow
    {0x000000, 0xFF0000, 0x00FF00}, // 3: dark green to yellow
    {0x000000, 0x000000, 0xFFFFFF}, // 4: white silhouette
    {0x000000, 0x000000, 0x000000}, // 5: black silhouette
    {0xFFFFFF, 0x000000, 0x000000}, // 6: the glow variant
    {0x000000, 0x3F3FC0, 0xC0C03F}, // 7: dark yellow to white
};

// The mask drops the bit that the shift moves from one channel into the top of the next, so
// 0x010000 gives 0 and not 0x008000.
constexpr std::uint32_t halve(std::uint32_t x) { return (x >> 1) & 0x7F7F7F; }

constexpr std::uint32_t channel(std::uint32_t x, int shift) { return (x >> shift) & 0xFF; }

constexpr std::uint32_t grey(std::uint32_t x)
{
    return (30 * channel(x, 16) + 60 * channel(x, 8) + 10 * channel(x, 0)) / 100;
}

constexpr std::uint32_t all_channels(std::uint32_t v) { return v << 16 | v << 8 | v; }

// Channel-wise a + b (no row of the table has both non-zero in one channel).
constexpr std::uint32_t add_channels(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= std::min<std::uint32_t>(255, channel(a, shift) + channel(b, shift)) << shift;
    return out;
}

int global_flags = 0;

} // namespace

const std::array<std::uint32_t, 16> glow_ring_colours = {
    0x00FFFFFF, 0x10F0E0D0, 0x20E0C0A0, 0x30D0A070, 0x40C08040, 0x50B06010, 0x60A04000, 0x70902000,
    0x80800000, 0x90700000, 0xA0600000, 0xB0500000, 0xC0400000, 0xD0300000, 0xE0200000, 0xF0100000,
};

image_draw image_draw_for(int flags, int opacity)
{
    // The divisions below round down: opacity 100 becomes 25 when faint, 50 when translucent and
    // 75 when both.
    image_draw d;
    d.opacity = opacity & 0xFF;
    if (flags & draw_faint)
        d.opacity = d.opacity * ((flags & draw_translucent) ? 192 : 64) / 255;
    else if (flags & draw_translucent)
        d.opacity = d.opacity * 128 / 255;

    const int mode = flags & draw_colour_mode_mask;
    d.a = colour_modes[mode].a;
    d.b = colour_modes[mode].b;
    d.c = colour_modes[mode].c;
    d.glow = mode == glow_colour_mode;
    if (flags & draw_underwater) {
        d.a = halve(d.a);
        d.b = halve(d.b);
        // A halved channel is at most 0x7F, so adding 0x40 gives at most 0xBF and cannot carry
        // into its neighbour.
        d.c = halve(d.c) + 0x004040;
    }
    // Comes after the underwater tint so that the tint turns grey too: mode 0 underwater has c =
    // 0x004040, whose grey is 44, giving 0x2C2C2C.
    if (flags & draw_monochrome) {
        d.b = all_channels(grey(add_channels(d.a, d.b)));
        d.a = 0;
        d.c = all_channels(grey(d.c));
    }
    if (flags & draw_darken) {
        d.a = halve(d.a);
        d.b = halve(d.b);
        d.c = halve(d.c);
    }
    if (flags & draw_mirror_x)
        d.blit_flags |= blit_mirror_x;
    if (flags & draw_mirror_y)
        d.blit_flags |= blit_mirror_y;
    if (flags & draw_turn)
        d.blit_flags |= blit_turn;
    if (flags & draw_additive)
        d.blit_flags |= blit_additive;
    return d;
}

int combine_frame_bits(std::uint16_t frame, int flags)
{
    bool x = flags & draw_mirror_x;
    bool y = flags & draw_mirror_y;
    bool turn = flags & draw_turn;
    const bool bit13 = frame & 0x2000;
    const bool bit14 = frame & 0x4000;
    if (!(frame & 0x8000)) {
        x ^= bit13;
        y ^= bit14;
    } else {
        // The frame's quarter turn exchanges the axes: frame 0x8000 with no flags gives mirror x
        // plus turn. With the caller's turn set, the two turns cancel and leave mirror y alone.
        std::swap(x, y);
        x ^= !bit13;
        y ^= bit14;
        if (turn) {
            x = !x;
            y = !y;
        }
        turn = !turn;
    }
    flags &= ~(draw_mirror_x | draw_mirror_y | draw_turn);
    return flags | (x ? draw_mirror_x : 0) | (y ? draw_mirror_y : 0) | (turn ? draw_turn : 0);
}

std::size_t select_frame(int n, std::size_t count)
{
    // Widening to 64 bits before the cast fixes the result for negatives: n = -1 with 10 entries
    // selects 5, not 9.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)) % count);
}

int global_draw_flags() { return global_flags; }

int exchange_global_draw_flags(int flags) { return std::exchange(global_flags, flags); }

void restore_global_draw_flags(int saved) { global_flags = saved; }

} // namespace corvane::quorvin
