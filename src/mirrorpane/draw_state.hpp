#pragma once
// How a drawing call combines with its target: opacity, blend mode, the unlit and
// lit colour transforms, and the source's flips.

#include "mirrorpane/colour_transform.hpp"

#include <cstdint>

namespace corvane::mirrorpane {

// Modes 0-2 draw into the pixels from the lit mix of the two transforms; modes
// 3-6 draw into the light map from the unlit transform. Any other value draws
// nothing (an int32 held in the enumeration).
enum class blend_mode : std::int32_t {
    normal = 0,         // premultiplied over
    add = 1,            // saturating at 255
    subtract = 2,       // clamped at 0
    light_add = 3,      // light + source, saturating
    light_max = 4,      // per-channel maximum
    light_subtract = 5, // light - source, clamped at 0
    light_normal = 6,   // premultiplied over into the light map
};

// The number of blend modes; values from this on draw nothing.
inline constexpr std::int32_t blend_mode_count = 7;

class draw_state {
public:
    draw_state() = default;

    // Transform 0 (unlit, where the light map is dark) or 1 (lit, where it is full).
    mirrorpane::colour_transform& colour_transform(int index) { return transforms[index & 1]; }
    const mirrorpane::colour_transform& colour_transform(int index) const { return transforms[index & 1]; }
    // Both transforms become t.
    void set_colour_transform(const mirrorpane::colour_transform& t) { transforms[0] = transforms[1] = t; }
    void set_colour_transform(int index, const mirrorpane::colour_transform& t) { transforms[index & 1] = t; }

    // Multiplies the source's alpha and colour (255 as is, 0 invisible).
    std::uint8_t opacity = 255;
    mirrorpane::blend_mode blend_mode = mirrorpane::blend_mode::normal;
    mirrorpane::colour_transform transforms[2];
    bool flip_x = false;
    bool flip_y = false;
    bool swap = false;

    friend bool operator==(const draw_state&, const draw_state&) = default;
};

} // namespace corvane::mirrorpane
