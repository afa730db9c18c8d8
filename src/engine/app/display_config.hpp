#pragma once
// The display's settings as the player keeps them: the "display" section of the
// settings file (driver, target, scale), applying a settings record to the
// current display (the 640 × 480 picture enlarged by the largest whole factor
// that fits, centred, black borders), and Alt+Return between window and full
// screen. Main thread only.

#include "mirrorpane/display_settings.hpp"

#include <string>

namespace corvane::quorvin {

// The records the display options page and Alt+Return work on: pending is what
// is being tried, confirmed what was last accepted, actual what the display
// really uses (read back after each apply on the options page). Each starts as
// 640 × 480, windowed, driver "opengl2".
mirrorpane::display_settings& pending_display_settings();
mirrorpane::display_settings& confirmed_display_settings();
mirrorpane::display_settings& actual_display_settings();
// All three back to their start (tests).
void reset_display_records();

// Overrides the record's driver, size and full-screen flag from the settings
// file, each only when its key holds a usable value: "driver" (or, when that
// is empty, the old switch "open_gl": "on" is "opengl2", anything else "sdl"),
// "scale" (a whole number clamped to 1..4: 640 k × 480 k) and "target"
// ("window" is windowed, any other text full screen).
void load_display_settings(mirrorpane::display_settings& settings);
// Writes driver, target ("full screen" or "window") and scale (width / 640),
// in that order, one file write each.
void save_display_settings(const mirrorpane::display_settings& settings);
// Opens or changes the current display with a copy of the record (full screen
// takes the desktop's size; the display's title is kept) and points the
// screen and game render contexts at it. Display errors pass through.
void apply_display_settings(const mirrorpane::display_settings& settings);
// Alt+Return: reloads the pending record, flips its full-screen flag, applies
// and saves it, and makes it the confirmed record.
void toggle_full_screen();
// Applies the pending record and reads the actual record back.
void reapply_display_settings();

// The size of the picture for a window scale k (clamped to 1..4).
mirrorpane::point window_size_for_scale(int scale);

} // namespace corvane::quorvin
