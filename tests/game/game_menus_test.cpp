// The play and delete menus with pushed keys: the name window (its filter, its
// validity rule, the question before replacing a game), the difficulty and
// chapter menus, "game.txt" and its "new_game" event, and what a cancelled or
// failed new game leaves behind.

#include "held_frames.hpp"
#include "play_test_support.hpp"

#include "../ui/ui_run_support.hpp"

#include "engine/entities/overland.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/story_box.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace corvane::quorvin::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char* const standard_script = R"(# The new game.
on new_game:
    mhp = 30
    mmp = 8
    log("trace new game: chapter %d, difficulty %d", $chapter, $difficulty)
    enter_level("cave/room", 0)
)";

class GameMenus : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        reset_running_game();
        set_user_data_dir(boost::filesystem::current_path());
        put("tilesets/t.quorvin_tileset", plain_tileset({0x00808080}));
        put("maps/room.quorvin_map", coded_map("t", 20, 15, {{3, 3, 16}}));
        put("areas/cave.txt", "room room:\n    layer room primary\n");
        put("game.txt", standard_script);
    }
    void TearDown() override
    {
        reset_running_game();
        clear_tile_caches();
        ui_run_test::TearDown();
    }

    void put(const std::string& name, const std::string& bytes)
    {
        corvane::test::write_file(boost::filesystem::current_path().string() + "/" + name, bytes);
    }

    // At `when` the text arrives as typed characters, one every 20 ms.
    void type_at(std::uint32_t when, const std::string& text)
    {
        for (const char c : text) {
            at(when, [c] {
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                e.text.text[0] = c;
                SDL_PushEvent(&e);
            });
            when += 20;
        }
    }

    // The depth of the interaction stack at `when`, into `depth`.
    void depth_at(std::uint32_t when, std::size_t& depth)
    {
        at(when, [&depth] { depth = interaction_stack().size(); });
    }

    // The content height of the window on top at `when` (from its frame's pieces).
    void height_at(std::uint32_t when, int& height)
    {
        at(when, [this, &height] {
            tiles->draws.clear();
            interaction_stack().back()->draw();
            int top = 480;
            int bottom = -1;
            for (const auto& d : tiles->draws)
                if (d.tileset == "border") {
                    top = std::min(top, d.y);
                    bottom = std::max(bottom, d.y);
                }
            height = bottom - top - 8;
        });
    }

    // Keys for the whole new-game road from `t0`: "New Game", the name, the
    // difficulty (downs from Normal) and the chapter (downs from Chapter I);
    // a negative count cancels that menu instead.
    void new_game_keys(std::uint32_t t0, const std::string& name, int difficulty_downs, int chapter_downs)
    {
        // Each pull-down menu takes about 700 ms to slide in and as long to leave.
        key_at(t0 + 1000, SDLK_x);
        type_at(t0 + 2000, name);
        key_at(t0 + 2600, SDLK_RETURN);
        choose_at(t0 + 3600, difficulty_downs);
        choose_at(t0 + 5600, chapter_downs);
        // A chapter that cannot be chosen leaves the menu open: cancel it.
        key_at(t0 + 7500, SDLK_ESCAPE);
    }

    void choose_at(std::uint32_t t, int downs)
    {
        if (downs < 0) {
            key_at(t, SDLK_ESCAPE);
            return;
        }
        for (int i = 0; i < downs; ++i)
            key_at(t + 100 * std::uint32_t(i), SDLK_DOWN);
        key_at(t + 100 * std::uint32_t(downs), SDLK_x);
    }

    // Whether the window on top at `when` shows the message (its content's
    // pixels those of a message box of that text drawn alone), into `shown`.
    void message_at(std::uint32_t when, const std::string& message, bool& shown)
    {
        at(when, [this, message, &shown] {
            TextBoxInteraction box(message);
            const int w = box.text().width();
            const int h = box.text().height();
            const int x = (640 - w) / 2;
            const int y = (480 - h) / 2;
            const auto content = [&] {
                std::vector<std::uint32_t> pixels;
                for (int row = y; row < y + h; ++row)
                    for (int column = x; column < x + w; ++column)
                        pixels.push_back(pixel(column, row));
                return pixels;
            };
            interaction_stack().back()->draw();
            const std::vector<std::uint32_t> on_top = content();
            fill_rect(0, 0, 640, 480, 0);
            box.draw(x, y);
            const std::vector<std::uint32_t> alone = content();
            shown =
                on_top == alone && std::count(alone.begin(), alone.end(), alone.front()) < std::ptrdiff_t(alone.size());
        });
    }

    // Runs the play menu, then forgets what the keys left behind.
    void play()
    {
        game::play_game_menu();
        script.clear();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        clear_all_input();
    }

    std::vector<std::string> traces() const { return log.after("trace "); }

    corvane::test::log_capture log;
};

