#pragma once
// The record with which a caller asks the display for a window: the logical
// size the game draws in and its limits, an integer pixel scale, the driver's
// name, full screen or not, maximised or not, and the title. Before a driver
// opens, the display calibrates a copy against the desktop: the scale, the
// clamped logical size, the window size and the margins that centre the
// picture. The same record creates the SDL window for every driver.

#include "mirrorpane/geometry.hpp"

#include <cstdint>
#include <string>

struct SDL_Window;

namespace corvane::mirrorpane {

// The maximum of resizable settings, and what a size or maximum of (0, 0) asks for.
inline constexpr point unbounded_size{65535, 65535};

class display_settings {
public:
    // Sizes (0, 0), scale 1, driver "opengl2", windowed, not maximised, no title.
    display_settings() = default;
    // Size, minimum and maximum (width, height): a window the user cannot resize.
    display_settings(int width, int height);
    explicit display_settings(point size);

    // Logical size (what the game draws in) and its limits, in logical pixels.
    point size() const { return size_; }
    point min_size() const { return min_size_; }
    point max_size() const { return max_size_; }
    // Size, minimum and maximum all p: not resizable by the user.
    void set_size(point p);
    // Size p and window size pixel_scale × p; limits unchanged (an open driver
    // resized in place).
    void set_size_and_window(point p);
    // A size or maximum with both components 0 becomes unbounded_size (a size
    // of (0, 0) asks for the largest that calibration allows).
    void set_size_limits(point minimum, point size, point maximum);
    // True on fixed settings widens the limits to (1, 1) .. unbounded; false on
    // resizable settings fixes them at the size. Otherwise nothing changes.
    void set_resizable(bool resizable);
    // False exactly when minimum, size and maximum are equal.
    bool resizable() const;

    // Margins for a window larger than the scaled picture by extra: the odd
    // pixel goes to the right and bottom border.
    void centre_margins(point extra);
    // Full screen, maximised and title are equal.
    bool same_mode_and_title(const display_settings& other) const;
    // Fits the record to a desktop resolution: scale, size, window size and margins.
    void calibrate(point desktop);
    // The SDL window for these settings with the driver's own flags added, or
    // null (exclusive full screen also when its display mode cannot be set).
    SDL_Window* create_window(std::uint32_t extra_flags) const;

    friend bool operator==(const display_settings&, const display_settings&) = default;

    // Window size in window pixels; set by calibration.
    point window_size;
    // The border around the scaled picture in window pixels, as an offset
    // rectangle: x0 and y0 are minus the left and top widths, x1 and y1 the
    // right and bottom widths. Logical c shows at window c × pixel_scale - x0.
    rect margins;
    // Window pixels per logical pixel along each axis, at least 1.
    int pixel_scale = 1;
    // The display driver to open.
    std::string driver = "opengl2";
    bool full_screen = false;
    bool maximised = false;
    // UTF-8.
    std::string title;

private:
    point size_;
    point min_size_;
    point max_size_;
};

// The desktop resolution, queried once per process (query_desktop_resolution).
point desktop_resolution();
// Queries the desktop (display 0) unless known; on failure logs it and
// assumes 640 × 480, without asking again.
void query_desktop_resolution();
// Forgets the cached resolution, so the next query asks SDL again (tests).
void forget_desktop_resolution();

} // namespace corvane::mirrorpane
