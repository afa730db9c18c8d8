/*
 * Gives drivers their shared behaviour: default drawing that ends in the driver's own draw_quad,
 * window changes made in place, and the list of available drivers. settings_ is the record of what
 * the window should look like. Code that changes the window's size or mode updates that record
 * first and then calls refresh, so an override of refresh reads the new values. The driver list
 * links nodes that live inside static registration objects, and it neither copies nor frees them.
 */
#include "mirrorpane/display_impl.hpp"

#include "core/log.hpp"
#include "mirrorpane/bitmap.hpp"

#include <SDL_video.h>

#include <cstring>

namespace corvane::mirrorpane {

display_impl::~display_impl()
{
    // Runs after the derived driver's destructor, which can therefore still use the window while
    // letting go of what depends on it.
    if (window_)
        SDL_DestroyWindow(window_);
}

void display_impl::fill(const rect& r, std::uint32_t colour, const draw_state& state)
{
    draw_state tinted = state;
    // With b and c zero only the diagonal is set: 0x00FF8000 gives weights 255, 128 and 0, so
    // white comes out as that colour. The top byte of colour has no effect.
    const colour_transform tint(colour, 0, 0);
    // The tint goes first, so the state's own transforms act on the fill colour as they would on a
    // drawn pixel.
    for (int k = 0; k < 2; ++k)
        tinted.colour_transform(k) = colour_transform::compose(tint, state.colour_transform(k));
    // Whole pixels to 16.16, so 5 becomes 327680. The shift is done unsigned to wrap without
    // undefined behaviour.
    const auto fixed = [](int v) { return int(std::uint32_t(v) << 16); };
    quad q;
    // The corners run round the outline, as a triangle fan needs; swapping two neighbours would
    // make the quad cross itself.
    q[0] = {fixed(r.x0), fixed(r.y0), 0, 0};
    q[1] = {fixed(r.x1), fixed(r.y0), 0, 0};
    q[2] = {fixed(r.x1), fixed(r.y1), 0, 0};
    q[3] = {fixed(r.x0), fixed(r.y1), 0, 0};
    draw_quad(q, nullptr, tinted);
}

void display_impl::draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state, const rect&)
{
    log(log_level::warning, "Clipping not implemented yet.");
    draw_quad(q, texture, state);
}

bitmap display_impl::screenshot() { return bitmap(); }

void display_impl::screenshot_into(corvane::multi_array<unsigned int, 2>& pixels)
{
    const bitmap shot = screenshot();
    // An empty screenshot also empties pixels, so no earlier frame is left in them.
    pixels = shot.empty() ? corvane::multi_array<unsigned int, 2>() : shot.data().pixels();
}

void display_impl::render_reflection(const rect&, int) {}

// settings_ is replaced only after the last step that can fail. On false it still holds the old
// values, though the window may be partly changed; display::open then closes this driver.
bool display_impl::reconfigure(const display_settings& next)
{
    display_settings& old = settings_;
    if (next.driver != old.driver)
        return false;
    if (next.size() == old.size() && next.min_size() == old.min_size() && next.max_size() == old.max_size() &&
        next.window_size == old.window_size && next.pixel_scale == old.pixel_scale && next.same_mode_and_title(old)) {
        refresh();
        return true;
    }
    log(log_level::debug, "Reopening display...");
    if (next.resizable() != old.resizable()) {
        log(log_level::debug, "Failed: cannot toggle resizable state.");
        return false;
    }
    if (next.full_screen) {
        // The size is set while the window is still windowed, before the switch.
        if (!old.full_screen) {
            if (next.window_size != old.window_size)
                SDL_SetWindowSize(window_, next.window_size.x, next.window_size.y);
            // At the desktop's own size SDL can cover the screen without changing the video mode;
            // other sizes need a real mode change.
            const Uint32 mode =
                next.window_size == desktop_resolution() ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
            if (SDL_SetWindowFullscreen(window_, mode) != 0) {
                log(log_level::debug, "Failed to toggle full-screen state.");
                return false;
            }
        }
        // Also reached when the window was full screen already, so a new size takes effect there
        // too. The zero refresh rate leaves that choice to SDL.
        SDL_DisplayMode mode{SDL_PIXELFORMAT_ARGB8888, next.window_size.x, next.window_size.y, 0, nullptr};
        if (SDL_SetWindowDisplayMode(window_, &mode) != 0) {
            log(log_level::debug, "Failed to set display mode.");
            return false;
        }
    } else {
        if (old.full_screen && SDL_SetWindowFullscreen(window_, 0) != 0) {
            log(log_level::debug, "Failed to toggle full-screen state.");
            return false;
        }
        // After full screen the size is set even if both settings agree, since SDL brings back the
        // windowed size it remembers.
        if (next.window_size != old.window_size || old.full_screen)
            SDL_SetWindowSize(window_, next.window_size.x, next.window_size.y);
    }
    if (next.title != old.title) {
        log(log_level::debug, "Setting window title to \"%s\".", next.title);
        SDL_SetWindowTitle(window_, next.title.c_str());
    }
    log(log_level::debug, "Successfully reopened display.");
    settings_ = next;
    refresh();
    return true;
}

