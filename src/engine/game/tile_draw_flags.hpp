#pragma once
// The tile draw flags: what every tile draw may ask for (a colour mode, tints,
// opacity, mirroring, a quarter turn, additive blending), how a frame's own bits
// combine with them, and the process-wide flags mixed into every draw.

#include <array>
#include <cstdint>

namespace corvane::quorvin {

// Tile draw flags; every draw uses the low 12 bits.
inline constexpr int draw_colour_mode_mask = 0x007; // colour modes 0..7, table in the .cpp
inline constexpr int draw_underwater = 0x008;
inline constexpr int draw_monochrome = 0x010;
inline constexpr int draw_darken = 0x020;
inline constexpr int draw_mirror_x = 0x040;
inline constexpr int draw_mirror_y = 0x080;
inline constexpr int draw_turn = 0x100;        // drawn area is height × width
inline constexpr int draw_faint = 0x200;       // opacity × 64/255 (× 192/255 with translucent)
inline constexpr int draw_translucent = 0x400; // opacity × 128/255
inline constexpr int draw_additive = 0x800;

// Colour mode 6 draws the image's glow variant.
inline constexpr int glow_colour_mode = 6;

// Blit flags of draw_bitmap_part_fixed.
inline constexpr int blit_mirror_x = 1;
inline constexpr int blit_mirror_y = 2;
inline constexpr int blit_turn = 4;
inline constexpr int blit_additive = 8;

// How one image is drawn: the colour transform's three colours (0xRRGGBB),
// whether the glow variant stands in for the image, the blit flags and the
// opacity 0..255.
struct image_draw {
    std::uint32_t a = 0xFFFFFF;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    bool glow = false;
    int blit_flags = 0;
    int opacity = 255;

    friend bool operator==(const image_draw&, const image_draw&) = default;
};

// What drawing an image with these flags (the global flags already OR-ed in)
// and opacity (its low byte used) comes to.
image_draw image_draw_for(int flags, int opacity);

// The caller's flags with a frame value's mirror and turn bits combined in.
int combine_frame_bits(std::uint16_t frame, int flags);

// The entry of a frame list of count entries (count > 0) that frame number n
// selects: n mod count, a negative n taken as its 64-bit unsigned value.
std::size_t select_frame(int n, std::size_t count);

// The glow variant's ring colours, innermost first (0xTTRRGGBB).
extern const std::array<std::uint32_t, 16> glow_ring_colours;

// Global draw flags, OR-ed into every tile draw; 0 at start.
int global_draw_flags();
// Sets them and returns the previous value.
int exchange_global_draw_flags(int flags);
void restore_global_draw_flags(int saved);

} // namespace corvane::quorvin
