#pragma once
// Small geometry records of the display library: integer points and half-open
// rectangles, 16.16 fixed-point vertices and quads, clear flags, and the
// conversions between rectangles, SDL rectangles and fixed point.

#include "mirrorpane/wrapping_int.hpp"

#include <SDL_rect.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace corvane::mirrorpane {

// A position or a size (x = width, y = height).
struct point {
    int x = 0;
    int y = 0;

    friend bool operator==(const point&, const point&) = default;
};

// Writes "(x, y)".
std::ostream& operator<<(std::ostream& out, const point& p);

// Half-open rectangle [x0, x1) × [y0, y1).
struct rect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }

    // Each member becomes its quotient by n rounded toward minus infinity
    // (-7 / 2 = -4, 7 / -2 = -4). n must not be 0.
    rect& operator/=(int n);
    // Adds the members component by component, wrapping on overflow.
    rect& operator+=(const rect& other);

    friend bool operator==(const rect&, const rect&) = default;
};

// Writes "(x0:x1, y0:y1)".
std::ostream& operator<<(std::ostream& out, const rect& r);

// Target position (x, y) and texture coordinate (u, v), all 16.16 fixed point.
struct vertex {
    int x = 0;
    int y = 0;
    int u = 0;
    int v = 0;

    // As rect::operator/=, per member: makes per-step increments from a difference.
    vertex& operator/=(int n);
    // As rect::operator+=, per member: advances an edge by its step.
    vertex& operator+=(const vertex& other);

    friend bool operator==(const vertex&, const vertex&) = default;
};

// Four vertices drawn as one triangle fan in the order given.
struct quad {
    std::array<vertex, 4> vertices{};

    vertex& operator[](std::size_t i) { return vertices[i]; }
    const vertex& operator[](std::size_t i) const { return vertices[i]; }
    vertex* data() { return vertices.data(); }
    const vertex* data() const { return vertices.data(); }

    friend bool operator==(const quad&, const quad&) = default;
};

// What a render target's clear resets: one byte of flags.
struct clear_flags {
    static constexpr std::uint8_t screen = 1; // pixels to colour 0
    static constexpr std::uint8_t stencil = 2;
    static constexpr std::uint8_t light = 4; // light map to 0 (dark)

    std::uint8_t bits = 0;

    bool has(std::uint8_t flag) const { return (bits & flag) != 0; }
};

// The quad that maps the source rectangle onto the destination rectangle: corners
// top-left, top-right, bottom-right, bottom-left of the destination, positions
// and texture coordinates shifted into 16.16. flip_x exchanges the source's left
// and right, flip_y its top and bottom; swap then gives each corner the texture
// coordinate of its clockwise neighbour.
quad rect_mapping(const rect& destination, const rect& source, bool flip_x, bool flip_y, bool swap);

// {x0, y0, x1 - x0, y1 - y0}.
SDL_Rect to_sdl_rect(const rect& r);
// No rectangle for null, else {x, y, x + w, y + h}.
std::optional<rect> from_sdl_rect(const SDL_Rect* r);

// Each value × 65536 rounded to nearest, halves away from zero.
std::array<int, 4> to_fixed_rect(float x0, float y0, float x1, float y1);
// Each 16.16 value / 65536.
std::array<float, 4> from_fixed_rect(int x0, int y0, int x1, int y1);

} // namespace corvane::mirrorpane
