#pragma once
// Integer points and half-open rectangles of the framework's exact geometry
// routines (sweeps, slides, rectangle packing).

#include <cstdint>
#include <iosfwd>

namespace corvane {

// A position, a displacement or a size (x = width, y = height).
struct point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const point&, const point&) = default;
};

// Half-open rectangle: x0 <= x < x1, y0 <= y < y1.
struct rect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;

    friend bool operator==(const rect&, const rect&) = default;
};

// "(x, y)" and "{x0, y0, x1, y1}".
std::ostream& operator<<(std::ostream& out, const point& p);
std::ostream& operator<<(std::ostream& out, const rect& r);

} // namespace corvane
