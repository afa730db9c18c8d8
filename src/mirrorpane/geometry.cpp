/*
 * Implements printing, per-member arithmetic and conversions for small value records, with no
 * state shared between calls. Fixed-point numbers carry 16 fraction bits, so whole pixels are
 * shifted left by 16 on the way in. Integer sums and shifts wrap on overflow instead of being
 * undefined.
 */
#include "mirrorpane/geometry.hpp"

#include <boost/format.hpp>
#include <boost/math/special_functions/round.hpp>
#include <cstdint>
#include <ostream>
#include <utility>

namespace corvane::mirrorpane {

std::ostream& operator<<(std::ostream& out, const point& p) { return out << '(' << p.x << ", " << p.y << ')'; }

std::ostream& operator<<(std::ostream& out, const rect& r)
{
    return out << '(' << boost::format("%s:%s") % r.x0 % r.x1 << ", " << boost::format("%s:%s") % r.y0 % r.y1 << ')';
}

rect& rect::operator/=(int n)
{
    x0 = floor_div(x0, n);
    y0 = floor_div(y0, n);
    x1 = floor_div(x1, n);
    y1 = floor_div(y1, n);
    return *this;
}

rect& rect::operator+=(const rect& other)
{
    x0 = wrap_add(x0, other.x0);
    y0 = wrap_add(y0, other.y0);
    x1 = wrap_add(x1, other.x1);
    y1 = wrap_add(y1, other.y1);
    return *this;
}

vertex& vertex::operator/=(int n)
{
    x = floor_div(x, n);
    y = floor_div(y, n);
    u = floor_div(u, n);
    v = floor_div(v, n);
    return *this;
}

vertex& vertex::operator+=(const vertex& other)
{
    x = wrap_add(x, other.x);
    y = wrap_add(y, other.y);
    u = wrap_add(u, other.u);
    v = wrap_add(v, other.v);
    return *this;
}

quad rect_mapping(const rect& d, const rect& s, bool flip_x, bool flip_y, bool swap)
{
    // Shifting as unsigned keeps negative input defined: -1 becomes 0xFFFF0000, which read as an
    // int is -65536, or -1.0 in 16.16.
    auto fixed = [](int v) { return static_cast<int>(static_cast<std::uint32_t>(v) << 16); };
    int u_left = fixed(s.x0), u_right = fixed(s.x1), v_top = fixed(s.y0), v_bottom = fixed(s.y1);
    // The flips act on the edges before the corners are listed, so swap turns an already flipped
    // source.
    if (flip_x)
        std::swap(u_left, u_right);
    if (flip_y)
        std::swap(v_top, v_bottom);
    // Texture coordinates of top-left, top-right, bottom-right, bottom-left.
    std::array<std::pair<int, int>, 4> uv = {
        {{u_left, v_top}, {u_right, v_top}, {u_right, v_bottom}, {u_left, v_bottom}}};
    // The top-left corner now shows the source's top-right. The new array is complete before it is
    // assigned, so no entry is overwritten while still needed.
    if (swap)
        uv = {uv[1], uv[2], uv[3], uv[0]};
    const int x0 = fixed(d.x0), y0 = fixed(d.y0), x1 = fixed(d.x1), y1 = fixed(d.y1);
    quad q;
    q[0] = {x0, y0, uv[0].first, uv[0].second};
    q[1] = {x1, y0, uv[1].first, uv[1].second};
    q[2] = {x1, y1, uv[2].first, uv[2].second};
    q[3] = {x0, y1, uv[3].first, uv[3].second};
    return q;
}

SDL_Rect to_sdl_rect(const rect& r) { return SDL_Rect{r.x0, r.y0, wrap_sub(r.x1, r.x0), wrap_sub(r.y1, r.y0)}; }

std::optional<rect> from_sdl_rect(const SDL_Rect* r)
{
    if (!r)
        return std::nullopt;
    return rect{r->x, r->y, wrap_add(r->x, r->w), wrap_add(r->y, r->h)};
}

std::array<int, 4> to_fixed_rect(float x0, float y0, float x1, float y1)
{
    // Widening to double keeps the product exact until it is rounded: 1.5 becomes 98304. By
    // default iround throws when the result does not fit an int.
    auto fixed = [](float v) { return boost::math::iround(double(v) * 65536.0); };
    return {fixed(x0), fixed(y0), fixed(x1), fixed(y1)};
}

std::array<float, 4> from_fixed_rect(int x0, int y0, int x1, int y1)
{
    // A float holds 24 significant bits, so from 256.0 upwards the lowest fraction bits can be
    // lost.
    return {x0 / 65536.0f, y0 / 65536.0f, x1 / 65536.0f, y1 / 65536.0f};
}

} // namespace corvane::mirrorpane
