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

int floor_div(int a, int b)
{
    // 64-bit quotient: INT_MIN / -1 wraps instead of trapping.
    const std::int64_t n = a, d = b;
    std::int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return static_cast<int>(static_cast<std::uint32_t>(q));
}

namespace {
int wrapping_add(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
int wrapping_sub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
} // namespace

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
    x0 = wrapping_add(x0, other.x0);
    y0 = wrapping_add(y0, other.y0);
    x1 = wrapping_add(x1, other.x1);
    y1 = wrapping_add(y1, other.y1);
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
    x = wrapping_add(x, other.x);
    y = wrapping_add(y, other.y);
    u = wrapping_add(u, other.u);
    v = wrapping_add(v, other.v);
    return *this;
}

quad rect_mapping(const rect& d, const rect& s, bool flip_x, bool flip_y, bool swap)
{
    auto fixed = [](int v) { return static_cast<int>(static_cast<std::uint32_t>(v) << 16); };
    int u_left = fixed(s.x0), u_right = fixed(s.x1), v_top = fixed(s.y0), v_bottom = fixed(s.y1);
    if (flip_x)
        std::swap(u_left, u_right);
    if (flip_y)
        std::swap(v_top, v_bottom);
    // Texture coordinates of top-left, top-right, bottom-right, bottom-left.
    std::array<std::pair<int, int>, 4> uv = {
        {{u_left, v_top}, {u_right, v_top}, {u_right, v_bottom}, {u_left, v_bottom}}};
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

SDL_Rect to_sdl_rect(const rect& r) { return SDL_Rect{r.x0, r.y0, wrapping_sub(r.x1, r.x0), wrapping_sub(r.y1, r.y0)}; }

std::optional<rect> from_sdl_rect(const SDL_Rect* r)
{
    if (!r)
        return std::nullopt;
    return rect{r->x, r->y, wrapping_add(r->x, r->w), wrapping_add(r->y, r->h)};
}

std::array<int, 4> to_fixed_rect(float x0, float y0, float x1, float y1)
{
    auto fixed = [](float v) { return boost::math::iround(double(v) * 65536.0); };
    return {fixed(x0), fixed(y0), fixed(x1), fixed(y1)};
}

std::array<float, 4> from_fixed_rect(int x0, int y0, int x1, int y1)
{
    return {x0 / 65536.0f, y0 / 65536.0f, x1 / 65536.0f, y1 / 65536.0f};
}

} // namespace corvane::mirrorpane
