/*
 * Draws in memory with the software rasteriser and shows the result through an SDL window surface;
 * it also holds the palette's copy-on-write colour table. refresh builds target_, a view of the
 * surface's pixels and the light buffer, and drawing is skipped while its pixels are null. present
 * shows the frame and calls refresh when the window's surface can no longer be updated. Native
 * bitmaps keep a reference to the display that created them, so they must not draw once it is
 * gone.
 */
#include "mirrorpane/sw_driver.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display_impl.hpp"
#include "mirrorpane/raster/sw_draw.hpp"

#include <SDL_events.h>
#include <SDL_hints.h>
#include <SDL_surface.h>
#include <SDL_video.h>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace corvane::mirrorpane {

palette::palette() : table_(new table)
{
    // A grey ramp: entry 128 is 0x808080.
    for (std::uint32_t i = 0; i < 256; ++i)
        table_->colours[i] = i * 0x010101u;
}

palette::palette(const std::array<std::uint32_t, 256>& colours) : table_(new table) { table_->colours = colours; }

// Detaches first, since the returned reference lets the caller write. Only the low eight bits of
// index count: 256 is entry 0 and -1 is entry 255. Finish with the reference before the table is
// shared again, or the write shows in both palettes.
std::uint32_t& palette::at(int index)
{
    detach();
    return table_->colours[std::size_t(index & 255)];
}

// A table with a single owner is written in place; a shared one is copied, and the other owners
// keep the old one.
void palette::detach()
{
    if (table_->use_count() < 2)
        return;
    boost::intrusive_ptr<table> own(new table);
    own->colours = table_->colours;
    table_ = own;
}

namespace {

// Animates the reflection; one step per reflection drawn, for the process's life.
int reflection_counter = 0;

} // namespace

// Returned by reference, so a caller can set as well as read the phase, which all software
// displays share.
int& sw_reflection_phase() { return reflection_counter; }

namespace {

struct surface_deleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_deleter>;

// 32-bit 0x??RRGGBB, the layout the rasteriser writes.
bool xrgb_layout(const SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000 && f->Gmask == 0x0000FF00 && f->Bmask == 0x000000FF;
}

class sw_display_impl : public display_impl {
public:
    explicit sw_display_impl(const display_settings& settings);
    ~sw_display_impl() override;

    void refresh() override;
    std::unique_ptr<native_bitmap> create_native_bitmap(bitmap& source) override;
    void fill(const rect& r, std::uint32_t colour, const draw_state& state) override;
    void draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state, const rect& clip) override;
    void draw_quad(const quad& q, native_bitmap* texture, const draw_state& state) override;
    void present() override;
    void clear(const clear_flags& flags) override;
    bitmap screenshot() override;
    void screenshot_into(corvane::multi_array<unsigned int, 2>& pixels) override;
    void render_reflection(const rect& r, int line) override;

    // The buffers drawing writes; no pixels while there is no surface.
    const sw_target& target() const { return target_; }

private:
    // The window's surface, or own_ when the window's layout is not 0x??RRGGBB.
    SDL_Surface* drawing_surface() const { return own_ ? own_.get() : surface_; }

    // The window's (owned by the window); null while drawing is suspended.
    SDL_Surface* surface_ = nullptr;
    // An XRGB8888 surface drawn into and converted to the window's at present.
    surface_ptr own_;
    std::vector<std::uint32_t> light_buffer_;
    std::vector<unsigned char> ripple_buffer_;
    // Holds raw pointers into the drawing surface and light_buffer_, so replacing either means
    // rebuilding this, as refresh does.
    sw_target target_;
};

// The software native copy: a reference to the bitmap's own pixels.
class sw_bitmap : public driver_bitmap {
public:
    sw_bitmap(const bitmap_data& data, sw_display_impl& driver) : driver_bitmap(data, driver), driver_(driver) {}

    void draw(const rect& destination, const rect& source, const draw_state& state) override
    {
        if (driver_.target().pixels)
            sw_draw_bitmap(driver_.target(), data(), destination, source, state);
    }

private:
    sw_display_impl& driver_;
};