TEST_F(GameMenus, ANewGameFromTheMenus)
{
    set_shell_hooks({{}, {}, [] { return 3; }});
    game::game_flag("left_over") = 5;
    game::state().frame = 99;
    new_game_keys(elapsed(), "Tom's Quest 9", 0, 2);
    play();
    EXPECT_THAT(traces(), ElementsAre("new game: chapter 2, difficulty 1"));
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().game_name, "Tom's Quest 9");
    EXPECT_EQ(game::state().current_level_name, "cave/room");
    EXPECT_EQ(game::player()->px(), 3 * 32 + 16);
    EXPECT_EQ(game::state().life, 30);
    EXPECT_EQ(game::state().mana, 8);
    EXPECT_EQ(game::state().frame, 0);
    EXPECT_EQ(game::state().help_hint_countdown, 128);
    EXPECT_FALSE(game::state().auto_save_requested);
    EXPECT_EQ(game::state().game_flags.count("left_over"), 0U) << "the flags start afresh";
}

TEST_F(GameMenus, ChaptersUpToTheHighestReached)
{
    // The cursor stops on the chapters not reached yet too, but choosing one
    // starts nothing: the menu stays open until it is cancelled.
    const struct {
        int reached;
        int downs;
        bool starts;
    } cases[] = {
        {0, 0, true}, {0, 1, false}, {1, 1, false}, {3, 2, true}, {3, 3, false}, {7, 6, true},
    };
    for (const auto& c : cases) {
        set_shell_hooks({{}, {}, [&c] { return c.reached; }});
        game::reset();
        log.clear();
        new_game_keys(elapsed(), "Tom", 1, c.downs);
        play();
        EXPECT_EQ(game::game_in_progress(), c.starts) << c.reached << " " << c.downs;
        if (c.starts) {
            EXPECT_EQ(game::game_flag("chapter"), c.downs);
            EXPECT_EQ(game::game_flag("difficulty"), 2);
        }
    }
}

TEST_F(GameMenus, CancellingLeavesOnlyTheMinimapAndTheName)
{
    for (const int cancelled_at : {0, 1}) {
        game::reset();
        game::minimap().set_room("caves", 3);
        game::game_flag("kept") = 1;
        new_game_keys(elapsed(), "Tom", cancelled_at == 0 ? -1 : 0, -1);
        play();
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_EQ(game::state().game_name, "Tom");
        EXPECT_EQ(game::game_flag("kept"), 1) << "nothing reset before both menus are answered";
        EXPECT_THAT(traces(), IsEmpty());
    }
}

TEST_F(GameMenus, OnlyNewGameWithoutSavegames)
{
    // The play menu's window holds one row.
    int height = 0;
    height_at(elapsed() + 1000, height);
    key_at(elapsed() + 1200, SDLK_ESCAPE);
    play();
    EXPECT_EQ(height, menu_row_height() + 2);
    EXPECT_FALSE(game::game_in_progress());

    const std::uint32_t before = elapsed();
    game::delete_saved_game_menu();
    EXPECT_EQ(elapsed(), before) << "the delete menu does not open";
}

