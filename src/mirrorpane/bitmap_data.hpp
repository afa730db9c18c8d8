#pragma once
// The shared pixel data behind every bitmap: lazily created pixels and light
// map, the cached transparency class, in-place resampling, and the two things
// derived from the pixels that it keeps: the variant cache and the display
// driver's native copy. Whatever changes the pixels invalidates both.

#include "mirrorpane/geometry.hpp"
#include "mirrorpane/native_copy.hpp"
#include "mirrorpane/pixel.hpp"
#include "mirrorpane/variant_cache.hpp"
#include "util/image/multi_array.hpp"

#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <cstddef>
#include <memory>

namespace corvane::mirrorpane {

// Reference-counted (atomically) base: size and origin.
template <typename T>
class bitmap_data_base : public boost::intrusive_ref_counter<bitmap_data_base<T>, boost::thread_safe_counter> {
public:
    bitmap_data_base() = default;
    bitmap_data_base(int w, int h) : width_(w), height_(h) {}
    bitmap_data_base(const bitmap_data_base&) = default;
    bitmap_data_base& operator=(const bitmap_data_base&) = delete;
    virtual ~bitmap_data_base() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    point size() const { return {width_, height_}; }
    // The pixel that drawing places at the drawing position.
    int origin_x() const { return origin_x_; }
    int origin_y() const { return origin_y_; }
    point origin() const { return {origin_x_, origin_y_}; }

protected:
    int width_ = 0;
    int height_ = 0;
    int origin_x_ = 0;
    int origin_y_ = 0;
};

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
    explicit bitmap_data(pixel_array&& source);
    // Copies size, origin, pixels, light map and scan state; no variants, no
    // native copy, not linked.
    bitmap_data(const bitmap_data& other);
    bitmap_data& operator=(const bitmap_data&) = delete;
    ~bitmap_data() override;

    // Pixels
    // Creates the pixels (all 0xFF000000) when they do not exist yet. Creating
    // storage is not a change of the picture, so this works on const data.
    void materialise() const;
    // Pointer to the first pixel of row y, after materialise. Writing through
    // it bypasses invalidate: callers that change pixels call it themselves.
    unsigned int* row(int y);
    const unsigned int* row(int y) const;
    // The stored pixels: empty until created, else compact width × height.
    const pixel_array& pixels() const { return pixels_; }
    // Every stored pixel becomes 0xFF000000 (nothing is created), then invalidate.
    void clear_pixels();
    // True when width and height are both 0.
    bool empty() const { return width_ == 0 && height_ == 0; }
    void set_origin(point p);

    // Light map: one light value (0x00RRGGBB, 0 dark) per pixel. It is not
    // image content: writing it invalidates nothing.
    // Creates it dark when it does not exist yet.
    void materialise_light();
    // Frees it; the next access creates it again, dark.
    void reset_light();
    const pixel_array& light() const { return light_; }
    // Pointer to row y of the light map, after materialise_light.
    unsigned int* light_row(int y);

    // Transparency class
    // No pixel has a transparency byte other than 0. Scans once per change.
    bool is_opaque() const;
    // Some pixel has a transparency byte between 1 and 254.
    bool has_partial_transparency() const;
    // True while the class of the current pixels is known.
    bool scanned() const { return scanned_; }

    // The pixels changed: drops the scan, the variants and the native copy.
    void invalidate();

    // Variants
    // The pixels derived with key: the bitmap's own pixels for the default key,
    // else a cached copy (variant_cache::get).
    const pixel_array& variant(const bitmap_variant_key& key) const;
    static pixel_array make_variant(const pixel_array& source, const bitmap_variant_key& key)
    {
        return mirrorpane::make_variant(source, key);
    }
    std::size_t variant_count() const { return variants_.size(); }
    // Bytes of pixel storage held by cached variants.
    std::size_t variant_bytes() const { return variants_.bytes(); }
    // The variant cache's memory limit, per bitmap data.
    static std::size_t variant_cache_limit() { return variant_cache::limit(); }
    static void set_variant_cache_limit(std::size_t bytes) { variant_cache::set_limit(bytes); }

    // Native copy
    native_bitmap* native() const { return native_.get(); }
    // Stores the copy (deleting a previous one) and puts this data on
    // native_bitmap_list() unless it is there already.
    void set_native(std::unique_ptr<native_bitmap> copy) { native_.set(std::move(copy)); }
    // Drops the native copy and with it the variants; nothing without one.
    void release_native();
    // True when on native_bitmap_list() (exactly while holding a native copy).
    bool linked() const { return native_.linked(); }

    // Resampling
    // In-place resampling by a positive integer factor (std::invalid_argument
    // otherwise); std::length_error when the result would be too large. The data
    // is unchanged when one of them throws.
    void downscale(int n);
    void upscale(int n);
    // Scale2x while n is even, then Scale3x while a multiple of 3, then nearest
    // neighbour by what remains.
    void upscale_pixel_art(int n);

private:
    void scan() const;
    // Upscales by n with `resample` applied to the pixels and the light, after
    // checking the new size and origin; `what` names the caller in errors.
    void upscale_by(int n, const char* what, pixel_array (*resample)(const pixel_array&, int));

    // Created on first access.
    mutable pixel_array pixels_;
    pixel_array light_;
    mutable variant_cache variants_;
    native_copy native_{*this};
    // The cached transparency scan.
    mutable bool scanned_ = true;
    mutable bool has_transparent_ = false;
    mutable bool has_partial_ = false;
};

} // namespace corvane::mirrorpane
