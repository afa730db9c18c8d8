#include "mirrorpane/bitmap_data.hpp"

#include "mirrorpane/upscale.hpp"
#include "util/image/pixel_ops.hpp"

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <limits>
#include <stdexcept>
#include <utility>

namespace corvane::mirrorpane {

native_bitmap::~native_bitmap() = default;

namespace {

void hash_combine(std::uint64_t& seed, std::uint64_t value) { seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2); }

std::size_t variant_limit = std::size_t(16) << 20;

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

} // namespace

std::size_t hash_value(const bitmap_variant_key& key)
{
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

bitmap_data::bitmap_data() = default;

bitmap_data::bitmap_data(int w, int h) : bitmap_data_base(w, h)
{
    corvane::array_detail::checked_element_count(w, h);
    scanned = false;
}

bitmap_data::bitmap_data(const pixel_array& source) : bitmap_data_base(source.width(), source.height()), pixels(source)
{
    origin_x = static_cast<int>(0u - static_cast<unsigned>(source.base_x()));
    origin_y = static_cast<int>(0u - static_cast<unsigned>(source.base_y()));
    pixels.rebase(0, 0);
    scanned = false;
}

bitmap_data::bitmap_data(const bitmap_data& other)
    : bitmap_data_base(other),
      pixels(other.pixels),
      light(other.light),
      scanned(other.scanned),
      has_transparent(other.has_transparent),
      has_partial(other.has_partial)
{}

bitmap_data::~bitmap_data()
{
    invalidate();
    // The list head itself leaves the ring at exit, so nothing points to it.
    unlink_native();
}

void bitmap_data::materialise() const
{
    if (!pixels.elements().empty())
        return;
    if (pixels.base_x() == 0 && pixels.base_y() == 0 && pixels.end_x() == width && pixels.end_y() == height)
        return;
    pixel_array fresh(width, height);
    fresh.fill(transparent_pixel);
    pixels.swap(fresh);
}

unsigned int* bitmap_data::row(int y)
{
    materialise();
    return pixels.data() + std::ptrdiff_t(y) * pixels.stride_y() + pixels.origin_offset();
}

const unsigned int* bitmap_data::row(int y) const
{
    materialise();
    return pixels.data() + std::ptrdiff_t(y) * pixels.stride_y() + pixels.origin_offset();
}

void bitmap_data::set_origin(point p)
{
    origin_x = p.x;
    origin_y = p.y;
}

void bitmap_data::scan() const
{
    if (scanned)
        return;
    bool transparent = false, partial = false;
    for (unsigned int p : pixels.elements()) {
        const unsigned int t = p >> 24;
        transparent |= t == 255;
        partial |= t != 0 && t != 255;
        if (transparent && partial)
            break;
    }
    has_transparent = transparent;
    has_partial = partial;
    scanned = true;
}

bool bitmap_data::is_opaque() const
{
    scan();
    return !has_transparent && !has_partial;
}

bool bitmap_data::has_partial_transparency() const
{
    scan();
    return has_partial;
}

void bitmap_data::clear_variants()
{
    variants_.clear();
    recent_.clear();
    variant_bytes_ = 0;
}

void bitmap_data::invalidate()
{
    scanned = false;
    clear_variants();
    if (native) {
        native.reset();
        unlink_native();
    }
}

void bitmap_data::release_native()
{
    if (!native)
        return;
    native.reset();
    clear_variants();
    unlink_native();
}

std::size_t bitmap_data::variant_cache_limit() { return variant_limit; }

void bitmap_data::set_variant_cache_limit(std::size_t bytes) { variant_limit = bytes; }

const bitmap_data::pixel_array& bitmap_data::variant(const bitmap_variant_key& key) const
{
    materialise();
    if (key == bitmap_variant_key() || (width == 0 && height == 0))
        return pixels;
    auto found = variants_.find(key);
    if (found == variants_.end()) {
        recent_.push_front(key);
        try {
            found = variants_.emplace(key, variant_entry{pixel_array(), recent_.begin()}).first;
        } catch (...) {
            recent_.pop_front();
            throw;
        }
    } else {
        recent_.splice(recent_.begin(), recent_, found->second.recent);
    }
    variant_entry& entry = found->second;
    if (entry.pixels.elements().empty()) {
        entry.pixels = make_variant(pixels, key);
        variant_bytes_ += entry.pixels.size() * sizeof(unsigned int);
    }
    // Least recently used first; the two newest (a draw's unlit and lit) stay.
    while (variant_bytes_ > variant_limit && variants_.size() > 2) {
        auto oldest = variants_.find(recent_.back());
        variant_bytes_ -= oldest->second.pixels.size() * sizeof(unsigned int);
        variants_.erase(oldest);
        recent_.pop_back();
    }
    return entry.pixels;
}

bitmap_data::pixel_array bitmap_data::make_variant(const pixel_array& source, const bitmap_variant_key& key)
{
    pixel_array out(source);
    const int bx = out.base_x(), ex = out.end_x(), by = out.base_y(), ey = out.end_y();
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

void bitmap_data::materialise_light()
{
    if (!light.elements().empty())
        return;
    if (light.base_x() == 0 && light.base_y() == 0 && light.end_x() == width && light.end_y() == height)
        return;
    pixel_array fresh(width, height);
    light.swap(fresh);
}

void bitmap_data::reset_light()
{
    if (light.empty() && light.elements().empty())
        return;
    light.clear();
}

void bitmap_data::downscale(int n)
{
    require_positive(n, "downscale");
    if (n == 1 || (width == 0 && height == 0))
        return;
    if (width == 0 || height == 0)
        boost::throw_exception(std::invalid_argument("downscale: bitmap empty in one dimension"));
    pixel_array new_pixels = corvane::box_downscale(pixels, n);
    pixel_array new_light = corvane::box_downscale(light, n);
    invalidate();
    pixels.swap(new_pixels);
    light.swap(new_light);
    width = std::max(1, width / n);
    height = std::max(1, height / n);
    origin_x = floor_div(origin_x, n);
    origin_y = floor_div(origin_y, n);
}

void bitmap_data::upscale(int n) { upscale_by(n, "upscale", upscale_nearest); }

void bitmap_data::upscale_pixel_art(int n) { upscale_by(n, "upscale_pixel_art", pixel_art_upscale); }

void bitmap_data::upscale_by(int n, const char* what, pixel_array (*resample)(const pixel_array&, int))
{
    require_positive(n, what);
    if (n == 1)
        return;
    const int w = checked_int(std::int64_t(width) * n), h = checked_int(std::int64_t(height) * n);
    corvane::array_detail::checked_element_count(w, h);
    const int ox = checked_int(std::int64_t(origin_x) * n), oy = checked_int(std::int64_t(origin_y) * n);
    pixel_array new_pixels = resample(pixels, n);
    pixel_array new_light = resample(light, n);
    invalidate();
    pixels.swap(new_pixels);
    light.swap(new_light);
    width = w;
    height = h;
    origin_x = ox;
    origin_y = oy;
}

void bitmap_data::link_native()
{
    if (linked())
        return;
    bitmap_data& head = native_bitmap_list();
    if (this == &head)
        return;
    prev = head.prev;
    next = &head;
    head.prev->next = this;
    head.prev = this;
}

void bitmap_data::unlink_native()
{
    prev->next = next;
    next->prev = prev;
    next = prev = this;
}

bitmap_data& native_bitmap_list()
{
    static bitmap_data head;
    return head;
}

void release_native_bitmaps()
{
    bitmap_data& head = native_bitmap_list();
    while (head.prev != &head) {
        bitmap_data* last = head.prev;
        last->release_native();
        // A listed bitmap data always has a native copy; leave the list regardless.
        if (last->linked())
            last->unlink_native();
    }
}

} // namespace corvane::mirrorpane
