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
#include "engine/game/item_data.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/savegame.hpp"
#include "engine/input/event_pump.hpp"
#include "runtime/user_folder.hpp"
#include "util/fs/node.hpp"

#include <SDL.h>
#include <SDL_keycode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using corvane::test::require;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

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
                    // The marker is written in the background.
                    fs::flush_all();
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

// The end of the error line of a script that would take the heroine out of
// the world with the method (the line names her object and the method).
std::string removal_refused(const char* method)
{
    return std::string(".") + method + ": the heroine cannot leave the world";
}

// A script cannot take the heroine's own entity (the overland token on the
// map) out of the world, from wherever it runs: "die" and "deactivate" on
// her are its error, logged once however often it runs, and the rest of the
// script does not run. She stays in the world, alive, and the game goes on.
TEST_F(ScriptPasses, AScriptCannotTakeTheHeroineOutOfTheWorld)
{
    // The game started with the monster "taker" beside her.
    const auto with_taker = [] {
        start();
        monster("taker", 200, 200);
    };
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::function<void()> arrange;
        // Before each tick.
        std::function<void()> each_tick;
        // The error line's start (where the script ran) and end.
        std::string place;
        std::string refusal;
    } cases[] = {
        {"die in a monster's update",
         {{"monsters/taker.txt", "always_active\non update:\n    player().die()\n    log(\"trace after\")\n"}},
         with_taker,
         {},
         "Exception in monster 'taker' event '0': ",
         removal_refused("die")},
        {"deactivate in a monster's update",
         {{"monsters/taker.txt", "always_active\non update:\n    player().deactivate()\n    log(\"trace after\")\n"}},
         with_taker,
         {},
         "Exception in monster 'taker' event '0': ",
         removal_refused("deactivate")},
        {"die in a monster's draw event",
         {{"monsters/taker.txt", "always_active\non draw:\n    player().die()\n    log(\"trace after\")\n"}},
         with_taker,
         {},
         "Exception in monster 'taker' event '3': ",
         removal_refused("die")},
        {"deactivate in a map code",
         {{"areas/cave.txt", "on map_code 40:\n    player().deactivate()\n    log(\"trace after\")\n"
                             "on map_code 41:\n    set_flag(flag_id)\nroom room:\n    layer room primary\n"}},
         [] { start(); },
         {},
         "Script error (areas/cave.txt line 2, event 'map_code 40'): ",
         removal_refused("deactivate")},
        {"die in an item's use, by its key",
         {{"items.txt", "item HEALING_POTION:\n    appearance items 0\n    on use:\n        player().die()\n"
                        "        log(\"trace after\")\n"}},
         [] {
             start();
             game::player_inventory()[item_index("HEALING_POTION")].count = 1;
         },
         [] { queue_unbound_key(SDLK_0); },
         "Script error (items.txt line 4, event 'use of HEALING_POTION'): ",
         removal_refused("die")},
        {"die on the overland token, in a map code",
         {{"maps/land.quorvin_map", coded_map("t", 30, 30, {{5, 5, 0x21}, {6, 5, 40}})},
          {"areas/vale.txt", "on map_code 40:\n    player().die()\n    log(\"trace after\")\n"
                             "on map_code 0x21:\n    0\nroom lake:\n    overland\n    layer land primary\n"}},
         [] {
             start();
             game::enter_level("vale/lake", 0x21);
         },
         {},
         "Script error (areas/vale.txt line 2, event 'map_code 40'): ",
         removal_refused("die")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_game();
        for (const auto& [name, text] : c.files)
            put(name, text);
        log.clear();
        c.arrange();
        const entity_ref heroine = game::player();
        ASSERT_TRUE(heroine);
        GameInteraction interaction;
        for (int tick = 0; tick < 5; ++tick) {
            if (c.each_tick)
                c.each_tick();
            EXPECT_EQ(interaction.update(), 0);
            interaction.draw(0);
        }
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::player(), heroine);
        EXPECT_TRUE(heroine->alive());
        const game::game_state& s = game::state();
        EXPECT_EQ(std::count(s.entities.begin(), s.entities.end(), heroine), 1);
        EXPECT_EQ(std::count(s.spatial.begin(), s.spatial.end(), heroine), 1);
        EXPECT_THAT(errors(), ElementsAre(AllOf(StartsWith(c.place), EndsWith(c.refusal))));
        EXPECT_THAT(traces(), IsEmpty());
    }
}

