#pragma once
// One open display driver and its window, as the display sees it: the slots
// every driver fills, in window pixels (the display has already mapped every
// coordinate), and what the display asks of an open driver besides drawing
// (reconfigure in place, resize, follow the window). Drivers register a
// factory under their name (display_driver_registry).

#include "mirrorpane/display_settings.hpp"
#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/geometry.hpp"
#include "mirrorpane/native_bitmap.hpp"
#include "util/image/multi_array.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace corvane::mirrorpane {

class bitmap;
class bitmap_data;

class display_impl {
public:
    // Keeps a copy of the calibrated settings; no window yet.
    explicit display_impl(const display_settings& settings) : settings_(settings) {}
    display_impl(const display_impl&) = delete;
    display_impl& operator=(const display_impl&) = delete;
    // Destroys the window.
    virtual ~display_impl();

    // Slots (window pixels)
    // Takes over changes of the window (its surface, its size); the default does nothing.
    virtual void refresh() {}
    // The driver's copy of a bitmap's pixels.
    virtual std::unique_ptr<native_bitmap> create_native_bitmap(bitmap& source) = 0;
    // Fills r. The default composes the colour into both transforms of a copy
    // of the state and draws the flat quad of r through draw_quad.
    virtual void fill(const rect& r, std::uint32_t colour, const draw_state& state);
    // The default logs "Clipping not implemented yet." (warning) and draws unclipped.
    virtual void draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state, const rect& clip);
    // Four 16.16 vertices as one triangle fan, textured by the native copy or flat.
    virtual void draw_quad(const quad& q, native_bitmap* texture, const draw_state& state) = 0;
    virtual void present() = 0;
    virtual void clear(const clear_flags& flags) = 0;
    // The frame as a bitmap; the default gives an empty bitmap.
    virtual bitmap screenshot();
    // The frame's pixels into `pixels`, sized to the window and reusing their
    // storage, so that a copy kept of every frame costs no allocation: 0x??RRGGBB,
    // the top byte no part of the picture. The default copies the screenshot.
    virtual void screenshot_into(corvane::multi_array<unsigned int, 2>& pixels);
    // Reflects the band r about a line; the default does nothing.
    virtual void render_reflection(const rect& r, int line);

    // What the display asks besides drawing
    // Changes the window in place to the new settings when it can (false: the
    // display must open a new driver).
    bool reconfigure(const display_settings& next);
    // A new logical size at the same scale, in place.
    bool resize(point size);
    // Takes over size, maximised and full-screen state the user changed on the window.
    void sync_from_window();

    const display_settings& settings() const { return settings_; }
    display_settings& settings() { return settings_; }
    SDL_Window* window() const { return window_; }

protected:
    display_settings settings_;
    // Owned; destroyed with the driver.
    SDL_Window* window_ = nullptr;
};

// A native copy that knows its bitmap data and driver. Its default draw
// builds the quad of rect_mapping and draws it through the driver's
// draw_quad with itself as the texture.
class driver_bitmap : public native_bitmap {
public:
    driver_bitmap(const bitmap_data& data, display_impl& driver) : data_(&data), driver_(&driver) {}
    void draw(const rect& destination, const rect& source, const draw_state& state) override;

    const bitmap_data& data() const { return *data_; }
    display_impl& driver() const { return *driver_; }

private:
    const bitmap_data* data_;
    display_impl* driver_;
};

// Makes a driver for calibrated settings, or throws mirrorpane::exception
// (after logging why) when it cannot open.
using display_factory = std::unique_ptr<display_impl> (*)(const display_settings& settings);

// A node of the driver registry. Its rank orders the list (highest first)
// whatever order the static initialisers run in.
struct display_driver {
    display_factory factory = nullptr;
    const char* name = "";
    int rank = 0;
    display_driver* next = nullptr;
};

// The drivers by name, filled by static initialisers before main runs.
class display_driver_registry {
public:
    // Links the node in before the first node of a lower rank.
    static void add(display_driver& node, display_factory factory, const char* name, int rank);
    // The node of that name (exact bytes), or null.
    static display_driver* find(const std::string& name);
    // The nodes in list order.
    static std::vector<display_driver*> all();
    static void clear();
    static display_driver*& head();
};

// Registers one driver for the life of the program; at exit it empties the list.
class display_driver_registration {
public:
    display_driver_registration(display_factory factory, const char* name, int rank);
    display_driver_registration(const display_driver_registration&) = delete;
    display_driver_registration& operator=(const display_driver_registration&) = delete;
    ~display_driver_registration();

private:
    display_driver node_;
};

} // namespace corvane::mirrorpane
