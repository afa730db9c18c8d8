// The shell's screens drawn with the sample game's data under a virtual X
// server, through each display driver: the title screen and its menu, the
// options menu, its three pages, the sound window and every help page, each
// compared with its golden picture in tests/data/app/SCREEN_DRIVER.png; and
// what the title screen's keys and rows do. A golden is written only when the test runs
// with CORVANE_REGENERATE_GOLDENS=1, and only when it is missing or differs:
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R app_screens_tests
// and is looked at before it is committed.
//
// The screens run modally on a scripted clock (6 ms per reading) that presses
// keys at chosen moments; a capture reads the next frame back from the window
// once the runner has drawn it, before it is presented (as the playtest driver
// takes its pictures).

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "engine/app/display_config.hpp"
#include "engine/app/game_data.hpp"
#include "engine/app/game_tiles.hpp"
#include "engine/app/help_screen.hpp"
#include "engine/app/options_menu.hpp"
#include "engine/app/sound_window.hpp"
#include "engine/app/title_screen.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/shutdown_hooks.hpp"
#include "files.hpp"
#include "mirrorpane/display.hpp"
#include "sdl_events.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/image/image_file.hpp"

#include <SDL.h>
#include <boost/filesystem/operations.hpp>
#include <game_display.hpp>
#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

namespace corvane::quorvin {
namespace {

namespace bfs = boost::filesystem;
using corvane::test::push_close;
using corvane::test::push_key;

std::string golden_path(const std::string& name)
{
    return std::string(CORVANE_SOURCE_DIR) + "/tests/data/app/" + name + ".png";
}

// Straight from the PNG codec: 0xTTRRGGBB pixels.
multi_array<unsigned int, 2> pixels_of(const mirrorpane::bitmap& b)
{
    multi_array<unsigned int, 2> image(b.width(), b.height());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            image(x, y) = b.pixel({x, y});
    return image;
}

// Every pixel equal to the golden's. When regenerating, a golden that is
// missing or differs is written instead (one that matches is left as it is).
::testing::AssertionResult matches_golden(const std::string& name, const mirrorpane::bitmap& shot)
{
    if (shot.empty())
        return ::testing::AssertionFailure() << "no picture for " << name;
    const std::string path = golden_path(name);
    const char* regenerate = std::getenv("CORVANE_REGENERATE_GOLDENS");
    const auto write = [&] {
        bfs::create_directories(bfs::path(path).parent_path());
        save_image_file(to_path(path), pixels_of(shot));
        return ::testing::AssertionSuccess() << "wrote " << path;
    };
    const bool regenerating = regenerate != nullptr && std::string(regenerate) == "1";
    multi_array<unsigned int, 2> golden;
    try {
        golden = load_image_file(to_path(path));
    } catch (const error&) {
        if (regenerating)
            return write();
        return ::testing::AssertionFailure() << "no golden " << path << " (CORVANE_REGENERATE_GOLDENS=1 writes it)";
    }
    const multi_array<unsigned int, 2> got = pixels_of(shot);
    if (golden.width() != got.width() || golden.height() != got.height()) {
        if (regenerating)
            return write();
        return ::testing::AssertionFailure() << name << ": size differs from the golden";
    }
    int wrong = 0;
    std::string first;
    for (int x = 0; x < got.width(); ++x)
        for (int y = 0; y < got.height(); ++y)
            if (got(x, y) != golden(x, y) && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    if (regenerating)
        return write();
    return ::testing::AssertionFailure() << name << ": " << wrong << " pixels differ, the first at " << first;
}

class Screens : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
        config::reset();
        set_user_data_dir(bfs::current_path());
        reset_input_state();
        reset_audio_state();
        effects_enabled() = true;
        music_enabled() = false;
        display_ = ::test::open_game_display(GetParam());
        if (!display_)
            GTEST_SKIP() << "the display driver " << GetParam() << " does not open here";
        set_ui_tile_source(make_game_tile_source());
        reset_runner();
        set_runner_environment(
            {.ticks = [this] { return tick(); },
             .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; },
             .frame_drawn = [this] { frame_drawn(); },
             .delay = [](std::uint32_t) {}});
    }

