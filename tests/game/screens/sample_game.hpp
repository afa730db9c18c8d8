#pragma once
// The sample game's data (the built res/res00) under SDL, input and the runner
// on a scripted clock (6 ms per reading) that runs actions and presses keys at
// chosen moments; and the same through each display driver under a virtual X
// server, with a capture that draws the top of the interaction stack into the
// window and compares the picture with its golden
// tests/data/game/SCREEN_DRIVER.png (written only with
// CORVANE_REGENERATE_GOLDENS=1).

#include "../../display/golden.hpp"
#include "sdl_events.hpp"

#include "audio/engine_sound.hpp"
#include "engine/app/display_config.hpp"
#include "engine/app/game_tiles.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/inventory_menus.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/shutdown_hooks.hpp"
#include "mirrorpane/display.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <boost/filesystem/operations.hpp>
#include <game_display.hpp>
#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <functional>
#include <map>
#include <memory>

namespace corvane::quorvin {

// The sample game's data under SDL, input and the runner on a scripted clock.
class SampleGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
        config::reset();
        set_user_data_dir(boost::filesystem::current_path());
        reset_input_state();
        reset_audio_state();
        game::reset();
        reset_item_data();
        reset_runner();
        set_runner_environment(
            {[this] { return tick(); }, [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; }});
    }

    void TearDown() override
    {
        game::reset();
        reset_item_data();
        reset_runner();
        run_shutdown_hooks();
        clear_font_cache();
        clear_tileset_cache();
        reset_input_state();
        reset_audio_state();
        config::reset();
        reset_user_data_dir();
        fs::resource_archive.clear();
        SDL_Quit();
    }

    // At `when` ms of the clock the key goes down, 40 ms later up again.
    void key_at(std::uint32_t when, SDL_Keycode key)
    {
        script_.emplace(when, [key] { corvane::test::push_key(true, key); });
        script_.emplace(when + 40, [key] { corvane::test::push_key(false, key); });
    }
    void script_at(std::uint32_t when, std::function<void()> action) { script_.emplace(when, std::move(action)); }
    // The scripted clock's time, in ms.
    std::uint32_t clock() const { return now_; }

    inventory& carried() { return game::player_inventory(); }
    void give(const std::string& item, int n) { carried().add(item, n); }
    void wear(const std::string& item)
    {
        carried().add(item, 1);
        carried().equip(item_index(item));
    }

private:
    std::uint32_t tick()
    {
        now_ += 6;
        while (!script_.empty() && script_.begin()->first <= now_) {
            const auto action = script_.begin()->second;
            script_.erase(script_.begin());
            action();
        }
        if (now_ > 120000)
            throw std::runtime_error("the window did not end within two minutes of test time");
        return now_;
    }

    std::uint32_t now_ = 0;
    std::multimap<std::uint32_t, std::function<void()>> script_;
};

class SampleScreens : public SampleGame, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        SampleGame::SetUp();
        if (HasFatalFailure())
            return;
        display_ = ::test::open_game_display(GetParam());
        if (!display_)
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
        set_ui_tile_source(make_game_tile_source());
    }

    void TearDown() override
    {
        set_ui_tile_source(nullptr);
        clear_tile_caches();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_display_records();
        SampleGame::TearDown();
    }

    // At `when` ms the screen on top is drawn and compared with the golden.
    void capture_at(std::uint32_t when, const std::string& screen)
    {
        script_at(when, [this, screen] {
            screen_context.fill(0, mirrorpane::blend_mode::normal);
            interaction_stack().back()->draw(0);
            EXPECT_TRUE(corvane::test::matches_golden("../game/" + screen + "_" + GetParam(), display_->screenshot()));
            ++captures_;
        });
    }

    int captures_ = 0;
    std::unique_ptr<mirrorpane::display> display_;
};

} // namespace corvane::quorvin
