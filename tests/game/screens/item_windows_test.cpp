// The inventory box and the buy window with the sample game's items, drawn
// through each display driver under a virtual X server and compared with their
// goldens in tests/data/game/SCREEN_DRIVER.png; and the sample potions used
// from the inventory box. A golden is written only with
//   CORVANE_REGENERATE_GOLDENS=1 ctest --test-dir build/test -R ItemScreens
// and is looked at before it is committed.
//
// The windows run modally on a scripted clock (6 ms per reading) that presses
// keys at chosen moments; a capture draws the top of the interaction stack
// into the window and reads the picture back.

#include "../../display/golden.hpp"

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
#include <gtest/gtest.h>
#include <keep_mesa_loaded.hpp>
#include <log_capture.hpp>

#include <functional>
#include <map>
#include <memory>

namespace corvane::quorvin {
namespace {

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
        script_.emplace(when, [key] { push_key(true, key); });
        script_.emplace(when + 40, [key] { push_key(false, key); });
    }
    void script_at(std::uint32_t when, std::function<void()> action) { script_.emplace(when, std::move(action)); }

    static void push_key(bool down, SDL_Keycode key)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }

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

class ItemScreens : public SampleGame, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        SampleGame::SetUp();
        if (HasFatalFailure())
            return;
        reset_display_records();
        config::set(config::section("display"), "driver", GetParam());
        display_ = std::make_unique<mirrorpane::display>();
        mirrorpane::display_settings settings(640, 480);
        settings.driver = GetParam();
        apply_display_settings(settings);
        if (display_->settings().driver != GetParam())
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
        ::test::keep_mesa_loaded();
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

TEST_P(ItemScreens, TheInventoryBoxWithMarkersAndCounts)
{
    give("HEALING_POTION", 3);
    give("MANA_POTION", 12);
    give("GOLD_COIN", 250);
    wear("ICE_MAGIC");
    give("FIRE_MAGIC", 1);
    wear("RING_ICE");
    wear("RING_FIRE");
    wear("MEDALLION_WATER_BREATHING");
    give("OLD_KEY", 1);
    // The cursor on the ice ring: its description under the grid.
    key_at(1200, SDLK_RIGHT);
    key_at(1300, SDLK_RIGHT);
    key_at(1400, SDLK_RIGHT);
    key_at(1500, SDLK_RIGHT);
    key_at(1600, SDLK_RIGHT);
    capture_at(1800, "inventory_box");
    key_at(1900, SDLK_ESCAPE);
    run_inventory_menu(carried());
    EXPECT_EQ(captures_, 1);
}

TEST_P(ItemScreens, TheBuyWindowWithPricesAndFunds)
{
    give("GOLD_COIN", 75);
    give("RING_ICE", 1);
    capture_at(1500, "buy_window");
    key_at(1600, SDLK_ESCAPE);
    run_buy_menu(carried(), {"HEALING_POTION", "MANA_POTION", "RING_ICE", "RING_SPEED", "MEDALLION_WATER_BREATHING"});
    EXPECT_EQ(captures_, 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ItemScreens, ::testing::Values("software", "opengl2"));

// The sample game's items as the archive holds them.
TEST_F(SampleGame, ItemsReadWithoutErrors)
{
    corvane::test::log_capture sink;
    ASSERT_EQ(item_count(), 16);
    EXPECT_TRUE(sink.texts_from(3).empty()) << sink.texts_from(3)[0];
    EXPECT_EQ(item_index("HEALING_POTION"), 0);
    EXPECT_EQ(item_index("GOLD_COIN"), 2);
    EXPECT_EQ(item_definition_of(item_index("RING_SPEED")).value, 80);
    EXPECT_EQ(item_definition_of(item_index("FROST_HEART")).equip_pos, equip_neck);
}

// The sample potions from the inventory box: each restores what it says and is
// used up; a full heroine keeps hers.
TEST_F(SampleGame, PotionsWorkFromTheInventoryBox)
{
    game::create_player(100, 100, 2);
    game::state().max_life = 100;
    game::state().life = 50;
    game::state().max_mana = 40;
    game::state().mana = 35;
    give("HEALING_POTION", 2);
    give("MANA_POTION", 1);
    // Healing twice (50 to 80, then 100), then mana, which the cursor stands on
    // once the healing potions are gone; then healing at full life.
    key_at(1000, SDLK_x);
    key_at(1100, SDLK_x);
    key_at(1300, SDLK_x);
    key_at(1400, SDLK_ESCAPE);
    run_inventory_menu(carried());
    EXPECT_EQ(game::state().life, 100);
    EXPECT_EQ(game::state().mana, 40);
    EXPECT_EQ(carried()[item_index("HEALING_POTION")].count, 0);
    EXPECT_EQ(carried()[item_index("MANA_POTION")].count, 0);

    give("HEALING_POTION", 1);
    key_at(2900, SDLK_x);
    key_at(3000, SDLK_ESCAPE);
    run_inventory_menu(carried());
    EXPECT_EQ(carried()[item_index("HEALING_POTION")].count, 1) << "not drunk at full life";
}

} // namespace
} // namespace corvane::quorvin
