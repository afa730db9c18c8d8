// The game's window for the screen tests: opened at 640 × 480 through the
// shell's display settings with the driver under test, or none when that
// driver does not open here (the caller skips). For executables that link
// the shell (quorvin_app).
#pragma once

#include "engine/app/display_config.hpp"
#include "engine/input/config.hpp"
#include "mirrorpane/display.hpp"

#include <keep_mesa_loaded.hpp>

#include <memory>
#include <string>

namespace test {

inline std::unique_ptr<corvane::mirrorpane::display> open_game_display(const std::string& driver)
{
    using namespace corvane;
    quorvin::reset_display_records();
    quorvin::config::set(quorvin::config::section("display"), "driver", driver);
    auto display = std::make_unique<mirrorpane::display>();
    mirrorpane::display_settings settings(640, 480);
    settings.driver = driver;
    quorvin::apply_display_settings(settings);
    if (display->settings().driver != driver)
        return nullptr;
    keep_mesa_loaded();
    return display;
}

} // namespace test