sw_display_impl::sw_display_impl(const display_settings& settings) : display_impl(settings)
{
    // The window's own framebuffer: on X11 SDL would otherwise keep the window
    // surface in an OpenGL texture, loading the GL driver and compiling its
    // shaders at start-up (hundreds of milliseconds). The environment's
    // SDL_FRAMEBUFFER_ACCELERATION still decides.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    window_ = settings_.create_window(0);
    if (!window_)
        BOOST_THROW_EXCEPTION(exception());
    SDL_PumpEvents();
    // A surface of the wrong size does not fail construction; refresh only suspends drawing.
    refresh();
}

sw_display_impl::~sw_display_impl() = default;

void sw_display_impl::refresh()
{
    log(log_level::debug, "Getting new window surface.");
    surface_ = SDL_GetWindowSurface(window_);
    // Emptied first, so that both early returns below leave no pointer to a surface or buffer that
    // is gone.
    target_ = {};
    const point got = surface_ ? point{surface_->w, surface_->h} : point{0, 0};
    if (!surface_ || got != settings_.window_size) {
        log(log_level::debug, "Window surface has incorrect dimensions:");
        log(log_level::debug, "  Expected %s, got %s.", settings_.window_size, got);
        surface_ = nullptr;
        own_.reset();
        light_buffer_.clear();
        return;
    }
    if (xrgb_layout(surface_)) {
        own_.reset();
    } else if (!own_ || own_->w != got.x || own_->h != got.y) {
        own_.reset(SDL_CreateRGBSurfaceWithFormat(0, got.x, got.y, 32, SDL_PIXELFORMAT_RGB888));
        if (!own_) {
            log(log_level::error, "Cannot make a 32-bit surface for the window: %s", SDL_GetError());
            surface_ = nullptr;
            light_buffer_.clear();
            return;
        }
    }
    SDL_Surface* s = drawing_surface();
    // pitch counts bytes and may include padding, so the stride in pixels can exceed the width.
    const int stride = s->pitch / 4;
    // Uses the pixels' stride, as target_ carries only one for both buffers. resize sets just the
    // added entries to 0, so lights survive a refresh at the same size.
    light_buffer_.resize(std::size_t(s->h) * std::size_t(stride), 0);
    target_ = {static_cast<std::uint32_t*>(s->pixels), light_buffer_.data(), stride, {s->w, s->h}};
}

std::unique_ptr<native_bitmap> sw_display_impl::create_native_bitmap(bitmap& source)
{
    return std::make_unique<sw_bitmap>(source.data(), *this);
}

void sw_display_impl::fill(const rect& r, std::uint32_t colour, const draw_state& state)
{
    if (target_.pixels)
        sw_fill_rect(target_, colour, r, state);
}

void sw_display_impl::draw_quad(const quad& q, native_bitmap* texture, const draw_state& state)
{
    // The cast is unchecked: a texture has to come from this driver's create_native_bitmap. Null
    // is passed on as no texture.
    if (target_.pixels)
        sw_draw_quad(target_, texture ? &static_cast<sw_bitmap*>(texture)->data() : nullptr, state, q);
}

void sw_display_impl::draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state,
                                        const rect& clip)
{
    if (target_.pixels)
        sw_draw_quad_clipped(target_, texture ? &static_cast<sw_bitmap*>(texture)->data() : nullptr, state, q, clip);
}

void sw_display_impl::present()
{
    if (own_ && surface_)
        SDL_BlitSurface(own_.get(), nullptr, surface_, nullptr);
    // Fails when the window's surface has become invalid, as after a resize. A new one is then
    // taken, but this frame is not sent again.
    if (SDL_UpdateWindowSurface(window_) != 0)
        refresh();
    const rect& m = settings_.margins;
    // Comes after the update, so the shown frame is untouched and the next starts from black. The
    // pixels are tested here because refresh may just have dropped the surface.
    if ((m.x0 || m.y0 || m.x1 || m.y1) && target_.pixels)
        SDL_FillRect(drawing_surface(), nullptr, 0);
}