    void TearDown() override
    {
        set_ui_tile_source(nullptr);
        reset_runner();
        reset_title_screen_hooks();
        reset_game_data();
        run_shutdown_hooks();
        clear_font_cache();
        clear_tileset_cache();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        display_.reset();
        reset_input_state();
        reset_display_records();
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
    // The first frame drawn from `when` ms on is compared with the golden.
    void capture_at(std::uint32_t when, const std::string& screen)
    {
        script_.emplace(when, [this, screen] { pending_captures_.push_back(screen); });
    }

    void script_at(std::uint32_t when, std::function<void()> action) { script_.emplace(when, std::move(action)); }
    // From `from` to `to` ms, every 50 ms: a cutscene on top of the stack gets
    // escape pressed and let go within one tick, so the menu action skips it
    // and is up again for the screen after it.
    void skip_films(std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t when = from; when < to; when += 50)
            script_.emplace(when, [] {
                if (!interaction_stack().empty() && dynamic_cast<CutsceneInteraction*>(interaction_stack().back())) {
                    push_key(true, SDLK_ESCAPE);
                    push_key(false, SDLK_ESCAPE);
                }
            });
    }

    std::uint32_t elapsed() const { return now_; }

    int captures_ = 0;
    std::unique_ptr<mirrorpane::display> display_;

private:
    void frame_drawn()
    {
        if (pending_captures_.empty())
            return;
        const mirrorpane::bitmap frame = capture_frame();
        for (const std::string& screen : pending_captures_)
            EXPECT_TRUE(matches_golden(screen + "_" + GetParam(), frame));
        captures_ += int(pending_captures_.size());
        pending_captures_.clear();
    }

    std::uint32_t tick()
    {
        now_ += 6;
        while (!script_.empty() && script_.begin()->first <= now_) {
            const auto action = script_.begin()->second;
            script_.erase(script_.begin());
            action();
        }
        if (now_ > 120000)
            throw std::runtime_error("the screen did not end within two minutes of test time");
        return now_;
    }

    std::uint32_t now_ = 0;
    std::multimap<std::uint32_t, std::function<void()>> script_;
    std::vector<std::string> pending_captures_;
};

TEST_P(Screens, OptionsMenuAndItsPages)
{
    // Accept is the inventory key (space), cancel the menu key (escape).
    capture_at(1500, "options_menu");
    key_at(1600, SDLK_SPACE);
    capture_at(3200, "options_input");
    key_at(3300, SDLK_ESCAPE);
    key_at(4600, SDLK_DOWN);
    key_at(4800, SDLK_SPACE);
    capture_at(6400, "options_display");
    key_at(6500, SDLK_ESCAPE);
    key_at(7800, SDLK_DOWN);
    key_at(8000, SDLK_SPACE);
    capture_at(9600, "options_sound");
    key_at(9700, SDLK_ESCAPE);
    key_at(11000, SDLK_ESCAPE);
    run_options_menu();
    EXPECT_EQ(captures_, 4);
    EXPECT_GT(elapsed(), 11000u);
}

TEST_P(Screens, SoundWindowFlipsAndShowsBothSwitches)
{
    capture_at(1500, "sound_window");
    key_at(1600, SDLK_DOWN);
    key_at(1800, SDLK_SPACE);
    capture_at(2000, "sound_window_music_on");
    key_at(2100, SDLK_ESCAPE);
    run_sound_settings();
    EXPECT_EQ(captures_, 2);
    EXPECT_TRUE(music_enabled());
    EXPECT_EQ(config::get(config::section("audio"), "music"), "on");
}

