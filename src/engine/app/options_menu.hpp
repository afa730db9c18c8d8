#pragma once
// The options menu ("Settings" on the title screen and in the pause menu) and
// its display page. The page shows the display driver, the resolution and the
// frame counter switch; each display change is tried out at once and then kept
// (saved) or undone after the question "Use these settings?". Main thread only.

#include "mirrorpane/display_settings.hpp"

#include <string>

namespace corvane::quorvin {

// "Input", "Display" and "Sound" in a pull-down menu that stays open until it
// is cancelled.
void run_options_menu();
// The display page: "Rasterizer:", "Resolution:", "Show fps:" and "Reset".
void run_display_options();

// The actions of the page's first three rows.
void choose_rasterizer();
void choose_resolution();
void toggle_show_fps();
// Applies the pending settings, asks whether to keep them, then saves them
// (yes) or goes back to the confirmed ones (no or cancel).
void confirm_display_settings();

// The texts the page shows.
std::string driver_text(const mirrorpane::display_settings& settings);
// "full screen", or the size as "1280x960".
std::string resolution_text(const mirrorpane::display_settings& settings);
// "on" when "display" "show_fps" is "on", else "off".
std::string show_fps_text();

} // namespace corvane::quorvin
