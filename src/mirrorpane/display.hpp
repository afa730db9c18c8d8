#pragma once
// The game's window. A render target like a bitmap: the display draws nothing
// itself but owns the open driver, maps every coordinate from logical pixels
// to window pixels (logical x shows at x × pixel_scale - margins.x0), makes
// each bitmap's native copy on first use and forwards the call. Opening picks
// a driver by name, falls back to "software", lowers the pixel scale when a
// driver refuses to open, and changes an open driver in place where it can.

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display_impl.hpp"
#include "mirrorpane/display_settings.hpp"
#include "mirrorpane/render_target.hpp"

#include <memory>
#include <string>
#include <vector>

namespace corvane::mirrorpane {

// Bits of display::window_state.
enum window_state_bits : int {
    window_shown = 1,
    window_minimised = 2,
    window_maximised = 4,
    window_input_focus = 8,
    window_mouse_focus = 16,
};

class display : public render_target {
public:
    // No driver, empty title; becomes the current display.
    display();
    // The same, then open.
    explicit display(const display_settings& settings);
    display(const display&) = delete;
    display& operator=(const display&) = delete;
    // Releases every native copy, closes the driver, stops being current.
    virtual ~display();

    // The display made last and not yet destroyed, or null.
    static display* current();
    // The registered driver names in list order ("opengl2", "software").
    static std::vector<std::string> driver_names();

    // Opening and changing
    // Calibrates a copy of settings against the desktop, changes the open
    // driver in place when it can, else opens a new one: the settings' driver,
    // then "software", each from the calibrated pixel scale down to 1.
    // mirrorpane::exception when none opens (the display is then closed).
    void open(display_settings settings);
    // Releases every native copy and closes the driver; open may follow.
    void close();
    bool is_open() const { return impl_ != nullptr; }
    // The open driver's calibrated settings; mirrorpane::exception when closed.
    const display_settings& settings() const;
    // window_state_bits of the window; 0 without one.
    int window_state() const;
    void set_title(const std::string& title);
    const std::string& title() const { return title_; }
    // The window icon from a bitmap (transparency becomes alpha).
    // std::bad_alloc when SDL cannot make the surface.
    void set_icon(const bitmap& icon);
    // A new logical size for the open driver, in place, same scale.
    void resize(point size);
    // The window became active again; nothing to do.
    void reactivate() {}
    // Takes over what the user changed on the window (size, maximised, full screen).
    void sync_window();
    // The frame drawn so far; an empty bitmap without a driver.
    bitmap screenshot();
    // The same into `pixels`, reusing their storage (display_impl::screenshot_into);
    // empty without a driver.
    void screenshot_into(corvane::multi_array<unsigned int, 2>& pixels);
    // The open driver, or null.
    display_impl* driver() const { return impl_.get(); }

    // Frames nobody looks at
    // Off, what is drawn on the display makes no pixels and is not shown: draws,
    // fills, clears and presents reach no driver (on by default, and for every
    // new display). What the drawing leaves behind goes on as ever: a bitmap's
    // native copy is made at its first draw and a reflection turns its ripple.
    // As every frame starts black (present_frame), a frame drawn with the
    // display on again is the picture it would have been. The playtest driver
    // shows only the frames it takes pictures of.
    void show_frames(bool shown) { frames_shown_ = shown; }
    bool frames_shown() const { return frames_shown_; }

    // Render target (logical pixels; nothing while closed)
    void clear(const clear_flags& flags) override;
    void draw_bitmap(bitmap& source, const rect& destination, const rect& source_rect,
                     const draw_state& state) override;
    void fill(std::uint32_t colour, const std::optional<rect>& area, const draw_state& state) override;
    void render_reflection(const rect& area, int line) override;
    void draw_quad(const quad& q, bitmap* texture, const draw_state& state) override;
    void draw_quad_clipped(const quad& q, bitmap* texture, const draw_state& state, const rect& clip) override;
    void present() override;
    // The logical size; (0, 0) while closed.
    point size() override;

private:
    // Logical to window pixels, held inside an int.
    rect to_window(const rect& r) const;
    quad to_window(const quad& q) const;
    native_bitmap* native_of(bitmap& b);

    std::unique_ptr<display_impl> impl_;
    std::string title_;
    bool frames_shown_ = true;
};

} // namespace corvane::mirrorpane
