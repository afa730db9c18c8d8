// Content scripts that run inside the engine's own passes, written as a
// hostile content maker would: a monster's draw event that ends the game or
// waits for the player (a story box, a menu, a shop window, a film) while the
// window is closed, and scripts that end the game in the middle of a tick's
// walk of the entities, of the map codes coming into reach, of a level's
// entry or of a speech bubble's answer. Each pass survives what its script
// does (nothing is freed under it), a closed window passes every handler and
// saves the game, a wait from inside a draw is a script error logged once,
// and nothing of a game that ended runs on after it.
//
// The drawing cases run in child processes with a time limit: a draw that
// opens boxes without end, swallows the close or frees the list it walks
// fails its case instead of hanging or ending the test run.

#include "play_test_support.hpp"
#include "savegame_test_support.hpp"
#include "sdl_events.hpp"

#include "../ui/ui_run_support.hpp"
#include "child_process.hpp"

#include "engine/entities/monster.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/savegame.hpp"
#include "engine/input/event_pump.hpp"
#include "runtime/user_folder.hpp"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using corvane::test::require;
using ::testing::IsEmpty;

// The room "cave/room" of 40 x 30 tiles: entry 0 at (5, 5), map codes 40 and
// 41 at (8, 5) and (9, 5), all within the first view; the room "cave/other".
std::string passes_room_bytes() { return coded_map("t", 40, 30, {{5, 5, 16}, {8, 5, 40}, {9, 5, 41}}); }

class ScriptPasses : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        fresh_game();
    }
    void TearDown() override
    {
        reset_running_game();
        reset_monster_descriptions();
        clear_tile_caches();
        ui_run_test::TearDown();
    }

    // No game, the caches empty, the archive's files as at the start.
    static void fresh_game()
    {
        reset_running_game();
        reset_monster_descriptions();
        clear_tile_caches();
        // Saves go where the play menu lists them. That folder is made once
        // per process, and a case before may have emptied XDG_DATA_HOME.
        set_user_data_dir(corvane::user_data_os_directory());
        boost::filesystem::create_directories(user_data_dir());
        put("tilesets/t.quorvin_tileset", plain_tileset({0x00808080}));
        put("tilesets/items.quorvin_tileset", plain_tileset({0x00C00000}, 16));
        put("maps/room.quorvin_map", passes_room_bytes());
        put("items.txt", "item PEBBLE:\n    appearance items 0\n    text \"A pebble.\"\n");
        put("completed.txt", "The game is complete.\n");
        put("cutscenes/long.txt", "advance 100000\n");
        put("areas/cave.txt", quiet_area);
    }

    // The cells' map codes do nothing.
    static constexpr const char* quiet_area = "on map_code 40:\n    set_flag(flag_id)\non map_code 41:\n"
                                              "    set_flag(flag_id)\nroom room:\n    layer room primary\n"
                                              "room other:\n    layer room primary\n";

    static void put(const std::string& name, const std::string& text)
    {
        corvane::test::write_file(boost::filesystem::current_path().string() + "/" + name, text);
    }

    // A game named "Haunted" standing in "cave/room": a heroine who stands
    // still at pixel (320, 240), life 10 of 10, the map codes in reach run.
    static object_ref<test_player> start()
    {
        game::game_state& s = game::state();
        s.game_name = "Haunted";
        s.current_level_name = "cave/room";
        game::set_current_level(get_level("cave/room"));
        object_ref<test_player> hero(new test_player(320, 240));
        s.player = hero;
        game::add_object(hero);
        s.life = s.max_life = 10;
        s.game_over = false;
        game::fix_view();
        return hero;
    }

    // A monster of the named description at pixel (x, y), added to the game.
    static entity_ref monster(const std::string& name, int x, int y)
    {
        const entity_ref m = create_monster(x, y, name, value());
        game::add_object(m);
        return m;
    }

    // The lines logged at info level that start with "trace ".
    std::vector<std::string> traces() const { return log.after("trace "); }
    // The error lines but those of the pictures the test's archive leaves out
    // (the heroine's, the status bars).
    std::vector<std::string> errors() const
    {
        std::vector<std::string> found;
        for (const std::string& t : log.texts_from(int(log_level::error)))
            if (t.rfind("Unable to find file 'tilesets/", 0) != 0)
                found.push_back(t);
        return found;
    }

    corvane::test::log_capture log;
};

// What a script meets when it would wait for the player from a draw event.
const char* const wait_refused = "A draw cannot wait for the player: no window opens while the screen is drawn";

// A monster's draw event and what the game does about it.
struct draw_case {
    const char* what;
    // The draw event's one line (line 3 of "monsters/drawer.txt"; the draw
    // event is the monster's event 3).
    const char* line;
    // The draw ends the game; otherwise the window is closed a second in.
    bool ends_game;
};

const draw_case draw_cases[] = {
    {"end_game", "end_game()", true},
    {"a story box", "story_box(0xffffff, \"Boo!\")", false},
    {"a story box's menu", "story_box_menu(0xffffff, \"Well?\", \"Yes\", \"No\")", false},
    {"a shop's window", "buy_menu(\"PEBBLE\")", false},
    {"a film", "play_cutscene(\"long\")", false},
};

