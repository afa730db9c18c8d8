// The young heroine as the game draws her, from the sample game's sprite sets:
// every posture facing both ways, charging and casting each spell, the flame
// beam, through each display driver under a virtual X server, against the
// goldens tests/data/game/heroine_*_DRIVER.png. A golden is written only with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R HeroineScreens
// and is looked at before it is committed.

#include "../../display/golden.hpp"

#include "engine/app/display_config.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/display.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <game_display.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace corvane::quorvin {
namespace {

class HeroineScreens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
        config::reset();
        reset_input_state();
        game::reset();
        reset_item_data();
        display_ = ::test::open_game_display(GetParam());
        if (!display_)
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
    }

    void TearDown() override
    {
        game::reset();
        reset_item_data();
        clear_tile_caches();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_display_records();
        reset_input_state();
        config::reset();
        fs::resource_archive.clear();
        SDL_Quit();
    }

    // The heroine standing with her feet at (x, y + 48), as the game draws her.
    void draw_at(Player& p, int x, int y)
    {
        p.set_x(x);
        p.set_y(y);
        p.preupdate();
        p.draw_subpixel(draw_context{});
    }

    std::unique_ptr<mirrorpane::display> display_;
};

TEST_P(HeroineScreens, EveryPostureBothWaysChargingAndCasting)
{
    game::create_player(0, 0, 2);
    Player& p = *game::heroine();
    game::state().frame = 0;
    screen_context.fill(0x00202838, mirrorpane::blend_mode::normal);
    const auto at = [](int column, int row) { return std::pair(32 + column * 58, 24 + row * 76); };

    // Rows 0 and 1: the eleven postures facing right, then left.
    for (int row = 0; row < 2; ++row)
        for (int posture = 0; posture <= 10; ++posture) {
            p.facing = row == 0 ? 2 : 6;
            p.posture = posture;
            p.posture_ticks = 4;
            const auto [x, y] = at(posture, row);
            draw_at(p, x, y);
        }

    // Row 2: the frost spell, right and left: charging, charged, cast early
    // and late; aiming up and down in a jump; crouched, charging.
    struct pose {
        int posture, facing, aim, phase, ticks, kind;
    };
    const pose spells[] = {
        {0, 2, 0, 1, 6, 0},
        {0, 6, 0, 1, 6, 0},
        {0, 2, 0, 2, 6, 0},
        {0, 6, 0, 2, 6, 0},
        {0, 2, 0, 3, 2, 0},
        {0, 6, 0, 3, 2, 0},
        {0, 2, 0, 3, 8, 0},
        {0, 6, 0, 3, 8, 0},
        {4, 2, 1, 3, 2, 0},
        {5, 6, 2, 3, 2, 0},
        {7, 2, 0, 1, 6, 0},
        // Row 3: the other glows (the cold blast charged); walking, landing
        // and rising while charged.
        {0, 2, 0, 1, 6, 1},
        {0, 2, 0, 2, 6, 1},
        {0, 6, 0, 1, 6, 2},
        {0, 6, 0, 2, 6, 2},
        {0, 2, 0, 1, 6, 6},
        {0, 2, 0, 2, 6, 6},
        {0, 6, 0, 2, 6, 3},
        {0, 6, 0, 2, 6, 4},
        {1, 2, 1, 2, 6, 5},
        {10, 6, 0, 2, 6, 0},
        {8, 2, 0, 2, 6, 6},
    };
    for (std::size_t i = 0; i < std::size(spells); ++i) {
        const pose& s = spells[i];
        p.posture = s.posture;
        p.facing = s.facing;
        p.aim = s.aim;
        p.cast_phase = s.phase;
        p.cast_ticks = s.ticks;
        p.spell_kind = s.kind;
        const auto [x, y] = at(int(i % 11), 2 + int(i / 11));
        draw_at(p, x, y);
    }

    // Rows 4 and 5: the flame beam level to the right and to the left, and
    // upwards, with a beam of 200 pixels.
    p.posture = Player::standing;
    p.cast_phase = Player::casting;
    p.spell_kind = Player::flame_beam;
    p.cast_ticks = 12;
    p.beam_length = 200;
    p.aim = 0;
    p.facing = 2;
    draw_at(p, 40, 328);
    p.facing = 6;
    draw_at(p, 600, 328);
    p.aim = 1;
    p.beam_length = 80;
    draw_at(p, 320, 400);
    EXPECT_TRUE(
        corvane::test::matches_golden(std::string("../game/heroine_postures_") + GetParam(), display_->screenshot()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, HeroineScreens, ::testing::Values("software", "opengl2"));

} // namespace
} // namespace corvane::quorvin