TEST_F(GameMenus, AnExistingNameAsksBeforeReplacing)
{
    put("Tom.tessarinvale_savegame", "old");
    const std::uint32_t t0 = elapsed();
    std::size_t asking = 0;
    int back = 0;
    key_at(t0 + 1000, SDLK_x);
    type_at(t0 + 2000, "Tom");
    key_at(t0 + 2300, SDLK_RETURN);
    // "Replace old game" slides in over the name window; "Cancel" returns to it.
    depth_at(t0 + 3100, asking);
    key_at(t0 + 3200, SDLK_DOWN);
    key_at(t0 + 3400, SDLK_x);
    height_at(t0 + 4400, back);
    type_at(t0 + 4500, "s");
    key_at(t0 + 4700, SDLK_RETURN);
    key_at(t0 + 6000, SDLK_ESCAPE);
    play();
    EXPECT_EQ(asking, 2U);
    EXPECT_EQ(back, GetSaveNameInteraction::height) << "the name window again";
    EXPECT_EQ(game::state().game_name, "Toms") << "the text was kept";
    EXPECT_FALSE(game::game_in_progress());

    // Replacing goes on to the difficulty.
    const std::uint32_t t1 = elapsed();
    int next = 0;
    key_at(t1 + 1000, SDLK_x);
    type_at(t1 + 2000, "Tom");
    key_at(t1 + 2300, SDLK_RETURN);
    key_at(t1 + 3300, SDLK_x);
    height_at(t1 + 5000, next);
    key_at(t1 + 5100, SDLK_ESCAPE);
    play();
    EXPECT_EQ(next, 3 * menu_row_height() + 2) << "the difficulty menu is up";
    EXPECT_EQ(game::state().game_name, "Tom");
}

TEST_F(GameMenus, NamesThatCannotBeAccepted)
{
    const struct {
        std::string typed;
        std::string kept;
        bool accepted;
    } cases[] = {
        {" Tom", " Tom", false},
        {"-Tom", "-Tom", false},
        {"Tom_/x!", "Tomx", true},
        {"A9", "A9", true},
    };
    for (const auto& c : cases) {
        const std::uint32_t t0 = elapsed();
        int height = 0;
        key_at(t0 + 1000, SDLK_x);
        type_at(t0 + 2000, c.typed);
        key_at(t0 + 2400, SDLK_RETURN);
        height_at(t0 + 3400, height);
        key_at(t0 + 3500, SDLK_ESCAPE);
        key_at(t0 + 5000, SDLK_ESCAPE);
        play();
        EXPECT_EQ(game::state().game_name, c.kept) << c.typed;
        // Refused: the name window stays; accepted: the difficulty menu is up.
        EXPECT_EQ(height == GetSaveNameInteraction::height, !c.accepted) << c.typed << " " << height;
    }
}

