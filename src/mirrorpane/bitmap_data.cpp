/*
 * Stores the pixels and light map of an image along with what is derived from the pixels: a
 * transparency scan, cached variants and a native copy. The buffers can stay uncreated until an
 * access such as row or light_row needs them. Clearing and resampling call invalidate to drop the
 * derived parts, while code that writes through a row pointer must do so itself. Resampling builds
 * its new arrays first and swaps them in afterwards, so that a throw changes nothing.
 */
#include "mirrorpane/bitmap_data.hpp"

#include "mirrorpane/upscale.hpp"
#include "util/image/pixel_ops.hpp"

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvane::mirrorpane {

namespace {

// An int32 result of 64-bit size arithmetic, or std::length_error.
int checked_int(std::int64_t v)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        boost::throw_exception(std::length_error("get_next_capacity, allocator's max size reached"));
    return static_cast<int>(v);
}

void require_positive(int n, const char* what)
{
    if (n < 1)
        boost::throw_exception(std::invalid_argument(std::string(what) + ": factor below 1"));
}

// Scale2x while n is even, then Scale3x while a multiple of 3, then nearest
// neighbour by what remains.
bitmap_data::pixel_array pixel_art_upscale(const bitmap_data::pixel_array& source, int n)
{
    // n must be at least 1, since 0 would never leave the first loop. 12 runs Scale2x twice and
    // Scale3x once; 10 runs Scale2x once and leaves 5 for nearest neighbour.
    bitmap_data::pixel_array out = source;
    while (n % 2 == 0) {
        out = scale2x(out);
        n /= 2;
    }
    while (n % 3 == 0) {
        out = scale3x(out);
        n /= 3;
    }
    if (n != 1)
        out = upscale_nearest(out, n);
    return out;
}

// Creates a compact w × h array of value in place of an empty one.
void materialise_array(bitmap_data::pixel_array& a, int w, int h, unsigned int value)
{
    if (!a.elements().empty())
        return;
    // An empty array that already has the right bounds, such as 0 × 5, has nothing to create.
    if (a.base_x() == 0 && a.base_y() == 0 && a.end_x() == w && a.end_y() == h)
        return;
    bitmap_data::pixel_array fresh(w, h);
    if (value != 0)
        fresh.fill(value);
    a.swap(fresh);
}

} // namespace

bitmap_data::bitmap_data() = default;

bitmap_data::bitmap_data(int w, int h) : bitmap_data_base(w, h)
{
    // Called for its exception alone: a bad size fails here and not at the first access to the
    // pixels.
    corvane::array_detail::checked_element_count(w, h);
    scanned_ = false;
}

bitmap_data::bitmap_data(const pixel_array& source) : bitmap_data_base(source.width(), source.height()), pixels_(source)
{
    // The origin is the negated base: an array whose x indices start at -4 has index 0 at its
    // fifth column, so the origin is 4. Unsigned arithmetic avoids the overflow of negating the
    // smallest int. The base must be read before rebase moves it to 0.
    origin_x_ = static_cast<int>(0u - static_cast<unsigned>(source.base_x()));
    origin_y_ = static_cast<int>(0u - static_cast<unsigned>(source.base_y()));
    pixels_.rebase(0, 0);
    scanned_ = false;
}

bitmap_data::bitmap_data(pixel_array&& source)
    : bitmap_data_base(source.width(), source.height()), pixels_(std::move(source))
{
    // Read from pixels_, as source has already been moved from; the size was taken in time because
    // the base class is initialised before the members.
    origin_x_ = static_cast<int>(0u - static_cast<unsigned>(pixels_.base_x()));
    origin_y_ = static_cast<int>(0u - static_cast<unsigned>(pixels_.base_y()));
    pixels_.rebase(0, 0);
    scanned_ = false;
}

bitmap_data::bitmap_data(const bitmap_data& other)
    : bitmap_data_base(other),
      pixels_(other.pixels_),
      light_(other.light_),
      scanned_(other.scanned_),
      has_transparent_(other.has_transparent_),
      has_partial_(other.has_partial_)
{}

// The native copy goes first (its slot is the last member), then the variants.
bitmap_data::~bitmap_data() = default;

void bitmap_data::materialise() const { materialise_array(pixels_, width_, height_, transparent_pixel); }

unsigned int* bitmap_data::row(int y)
{
    materialise();
    return pixels_.data() + std::ptrdiff_t(y) * pixels_.stride_y() + pixels_.origin_offset();
}

