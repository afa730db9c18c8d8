// The running game with the sample game's data, drawn through each display
// driver under a virtual X server and compared with its goldens in
// tests/data/game/SCREEN_DRIVER.png: the first room just entered (its title,
// the status bars, the help hint) and the pause menu over it. A golden is
// written only with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R GameScreens
// and is looked at before it is committed.

#include "sample_game.hpp"

#include "engine/game/game_tick.hpp"
#include "engine/game/level_entry.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

class GameScreens : public SampleScreens {
protected:
    // The first room as a new game on Normal enters it, the story box of the
    // first visit already read.
    void enter_first_room()
    {
        game::game_flag("difficulty") = 1;
        // Chapters count from 1 in the game flag (the menu's "Chapter I" is
        // index 0; the game script numbers the chapter it starts).
        game::game_flag("chapter") = 1;
        game::game_flag("hollow_seen") = 1;
        game::state().max_life = 60;
        game::state().life = 45;
        game::state().max_mana = 12;
        game::state().mana = 7;
        wear("ICE_MAGIC");
        game::enter_level("cavern/hollow", 0);
        game::state().help_hint_countdown = 128;
        ASSERT_TRUE(game::game_in_progress());
    }
};

TEST_P(GameScreens, TheFirstRoom)
{
    enter_first_room();
    screen_context.fill(0, mirrorpane::blend_mode::normal);
    GameInteraction running;
    running.draw(0);
    EXPECT_TRUE(corvane::test::matches_golden(std::string("../game/first_room_") + GetParam(), display_->screenshot()));
}

TEST_P(GameScreens, ThePauseMenu)
{
    enter_first_room();
    // Escape opens the pause menu (after a save); "Save and quit" ends the game.
    key_at(400, SDLK_ESCAPE);
    capture_at(1200, "pause_menu");
    key_at(1300, SDLK_x);
    game::run_game();
    EXPECT_EQ(captures_, 1);
    EXPECT_TRUE(game::state().game_over);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GameScreens, ::testing::Values("software", "opengl2"));

} // namespace
} // namespace corvane::quorvin
