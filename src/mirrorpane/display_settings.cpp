/*
 * Turns a request for a window into concrete numbers and then into an SDL window. The setters
 * record a logical size with its limits, calibrate fits size, scale, window size and margins to a
 * desktop resolution, and create_window reads the result, so window_size has to be set before it
 * runs. Whether the window is resizable is not stored but derived from the size and limits. The
 * desktop resolution sits in one file-wide variable, filled on first use and shared between
 * settings objects.
 */
#include "mirrorpane/display_settings.hpp"

#include "core/log.hpp"

#include <SDL_video.h>

#include <algorithm>
#include <climits>

namespace corvane::mirrorpane {

namespace {

// A negative x marks the resolution as not yet known.
point desktop{-1, -1};

const char* mode_word(bool full_screen) { return full_screen ? "full screen" : "windowed"; }

// Window pixels of a logical extent at a scale, held inside an int.
int scaled(int extent, int scale)
{
    // The product is formed in 64 bits because 65535 × 40000 = 2621400000 already exceeds a 32-bit
    // int; clamping comes before the narrowing.
    return int(std::clamp<std::int64_t>(std::int64_t(extent) * scale, INT_MIN, INT_MAX));
}

} // namespace

display_settings::display_settings(int width, int height) : display_settings(point{width, height}) {}

display_settings::display_settings(point size) : size_(size), min_size_(size), max_size_(size) {}

void display_settings::set_size(point p) { size_ = min_size_ = max_size_ = p; }

void display_settings::set_size_and_window(point p)
{
    size_ = p;
    window_size = {scaled(p.x, pixel_scale), scaled(p.y, pixel_scale)};
}

void display_settings::set_size_limits(point minimum, point size, point maximum)
{
    // Both components must be 0 to mean unbounded, so (0, 480) is kept as given. The minimum is
    // not translated.
    const auto or_unbounded = [](point p) { return p == point{0, 0} ? unbounded_size : p; };
    min_size_ = minimum;
    size_ = or_unbounded(size);
    max_size_ = or_unbounded(maximum);
}

void display_settings::set_resizable(bool on)
{
    // Returning early preserves limits chosen by the caller: a range of (320, 200) to (640, 400)
    // is not widened by a second request for true.
    if (on == resizable())
        return;
    if (on) {
        min_size_ = {1, 1};
        max_size_ = unbounded_size;
    } else {
        min_size_ = max_size_ = size_;
    }
}

bool display_settings::resizable() const { return !(min_size_ == size_ && max_size_ == min_size_); }

void display_settings::centre_margins(point extra)
{
    // An extra width of 5 gives x0 = -2 and x1 = 3. Subtracting the half from the whole, rather
    // than halving twice, makes both borders add up to extra.
    margins = {-floor_div(extra.x, 2), -floor_div(extra.y, 2), extra.x - floor_div(extra.x, 2),
               extra.y - floor_div(extra.y, 2)};
}

bool display_settings::same_mode_and_title(const display_settings& other) const
{
    return full_screen == other.full_screen && maximised == other.maximised && title == other.title;
}

void display_settings::calibrate(point d)
{
    log(log_level::debug, "Calibrating display settings %s %s %s x%s %s for resolution %s", min_size_, size_, max_size_,
        pixel_scale, mode_word(full_screen), d);
    margins = {};
    // A scale below 1 or a logical size below 1 has no defined window: they
    // are taken as 1 rather than dividing by zero or searching forever.
    const std::int64_t w = std::max(size_.x, 1), h = std::max(size_.y, 1);
    if (full_screen) {
        pixel_scale = 1;
        window_size = d;
        // Finds the largest whole scale that fits both axes: 320 × 200 on 1920 × 1080 gives 5,
        // since 6 × 200 = 1200 is too high. A size beyond the desktop leaves the scale at 1.
        while ((pixel_scale + 1) * w <= d.x && (pixel_scale + 1) * h <= d.y)
            ++pixel_scale;
        // The logical size grows to fill the desktop, here to 384 × 216, unless the maximum stops
        // it. Fixed at 320 × 200 it leaves 320 × 80 window pixels, which become borders of 160 and
        // 40.
        size_ = {std::min(floor_div(d.x, pixel_scale), max_size_.x),
                 std::min(floor_div(d.y, pixel_scale), max_size_.y)};
    } else {
        pixel_scale = std::max(pixel_scale, 1);
        // In a window the requested scale is an upper bound, lowered until the minimum size fits:
        // 640 × 480 at scale 3 on 1366 × 768 drops to 1, because 2 × 480 = 960 is still too high.
        while (pixel_scale >= 2 &&
               (std::int64_t(min_size_.x) * pixel_scale > d.x || std::int64_t(min_size_.y) * pixel_scale > d.y))
            --pixel_scale;
        // The minimum is applied last and so wins over the desktop, which can make the window
        // larger than the screen.
        size_ = {std::max(min_size_.x, std::min(size_.x, floor_div(d.x, pixel_scale))),
                 std::max(min_size_.y, std::min(size_.y, floor_div(d.y, pixel_scale)))};
        window_size = {scaled(size_.x, pixel_scale), scaled(size_.y, pixel_scale)};
    }
    centre_margins({window_size.x - scaled(size_.x, pixel_scale), window_size.y - scaled(size_.y, pixel_scale)});
    log(log_level::debug, "Calibrated display settings to %s %s %s x%s %s at %s", min_size_, size_, max_size_,
        pixel_scale, mode_word(full_screen), window_size);
    log(log_level::debug, "Margins = %s", margins);
}

SDL_Window* display_settings::create_window(std::uint32_t flags) const
{
    bool desktop_full_screen = false;
    if (full_screen) {
        // A window as large as the desktop needs no display mode switch, so SDL's desktop full
        // screen serves; another size needs the exclusive kind and the mode set below.
        desktop_full_screen = window_size == desktop_resolution();
        flags |= desktop_full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    }
    if (maximised)
        flags |= SDL_WINDOW_MAXIMIZED;
    if (resizable())
        flags |= SDL_WINDOW_RESIZABLE;
    log(log_level::info, "Creating window \"%s\"...", title);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_size.x,
                                          window_size.y, flags);
    if (!window || desktop_full_screen)
        return window;
    if (full_screen) {
        // The refresh rate of 0 leaves the rate unspecified.
        SDL_DisplayMode mode{SDL_PIXELFORMAT_BGRX8888, window_size.x, window_size.y, 0, nullptr};
        if (SDL_SetWindowDisplayMode(window, &mode) != 0) {
            log(log_level::error, "Failed to set display mode.");
            // The caller receives null and would have no handle left with which to destroy the
            // window.
            SDL_DestroyWindow(window);
            return nullptr;
        }
    } else if (resizable()) {
        // SDL counts these limits in window pixels, so the logical limits are scaled first.
        SDL_SetWindowMinimumSize(window, scaled(min_size_.x, pixel_scale), scaled(min_size_.y, pixel_scale));
        SDL_SetWindowMaximumSize(window, scaled(max_size_.x, pixel_scale), scaled(max_size_.y, pixel_scale));
    }
    return window;
}

void query_desktop_resolution()
{
    if (desktop.x >= 0)
        return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        desktop = {mode.w, mode.h};
    } else {
        log(log_level::error, "Error getting desktop display mode: %s", SDL_GetError());
        desktop = {640, 480};
    }
}

point desktop_resolution()
{
    query_desktop_resolution();
    return desktop;
}

void forget_desktop_resolution() { desktop = {-1, -1}; }

} // namespace corvane::mirrorpane