const unsigned int* bitmap_data::row(int y) const
{
    materialise();
    return pixels_.data() + std::ptrdiff_t(y) * pixels_.stride_y() + pixels_.origin_offset();
}

void bitmap_data::clear_pixels()
{
    pixels_.fill(transparent_pixel);
    invalidate();
}

void bitmap_data::set_origin(point p)
{
    origin_x_ = p.x;
    origin_y_ = p.y;
}

void bitmap_data::materialise_light() { materialise_array(light_, width_, height_, 0); }

void bitmap_data::reset_light()
{
    if (light_.empty() && light_.elements().empty())
        return;
    light_.clear();
}

unsigned int* bitmap_data::light_row(int y)
{
    materialise_light();
    return light_.data() + std::ptrdiff_t(y) * light_.stride_y() + light_.origin_offset();
}

void bitmap_data::scan() const
{
    if (scanned_)
        return;
    bool transparent = false, partial = false;
    // The top byte is 0 for opaque, 255 for fully transparent and partial in between. Both flags
    // can only turn from false to true, so once both are set the remaining pixels cannot change
    // the result.
    for (unsigned int p : pixels_.elements()) {
        const unsigned int t = p >> 24;
        transparent |= t == 255;
        partial |= t != 0 && t != 255;
        if (transparent && partial)
            break;
    }
    has_transparent_ = transparent;
    has_partial_ = partial;
    scanned_ = true;
}

bool bitmap_data::is_opaque() const
{
    scan();
    return !has_transparent_ && !has_partial_;
}

bool bitmap_data::has_partial_transparency() const
{
    scan();
    return has_partial_;
}

void bitmap_data::invalidate()
{
    scanned_ = false;
    variants_.clear();
    native_.reset();
}

void bitmap_data::release_native()
{
    // Unlike invalidate, this keeps the scan, because the pixels themselves are unchanged.
    if (!native_.get())
        return;
    native_.reset();
    variants_.clear();
}

const bitmap_data::pixel_array& bitmap_data::variant(const bitmap_variant_key& key) const
{
    materialise();
    if (key == bitmap_variant_key() || (width_ == 0 && height_ == 0))
        return pixels_;
    return variants_.get(pixels_, key);
}

void bitmap_data::downscale(int n)
{
    require_positive(n, "downscale");
    if (n == 1 || (width_ == 0 && height_ == 0))
        return;
    // Just one side is 0 here, as 0 × 0 returned above. The clamp to 1 further down would
    // otherwise give a 0 × 5 bitmap a width it has no pixels for.
    if (width_ == 0 || height_ == 0)
        boost::throw_exception(std::invalid_argument("downscale: bitmap empty in one dimension"));
    pixel_array new_pixels = corvane::box_downscale(pixels_, n);
    pixel_array new_light = corvane::box_downscale(light_, n);
    invalidate();
    pixels_.swap(new_pixels);
    light_.swap(new_light);
    // A width of 10 shrunk by 4 becomes 2; a width of 3 would become 0 and is raised to 1.
    width_ = std::max(1, width_ / n);
    height_ = std::max(1, height_ / n);
    origin_x_ = floor_div(origin_x_, n);
    origin_y_ = floor_div(origin_y_, n);
}

void bitmap_data::upscale(int n) { upscale_by(n, "upscale", upscale_nearest); }

void bitmap_data::upscale_pixel_art(int n) { upscale_by(n, "upscale_pixel_art", pixel_art_upscale); }

void bitmap_data::upscale_by(int n, const char* what, pixel_array (*resample)(const pixel_array&, int))
{
    require_positive(n, what);
    if (n == 1)
        return;
    // Each side is multiplied in 64 bits and must fit an int, yet their product can still be too
    // large: 20000 × 20000 by 3 gives 60000 × 60000, or 3.6 billion pixels, which the count check
    // refuses before anything is allocated.
    const int w = checked_int(std::int64_t(width_) * n), h = checked_int(std::int64_t(height_) * n);
    corvane::array_detail::checked_element_count(w, h);
    const int ox = checked_int(std::int64_t(origin_x_) * n), oy = checked_int(std::int64_t(origin_y_) * n);
    pixel_array new_pixels = resample(pixels_, n);
    pixel_array new_light = resample(light_, n);
    invalidate();
    pixels_.swap(new_pixels);
    light_.swap(new_light);
    width_ = w;
    height_ = h;
    origin_x_ = ox;
    origin_y_ = oy;
}

} // namespace corvane::mirrorpane
