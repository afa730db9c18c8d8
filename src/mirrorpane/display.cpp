/*
 * Forwards window and drawing calls to the driver held in impl_, which is null until open succeeds
 * and again after close. The drawing calls do nothing while it is null, but the private mapping
 * and native-copy helpers use it unchecked, so their callers test it first. Drawing with a bitmap
 * first gets its native copy, then looks at frames_shown_, then maps to window pixels. Native
 * copies belong to one driver and are released before it goes.
 */
#include "mirrorpane/display.hpp"

#include "core/error.hpp"
#include "core/log.hpp"

#include <SDL_surface.h>
#include <SDL_video.h>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <climits>
#include <new>

namespace corvane::mirrorpane {

namespace {

// Not owned. The newest display takes the slot, and destroying it leaves null even if an older
// display still exists.
display* current_display = nullptr;

// Clamps before narrowing: 2000000000 at scale 2 becomes 2147483647 rather than a negative number.
int saturate(std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// A 16.16 coordinate times the scale, wrapping as 16.16 arithmetic does.
int scale_fixed(int v, int scale) { return int(std::uint32_t(v) * std::uint32_t(scale)); }

} // namespace

display::display() { current_display = this; }

// The delegated constructor has finished by the time open runs, so if open throws, the destructor
// still runs and the current pointer does not dangle.
display::display(const display_settings& settings) : display() { open(settings); }

display::~display()
{
    close();
    // A display made later may hold the slot by now, and it must stay current.
    if (current_display == this)
        current_display = nullptr;
}

display* display::current() { return current_display; }

std::vector<std::string> display::driver_names()
{
    std::vector<std::string> names;
    for (const display_driver* d : display_driver_registry::all())
        names.emplace_back(d->name);
    return names;
}

void display::open(display_settings s)
{
    s.calibrate(desktop_resolution());
    // On success the driver object stays the same, so the bitmaps' native copies remain valid. On
    // failure the old driver is closed before another is tried.
    if (impl_ && impl_->reconfigure(s)) {
        title_ = s.title;
        return;
    }
    close();
    std::vector<std::string> names;
    if (!s.driver.empty())
        names.push_back(s.driver);
    // Keeps "software" from being tried twice when it is the driver asked for.
    if (s.driver != "software")
        names.emplace_back("software");
    for (const std::string& name : names) {
        const display_driver* node = display_driver_registry::find(name);
        if (!node)
            continue;
        // Each driver starts from a fresh copy, so the scale lowered for one is back at its full
        // value for the next.
        display_settings attempt = s;
        // Records the driver really used, not the one asked for; reconfigure compares this name at
        // the next open.
        attempt.driver = node->name;
        // A scale of 3 tries 3, 2, 1; zero or a negative scale still gets one try at 1.
        for (int n = std::max(attempt.pixel_scale, 1); n >= 1; --n) {
            attempt.pixel_scale = n;
            try {
                impl_ = node->factory(attempt);
            } catch (const exception&) {
                // impl_ is still null here, as the assignment did not take place. Exceptions of
                // other types leave open at once.
                continue;
            }
            title_ = s.title;
            return;
        }
    }
    BOOST_THROW_EXCEPTION(exception());
}

void display::close()
{
    // Must come before the reset: a driver_bitmap keeps a plain pointer to its driver.
    release_native_bitmaps();
    impl_.reset();
}

const display_settings& display::settings() const
{
    if (!impl_)
        BOOST_THROW_EXCEPTION(exception());
    return impl_->settings();
}

int display::window_state() const
{
    if (!impl_ || !impl_->window())
        return 0;
    const Uint32 flags = SDL_GetWindowFlags(impl_->window());
    // Translates SDL's flags into bits of our own: a window that is shown and has the input focus,
    // with no other bit set, gives 1 + 8 = 9.
    int state = 0;
    if (flags & SDL_WINDOW_SHOWN)
        state |= window_shown;
    if (flags & SDL_WINDOW_MINIMIZED)
        state |= window_minimised;
    if (flags & SDL_WINDOW_MAXIMIZED)
        state |= window_maximised;
    if (flags & SDL_WINDOW_INPUT_FOCUS)
        state |= window_input_focus;
    if (flags & SDL_WINDOW_MOUSE_FOCUS)
        state |= window_mouse_focus;
    return state;
}

void display::set_title(const std::string& title)
{
    // Kept even without a window, though a later successful open replaces it with the title in its
    // settings.
    title_ = title;
    if (!impl_ || !impl_->window())
        return;
    log(log_level::debug, "Setting window title to \"%s\"...", title);
    SDL_SetWindowTitle(impl_->window(), title.c_str());
    // Keeps the driver's record in step with the window, so that reconfigure compares new titles
    // with the one showing.
    impl_->settings().title = title;
}

void display::set_icon(const bitmap& icon)
{
    if (icon.width() <= 0 || icon.height() <= 0)
        return;
    SDL_Surface* surface =
        SDL_CreateRGBSurface(0, icon.width(), icon.height(), 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    if (!surface)
        BOOST_THROW_EXCEPTION(std::bad_alloc());
    // Rows are stepped by the pitch, in bytes, because SDL may pad them beyond width × 4.
    for (int y = 0; y < icon.height(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                    std::ptrdiff_t(y) * surface->pitch);
        const unsigned int* from = icon.row(y);
        // The bitmap's top byte is transparency, so inverting it gives alpha: 0x00 becomes the
        // opaque 0xFF.
        for (int x = 0; x < icon.width(); ++x)
            to[x] = from[x] ^ 0xFF000000u;
    }
    if (impl_ && impl_->window())
        SDL_SetWindowIcon(impl_->window(), surface);
    // SDL makes its own copy of the icon, so the surface can go straight away.
    SDL_FreeSurface(surface);
}

void display::resize(point size)
{
    if (impl_)
        impl_->resize(size);
}

void display::sync_window()
{
    if (impl_)
        impl_->sync_from_window();
}

bitmap display::screenshot() { return impl_ ? impl_->screenshot() : bitmap(); }

void display::screenshot_into(corvane::multi_array<unsigned int, 2>& pixels)
{
    if (impl_)
        impl_->screenshot_into(pixels);
    else
        pixels = corvane::multi_array<unsigned int, 2>();
}

rect display::to_window(const rect& r) const
{
    // Both edges subtract the same margin, so sizes are scaled exactly: at scale 3 with a left
    // margin of 10, x from 100 to 110 becomes 290 to 320.
    const display_settings& s = impl_->settings();
    const std::int64_t k = s.pixel_scale;
    return {saturate(r.x0 * k - s.margins.x0), saturate(r.y0 * k - s.margins.y0), saturate(r.x1 * k - s.margins.x0),
            saturate(r.y1 * k - s.margins.y0)};
}

quad display::to_window(const quad& q) const
{
    // Quads take the margins too, so that they line up with rectangles.
    const display_settings& s = impl_->settings();
    const int k = s.pixel_scale;
    const int dx = scale_fixed(-s.margins.x0, 65536), dy = scale_fixed(-s.margins.y0, 65536);
    quad out = q;
    for (vertex& v : out.vertices) {
        // Added as unsigned because signed overflow is undefined. At scale 2 with a left margin of
        // 4, x = 10.0 (655360) becomes 1310720 - 262144 = 1048576, which is 16.0. The other vertex
        // fields stay as they were.
        v.x = int(std::uint32_t(scale_fixed(v.x, k)) + std::uint32_t(dx));
        v.y = int(std::uint32_t(scale_fixed(v.y, k)) + std::uint32_t(dy));
    }
    return out;
}

native_bitmap* display::native_of(bitmap& b)
{
    // Runs once per bitmap until its copy is released. The bitmap holds the copy; callers get a
    // borrowed pointer.
    if (!b.native())
        b.set_native(impl_->create_native_bitmap(b));
    return b.native();
}

void display::clear(const clear_flags& flags)
{
    if (impl_ && frames_shown_)
        impl_->clear(flags);
}

void display::draw_bitmap(bitmap& source, const rect& destination, const rect& source_rect, const draw_state& state)
{
    if (!impl_ || destination.empty() || source_rect.empty())
        return;
    native_bitmap* native = native_of(source);
    // Only the destination is mapped: the source rectangle counts the bitmap's own pixels, which
    // the window scale does not touch.
    if (frames_shown_)
        native->draw(to_window(destination), source_rect, state);
}

void display::fill(std::uint32_t colour, const std::optional<rect>& area, const draw_state& state)
{
    if (!impl_ || !frames_shown_)
        return;
    // Without an area the whole logical picture is filled. It goes through the same mapping as a
    // given area, so the margins apply to it too.
    const point s = impl_->settings().size();
    impl_->fill(to_window(area ? *area : rect{0, 0, s.x, s.y}), colour, state);
}

void display::render_reflection(const rect& area, int line)
{
    // The line is mapped like the rectangle: it is a row of the same picture.
    // Drawn also while frames are not shown: the driver turns its ripple at
    // each reflection, which the frames shown later show.
    if (!impl_)
        return;
    const display_settings& s = impl_->settings();
    impl_->render_reflection(to_window(area), saturate(std::int64_t(line) * s.pixel_scale - s.margins.y0));
}

void display::draw_quad(const quad& q, bitmap* texture, const draw_state& state)
{
    if (!impl_)
        return;
    // A null texture stays null and means a flat quad.
    native_bitmap* native = texture ? native_of(*texture) : nullptr;
    if (frames_shown_)
        impl_->draw_quad(to_window(q), native, state);
}

void display::draw_quad_clipped(const quad& q, bitmap* texture, const draw_state& state, const rect& clip)
{
    if (!impl_)
        return;
    native_bitmap* native = texture ? native_of(*texture) : nullptr;
    if (frames_shown_)
        impl_->draw_quad_clipped(to_window(q), native, state, to_window(clip));
}

void display::present()
{
    if (impl_ && frames_shown_)
        impl_->present();
}

point display::size() { return impl_ ? impl_->settings().size() : point{0, 0}; }

} // namespace corvane::mirrorpane
