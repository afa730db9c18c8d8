#include "engine/game/picture_bytes.hpp"

#include <algorithm>

namespace corvane::quorvin {

namespace {

// The side of the "opengl2" driver's texture for a picture's side: the least
// power of two at least as long, within the largest side it asks for.
std::size_t texture_side(int n)
{
    std::size_t side = 1;
    while (side < std::size_t(std::max(n, 1)) && side < 8192)
        side <<= 1;
    return side;
}

std::size_t texture_bytes(int width, int height) { return texture_side(width) * texture_side(height) * 4; }

} // namespace

std::size_t picture_kept_bytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return picture_overhead_bytes + std::size_t(width) * std::size_t(height) * 4 + texture_bytes(width, height);
}

std::size_t picture_kept_bytes(const mirrorpane::bitmap& picture)
{
    if (picture.empty())
        return 0;
    const int w = picture.width(), h = picture.height();
    return picture_overhead_bytes + std::size_t(w) * std::size_t(h) * 4 +
           std::max(texture_bytes(w, h), picture.data().variant_bytes());
}

} // namespace corvane::quorvin