// A new game whose "game.txt" cannot be read (missing, not decodable, past
// its bound of bytes, refused for its errors): once the chapter is chosen the
// new game ends at once (game over), as one that enters no level does: no box
// waits for the player, the reason is logged at each such new game, nothing
// of the title's state changes, and the title stays. A file the data holds
// is not read again, at the next new game or once a good one lies in its
// place.
TEST_F(GameMenus, ANewGameWhoseScriptCannotBeReadEndsAtOnceWithItsReasonLogged)
{
    const std::string undecodable("\xFE\xFF\xDC\x00", 4);
    const struct {
        const char* what;
        std::optional<std::string> bytes;
        std::string reason;
    } cases[] = {
        {"missing", {}, "Unable to find file 'game.txt'."},
        {"damaged", undecodable, "(file 'game.txt')"},
        {"past its bound", std::string(data_text_file_bytes.most + 1, '#'), data_text_file_bytes.refusal},
        {"past its errors", "on new_game:\n" + std::string(text_file_errors + 1, '\x01') + "\n",
         "more than " + std::to_string(text_file_errors) + " errors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        game::reset_game_script();
        if (c.bytes)
            put("game.txt", *c.bytes);
        else
            boost::filesystem::remove("game.txt");
        game::game_flag("kept") = 1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            // The second time a faulty file's good copy is in place: a
            // failure of a file the data holds is not read again. (A missing
            // file is looked up again, and so found once it is there.)
            if (attempt == 1 && c.bytes)
                put("game.txt", standard_script);
            log.clear();
            const std::uint32_t t0 = elapsed();
            new_game_keys(t0, "Tom", 0, 0);
            play();
            // Back at the title once the chapter menu left (at about 6.3 s).
            EXPECT_LT(elapsed() - t0, 7000u) << "a window waited for the player";
            EXPECT_FALSE(game::game_in_progress());
            EXPECT_TRUE(game::state().game_over);
            EXPECT_EQ(game::game_flag("kept"), 1) << "the game state was reset";
            EXPECT_THAT(traces(), IsEmpty());
            const std::vector<std::string> errors = log.texts_from(int(log_level::error));
            ASSERT_FALSE(errors.empty());
            EXPECT_THAT(errors.back(),
                        ::testing::StartsWith(std::string(game::new_game_without_script_message) + ": "));
            EXPECT_THAT(errors.back(), ::testing::HasSubstr(c.reason));
        }
        put("game.txt", standard_script);
    }
}

// A new game whose "game.txt" is asked for in frames that have read as much
// as one frame may (its hang guard): the read waits, the title held in front
// of the player, and the new game goes on once a frame has room, its first
// room entered, nothing told.
TEST_F(GameMenus, ANewGameWhoseScriptsReadWaitsGoesOn)
{
    // A started game takes its first snapshot, which holds the inventory.
    put("items.txt", "");
    const std::uint32_t t0 = elapsed();
    // From the chapter menu on (its choice at 5.6 s, the menu gone at about
    // 6.3 s) until 7 s, every frame has read as much as it may.
    std::function<void()> busy = [&] {
        data_budget::charge(data_budget::hang_guard());
        if (elapsed() - t0 < 7000)
            at(elapsed() + 1, busy);
    };
    at(t0 + 5000, busy);
    std::optional<std::uint32_t> read_at;
    data_budget::set_read_observer([&](std::string_view file, load_cost) {
        if (file == "game.txt")
            read_at = elapsed() - t0;
    });
    new_game_keys(t0, "Tom", 0, 0);
    play();
    data_budget::set_read_observer(nullptr);
    EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "cave/room");
    EXPECT_THAT(traces(), ElementsAre("new game: chapter 0, difficulty 1"));
    ASSERT_TRUE(read_at);
    EXPECT_GE(*read_at, 7000u) << "read once the frames had room";
}

// A new game whose "game.txt" begins no game: empty, without a "new_game"
// event, or whose event asks for no level. Once the chapter is chosen the
// new game ends at once (game over): no box is shown, the reason is logged,
// and the menu returns to the title.
TEST_F(GameMenus, ANewGameThatDoesNotBeginEndsAtOnceWithItsReasonLogged)
{
    const struct {
        const char* what;
        std::string script;
        const char* reason;
    } cases[] = {
        {"an empty file", "", game::new_game_without_event_message},
        {"no new_game event", "on old_game:\n    enter_level(\"cave/room\", 0)\n",
         game::new_game_without_event_message},
        {"an event that asks for no level", "on new_game:\n    mhp = 5\n    log(\"trace ran\")\n",
         game::new_game_without_level_message},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        game::reset_game_script();
        put("game.txt", c.script);
        log.clear();
        const std::uint32_t t0 = elapsed();
        new_game_keys(t0, "Tom", 0, 0);
        play();
        // Back at the title once the chapter menu left (at about 6.3 s):
        // no box waited for the player.
        EXPECT_LT(elapsed() - t0, 7000u) << "a window waited for the player";
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_THAT(log.texts_from(int(log_level::error)), ::testing::Contains(c.reason));
    }
}