bool display_impl::resize(point size)
{
    log(log_level::debug, "Resizing to %s", size);
    settings_.set_size_and_window(size);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // Compares with the size SDL reports, not the old record, and leaves the window alone if it
    // already fits.
    if (point{w, h} != settings_.window_size)
        SDL_SetWindowSize(window_, settings_.window_size.x, settings_.window_size.y);
    refresh();
    return true;
}

void display_impl::sync_from_window()
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const Uint32 flags = SDL_GetWindowFlags(window_);
    display_settings next = settings_;
    next.set_size_and_window({w, h});
    next.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    // SDL's desktop full-screen value contains the plain full-screen bit, so this test catches
    // both kinds.
    next.full_screen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // Compares before storing, so that a call with nothing new does not make the driver refresh.
    const bool changed = !(next == settings_);
    settings_ = next;
    if (changed)
        refresh();
}

void driver_bitmap::draw(const rect& destination, const rect& source, const draw_state& state)
{
    driver_->draw_quad(rect_mapping(destination, source, state.flip_x, state.flip_y, state.swap), this, state);
}

namespace {

// Set to null before any dynamic initialiser runs, so registrations in different source files can
// link themselves in whatever their order.
display_driver* registry_head = nullptr;

} // namespace

display_driver*& display_driver_registry::head() { return registry_head; }

void display_driver_registry::add(display_driver& node, display_factory factory, const char* name, int rank)
{
    node.factory = factory;
    node.name = name;
    node.rank = rank;
    // Walks the links rather than the nodes, so inserting at the head needs no special case. A new
    // node goes before those of equal rank: adding rank 10 to 20, 10 gives 20, new 10, old 10. The
    // node and its name are not copied and must outlive their place in the list.
    display_driver** at = &registry_head;
    while (*at && (*at)->rank > rank)
        at = &(*at)->next;
    node.next = *at;
    *at = &node;
}

display_driver* display_driver_registry::find(const std::string& name)
{
    // If two nodes share a name, the first in list order is found.
    for (display_driver* d = registry_head; d; d = d->next)
        if (name == d->name)
            return d;
    return nullptr;
}

std::vector<display_driver*> display_driver_registry::all()
{
    std::vector<display_driver*> out;
    for (display_driver* d = registry_head; d; d = d->next)
        out.push_back(d);
    return out;
}

void display_driver_registry::clear() { registry_head = nullptr; }

display_driver_registration::display_driver_registration(display_factory factory, const char* name, int rank)
{
    display_driver_registry::add(node_, factory, name, rank);
}

// Drops the whole list, not just this node, so from the first destruction on no dead node can be
// reached through the head.
display_driver_registration::~display_driver_registration() { display_driver_registry::clear(); }

} // namespace corvane::mirrorpane
