#pragma once
// The shared pixel data behind every bitmap: lazily created pixels, a light map,
// the cached transparency class, a bounded cache of recoloured variants and the
// display driver's native copy.

#include "mirrorpane/colour_transform.hpp"
#include "mirrorpane/geometry.hpp"
#include "mirrorpane/native_bitmap.hpp"
#include "mirrorpane/pixel.hpp"
#include "util/image/multi_array.hpp"

#include <boost/rational.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <boost/unordered_map.hpp>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace corvane::mirrorpane {

// Reference-counted (atomically) base: size and origin.
template <typename T>
class bitmap_data_base : public boost::intrusive_ref_counter<bitmap_data_base<T>, boost::thread_safe_counter> {
public:
    bitmap_data_base() = default;
    bitmap_data_base(int w, int h) : width(w), height(h) {}
    bitmap_data_base(const bitmap_data_base&) = default;
    bitmap_data_base& operator=(const bitmap_data_base&) = delete;
    virtual ~bitmap_data_base() = default;

    int width = 0;
    int height = 0;
    // The pixel that drawing places at the drawing position.
    int origin_x = 0;
    int origin_y = 0;
};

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

class bitmap_data : public bitmap_data_base<unsigned int> {
public:
    using pixel_array = corvane::multi_array<unsigned int, 2>;

    // 0 × 0, opaque, nothing stored.
    bitmap_data();
    // A size whose pixels are created on first access (all 0xFF000000). Throws
    // std::length_error for a negative size or more than INT32_MAX pixels.
    bitmap_data(int width, int height);
    // A copy of the array; its index (0, 0) becomes the origin.
    explicit bitmap_data(const pixel_array& source);
    // Copies size, origin, pixels, light map and scan state; no variants, no
    // native copy, not linked.
    bitmap_data(const bitmap_data& other);
    bitmap_data& operator=(const bitmap_data&) = delete;
    ~bitmap_data() override;

    // Creates the pixels (all 0xFF000000) when they do not exist yet. Creating
    // storage is not a change of the picture, so this works on const data.
    void materialise() const;
    // Pointer to the first pixel of row y, after materialise.
    unsigned int* row(int y);
    const unsigned int* row(int y) const;
    // True when width and height are both 0.
    bool empty() const { return width == 0 && height == 0; }
    void set_origin(point p);

    // No pixel has a transparency byte other than 0. Scans once per change.
    bool is_opaque() const;
    // Some pixel has a transparency byte between 1 and 254.
    bool has_partial_transparency() const;

    // The pixels changed: drops the scan, the variants and the native copy.
    void invalidate();
    // Drops the native copy and with it the variants; nothing without one.
    void release_native();

    // The pixels derived with key: the bitmap's own pixels for the default key,
    // else a cached copy. The reference stays valid until the pixels change or
    // the native copy is released, or until the cache, over its memory limit,
    // evicts it: the two most recently requested variants are never evicted, so
    // the unlit and lit variants of one draw stay valid together.
    const pixel_array& variant(const bitmap_variant_key& key) const;
    // Copy, flip_x, flip_y, swap (quarter turn clockwise), transform (offsets
    // scaled by alpha, channels clamped at 255), then opacity.
    static pixel_array make_variant(const pixel_array& source, const bitmap_variant_key& key);
    std::size_t variant_count() const { return variants_.size(); }
    // Bytes of pixel storage held by cached variants.
    std::size_t variant_bytes() const { return variant_bytes_; }
    // Per bitmap data memory limit of the variant cache (default 16 MiB).
    static std::size_t variant_cache_limit();
    static void set_variant_cache_limit(std::size_t bytes);

    // The light map, created dark on first access; reset frees it.
    void materialise_light();
    void reset_light();

    // In-place resampling by a positive integer factor (std::invalid_argument
    // otherwise); std::length_error when the result would be too large. The data
    // is unchanged when one of them throws.
    void downscale(int n);
    void upscale(int n);
    // Scale2x while n is even, then Scale3x while a multiple of 3, then nearest
    // neighbour by what remains.
    void upscale_pixel_art(int n);

    // Appends this to native_bitmap_list() unless it is on it already.
    void link_native();
    // True when on native_bitmap_list().
    bool linked() const { return prev != this; }

    // Created on first access (all 0xFF000000).
    mutable pixel_array pixels;
    // One light value (0x00RRGGBB, 0 dark) per pixel; empty until first access.
    pixel_array light;
    std::unique_ptr<native_bitmap> native;
    // The cached transparency scan.
    mutable bool scanned = true;
    mutable bool has_transparent = false;
    mutable bool has_partial = false;
    // Links of native_bitmap_list(); both point to this when on no list.
    bitmap_data* next = this;
    bitmap_data* prev = this;

private:
    struct key_hash {
        std::size_t operator()(const bitmap_variant_key& k) const { return hash_value(k); }
    };
    struct variant_entry {
        pixel_array pixels;
        std::list<bitmap_variant_key>::iterator recent;
    };

    void scan() const;
    // Upscales by n with `resample` applied to the pixels and the light, after
    // checking the new size and origin; `what` names the caller in errors.
    void upscale_by(int n, const char* what, pixel_array (*resample)(const pixel_array&, int));
    void clear_variants();
    void unlink_native();
    friend void release_native_bitmaps();

    // Node-based: entries never move while the map lives.
    mutable boost::unordered_map<bitmap_variant_key, variant_entry, key_hash> variants_;
    // Keys, most recently requested first.
    mutable std::list<bitmap_variant_key> recent_;
    mutable std::size_t variant_bytes_ = 0;
};

// The head of the process-wide circular list of bitmap data with a native copy.
bitmap_data& native_bitmap_list();
// Releases the native copy of every listed bitmap data, the last linked first.
void release_native_bitmaps();

} // namespace corvane::mirrorpane
