/*
 * Moves display settings between the settings file, three in-memory records and the current
 * display. Loading overlays file values on a record, applying opens the display with a copy of it,
 * and saving writes the record back. The full-screen toggle chains all three on the pending record
 * and then copies it to the confirmed one. The records are shared static state without a lock, and
 * applying needs a current display.
 */
#include "engine/app/display_config.hpp"

#include "core/log.hpp"
#include "engine/input/config.hpp"
#include "engine/input/int_text.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/display.hpp"

#include <algorithm>

namespace corvane::quorvin {

namespace {

struct display_records {
    mirrorpane::display_settings pending{logical_width, logical_height};
    mirrorpane::display_settings confirmed{logical_width, logical_height};
    mirrorpane::display_settings actual{logical_width, logical_height};
};

display_records& records()
{
    static display_records r;
    return r;
}

mirrorpane::display& current_display()
{
    // Looked up at each call, so no pointer is kept to a display that may since have been
    // replaced.
    mirrorpane::display* d = mirrorpane::display::current();
    if (d == nullptr)
        throw std::logic_error("no display to apply the settings to");
    return *d;
}

} // namespace

mirrorpane::display_settings& pending_display_settings() { return records().pending; }
mirrorpane::display_settings& confirmed_display_settings() { return records().confirmed; }
mirrorpane::display_settings& actual_display_settings() { return records().actual; }

void reset_display_records() { records() = display_records(); }

mirrorpane::point window_size_for_scale(int scale)
{
    // A scale of 0 gives 640 × 480, and 9 is cut to 4, giving 2560 × 1920.
    const int k = std::clamp(scale, 1, 4);
    return {logical_width * k, logical_height * k};
}

void load_display_settings(mirrorpane::display_settings& settings)
{
    config::settings_section& display = config::section("display");
    if (const std::string driver = config::get(display, "driver"); !driver.empty()) {
        settings.driver = driver;
    } else if (const std::string open_gl = config::get(display, "open_gl"); !open_gl.empty()) {
        // The switch of older settings files; no driver carries the name "sdl",
        // so the display falls back to "software" for it.
        settings.driver = open_gl == "on" ? "opengl2" : "sdl";
    }
    // Text that does not parse leaves the record's size as it was.
    if (const auto scale = parse_int32(config::get(display, "scale")))
        settings.set_size(window_size_for_scale(*scale));
    if (const std::string target = config::get(display, "target"); !target.empty())
        settings.full_screen = target != "window";
}

void save_display_settings(const mirrorpane::display_settings& settings)
{
    config::settings_section& display = config::section("display");
    config::set(display, "driver", settings.driver);
    config::set(display, "target", settings.full_screen ? "full screen" : "window");
    // Whole division of the width alone: 1920 / 640 saves 3.
    config::set(display, "scale", std::to_string(settings.size().x / logical_width));
}

void apply_display_settings(const mirrorpane::display_settings& settings)
{
    mirrorpane::display& display = current_display();
    // The desktop's size goes into the copy only, so the caller's record keeps its window size and
    // a later save still writes the window's scale.
    mirrorpane::display_settings copy = settings;
    copy.title = display.title();
    if (copy.full_screen) {
        log(log_level::debug, "Full screen --> true");
        copy.set_size(mirrorpane::desktop_resolution());
    } else {
        log(log_level::debug, "Full screen --> false");
    }
    display.open(copy);
    log(log_level::debug, "Full screen = %s", display.settings().full_screen ? "true" : "false");
    point_render_contexts_at(display);
}

void toggle_full_screen()
{
    mirrorpane::display_settings& pending = pending_display_settings();
    load_display_settings(pending);
    pending.full_screen = !pending.full_screen;
    // Applied before saving: if the display throws, the file and the confirmed record stay as they
    // were.
    apply_display_settings(pending);
    save_display_settings(pending);
    confirmed_display_settings() = pending;
}

void reapply_display_settings()
{
    apply_display_settings(pending_display_settings());
    // Read from the display, not from pending, because applying in full screen replaces the size.
    actual_display_settings() = current_display().settings();
}

} // namespace corvane::quorvin
