#pragma once
// Recoloured, faded, mirrored or turned copies of a bitmap's pixels, kept per
// key so that a sprite drawn every frame with the same tint is recoloured once.
// The cache holds at most a memory limit of pixel storage (least recently
// requested out first) but never evicts the two newest entries, which one draw
// (unlit and lit variant) may hold at the same time.

#include "mirrorpane/colour_transform.hpp"
#include "util/image/multi_array.hpp"

#include <boost/rational.hpp>
#include <boost/unordered_map.hpp>

#include <cstddef>
#include <cstdint>
#include <list>

namespace corvane::mirrorpane {

// What a variant is derived with. The default is the identity transform, opacity
// 255, no flips, no swap, scales 1/1.
struct bitmap_variant_key {
    colour_transform transform;
    std::uint8_t opacity = 255;
    bool flip_x = false;
    bool flip_y = false;
    bool swap = false;
    // Take part in equality and hashing only; variants are never resampled.
    boost::rational<int> scale_x{1};
    boost::rational<int> scale_y{1};

    bitmap_variant_key() = default;
    bitmap_variant_key(const colour_transform& t, std::uint8_t o) : transform(t), opacity(o) {}

    friend bool operator==(const bitmap_variant_key&, const bitmap_variant_key&) = default;
};

// hash_combine over transform hash, opacity, swap, flip_x, flip_y and the scales.
std::size_t hash_value(const bitmap_variant_key& key);

// Copy, flip_x, flip_y, swap (quarter turn clockwise), transform (offsets scaled
// by alpha, channels clamped at 255), then opacity.
corvane::multi_array<unsigned int, 2> make_variant(const corvane::multi_array<unsigned int, 2>& source,
                                                   const bitmap_variant_key& key);

class variant_cache {
public:
    using pixel_array = corvane::multi_array<unsigned int, 2>;

    variant_cache() = default;
    variant_cache(const variant_cache&) = delete;
    variant_cache& operator=(const variant_cache&) = delete;

    // The variant of source for key, made on the first request. The reference
    // stays valid until clear(), or until the cache, over its limit, evicts it
    // (never one of the two most recently requested).
    const pixel_array& get(const pixel_array& source, const bitmap_variant_key& key);
    // Drops every variant.
    void clear();

    // Number of variants held.
    std::size_t size() const { return entries_.size(); }
    // Bytes of pixel storage held.
    std::size_t bytes() const { return bytes_; }

    // The memory limit of each cache (default 16 MiB); process-wide.
    static std::size_t limit();
    static void set_limit(std::size_t bytes);

private:
    struct key_hash {
        std::size_t operator()(const bitmap_variant_key& k) const { return hash_value(k); }
    };
    struct entry {
        pixel_array pixels;
        std::list<bitmap_variant_key>::iterator recent;
    };

    // Node-based: entries never move while the map lives.
    boost::unordered_map<bitmap_variant_key, entry, key_hash> entries_;
    // Keys, most recently requested first.
    std::list<bitmap_variant_key> recent_;
    std::size_t bytes_ = 0;
};

} // namespace corvane::mirrorpane
