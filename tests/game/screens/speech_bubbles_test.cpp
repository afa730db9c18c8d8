// Speech bubbles with the sample game's "speech" tileset and font, drawn through
// each display driver under a virtual X server: the four tails beside four
// speakers (marked by small squares), a bubble with answers, and a centred one
// still revealing its text; compared with tests/data/game/speech_bubbles_DRIVER.png.
// A golden is written only with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R SpeechBubbleScreens
// and is looked at before it is committed.

#include "../../display/golden.hpp"

#include "audio/engine_sound.hpp"
#include "engine/app/display_config.hpp"
#include "engine/app/game_tiles.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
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

#include <memory>

namespace corvane::quorvin {
namespace {

// A speaker that draws nothing; the test marks where it stands.
class speaker : public entity {
public:
    speaker(int px, int py) : entity(px, py, -1) {}
    void draw(const draw_context&, int, int) override {}
};

class SpeechBubbleScreens : public ::testing::TestWithParam<const char*> {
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
        reset_runner();
        // A still clock: the menu cursor shows one frame.
        set_runner_environment(
            {.ticks = [] { return std::uint32_t(1000); },
             .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; }});
        display_ = ::test::open_game_display(GetParam());
        if (!display_)
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
        set_ui_tile_source(make_game_tile_source());
    }

    void TearDown() override
    {
        set_ui_tile_source(nullptr);
        game::reset();
        clear_tile_caches();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_display_records();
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

    static void pump(std::initializer_list<input_action> held)
    {
        begin_input_pump();
        for (int a = 0; a < bound_action_count; ++a) {
            bool on = false;
            for (const input_action h : held)
                on = on || action_index(h) == a;
            set_action_source(input_action(a), 1, on);
        }
        end_input_pump();
    }

    std::unique_ptr<mirrorpane::display> display_;
};

TEST_P(SpeechBubbleScreens, FourTailsAnswersAndARevealingLine)
{
    struct said {
        int x, y;
        const char* text;
        std::int32_t colour;
    };
    const said lines[] = {
        // Above, hanging left (tail 0) and right (tail 1); below, hanging left (tail 2).
        {600, 440, "The frost heart must be down here somewhere.", 0xffe8b0},
        {30, 440, "So dark in here.", 0xa0d0ff},
        {560, 20, "Who goes there?", 0xff9070},
    };
    std::vector<std::shared_ptr<speech_bubble>> bubbles;
    std::vector<entity_ref> speakers;
    for (const said& s : lines) {
        speakers.emplace_back(new speaker(s.x, s.y));
        bubbles.push_back(std::make_shared<speech_bubble>(speakers.back(), 0, 0, s.text, s.colour, false, entity_ref(),
                                                          0, std::vector<std::string>{}));
    }
    // Below, hanging right (tail 3).
    speakers.emplace_back(new speaker(100, 40));
    auto asking = std::make_shared<speech_bubble>(speakers.back(), 0, 0, "Will you light the lamps with me?", 0xc0ffc0,
                                                  false, entity_ref(), 0, std::vector<std::string>{"Yes", "Not yet"});
    auto revealing = std::make_shared<speech_bubble>(entity_ref(), 0, 0, "Listen... the water is singing.", 0xffffff,
                                                     true, entity_ref(), 0, std::vector<std::string>{});
    // Every line shown, the answers up with the second selected; the centred
    // one eleven characters in.
    pump({input_action::fire});
    for (const auto& b : bubbles)
        b->update();
    asking->update();
    pump({});
    for (const auto& b : bubbles)
        b->update();
    asking->update();
    pump({input_action::down});
    asking->update();
    ASSERT_EQ(asking->phase(), 1);
    ASSERT_EQ(asking->answers().selected, 1);
    pump({});
    for (int i = 0; i < 11; ++i)
        revealing->update();
    bubbles.push_back(asking);
    bubbles.push_back(revealing);

    fill_rect(0, 0, 640, 480, 0x00283850);
    for (const entity_ref& s : speakers)
        fill_rect(s->px() - 3, s->py() - 3, 6, 6, 0x00f0d020);
    const draw_context dc;
    for (const auto& b : bubbles)
        b->draw(dc);
    EXPECT_TRUE(
        corvane::test::matches_golden(std::string("../game/speech_bubbles_") + GetParam(), display_->screenshot()));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SpeechBubbleScreens, ::testing::Values("software", "opengl2"));

} // namespace
} // namespace corvane::quorvin
