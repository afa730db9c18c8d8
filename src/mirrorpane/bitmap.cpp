/*
 * Implements an image handle with copy-on-write over reference-counted pixel data. Operations that
 * alter pixels, origin or size first detach, which copies the data if another handle shares it;
 * handing out pixel memory for writing also invalidates what was derived from the old pixels.
 * Drawing further creates the pixel and light buffers and passes raw pointers to the software
 * drawing functions. Light writes and the native copy skip the detach and so reach every handle
 * that shares the data.
 */
#include "mirrorpane/bitmap.hpp"

#include "mirrorpane/raster/sw_draw.hpp"

#include <SDL_surface.h>
#include <boost/throw_exception.hpp>

#include <new>
#include <optional>
#include <stdexcept>

namespace corvane::mirrorpane {

namespace {

// Frees an SDL surface when it goes out of scope.
struct surface_owner {
    SDL_Surface* surface;
    ~surface_owner() { SDL_FreeSurface(surface); }
};

} // namespace

bitmap::bitmap() : data_(new bitmap_data()) {}

bitmap::bitmap(int width, int height) : data_(new bitmap_data(width, height)) {}

bitmap::bitmap(point size) : bitmap(size.x, size.y) {}

bitmap::bitmap(const corvane::multi_array<unsigned int, 2>& pixels) : data_(new bitmap_data(pixels)) {}

bitmap::bitmap(corvane::multi_array<unsigned int, 2>&& pixels) : data_(new bitmap_data(std::move(pixels))) {}

bitmap::bitmap(SDL_Surface* surface)
{
    // Owning the surface before the null check means that the exceptions below still free it;
    // SDL_FreeSurface ignores null.
    surface_owner given{surface};
    if (!surface)
        BOOST_THROW_EXCEPTION(std::invalid_argument("bitmap: no SDL surface"));
    boost::intrusive_ptr<bitmap_data> fresh(new bitmap_data(surface->w, surface->h));
    surface_owner converted{
        SDL_CreateRGBSurface(0, surface->w, surface->h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)};
    if (!converted.surface)
        BOOST_THROW_EXCEPTION(std::bad_alloc());
    // With the surface's own blend mode: alpha is blended onto the cleared
    // surface (colours premultiplied), a colour key leaves its pixels clear.
    SDL_UpperBlit(surface, nullptr, converted.surface, nullptr);
    const SDL_Surface* c = converted.surface;
    const bool locked = SDL_MUSTLOCK(c) && SDL_LockSurface(converted.surface) == 0;
    for (int y = 0; y < c->h; ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(c->pixels) +
                                                                  std::ptrdiff_t(y) * c->pitch);
        unsigned int* to = fresh->row(y);
        // SDL's alpha is 255 for opaque while the bitmap's top byte is 0 for opaque, so flipping
        // that byte converts: 0xFF102030 becomes 0x00102030, and an untouched 0x00000000 becomes
        // 0xFF000000.
        for (int x = 0; x < c->w; ++x)
            to[x] = from[x] ^ 0xFF000000u;
    }
    if (locked)
        SDL_UnlockSurface(converted.surface);
    data_ = std::move(fresh);
}

bitmap& bitmap::operator=(const bitmap& other)
{
    // intrusive_ptr takes the new reference before it drops the old one.
    data_ = other.data_;
    return *this;
}

bitmap::~bitmap() = default;

std::uint32_t bitmap::pixel(point p) const
{
    // Reads the stored array instead of calling row, which would create the pixels just to look at
    // one.
    const auto& pixels = data_->pixels();
    if (pixels.elements().empty())
        return transparent_pixel;
    return pixels(p.x, p.y);
}

std::uint32_t bitmap::light(point p) const
{
    const auto& light = data_->light();
    if (light.elements().empty())
        return 0;
    return light(p.x, p.y);
}

unsigned int* bitmap::row_for_write(int y)
{
    // Detach must come first: invalidating shared data would drop the variants and native copy the
    // other handles still use, and the write would show in them.
    detach();
    data_->invalidate();
    return data_->row(y);
}

unsigned int* bitmap::pixel_for_write(point p) { return row_for_write(p.y) + p.x; }