TEST_P(Screens, EveryHelpPageAndTheWrapAround)
{
    for (int page = 1; page <= help_page_count; ++page) {
        capture_at(std::uint32_t(200 * page), "help_" + std::to_string(page));
        key_at(std::uint32_t(200 * page + 100), SDLK_RIGHT);
    }
    // Right on the last page showed the first again; left there shows the last.
    capture_at(1400, "help_1");
    key_at(1500, SDLK_LEFT);
    capture_at(1700, "help_6");
    key_at(1800, SDLK_ESCAPE);
    show_help(0);
    EXPECT_EQ(captures_, help_page_count + 2);
    // It closed when escape was released, not when it went down.
    EXPECT_GE(elapsed(), 1840u);
    EXPECT_LT(elapsed(), 1900u);
}

TEST_P(Screens, TheTitleScrollsShowsItsVersionAndOpensTheMenuOnAnyGameKey)
{
    // The intro is skipped. The cave scrolls a pixel every 64 ms behind the
    // title; the version line at the bottom comes from the sample's version.txt.
    skip_films(30, 80);
    capture_at(1000, "title_1000ms");
    capture_at(3000, "title_3000ms");
    std::string music;
    script_at(3100, [&] { music = current_music() ? current_music()->name() : "none"; });
    // Space is the inventory key; the menu slides down and rests.
    key_at(3200, SDLK_SPACE);
    capture_at(4600, "title_menu");
    // Up from "Play game" wraps round to "Quit".
    key_at(4700, SDLK_UP);
    key_at(4900, SDLK_SPACE);
    run_intro();
    EXPECT_EQ(captures_, 3);
    EXPECT_EQ(music, "main");
    EXPECT_FALSE(current_music()) << "the music stops with the title screen";
    EXPECT_LT(elapsed(), 7000u);
}

TEST_P(Screens, ATriedResolutionIsUndoneByNoAndKeptByYes)
{
    // Rows: 0 rasterizer, 1 resolution, 2 show fps, 3 reset. Resolutions:
    // 0 full screen, 1 640x480, 2 1280x960. Questions: 0 yes, 1 no.
    mirrorpane::point while_asked;
    key_at(1500, SDLK_DOWN);
    key_at(1700, SDLK_SPACE);
    key_at(3300, SDLK_DOWN);
    key_at(3500, SDLK_DOWN);
    key_at(3700, SDLK_SPACE);
    script_at(5000, [&] { while_asked = display_->size(); });
    key_at(5100, SDLK_DOWN);
    key_at(5300, SDLK_SPACE);
    mirrorpane::point after_no;
    std::string saved_after_no;
    script_at(6500, [&] {
        after_no = display_->size();
        saved_after_no = config::get(config::section("display"), "scale");
    });
    // Full screen, and yes.
    key_at(6800, SDLK_SPACE);
    key_at(8400, SDLK_SPACE);
    key_at(9900, SDLK_SPACE);
    key_at(11200, SDLK_ESCAPE);
    run_display_options();
    EXPECT_EQ(while_asked, (mirrorpane::point{1280, 960}));
    EXPECT_EQ(after_no, (mirrorpane::point{640, 480}));
    EXPECT_EQ(saved_after_no, "");
    EXPECT_TRUE(display_->settings().full_screen);
    EXPECT_EQ(display_->size(), mirrorpane::desktop_resolution());
    config::settings_section& display = config::section("display");
    EXPECT_EQ(config::get(display, "target"), "full screen");
    // The record's own width (the page never changes it for full screen) over 640.
    EXPECT_EQ(config::get(display, "scale"), "1");
    EXPECT_EQ(config::get(display, "driver"), GetParam());
    EXPECT_TRUE(confirmed_display_settings().full_screen);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Screens, ::testing::Values("software", "opengl2"));

// What the title screen's keys and rows do; one display driver is enough.
using TitleScreen = Screens;

TEST_P(TitleScreen, F1ShowsTheHelpWithoutTheMenu)
{
    skip_films(30, 80);
    key_at(500, SDLK_F1);
    // The help screen's first page alone, as its own golden shows it.
    capture_at(1000, "help_1");
    std::size_t depth_with_help = 0;
    script_at(1000, [&] { depth_with_help = interaction_stack().size(); });
    // The help screen closes when escape is let go.
    key_at(1100, SDLK_ESCAPE);
    std::size_t depth_after = 0;
    script_at(1500, [&] { depth_after = interaction_stack().size(); });
    script_at(1600, push_close);
    EXPECT_THROW(run_intro(), quit_exception);
    EXPECT_EQ(captures_, 1);
    EXPECT_EQ(depth_with_help, 2u);
    EXPECT_EQ(depth_after, 1u) << "back on the title screen, and no menu opened";
}