// The game played with a monster whose draw event does the case's deed, a
// monster drawn after it that leaves a trace: the drawing survives it. The
// game that ends leaves the completion behind; a wait is refused with one
// error line however many frames ask again, the drawing goes on past it, and
// the closed window ends the game, saved.
TEST_F(ScriptPasses, ADrawEventThatEndsTheGameOrWaitsForThePlayer)
{
    for (const draw_case& c : draw_cases) {
        SCOPED_TRACE(c.what);
        const int status = corvane::test::run_in_child(
            [&] {
                put("monsters/drawer.txt", std::string("always_active\non draw:\n    ") + c.line + "\n");
                put("monsters/after.txt", "always_active\non draw:\n    log(\"trace drawn after\")\n");
                start();
                monster("drawer", 200, 200);
                monster("after", 240, 200);
                if (!c.ends_game)
                    at(elapsed() + 1000, corvane::test::push_close);
                bool quit = false;
                try {
                    game::run_game();
                } catch (const quit_exception&) {
                    quit = true;
                } catch (const std::exception& e) {
                    require(false, std::string("an error left the game: ") + e.what());
                }
                require(quit == !c.ends_game,
                        c.ends_game ? "the game ended by itself" : "the closed window ended the game");
                const std::vector<std::string> errs = errors();
                if (c.ends_game) {
                    require(!game::game_in_progress(), "the game is over");
                    require(errs.empty(), "an error line: " + (errs.empty() ? std::string() : errs[0]));
                    require(boost::filesystem::exists(user_data_dir() / "completed.txt"), "the game was completed");
                    return;
                }
                require(errs.size() == 1, std::to_string(errs.size()) + " error lines" +
                                              (errs.empty() ? std::string() : ", the first: " + errs[0]));
                corvane::test::require_eq(
                    errs[0], std::string("Exception in monster 'drawer' event '3': ") + wait_refused, "the error line");
                const std::vector<std::string> drawn = traces();
                require(drawn.size() > 1, "the monster after it was drawn " + std::to_string(drawn.size()) + " times");
                // Saved as it stood when the window closed.
                game::reset();
                game::read_savegame("Haunted");
                require(game::game_in_progress(), "the savegame holds a game");
                require(game::player()->px() == 320, "the heroine where she stood");
                require(game::state().entities.size() == 3, "the heroine and the two monsters");
            },
            std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
    }
}

// A script that ends the game in the middle of one of the tick's passes ends
// that pass and the tick: no later script of the ended game runs, no level
// is entered and nothing is saved after it, and no speech bubble is left for
// the next game. Nothing is logged as an error.
TEST_F(ScriptPasses, AScriptThatEndsTheGameEndsThePassItRanIn)
{
    const struct {
        const char* what;
        // Archive members of the case.
        std::vector<std::pair<std::string, std::string>> files;
        // Puts the case's world in place; the game then ticks until it ends.
        std::function<void()> arrange;
    } cases[] = {
        {"a monster's update, which asked for a level change first, before another's",
         {{"monsters/ender.txt", "always_active\non update:\n    enter_level(\"cave/other\", 0)\n    end_game()\n"},
          {"monsters/later.txt", "always_active\non update:\n    log(\"trace later\")\n"}},
         [] {
             start();
             monster("ender", 200, 200);
             monster("later", 240, 200);
         }},
        {"a map code, another one in reach after it",
         {{"areas/cave.txt", "on map_code 40:\n    end_game()\non map_code 41:\n    log(\"trace later\")\n"
                             "room room:\n    layer room primary\nroom other:\n    layer room primary\n"}},
         [] { game::enter_level("cave/room", 0); }},
        {"a level's entry event",
         {{"areas/cave.txt", "on map_code 40:\n    log(\"trace later\")\non map_code 41:\n"
                             "    log(\"trace later\")\nroom room:\n    layer room primary\n    on entry:\n"
                             "        end_game()\nroom other:\n    layer room primary\n"}},
         [] { game::enter_level("cave/room", 0); }},
        {"a speech bubble's answer, which spoke again first",
         {{"monsters/asker.txt", "always_active\non init:\n    self.speak(\"Well?\", 0xffffff, self, 7)\n"
                                 "on notify:\n    self.speak(\"Then farewell.\", 0xffffff)\n    end_game()\n"}},
         [] {
             start();
             monster("asker", 200, 200);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_game();
        for (const auto& [name, text] : c.files)
            put(name, text);
        log.clear();
        c.arrange();
        // A key now and then closes a bubble.
        for (int tick = 0; tick < 200 && !game::state().game_over; ++tick) {
            if (tick % 20 == 10)
                press({input_action::fire});
            else
                clear_all_input();
            game::update();
        }
        EXPECT_TRUE(game::state().game_over);
        EXPECT_FALSE(game::player()) << "no heroine in an ended game";
        EXPECT_EQ(game::state().current_level_name, "cave/room") << "no level entered after the end";
        EXPECT_THAT(game::state().speech_bubbles, IsEmpty());
        EXPECT_TRUE(game::state().entities.empty());
        EXPECT_THAT(traces(), IsEmpty()) << "no script of the ended game ran after it";
        EXPECT_THAT(errors(), IsEmpty());
        EXPECT_THAT(game::list_savegames(), IsEmpty());
    }
}

} // namespace
} // namespace corvane::quorvin::test