// An event whose level cannot be entered: the game ends as a door to such a
// level ends it, told in the log, and the title stays.
TEST_F(GameMenus, ANewGameWhoseFirstLevelCannotBeEnteredEndsAtOnce)
{
    put("game.txt", "on new_game:\n    log(\"trace ran\")\n    enter_level(\"cave/nowhere\", 0)\n");
    log.clear();
    const std::uint32_t t0 = elapsed();
    new_game_keys(t0, "Tom", 0, 0);
    play();
    EXPECT_LT(elapsed() - t0, 7000u) << "a window waited for the player";
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_THAT(traces(), ElementsAre("ran"));
    EXPECT_THAT(log.texts_from(int(log_level::error)),
                ::testing::Contains("No level 'cave/nowhere' to enter: the game ends"));
}

// "game.txt" itself, without the menus.
class GameScript : public GameMenus {};

TEST_F(GameScript, EventsAndErrors)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> errors;
        bool starts;
    } cases[] = {
        {"another event name",
         "on old_game:\n    log(\"trace old\")\n" + std::string(standard_script),
         {"Illegal event name: 'old_game'"},
         true},
        {"no new_game event: no level, no game",
         "on old_game:\n    enter_level(\"cave/room\", 0)\n",
         {"Illegal event name: 'old_game'", game::new_game_without_event_message},
         false},
        {"an event that enters no level", "on new_game:\n    mhp = 5\n", {game::new_game_without_level_message}, false},
        {"a broken line is skipped",
         "bogus line\non new_game:\n    enter_level(\"cave/room\", 0)\n",
         {"expected keyword 'on'"},
         true},
        {"an empty file", "", {game::new_game_without_event_message}, false},
    };
    // A started game takes its first snapshot, which holds the inventory.
    put("items.txt", "");
    for (const auto& c : cases) {
        game::reset();
        game::reset_game_script();
        put("game.txt", c.text);
        log.clear();
        game::start_new_game(1, 0);
        const auto errors = log.texts_from(int(log_level::error));
        ASSERT_EQ(errors.size(), c.errors.size()) << c.what << ::testing::PrintToString(errors);
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_THAT(errors[i], ::testing::EndsWith(c.errors[i])) << c.what;
        EXPECT_EQ(game::game_in_progress(), c.starts) << c.what;
        EXPECT_EQ(game::state().game_over, !c.starts) << c.what;
        EXPECT_THAT(traces(), ::testing::Not(::testing::Contains("old"))) << c.what;
    }
}

// The token made on entry is the new game's player: the game is saved at
// once and the first tick keeps it running.
TEST_F(GameScript, ANewGameMayBeginOnTheOverlandMap)
{
    put("items.txt", "");
    put("maps/land.quorvin_map", coded_map("t", 30, 30, {{20, 20, 0x21}}));
    put("areas/vale.txt", "on map_code 0x21:\n    0\nroom lake:\n    overland\n    layer land primary\n");
    put("game.txt", "on new_game:\n    mhp = 30\n    enter_level(\"vale/lake\", 0x21)\n");
    game::state().game_name = "Overlander";
    log.clear();
    game::start_new_game(1, 1);
    EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(overland_kind_of(*game::player()), overland_kind::token);
    EXPECT_EQ(game::player()->px(), 20 * 32 + 16);
    EXPECT_TRUE(boost::filesystem::exists(user_data_dir() / game::savegame_file_name("Overlander")));
    GameInteraction interaction;
    EXPECT_EQ(interaction.update(), 0);
    EXPECT_TRUE(game::game_in_progress());
}