// A script's errors are told once per place and text: each line of an event
// that fails, and each different text it fails with there, is told once,
// however often it fails again; what was told before in the same event does
// not hide what comes after.
TEST_F(ScriptPasses, AnEventTellsEachFailingLineAndTextOnce)
{
    const std::string prefix = "Exception in monster 'taker' event '0': ";
    const std::string ten_names = "[\"NO_1\", \"NO_2\", \"NO_3\", \"NO_4\", \"NO_5\", \"NO_6\", \"NO_7\", "
                                  "\"NO_8\", \"NO_9\", \"NO_10\"]";
    const struct {
        const char* what;
        // The update event's lines (indented) after the count of its runs (aux0: 1, 2 ...).
        std::string body;
        std::vector<::testing::Matcher<const std::string&>> told;
    } cases[] = {
        {"the same error at every tick", "    u = 1 / 0\n", {prefix + "Scripting error"}},
        {"an error, then the heroine's die refused in the same event",
         "    if aux0 == 1:\n        u = 1 / 0\n    player().die()\n",
         {prefix + "Scripting error", AllOf(StartsWith(prefix), EndsWith(removal_refused("die")))}},
        {"the same text at two lines",
         "    if aux0 == 1:\n        u = 1 / 0\n    u = 2 / 0\n",
         {prefix + "Scripting error", prefix + "Scripting error"}},
        {"ten names refused at one line, one at each tick",
         "    player_receive(" + ten_names + "[(aux0 - 1) % 10])\n",
         {prefix + "Illegal item name: 'NO_1'", prefix + "Illegal item name: 'NO_2'",
          prefix + "Illegal item name: 'NO_3'", prefix + "Illegal item name: 'NO_4'",
          prefix + "Illegal item name: 'NO_5'", prefix + "Illegal item name: 'NO_6'",
          prefix + "Illegal item name: 'NO_7'", prefix + "Illegal item name: 'NO_8'",
          prefix + "Illegal item name: 'NO_9'", prefix + "Illegal item name: 'NO_10'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_game();
        put("monsters/taker.txt", "always_active\non update:\n    aux0 = aux0 + 1\n" + c.body);
        start();
        monster("taker", 200, 200);
        log.clear();
        // Every failure twice over.
        for (int tick = 0; tick < 20; ++tick)
            game::update();
        EXPECT_THAT(errors(), ElementsAreArray(c.told));
    }
}

// A heroine who died and whose body left the world (a killing blow's gore)
// comes back by "Try again" alone: a script that gives her life then (its
// "hp", save_game_state) meets an error, logged once, and she stays dead,
// so that the death menu comes. One whose body still stands lives again.
TEST_F(ScriptPasses, AScriptCannotGiveLifeToAHeroineWhoLeftTheWorld)
{
    const struct {
        const char* what;
        const char* line;
        bool body_gone;
        std::int32_t life;
    } cases[] = {
        {"her hp, her body gone", "player().hp = 7", true, 0},
        {"save_game_state, her body gone", "save_game_state()", true, 0},
        {"her hp, her body standing", "player().hp = 7", false, 7},
        {"save_game_state, her body standing", "save_game_state()", false, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_game();
        put("monsters/healer.txt", std::string("always_active\non update:\n    ") + c.line + "\n");
        const object_ref<test_player> hero = start();
        game::take_snapshot();
        game::state().life = 0;
        if (c.body_gone) {
            // As the killing blow leaves her: her entity dies, and the tick erases it.
            hero->die();
            game::update();
        }
        monster("healer", 200, 200);
        log.clear();
        for (int tick = 0; tick < 5; ++tick)
            game::update();
        EXPECT_EQ(game::state().life, c.life);
        std::vector<std::string> expected;
        if (c.body_gone)
            expected.push_back("Exception in monster 'healer' event '0': The heroine died and left the world: no "
                               "life brings her back but \"Try again\"");
        EXPECT_EQ(errors(), expected);
        // "Try again" brings her back, in the world.
        game::restore_snapshot();
        EXPECT_EQ(game::state().life, 10);
        const game::game_state& s = game::state();
        EXPECT_EQ(std::count(s.entities.begin(), s.entities.end(), game::player()), 1);
    }
}

} // namespace
} // namespace corvane::quorvin::test
