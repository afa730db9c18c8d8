/*
 * Runs the options menus and carries a display change from choice to saved setting. The choosers
 * edit only the pending settings; confirm_display_settings applies them, asks, and then either
 * confirms and saves them or goes back to the confirmed ones. run_display_options must fill both
 * first, so that a refusal has something to return to. The fps switch takes no part in this and
 * writes its setting directly.
 */
#include "engine/app/options_menu.hpp"

#include "engine/app/display_config.hpp"
#include "engine/app/sound_window.hpp"
#include "engine/input/config.hpp"
#include "engine/ui/input_options.hpp"
#include "engine/ui/menu.hpp"
#include "mirrorpane/display.hpp"

#include <algorithm>
#include <memory>

namespace corvane::quorvin {

namespace {

// The resolution menu: full screen, then the window sizes 640 k × 480 k.
const char* const resolution_labels[] = {"full screen", "640x480", "1280x960", "1920x1440", "2560x1920"};

std::shared_ptr<menu_item> option_row(const std::string& label, std::function<std::string()> value,
                                      std::function<std::string()> reference, std::function<void()> action)
{
    return std::make_shared<config_menu_item>(label, std::move(value), std::move(reference), std::move(action),
                                              always_true);
}

} // namespace

void run_options_menu()
{
    menu options;
    options.add_action("Input", input_options_menu);
    options.add_action("Display", run_display_options);
    options.add_action("Sound", run_sound_settings);
    run_pulldown_menu(options);
}

void run_display_options()
{
    // The second text of the driver and resolution rows comes from the actual settings, so they
    // are taken from the open display; without one they stay as they were.
    if (mirrorpane::display* current = mirrorpane::display::current(); current != nullptr && current->is_open())
        actual_display_settings() = current->settings();
    load_display_settings(pending_display_settings());
    // Both start equal: a "No" to the first change returns to what was loaded.
    confirmed_display_settings() = pending_display_settings();

    menu page;
    page.add_item(option_row(
        "Rasterizer:", [] { return driver_text(pending_display_settings()); },
        [] { return driver_text(actual_display_settings()); }, choose_rasterizer));
    page.add_item(option_row(
        "Resolution:", [] { return resolution_text(pending_display_settings()); },
        [] { return resolution_text(actual_display_settings()); }, choose_resolution));
    page.add_item(option_row("Show fps:", show_fps_text, show_fps_text, toggle_show_fps));
    page.add_action("Reset", reapply_display_settings);
    run_pulldown_menu(page);
}

void choose_rasterizer()
{
    const std::vector<std::string> names = mirrorpane::display::driver_names();
    const auto found = std::find(names.begin(), names.end(), pending_display_settings().driver);
    // A pending driver that is not in the list selects the first row.
    const std::int32_t selected = found == names.end() ? 0 : std::int32_t(found - names.begin());
    const std::int32_t chosen = run_pulldown_menu(names, selected);
    // A negative result means nothing was chosen, and the pending settings stay untouched.
    if (chosen < 0)
        return;
    pending_display_settings().driver = names.at(std::size_t(chosen));
    confirm_display_settings();
}

void choose_resolution()
{
    const std::int32_t chosen =
        run_pulldown_menu(std::vector<std::string>(std::begin(resolution_labels), std::end(resolution_labels)), 0);
    if (chosen < 0)
        return;
    mirrorpane::display_settings& pending = pending_display_settings();
    if (chosen == 0) {
        pending.full_screen = true;
    } else {
        pending.full_screen = false;
        // The row number doubles as the window scale, so the labels must stay in scale order after
        // "full screen": row 2, "1280x960", asks for scale 2.
        pending.set_size(window_size_for_scale(chosen));
    }
    confirm_display_settings();
}

void toggle_show_fps()
{
    config::settings_section& display = config::section("display");
    // Anything other than "on", a missing value included, counts as off and is switched to "on".
    config::set(display, "show_fps", config::get(display, "show_fps") == "on" ? "off" : "on");
}

void confirm_display_settings()
{
    // Applied before the question, so the player judges the new settings by seeing them.
    reapply_display_settings();
    // Only row 0, "Yes", keeps the change; every other result restores the confirmed settings and
    // saves nothing.
    if (run_window_menu("Use these settings?", std::vector<std::string>{"Yes", "No"}, 0) == 0) {
        confirmed_display_settings() = pending_display_settings();
        save_display_settings(pending_display_settings());
    } else {
        pending_display_settings() = confirmed_display_settings();
        reapply_display_settings();
    }
}

std::string driver_text(const mirrorpane::display_settings& settings) { return settings.driver; }

std::string resolution_text(const mirrorpane::display_settings& settings)
{
    if (settings.full_screen)
        return "full screen";
    return std::to_string(settings.size().x) + "x" + std::to_string(settings.size().y);
}

std::string show_fps_text() { return config::get(config::section("display"), "show_fps") == "on" ? "on" : "off"; }

} // namespace corvane::quorvin
