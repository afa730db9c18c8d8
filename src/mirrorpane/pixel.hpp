#pragma once
// The pixel format: 0xTTRRGGBB with TT = 255 - alpha (0 opaque) and the colour
// channels premultiplied by alpha. Light values are 0x00RRGGBB, 0 dark.

#include <cstdint>

namespace corvane::mirrorpane {

// The fully transparent pixel, and the value of every pixel never written.
inline constexpr std::uint32_t transparent_pixel = 0xFF000000u;

inline constexpr std::uint32_t pixel_transparency(std::uint32_t p) { return p >> 24; }
inline constexpr std::uint32_t pixel_alpha(std::uint32_t p) { return 255 - (p >> 24); }

// Multiplies alpha and colour by opacity / 255 (0..255): channels c × o / 255,
// TT 255 - o × (255 - TT) / 255. 255 leaves the pixel as is, 0 gives 0xFF000000.
inline constexpr std::uint32_t scale_pixel_opacity(std::uint32_t p, std::uint32_t opacity)
{
    const std::uint32_t r = ((p >> 16) & 0xFF) * opacity / 255;
    const std::uint32_t g = ((p >> 8) & 0xFF) * opacity / 255;
    const std::uint32_t b = (p & 0xFF) * opacity / 255;
    const std::uint32_t t = 255 - opacity * (255 - (p >> 24)) / 255;
    return t << 24 | r << 16 | g << 8 | b;
}

} // namespace corvane::mirrorpane