// game.txt, the first level and what its entry makes are what the game's
// state needs: read whatever the tick has read. game.txt asked for past what
// one frame may read (the hang guard) waits, nothing remembered of it; a
// first room past it is read whole over frames, the game held in front of
// the title, and the game begins whole.
TEST_F(GameScript, ANewGameBeginsWhateverTheTickHasReadAndItsFirstRoomOverFrames)
{
    put("items.txt", "");
    put("monsters/bat.txt", "width 8\nheight 8\n");
    put("areas/cave.txt",
        "room room:\n    layer room primary\n    on entry:\n        create_monster(64, 64, \"bat\")\n");
    // Read at the program's start.
    item_count();
    data_budget::new_frame();
    data_budget::charge(1);
    data_budget::set_hang_guard(1);
    {
        // Read as a new game reads it, with the game held (read_over_ticks).
        const level_reading reading;
        EXPECT_THROW(game::load_game_script(), data_waits);
        EXPECT_THROW(game::load_game_script(), data_waits) << "waits again, not remembered as failed";
    }
    data_budget::reset();
    data_budget::set_tick_budget(1);
    data_budget::new_frame();
    game::load_game_script();
    EXPECT_GT(data_budget::spent(), data_budget::tick_budget()) << "charged, not put off";
    // Each frame reads one file at most: the area, its map and its tileset
    // take a frame each.
    data_budget::set_hang_guard(1);
    data_budget::new_frame();
    const corvane::test::held_frames frames;
    log.clear();
    game::start_new_game(1, 0);
    EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "cave/room");
    EXPECT_EQ(game::all_objects().size(), 2u) << "the heroine and the entry's monster";
    EXPECT_GE(frames.frames(), 2) << "read over frames";
    EXPECT_THAT(traces(), ElementsAre("new game: chapter 0, difficulty 1"));
}

// The window closed while a new game's first room is read over frames, in
// front of the title: the close waits for the game it holds for, which
// begins whole, its entry event run and its first save point written; the
// next pump takes the close, and the game saved then is the one begun.
TEST_F(GameScript, AWindowClosedWhileANewGamesFirstRoomIsReadIsTakenOnceTheGameBegins)
{
    put("items.txt", "");
    put("areas/cave.txt", "room room:\n    layer room primary\n    on entry:\n        $entered = $entered + 1\n");
    game::load_game_script();
    game::state().game_name = "Begun";
    data_budget::set_hang_guard(1);
    data_budget::new_frame();
    bool closed = false;
    const corvane::test::held_frames frames([&closed] {
        if (!std::exchange(closed, true))
            corvane::test::push_close();
    });
    EXPECT_NO_THROW(game::start_new_game(1, 0));
    EXPECT_TRUE(closed);
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "cave/room");
    data_budget::reset();
    EXPECT_THROW(pump_events(nullptr, false), quit_request);
    game::save_at_the_close();

    game::reset();
    ASSERT_NO_THROW(game::read_savegame("Begun"));
    EXPECT_EQ(game::state().current_level_name, "cave/room");
    EXPECT_EQ(game::game_flag("entered"), 1);
}