unsigned int* bitmap::light_for_write(point p) { return data_->light_row(p.y) + p.x; }

unsigned int* bitmap::light_row(int y) { return data_->light_row(y); }

const unsigned int* bitmap::light_row(int y) const { return data_->light_row(y); }

void bitmap::detach()
{
    if (data_->use_count() < 2)
        return;
    data_ = boost::intrusive_ptr<bitmap_data>(new bitmap_data(*data_));
}

void bitmap::set_origin(point p)
{
    if (p == data_->origin())
        return;
    detach();
    data_->set_origin(p);
}

void bitmap::set_native(std::unique_ptr<native_bitmap> copy) { data_->set_native(std::move(copy)); }

void bitmap::upscale_pixel_art(int n)
{
    if (n == 1)
        return;
    detach();
    data_->upscale_pixel_art(n);
}

void bitmap::upscale(int n)
{
    if (n == 1)
        return;
    detach();
    data_->upscale(n);
}

void bitmap::downscale(int n)
{
    if (n == 1)
        return;
    detach();
    data_->downscale(n);
}

void bitmap::scale_pixel_art(const boost::rational<int>& factor)
{
    // boost::rational keeps the factor in lowest terms with a positive denominator: 3/2 turns a
    // width of 10 into 30 and then 15. Enlarging first keeps detail that shrinking first would
    // lose. A numerator below 1 throws.
    detach();
    data_->upscale_pixel_art(factor.numerator());
    data_->downscale(factor.denominator());
}

void bitmap::scale(const boost::rational<int>& factor)
{
    detach();
    data_->upscale(factor.numerator());
    data_->downscale(factor.denominator());
}

void bitmap::clear(const clear_flags& flags)
{
    // Detaches so that the light map vanishes for this handle alone, although light writes are
    // shared.
    if (flags.has(clear_flags::light)) {
        detach();
        data_->reset_light();
    }
    if (flags.has(clear_flags::screen)) {
        detach();
        data_->clear_pixels();
    }
}

sw_target bitmap::prepare_draw()
{
    detach();
    data_->invalidate();
    data_->materialise();
    data_->materialise_light();
    const int w = data_->width(), h = data_->height();
    // Without pixels there is no row 0 to point at; the null pointer tells the callers to skip the
    // draw. Otherwise w serves as the stride, as the buffers are compact.
    if (w <= 0 || h <= 0)
        return {nullptr, nullptr, 0, {0, 0}};
    return {data_->row(0), data_->light_row(0), w, {w, h}};
}

void bitmap::draw_bitmap(bitmap& source, const rect& destination, const rect& source_rect, const draw_state& state)
{
    // Drawing a bitmap into itself reads from a copy of the pixels taken first.
    const bitmap from = source;
    // When source shares this bitmap's data, the extra handle brings the count to at least 2, so
    // the detach in here leaves the old pixels to it. Otherwise it costs only a reference.
    const sw_target t = prepare_draw();
    if (t.pixels)
        sw_draw_bitmap(t, from.data(), destination, source_rect, state);
}

void bitmap::fill(std::uint32_t colour, const std::optional<rect>& area, const draw_state& state)
{
    const sw_target t = prepare_draw();
    if (t.pixels)
        sw_fill_rect(t, colour, area ? *area : rect{0, 0, t.size.x, t.size.y}, state);
}

void bitmap::draw_quad(const quad& q, bitmap* texture, const draw_state& state)
{
    // Taken before prepare_draw for the same reason as in draw_bitmap: the texture may share this
    // bitmap's data.
    std::optional<bitmap> from;
    if (texture)
        from.emplace(*texture);
    const sw_target t = prepare_draw();
    if (t.pixels)
        sw_draw_quad(t, from ? &from->data() : nullptr, state, q);
}

void bitmap::draw_quad_clipped(const quad& q, bitmap* texture, const draw_state& state, const rect& clip)
{
    std::optional<bitmap> from;
    if (texture)
        from.emplace(*texture);
    const sw_target t = prepare_draw();
    if (t.pixels)
        sw_draw_quad_clipped(t, from ? &from->data() : nullptr, state, q, clip);
}

} // namespace corvane::mirrorpane
