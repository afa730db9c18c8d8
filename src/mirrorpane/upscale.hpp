#pragma once
// Pixel-art enlargements of compact arrays based at (0, 0): Scale2x, Scale3x and
// nearest neighbour. They compare values for equality only and never blend, so
// they serve pixels, light values and any other 32-bit data alike.

#include "util/image/multi_array.hpp"

namespace corvane::mirrorpane {

// Twice as wide and high, Scale2x edge rules (border neighbours clamped).
corvane::multi_array<unsigned int, 2> scale2x(const corvane::multi_array<unsigned int, 2>& source);
// Three times as wide and high, Scale3x edge rules.
corvane::multi_array<unsigned int, 2> scale3x(const corvane::multi_array<unsigned int, 2>& source);
// n times as wide and high, each value repeated into an n × n block; n = 0 gives
// the empty array and n = 1 a copy. A negative n throws std::invalid_argument.
corvane::multi_array<unsigned int, 2> upscale_nearest(const corvane::multi_array<unsigned int, 2>& source, int n);
corvane::multi_array<unsigned int, 2> upscale_nearest_2(const corvane::multi_array<unsigned int, 2>& source);
corvane::multi_array<unsigned int, 2> upscale_nearest_3(const corvane::multi_array<unsigned int, 2>& source);
corvane::multi_array<unsigned int, 2> upscale_nearest_4(const corvane::multi_array<unsigned int, 2>& source);

} // namespace corvane::mirrorpane