// A first room whose entry makes more monsters of large descriptions of their
// own than the data's memory guard holds: the entry is done whole, every
// monster made past the guard and nothing told, the caches letting go so
// that the data keeps within its hard bound; the heroine, her room and her
// bars are read and drawn; the game saved then loads again as it was; her
// door opens, and what is not in use then keeps within the caches' budget.
TEST_F(GameScript, AFirstRoomPastTheDatasMemoryGuardIsEnteredWholeAndTheHeroineIsDrawnAndHerDoorOpens)
{
    put("items.txt", "");
    for (const char* posture : {"stand", "fall", "land"})
        put("tilesets/young_tavia_" + std::string(posture) + ".quorvin_tileset",
            plain_tileset(std::vector<std::uint32_t>(11, 0x00C08040)));
    put("tilesets/status_bars.quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(16, 0x0000C000), 16));
    // A description that compiles to a few hundred kilobytes.
    std::string large = "width 8\nheight 8\non update:\n";
    for (int i = 0; i < 2000; ++i)
        large += "    aux0 = aux0 + " + std::to_string(i) + "\n";
    std::string entry;
    for (int i = 0; i < 60; ++i) {
        put("monsters/large" + std::to_string(i) + ".txt", large);
        entry +=
            "        create_monster(" + std::to_string(64 + 16 * i) + ", 64, \"large" + std::to_string(i) + "\")\n";
    }
    put("areas/cave.txt", "room room:\n    layer room primary\n    door 0 cave/next 0\n    on entry:\n" + entry +
                              "room next:\n    layer room primary\n");
    data_budget::set_memory_guard(std::size_t{8} << 20);
    data_budget::set_memory_hard_bound(std::size_t{96} << 20);
    cached_base::set_budget(std::size_t{2} << 20);
    game::state().game_name = "Crowded";
    log.clear();
    const corvane::test::held_frames frames;
    game::start_new_game(1, 0);
    ASSERT_TRUE(game::game_in_progress());
    const std::size_t made = game::all_objects().size() - 1;
    EXPECT_EQ(made, 60u);
    EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
    EXPECT_GT(cached_base::bytes_in_use(), data_budget::memory_guard()) << "the guard met in the entry";
    EXPECT_LE(cached_base::total_bytes(), data_budget::memory_hard_bound());

    // She and her bars are read by the first frame's draw.
    std::vector<std::string> read;
    data_budget::set_read_observer([&read](std::string_view file, load_cost) { read.emplace_back(file); });
    data_budget::new_frame();
    game::draw(draw_context{});
    data_budget::set_read_observer(nullptr);
    EXPECT_THAT(read, Contains("tilesets/status_bars.quorvin_tileset"));
    EXPECT_THAT(read, Contains(::testing::StartsWith("tilesets/young_tavia_")));
    EXPECT_LE(cached_base::total_bytes(), data_budget::memory_hard_bound() + (std::size_t{1} << 20));

    // Saved, it loads again as it was.
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();
    game::read_savegame("Crowded");
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::all_objects().size(), made + 1);

    // Her door opens; the room left goes, and what is not in use keeps
    // within the caches' budget.
    game::request_level_change("cave/next", 0);
    data_budget::new_frame();
    game::update();
    EXPECT_EQ(game::state().current_level_name, "cave/next");
    data_budget::new_frame();
    EXPECT_TRUE(data_budget::make_room(0));
    EXPECT_LE(cached_base::total_bytes(), cached_base::budget());
}

TEST_F(GameScript, CompiledOncePerRun)
{
    game::start_new_game(1, 0);
    ASSERT_TRUE(game::game_in_progress());
    put("game.txt", "on new_game:\n    mhp = 1\n");
    game::start_new_game(1, 0);
    EXPECT_TRUE(game::game_in_progress()) << "the first text still counts";
}

TEST(GameNames, FileNamesAndRules)
{
    EXPECT_EQ(game::savegame_file_name("Tom's Quest - 2"), "Tom-0s_Quest_--_2.tessarinvale_savegame");
    EXPECT_EQ(game::savegame_file_name("a/b"), "a-1b.tessarinvale_savegame");
    EXPECT_TRUE(game::is_valid_game_name(std::string(32, 'a')));
    EXPECT_FALSE(game::is_valid_game_name(std::string(33, 'a')));
    EXPECT_FALSE(game::is_valid_game_name(""));
    EXPECT_FALSE(game::is_valid_game_name("a_b"));
    EXPECT_FALSE(game::is_valid_game_name("'a"));
    EXPECT_TRUE(game::is_valid_game_name("9 Lives."));
    for (const char32_t c : {U'a', U'Z', U'0', U'9', U' ', U'-', U'\'', U'.'})
        EXPECT_TRUE(game::is_game_name_char(c)) << std::uint32_t(c);
    for (const char32_t c : {U'_', U'/', U'!', U'\\', U'\u00e9', U'\0'})
        EXPECT_FALSE(game::is_game_name_char(c)) << std::uint32_t(c);
}

} // namespace
} // namespace corvane::quorvin::test
