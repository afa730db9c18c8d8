// The minimap drawn through each display driver under a virtual X server over
// a plain screen: two visited rooms of a 20 x 10 picture in the top-right
// corner, half transparent, the current one with its highlighted details,
// compared with tests/data/game/minimap_DRIVER.png. A golden is written only
// with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R MinimapScreen
// and is looked at before it is committed.

#include "../../display/golden.hpp"
#include "../game_archive.hpp"
#include "../minimap_test_support.hpp"

#include "engine/app/display_config.hpp"
#include "engine/game/minimap.hpp"
#include "engine/input/config.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/display.hpp"

#include <SDL.h>
#include <game_display.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace corvane::quorvin {
namespace {

class MinimapScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        config::reset();
        reset_minimap_cache();
        display_ = ::test::open_game_display(GetParam());
        if (!display_)
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
        archive_ = std::make_unique<corvane::test::game_archive>();
        archive_->put("minimaps/cave.bmp", test::bmp_file(20, test::two_rooms()));
        archive_->put("minimaps/cave.txt", "0 0 9 9\n10 0 19 9\n");
    }

    void TearDown() override
    {
        reset_minimap_cache();
        archive_.reset();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_display_records();
        config::reset();
        SDL_Quit();
    }

    std::unique_ptr<corvane::test::game_archive> archive_;
    std::unique_ptr<mirrorpane::display> display_;
};

TEST_P(MinimapScreen, TwoVisitedRoomsTheSecondCurrent)
{
    minimap_state minimap;
    minimap.set_room("cave", 0);
    minimap.set_room("cave", 1);
    screen_context.fill(0x00404040, mirrorpane::blend_mode::normal);
    minimap.draw();
    EXPECT_TRUE(corvane::test::matches_golden("../game/minimap_" + std::string(GetParam()), display_->screenshot()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, MinimapScreen, ::testing::Values("software", "opengl2"));

} // namespace
} // namespace corvane::quorvin