void sw_display_impl::clear(const clear_flags& flags)
{
    if (flags.has(clear_flags::light))
        std::fill(light_buffer_.begin(), light_buffer_.end(), 0u);
    if (flags.has(clear_flags::screen) && target_.pixels)
        SDL_FillRect(drawing_surface(), nullptr, 0);
}

// Gives a default bitmap while there is no surface, and raises bad_alloc when the copy cannot be
// made.
bitmap sw_display_impl::screenshot()
{
    if (!target_.pixels)
        return bitmap();
    // A copy without alpha: the screen is opaque whatever the top bytes hold.
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(drawing_surface(), SDL_PIXELFORMAT_RGB888, 0);
    if (!copy)
        BOOST_THROW_EXCEPTION(std::bad_alloc());
    return bitmap(copy);
}

void sw_display_impl::screenshot_into(corvane::multi_array<unsigned int, 2>& pixels)
{
    if (!target_.pixels) {
        pixels = corvane::multi_array<unsigned int, 2>();
        return;
    }
    const int w = target_.size.x, h = target_.size.y;
    // Filled row by row below, since the surface's stride can exceed w.
    pixels.resize(w, h);
    // The rows as drawn, their top bytes with them: a copy, not a conversion.
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.row(y), target_.pixels + std::ptrdiff_t(y) * target_.stride,
                    std::size_t(w) * sizeof(std::uint32_t));
}

void sw_display_impl::render_reflection(const rect& area, int line)
{
    int window_width = 0, window_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    // The ripple buffer has to reach one row past the surface, because the last row also reads
    // ripple(y + 1).
    window_height = std::max(window_height, target_.size.y);
    // The stride is a divisor below, so it is kept at 1 or more even without a surface.
    const int stride = std::max(target_.stride, 1);
    ripple_buffer_.resize(std::size_t(std::max(window_height, 0) + 2) * std::size_t(stride));
    for (std::size_t i = 0; i < ripple_buffer_.size(); ++i)
        ripple_buffer_[i] = static_cast<unsigned char>((int(i / std::size_t(stride)) - reflection_counter) & 3);
    // Advances even when nothing can be drawn; each step moves the ripple pattern down one row.
    ++reflection_counter;
    if (!target_.pixels)
        return;
    log(log_level::debug, "sw_driver::render_reflection(%s, %s)", area, line);
    const int w = target_.size.x, h = target_.size.y;
    // Rows and columns outside the surface are left out.
    const rect r{std::max(area.x0, 0), std::max(area.y0, 0), std::min(area.x1, w), std::min(area.y1, h)};
    const auto ripple = [&](int y) { return int(ripple_buffer_[std::size_t(y) * std::size_t(stride)]); };
    std::uint32_t* pixels = target_.pixels;
    for (int y = r.y0; y < r.y1; ++y) {
        const std::int64_t e = 2 * std::int64_t(line) + ripple(y) - ripple(y + 1) - y;
        const int source_row = int(std::clamp<std::int64_t>(e, 0, h - 1));
        for (int x = r.x0; x < r.x1; x += 32) {
            const int start = std::clamp(x, 0, w - 1);
            const int run = std::min(32, r.x1 - x);
            std::uint32_t* to = pixels + std::ptrdiff_t(y) * target_.stride + x;
            const std::uint32_t* from = pixels + std::ptrdiff_t(source_row) * target_.stride + start;
            // Adds half of the source to what is already there. The mask drops the bit that the
            // shift carries down from the channel above, so 0x010000 adds nothing instead of
            // 0x008000.
            for (int k = 0; k < run; ++k)
                to[k] += (from[k] >> 1) & 0x7F7F7Fu;
        }
    }
}

std::unique_ptr<display_impl> make_sw_display(const display_settings& settings)
{
    return std::make_unique<sw_display_impl>(settings);
}

// Constructed during static initialisation, which hands over the factory under the name "software"
// without a call from elsewhere here.
const display_driver_registration sw_registration(make_sw_display, "software", 1);

} // namespace

} // namespace corvane::mirrorpane
