#pragma once
// Running screens in the tests: the interface fixture plus SDL's event queue
// (dummy video driver), default input bindings, a settings file in the test's
// own folder, and a scripted clock for the runner. The clock moves 6 ms at
// each reading (a frame with an update reads it three times, one without
// twice, so no two updates ever fall between two frames) and feeds events
// into SDL's queue once their time has come, so a screen run modally meets
// its key presses at chosen moments.

#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/display.hpp"
#include "sdl_events.hpp"
#include "ui_test_support.hpp"
#include "ui_tiles_support.hpp"

#include <SDL.h>

#include <functional>
#include <map>

namespace corvane::test {

class ui_run_test : public ui_test {
protected:
    void SetUp() override
    {
        ui_test::SetUp();
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        quorvin::reset_input_state();
        quorvin::config::reset();
        quorvin::set_user_data_dir(boost::filesystem::current_path());
        quorvin::reset_runner();
        quorvin::set_runner_environment(
            {.ticks = [this] { return tick(); },
             .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; }});
        tiles = std::make_shared<test_tile_source>();
        quorvin::set_ui_tile_source(tiles);
    }

    void TearDown() override
    {
        quorvin::set_ui_tile_source(nullptr);
        quorvin::reset_runner();
        quorvin::reset_input_state();
        quorvin::config::reset();
        quorvin::reset_user_data_dir();
        SDL_Quit();
        ui_test::TearDown();
    }

    // Milliseconds since the start of the test's clock.
    std::uint32_t elapsed() const { return now - start; }

    // At `at` ms: the key goes down, and `held` ms later up again.
    void key_at(std::uint32_t at, SDL_Keycode key, std::uint32_t held = 40)
    {
        script.emplace(at, [key] { push_key(true, key); });
        script.emplace(at + held, [key] { push_key(false, key); });
    }
    void at(std::uint32_t when, std::function<void()> action) { script.emplace(when, std::move(action)); }

    // Sets the actions as one event pump would leave them: these held, the
    // others released.
    static void pump_with(std::initializer_list<quorvin::input_action> held)
    {
        quorvin::begin_input_pump();
        for (int a = 0; a < quorvin::bound_action_count; ++a) {
            bool on = false;
            for (const quorvin::input_action h : held)
                on = on || quorvin::action_index(h) == a;
            quorvin::set_action_source(quorvin::input_action(a), 1, on);
        }
        quorvin::end_input_pump();
    }

    std::shared_ptr<test_tile_source> tiles;
    std::uint32_t start = 100000;
    std::uint32_t now = start;
    std::multimap<std::uint32_t, std::function<void()>> script;

    // The clock's reading: 6 ms on, the script's actions now due run.
    std::uint32_t tick()
    {
        now += 6;
        while (!script.empty() && script.begin()->first <= elapsed()) {
            const auto action = script.begin()->second;
            script.erase(script.begin());
            action();
        }
        // A run that outlives its script is a test fault, not a hang.
        if (elapsed() > 600000)
            throw std::runtime_error("the screen did not end within ten minutes of test time");
        return now;
    }
};

} // namespace corvane::test
