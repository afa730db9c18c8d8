/*
 * Derives altered copies of a bitmap's pixels and keeps them by key within a byte limit. get()
 * looks the key up, moves it to the front of the recency list, calls make_variant on a miss and
 * then evicts from the back. The map, the list and the byte count describe the same entries and
 * must change together. The source is not part of the key, so a cache serves one bitmap, and
 * changed pixels need a clear() first.
 */
#include "mirrorpane/variant_cache.hpp"

#include <algorithm>
#include <utility>

namespace corvane::mirrorpane {

namespace {

void hash_combine(std::uint64_t& seed, std::uint64_t value) { seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2); }

std::size_t cache_limit = std::size_t(16) << 20;

} // namespace

std::size_t hash_value(const bitmap_variant_key& key)
{
    // Each field that equality compares is mixed in. boost::rational keeps fractions in lowest
    // terms, so equal scales such as 2/4 and 1/2 hash alike.
    std::uint64_t seed = 0;
    hash_combine(seed, key.transform.hash());
    hash_combine(seed, key.opacity);
    hash_combine(seed, key.swap);
    hash_combine(seed, key.flip_x);
    hash_combine(seed, key.flip_y);
    hash_combine(seed, std::uint64_t(std::int64_t(key.scale_x.numerator())));
    hash_combine(seed, std::uint64_t(std::int64_t(key.scale_x.denominator())));
    hash_combine(seed, std::uint64_t(std::int64_t(key.scale_y.numerator())));
    hash_combine(seed, std::uint64_t(std::int64_t(key.scale_y.denominator())));
    return static_cast<std::size_t>(seed);
}

corvane::multi_array<unsigned int, 2> make_variant(const corvane::multi_array<unsigned int, 2>& source,
                                                   const bitmap_variant_key& key)
{
    using pixel_array = corvane::multi_array<unsigned int, 2>;
    pixel_array out(source);
    const int bx = out.base_x(), ex = out.end_x(), by = out.base_y(), ey = out.end_y();
    // Half the width is enough, as each swap settles two pixels: of five columns, 0 and 4, then 1
    // and 3 trade places.
    if (key.flip_x) {
        for (int y = by; y < ey; ++y)
            for (int x = bx; x < bx + (ex - bx) / 2; ++x)
                std::swap(out(x, y), out(bx + ex - 1 - x, y));
    }
    if (key.flip_y) {
        for (int y = by; y < by + (ey - by) / 2; ++y)
            for (int x = bx; x < ex; ++x)
                std::swap(out(x, y), out(x, by + ey - 1 - y));
    }
    if (key.swap) {
        // A quarter turn clockwise: the top row becomes the right column.
        const int w = out.width(), h = out.height();
        // Indices start at 0 here, whatever the base of the source. In a 3 x 2 source based at 0,
        // pixel (0, 0) lands at (1, 0).
        pixel_array turned(h, w);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < h; ++x)
                turned(x, y) = out(bx + y, by + h - 1 - x);
        out.swap(turned);
    }
    const bool recolour = !key.transform.is_identity(), fade = key.opacity != 255;
    if (!recolour && !fade)
        return out;
    // One pass: recolour (offsets scaled by alpha), then fade through tables.
    const colour_transform::row rows[3] = {key.transform[0], key.transform[1], key.transform[2]};
    unsigned char scaled[256], faded_tt[256];
    for (unsigned int v = 0; v < 256; ++v) {
        // The top byte holds transparency, 0 being opaque, so fading shrinks its complement: at
        // opacity 128 a 0 there becomes 127. The colour channels shrink as well, 200 becoming 100.
        scaled[v] = static_cast<unsigned char>(v * key.opacity / 255);
        faded_tt[v] = static_cast<unsigned char>(255 - key.opacity * (255 - v) / 255);
    }
    for (unsigned int& p : out.elements()) {
        const unsigned int tt = p >> 24;
        unsigned int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (recolour) {
            const unsigned int a = 255 - tt;
            unsigned int c[3];
            for (int k = 0; k < 3; ++k) {
                const auto& w = rows[k];
                c[k] = std::min((w.m0 * r + w.m1 * g + w.m2 * b + w.o * a) / 255, 255u);
            }
            r = c[0], g = c[1], b = c[2];
        }
        if (fade)
            p = unsigned(faded_tt[tt]) << 24 | unsigned(scaled[r]) << 16 | unsigned(scaled[g]) << 8 | scaled[b];
        else
            p = tt << 24 | r << 16 | g << 8 | b;
    }
    return out;
}

std::size_t variant_cache::limit() { return cache_limit; }

// A lower limit evicts nothing by itself; a cache shrinks on its next get().
void variant_cache::set_limit(std::size_t bytes) { cache_limit = bytes; }

const variant_cache::pixel_array& variant_cache::get(const pixel_array& source, const bitmap_variant_key& key)
{
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        // The list node must exist first because the entry stores its iterator. If the insertion
        // throws, the node is taken back so that list and map still match.
        recent_.push_front(key);
        try {
            found = entries_.emplace(key, entry{pixel_array(), recent_.begin()}).first;
        } catch (...) {
            recent_.pop_front();
            throw;
        }
    } else {
        recent_.splice(recent_.begin(), recent_, found->second.recent);
    }
    entry& e = found->second;
    // Pixels are also empty when an earlier make_variant threw; such an entry added nothing to
    // bytes_ and is filled now.
    if (e.pixels.elements().empty()) {
        e.pixels = make_variant(source, key);
        bytes_ += e.pixels.size() * sizeof(unsigned int);
    }
    // Least recently used first; the two newest (a draw's unlit and lit) stay.
    while (bytes_ > cache_limit && entries_.size() > 2) {
        auto oldest = entries_.find(recent_.back());
        bytes_ -= oldest->second.pixels.size() * sizeof(unsigned int);
        entries_.erase(oldest);
        recent_.pop_back();
    }
    return e.pixels;
}

void variant_cache::clear()
{
    entries_.clear();
    recent_.clear();
    bytes_ = 0;
}

} // namespace corvane::mirrorpane