TEST_P(TitleScreen, ViewOffersOnlyTheChaptersReached)
{
    // The cursor stops on every row; an enabled row closes the list when
    // chosen (its cutscenes play, and are skipped), a disabled one leaves it
    // open.
    struct row {
        std::string max_chapter;
        // Moves from "Intro": negative ones go up (wrapping round to "Conclusion").
        int moves;
        bool closes;
        std::string golden;
    };
    const row rows[] = {
        {"", -1, false, ""},                    // up from "Intro": "Conclusion", not reached
        {"3", 4, false, "title_view_chapter3"}, // "Chapter IV", one past the last reached
        {"3", 3, true, ""},                     // "Chapter III"
        {"", 0, true, ""},
        {"8", -1, true, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("max_chapter '" + r.max_chapter + "', moves " + std::to_string(r.moves));
        config::set(config::section("general"), "max_chapter", r.max_chapter);
        const std::uint32_t start = elapsed();
        skip_films(start + 30, start + 80);
        // Space opens the menu; "View" is the sixth row.
        key_at(start + 100, SDLK_SPACE);
        for (std::uint32_t i = 0; i < 5; ++i)
            key_at(start + 1300 + 150 * i, SDLK_DOWN);
        // The main menu slides away, then the list slides down.
        key_at(start + 2100, SDLK_SPACE);
        for (int i = 0; i < std::abs(r.moves); ++i)
            key_at(start + 4000 + 150 * std::uint32_t(i), r.moves < 0 ? SDLK_UP : SDLK_DOWN);
        if (!r.golden.empty())
            capture_at(start + 4700, r.golden);
        key_at(start + 4800, SDLK_SPACE);
        skip_films(start + 4900, start + 5900);
        std::size_t depth = 0;
        script_at(start + 6000, [&] { depth = interaction_stack().size(); });
        script_at(start + 6100, push_close);
        EXPECT_THROW(run_intro(), quit_exception);
        EXPECT_EQ(depth, r.closes ? 1u : 2u);
    }
    EXPECT_EQ(captures_, 1);
}

TEST_P(TitleScreen, VisitWebsiteOpensTheGamesPageAndQuits)
{
    std::vector<std::string> opened;
    set_title_screen_hooks({[&](const std::string& url) { opened.push_back(url); }});
    skip_films(30, 80);
    key_at(100, SDLK_SPACE);
    key_at(1300, SDLK_DOWN);
    key_at(1500, SDLK_DOWN);
    key_at(1700, SDLK_SPACE);
    EXPECT_THROW(run_intro(), quit_exception);
    EXPECT_EQ(opened, std::vector<std::string>{"https://tessarinvale.example/"});
    EXPECT_TRUE(interaction_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(Software, TitleScreen, ::testing::Values("software"));

// The help pages' words and places, without drawing them; one driver is enough.
using HelpPages = Screens;

TEST_P(HelpPages, TheWordsAndPlacesOfEachPage)
{
    const std::array<help_page, help_page_count> pages = make_help_pages();
    struct text {
        int page, x, y;
        std::string words;
    };
    const text texts[] = {
        {1, 16, 48, "Press {left} and {right} to walk."},
        {1, 96, 128, "Press {down} to duck.  Keep {down} pressed to look down."},
        {1, 16, 208, "Press {up} to enter doors, talk with people, interact with objects, or to look up."},
        {1, 96, 288, "Press {ctrl} to jump.  Keep {ctrl} pressed to jump higher."},
        {1, 16, 368,
         "Hold down {alt} to gather magic power.  Release {alt} to cast a spell.  Greater spells, once learned, "
         "require more power."},
        {2, 16, 48,
         "{Esc} - main menu\n{Space} - inventory box (see pages 3-4)\n\nShortcut keys:\n  {F1} - help\n  {1} to {3} "
         "- select spell\n  {9} - Use mana potion\n  {0} - Use healing potion\n"},
        {3, 16, 48, "Press {space} to bring up the inventory box."},
        {4, 16, 144,
         "Press {left} and {right} to select an inventory item.  The bottom of the inventory box shows a description "
         "of the selected item.\n\nPress {alt} to equip, unequip, or otherwise use an item.\n\nPress {ctrl} to exit "
         "the inventory box."},
        {5, 48, 304, "Healing potion: restores life.  Use from inventory box or by pressing {0}."},
        {5, 48, 352, "Mana potion: restores mana.  Use from inventory box or by pressing {9}."},
        {5, 48, 400, "Healing orb: restores life and mana.  Cannot be picked up.  Use by pressing {up}."},
    };
    for (const text& t : texts) {
        SCOPED_TRACE("page " + std::to_string(t.page) + ": " + t.words);
        const auto& entries = pages.at(std::size_t(t.page - 1)).texts();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const help_page::text_entry& e) { return e.source == t.words; });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(found->x, t.x);
        EXPECT_EQ(found->y, t.y);
    }
    // The items of the life and mana page stand at fixed rows beside their
    // texts, whatever the length of the text above them.
    std::vector<std::string> items;
    for (const help_page::picture_entry& p : pages[4].pictures())
        items.push_back(p.sprite.tileset_name() + " " + std::to_string(p.sprite.tile_index()) + " at " +
                        std::to_string(p.x) + ", " + std::to_string(p.y));
    EXPECT_EQ(items,
              (std::vector<std::string>{"items 0 at 16, 304", "items 1 at 16, 352", "healingglobe 0 at 16, 400"}));
    const std::string bars = pages[4].texts().at(0).source;
    EXPECT_NE(bars.find("Parts of it turn dark as you take damage; when it is all dark, you die."), std::string::npos)
        << bars;
    EXPECT_EQ(bars.substr(bars.size() - 8), "or mana:") << bars;
    // The inventory key is named as Space alone.
    for (const help_page& page : pages)
        for (const help_page::text_entry& e : page.texts())
            for (const char* key : {"{Return}", "{return}"})
                EXPECT_EQ(e.source.find(key), std::string::npos) << e.source;
}

INSTANTIATE_TEST_SUITE_P(Software, HelpPages, ::testing::Values("software"));

// A heroine who saves her entity part and stands still.
class saved_heroine : public Player {
public:
    saved_heroine(int px, int py) : Player(px, py, 2) {}
    void serialize(serializer& out) const override { entity::serialize(out); }
    void read_fields(deserializer& in) { entity::read_fields(in); }
    void update() override {}
    void draw(const draw_context&, int, int) override {}

protected:
    saved_heroine() = default;
    friend object_ref<object> deserialize_object<saved_heroine>(deserializer&);
};

void write_bytes(const bfs::path& file, const std::string& bytes)
{
    bfs::create_directories(file.parent_path());
    std::ofstream(file.string(), std::ios::binary) << bytes;
}

// Savegames started from the command line and from the title's menu. The
// level "savetest/r" comes from a folder archive beside the sample game's.
class SavedGames : public Screens {
protected:
    void SetUp() override
    {
        Screens::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const bfs::path folder = bfs::current_path() / "extra";
        std::string tileset;
        const auto u32 = [&tileset](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                tileset += char(v >> (8 * i));
        };
        for (std::uint32_t v : {1u, 32u, 32u, 1u})
            u32(v);
        for (int i = 0; i < 32 * 32; ++i)
            u32(0x00406080);
        u32(1);
        tileset += std::string{0, 0};
        u32(1);
        tileset += std::string{1, 0, 0};
        write_bytes(folder / "tilesets/savetest_t.quorvin_tileset", tileset);
        std::string map;
        const auto m32 = [&map](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                map += char(v >> (8 * i));
        };
        m32(0);
        m32(10);
        map += "savetest_t";
        m32(30);
        m32(20);
        for (int i = 0; i < 30 * 20; ++i)
            map += std::string{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        write_bytes(folder / "maps/savetest_room.quorvin_map", map);
        write_bytes(folder / "areas/savetest.txt", "room r:\n    layer savetest_room primary\n");
        fs::resource_archive.add_dir_archive(folder.string());
    }
    void TearDown() override
    {
        game::reset();
        reset_level_caches();
        Screens::TearDown();
    }

    // Saves a game named `name` at frame `frame` in the current user folder.
    static void save_game(const std::string& name, int frame)
    {
        game::reset();
        game::state().game_name = name;
        game::state().current_level_name = "savetest/r";
        game::set_current_level(get_level("savetest/r"));
        object_ref<saved_heroine> hero(new saved_heroine(320, 240));
        game::state().player = hero;
        game::add_object(hero);
        game::state().life = game::state().max_life = 20;
        game::state().frame = frame;
        game::state().game_over = false;
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        game::reset();
    }

    // At `when`: whether a game is in progress and its frame, into the slots.
    void game_at(std::uint32_t when, bool& running, std::int32_t& frame)
    {
        script_at(when, [&running, &frame] {
            running = game::game_in_progress();
            frame = game::state().frame;
        });
    }
};

TEST_P(SavedGames, TheCommandLinesSavegameIsPlayedThenSavedAndContinuedFromTheMenu)
{
    save_game("Cmd Line", 500);
    bool running = false;
    std::int32_t frame = 0;
    game_at(1000, running, frame);
    // The pause menu's "Save and quit".
    key_at(1100, SDLK_ESCAPE);
    key_at(2500, SDLK_SPACE);
    bool on_title = false;
    script_at(4500, [&on_title] { on_title = interaction_stack().size() == 1 && !game::game_in_progress(); });
    // "Play game", then the saved game.
    key_at(5000, SDLK_SPACE);
    key_at(6300, SDLK_SPACE);
    key_at(8200, SDLK_DOWN);
    key_at(8400, SDLK_SPACE);
    bool continued = false;
    std::int32_t continued_frame = 0;
    game_at(11000, continued, continued_frame);
    script_at(11100, push_close);
    EXPECT_THROW(run_savegame("Cmd_Line.tessarinvale_savegame"), quit_exception);
    EXPECT_TRUE(running);
    EXPECT_GT(frame, 500);
    EXPECT_TRUE(on_title);
    EXPECT_TRUE(continued);
    EXPECT_GT(continued_frame, frame) << "the game goes on from where it was saved";
}

TEST_P(SavedGames, ADamagedSavegameIsShownAndTheTitleFollows)
{
    save_game("Damaged", 1);
    const bfs::path file = user_data_dir() / "Damaged.tessarinvale_savegame";
    std::string bytes = corvane::test::read_file(file);
    write_bytes(file, bytes.substr(0, bytes.size() / 2));
    corvane::test::log_capture log;
    // The message, closed by a key; then the intro and the title screen.
    std::size_t depth_with_message = 0;
    script_at(500, [&] { depth_with_message = interaction_stack().size(); });
    key_at(700, SDLK_SPACE);
    bool on_title = false;
    script_at(6000, [&on_title] { on_title = !interaction_stack().empty() && !game::game_in_progress(); });
    script_at(6100, push_close);
    EXPECT_THROW(run_savegame("Damaged.tessarinvale_savegame"), quit_exception);
    EXPECT_EQ(depth_with_message, 1u);
    EXPECT_TRUE(on_title);
    bool told = false;
    for (const std::string& t : log.texts_from(3))
        told = told || t.rfind("Unable to load the saved game 'Damaged'. (", 0) == 0;
    EXPECT_TRUE(told);
}

INSTANTIATE_TEST_SUITE_P(Software, SavedGames, ::testing::Values("software"));

} // namespace
} // namespace corvane::quorvin

QUORVIN_REGISTER_CLASS(corvane::quorvin::saved_heroine, "test_saved_heroine");
