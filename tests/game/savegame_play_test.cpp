// Savegames in play, with pushed keys: the first tick after a load, "Save and
// quit" (and a save that fails), "Try again" after a game chosen from the play
// menu, the delete menu and its backup, damaged files chosen from the menu, and
// films played in a running game, after which it plays and saves on.

#include "game_script_support.hpp"
#include "play_test_support.hpp"
#include "player_test_support.hpp"
#include "savegame_test_support.hpp"
#include "sdl_events.hpp"

#include "../ui/ui_run_support.hpp"

#include "core/error.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/savegame.hpp"
#include "engine/script/function.hpp"
#include "engine/script/limits.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/story_box.hpp"
#include "runtime/user_folder.hpp"
#include "util/data_budget.hpp"
#include "util/fs/durable_file.hpp"
#include "util/text.hpp"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SavegamePlay : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        reset_running_game();
        // Saves go where the play menu lists them. That folder is made once per
        // process, and a case before may have emptied XDG_DATA_HOME.
        set_user_data_dir(corvane::user_data_os_directory());
        boost::filesystem::create_directories(user_data_dir());
        put("tilesets/t.quorvin_tileset", plain_tileset({0x00808080}));
        put("tilesets/items.quorvin_tileset", plain_tileset({0x00C00000}, 16));
        put("items.txt", "item PEBBLE:\n    appearance items 0\n    text \"A pebble.\"\n");
        put("maps/room.quorvin_map", coded_map("t", 60, 40, {{5, 5, 40}, {50, 30, 40}}));
        put("areas/cave.txt", "on map_code 40:\n    log(\"trace cell %d %d\", x / 32, y / 32)\n"
                              "room r:\n    layer room primary\n");
    }
    void TearDown() override
    {
        fs::reset_file_system_calls();
        reset_running_game();
        clear_tile_caches();
        ui_run_test::TearDown();
    }

    void put(const std::string& name, const std::string& bytes)
    {
        corvane::test::write_file(boost::filesystem::current_path().string() + "/" + name, bytes);
    }

    // A game named `name` in the level ("cave/r"), the heroine standing at
    // pixel (320, 240) with the view at (0, 0), its first map codes run.
    object_ref<test_player> start(const std::string& name, const std::string& level = "cave/r")
    {
        game::state().game_name = name;
        game::state().current_level_name = level;
        game::set_current_level(get_level(level));
        object_ref<test_player> hero(new test_player(320, 240));
        game::state().player = hero;
        game::add_object(hero);
        game::state().life = game::state().max_life = 20;
        game::state().game_over = false;
        game::fix_view();
        return hero;
    }

    // Whether a window stood alone on the interaction stack at `when` (the
    // menus that led to it gone) into `seen`.
    void window_at(std::uint32_t when, bool& seen)
    {
        at(when, [&seen] { seen = interaction_stack().size() == 1; });
    }

    // The error lines logged since the last clear that start with the text.
    std::vector<std::string> errors_starting(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& t : log.texts_from(int(log_level::error)))
            if (t.rfind(text, 0) == 0)
                found.push_back(t);
        return found;
    }

    // Runs a menu function, then forgets what the keys left behind.
    void run(const std::function<void()>& menu)
    {
        menu();
        script.clear();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        clear_all_input();
    }

    std::vector<std::string> traces() const { return log.after("trace "); }

    // The yard "yard/r" of 30 x 15 tiles: a solid floor of grey tiles (tile 0
    // of "t") from row 10 down, entry 0 at (5, 8), her feet on it; and the
    // pictures of the heroine (pixels 0x804020).
    void yard()
    {
        put("maps/yard.quorvin_map", corvane::test::map_bytes("t", 30, 15, [](int c, int r) {
                tile_map_cell cell;
                if (r >= 10) {
                    cell.layers = {1, 0, 0, 0};
                    cell.solidity = 15;
                }
                if (c == 5 && r == 8)
                    cell.map_code = 16;
                return cell;
            }));
        put("areas/yard.txt", "room r:\n    layer yard primary\n");
        put_heroine_tilesets([this](const std::string& name, const std::string& bytes) { put(name, bytes); });
    }

    // The savegame "Outside" as the game wrote it once a script had taken the
    // heroine's own entity out of the world, before scripts were refused
    // that: a new game in the yard, 10 ticks, a save point with her; then
    // "player().die()" and "save_game_state()" from a script in the next
    // tick, which erased her and wrote the snapshot and the savegame without
    // her among the entities (she is the record's player alone). The
    // engine's own die() and save request stand in for the script's here:
    // the file's bytes are the same. The file's content.
    static std::string write_heroine_outside_savegame()
    {
        game::reset();
        clear_all_input();
        game::state().game_name = "Outside";
        game::enter_level("yard/r", 0);
        game::state().life = game::state().max_life = 20;
        for (int tick = 0; tick < 10; ++tick)
            game::update();
        game::take_snapshot();
        game::player()->die();
        game::request_auto_save();
        game::update();
        return corvane::test::read_file((user_data_dir() / game::savegame_file_name("Outside")).string());
    }

    // The room "film/r" of 60 x 40 tiles with music "song", whose cell (50, 30)
    // plays the film and then leaves a trace.
    void film_room(const std::string& film)
    {
        put("maps/hall.quorvin_map", coded_map("t", 60, 40, {{50, 30, 41}}));
        put("areas/film.txt", "on map_code 41:\n    play_cutscene(\"" + film +
                                  "\")\n    log(\"trace after the film\")\n"
                                  "room r:\n    music song\n    layer hall primary\n");
    }

    // Runs the lines as a script of the game's data.
    static void run_script(const std::string& source) { run_game_script(source); }

    // A new game of `name` of some 1 MB (the spacing after a save is about
    // 12 ticks), saved by a save point at the flag "mark" 1: its file just
    // written.
    void start_saved_at_mark_one(const std::string& name)
    {
        reset_running_game();
        start(name);
        grow_record(std::size_t{1} << 20);
        game::game_flag("mark") = 1;
        run_script("save_game_state()\n");
        game::update();
        ASSERT_GT(game::state().save_point_wait, 8);
    }

    static std::vector<entity_ref> listed(const game::entity_list& list) { return {list.begin(), list.end()}; }

    corvane::test::log_capture log;
};

// A film that does all a film can do to the world: a backdrop, the view, an
// actor and its bubble, the actors killed.
const char* const busy_film = "level cave/r 100 100\ncreate a 10 10 t 0\nspeak a ffffff [Hi]\nadvance 3\n"
                              "kill_all\nset_view 7 7\nadvance 1\n";

TEST_F(SavegamePlay, TheFirstTickAfterALoadRunsNoMapCodeUntilTheCameraMoves)
{
    start("Mapped");
    EXPECT_THAT(traces(), ElementsAre("cell 5 5"));
    ASSERT_EQ(game::auto_save(), game::save_result::saved);

    game::reset();
    game::read_savegame("Mapped");
    log.clear();
    game::update();
    game::update();
    EXPECT_THAT(traces(), IsEmpty());

    // Far to the lower right: the camera follows and the other cell runs.
    game::player()->set_x(50 * 32 + 16);
    game::player()->set_y(30 * 32 + 16);
    game::update();
    EXPECT_THAT(traces(), ElementsAre("cell 50 30"));
}

TEST_F(SavegamePlay, SaveAndQuitEndsTheGameOnlyOnceItIsSaved)
{
    start("Pauser");
    // Every file the save opens fails: the game goes on, and says so.
    fs::file_system_calls refusing;
    refusing.open = [](const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    fs::set_file_system_calls(refusing);
    bool shown = false;
    key_at(elapsed() + 1000, SDLK_x);
    window_at(elapsed() + 3500, shown);
    key_at(elapsed() + 4000, SDLK_x);
    press({input_action::menu});
    game::update();
    EXPECT_TRUE(shown);
    EXPECT_THAT(errors_starting("The game could not be saved."), ::testing::SizeIs(1));
    EXPECT_TRUE(game::game_in_progress());
    EXPECT_THAT(game::list_savegames(), IsEmpty());

    fs::reset_file_system_calls();
    clear_all_input();
    key_at(elapsed() + 1000, SDLK_x);
    press({input_action::menu});
    game::update();
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_THAT(game::list_savegames(), ElementsAre("Pauser"));
}

// A save point asked for while the spacing of saves holds the file back
// (16 ticks after the last, in a game whose scripts keep much) is taken at
// once: her death 10 ticks later, "Try again", the close while she lies dead
// and end_game all return to it, never to the one before.
TEST_F(SavegamePlay, ASavePointTakenWhileItsFileWaitsIsTheOneReturnedTo)
{
    const struct {
        const char* what;
        std::function<void()> then;
        // Whether the game's savegame is loaded to look.
        bool loads;
    } cases[] = {
        {"her death and Try again",
         [this] {
             game::state().life = 0;
             game::update();
             key_at(elapsed() + 1000, SDLK_x);
             press({input_action::fire});
             game::update();
         },
         false},
        {"her death and the close",
         [] {
             game::state().life = 0;
             game::update();
             game::save_as_it_stands();
         },
         true},
        {"end_game",
         [] {
             run_script("end_game()\n");
             ASSERT_FALSE(game::game_in_progress());
         },
         true},
        {"a door, and the window closed while the next room greets her",
         [this] {
             game::request_level_change("hall/g", 0);
             at(elapsed() + 1000, corvane::test::push_close);
             EXPECT_THROW(game::run_game(), quit_exception);
             EXPECT_EQ(game::state().current_level_name, "hall/g");
         },
         true},
    };
    put("completed.txt", "The end.\n");
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}}));
    put("areas/hall.txt",
        "room g:\n    layer hall primary\n    on entry:\n        story_box(0xffffff, \"Welcome!\")\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_running_game();
        start("Keeper");
        // A game of some 4 MB: the spacing after a save is about 36 ticks.
        grow_record(std::size_t{4} << 20);
        run_script("save_game_state()\n");
        game::update();
        ASSERT_GT(game::state().save_point_wait, 30);
        for (int tick = 0; tick < 16; ++tick)
            game::update();
        run_script("set_overlay_text(\"MARK_SECOND_SAVE\", -1)\nsave_game_state()\n");
        game::update();
        const std::int32_t second = game::state().frame;
        for (int tick = 0; tick < 10; ++tick)
            game::update();
        ASSERT_TRUE(game::state().save_point_unwritten) << "the spacing holds its file back";
        game::set_overlay_text("", 0);
        c.then();
        if (c.loads) {
            game::reset();
            ASSERT_NO_THROW(game::read_savegame("Keeper"));
            game::restore_snapshot();
        }
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().overlay_text, "MARK_SECOND_SAVE");
        EXPECT_EQ(game::state().frame, second);
        EXPECT_EQ(game::state().life, 20);
    }
}

// A script that ends the game of a dead heroine (end_game) while her last
// save point waits for its file: the game is saved as her save point, which
// is restored for it. The restore is the game's own work, not the script's: it
// is made whatever the script has left of its steps or its memory.
TEST_F(SavegamePlay, ADeadHeroinesSavePointIsWrittenWhateverTheScriptThatEndsHerGameHasLeft)
{
    const struct {
        const char* what;
        std::int64_t steps;
        std::int64_t memory_beyond_used;
    } cases[] = {
        {"steps and memory to spare", std::int64_t{1} << 40, std::int64_t{1} << 40},
        {"its steps spent", 2, std::int64_t{1} << 40},
        {"its memory full", std::int64_t{1} << 40, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_running_game();
        put("completed.txt", "The end.\n");
        start("Dead");
        grow_record(std::size_t{1} << 20);
        // A save point whose overlay text and objects a restore must make again.
        const std::string dashes(4000, '-');
        run_script("set_overlay_text(\"FIRST" + dashes + "\", -1)\nsave_game_state()\n");
        game::update();
        run_script("set_overlay_text(\"SECOND" + dashes + "\", -1)\nsave_game_state()\n");
        game::update();
        ASSERT_TRUE(game::state().save_point_unwritten) << "the spacing holds its file back";
        game::state().life = 0;
        {
            const step_limit steps(c.steps);
            const script_memory_limit memory(script_memory_used() + c.memory_beyond_used);
            EXPECT_NO_THROW(run_script("end_game()\n"));
        }
        EXPECT_THAT(errors_starting("Unable to restore"), IsEmpty());
        game::reset();
        ASSERT_NO_THROW(game::read_savegame("Dead"));
        EXPECT_EQ(game::state().overlay_text.str().substr(0, 6), "SECOND");
        EXPECT_EQ(game::state().life, 20);
        log.clear();
    }
}

// An entity that fails when it updates or when its level is left: an error
// that ends the game. It is dead (the tick has not yet let it go), so no save
// holds it.
class faulty_entity : public recording_entity {
public:
    faulty_entity(bool in_update, bool in_leaving) : recording_entity(320, 240), in_leaving_(in_leaving)
    {
        always = true;
        if (in_update)
            on_update = [](recording_entity&) { throw std::runtime_error("broken entity"); };
        die();
    }
    void deactivate() override
    {
        if (in_leaving_)
            throw std::runtime_error("broken entity");
        recording_entity::deactivate();
    }

private:
    bool in_leaving_;
};

// Whatever end comes, the savegame file holds the latest game the player was
// told was saved, or the game as it stood at the last level change whose save
// was taken: never a world half entered, never an older game. The ends (the
// window closed while the next room's entry event greets her, end_game in
// that event, a door to a room that does not exist, an error as the level is
// left, an error a tick after she arrived) against what the spacing of saves
// holds back when she takes the door (nothing; the door's own save; a save
// point's file before it; an earlier door's save and a save point since;
// an earlier door's save). The game flag "mark" tells the games apart: the
// file is loaded, and its save point restored. The door to a room that does
// not exist changes nothing of the world: it leaves the game as it stands at
// the door, the progress since an earlier door included.
TEST_F(SavegamePlay, EveryEndLeavesTheLatestGameSavedOrTheLastChangesInTheFile)
{
    put("completed.txt", "The end.\n");
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}}));
    put("areas/hall.txt", "room g:\n    layer hall primary\n    on entry:\n"
                          "        if $ending == 1:\n            story_box(0xffffff, \"Welcome!\")\n"
                          "        if $ending == 2:\n            end_game()\n"
                          "room h:\n    layer hall primary\n");
    const auto mark = [](int n) { game::game_flag("mark") = n; };
    // A door taken: the change is carried out in a tick.
    const auto door = [](const char* to) {
        game::request_level_change(to, 0);
        game::update();
    };
    const auto save_point = [] {
        run_script("save_game_state()\n");
        game::update();
    };
    const struct {
        const char* what;
        // Before the last door, from the game saved at mark 1 (a file just
        // written, its spacing some 12 ticks).
        std::function<void()> before;
        // The game in the file: its level and mark, the change it carries
        // (the door's save's), and its save point's mark.
        const char* level;
        int game_mark;
        const char* change;
        int save_point_mark;
    } waits[] = {
        {"nothing: the spacing is over, the door's save is written",
         [] {
             for (int tick = game::state().save_point_wait; tick >= 0; --tick)
                 game::update();
         },
         "cave/r", 5, "hall/g", 1},
        {"the door's save", [] {}, "cave/r", 5, "hall/g", 1},
        {"a save point's file, then the door's save",
         [&] {
             mark(2);
             save_point();
         },
         "cave/r", 5, "hall/g", 2},
        {"an earlier door's save and a save point since: the save point, the later game",
         [&] {
             mark(3);
             door("hall/h");
             mark(2);
             save_point();
         },
         "hall/h", 2, "", 2},
        {"an earlier door's save: that door's, the first of the spacing",
         [&] {
             mark(3);
             door("hall/h");
         },
         "cave/r", 3, "hall/h", 1},
    };
    const struct {
        const char* what;
        // The last door and the end that comes with it.
        std::function<void()> end;
        // The end finds the world whole (nothing of the change was done): the
        // file holds the game as it stands there, whatever the spacing held
        // back, with the save point of the wait.
        bool whole = false;
    } ends[] = {
        {"the window closed while the next room greets her",
         [this] {
             game::game_flag("ending") = 1;
             game::request_level_change("hall/g", 0);
             at(elapsed() + 1000, corvane::test::push_close);
             EXPECT_THROW(game::run_game(), quit_exception);
         }},
        {"end_game in the next room's entry event",
         [] {
             game::game_flag("ending") = 2;
             game::request_level_change("hall/g", 0);
             game::update();
             EXPECT_TRUE(game::state().game_over);
         }},
        {"a door to a room that does not exist",
         [] {
             game::request_level_change("hall/nosuch", 0);
             game::update();
             EXPECT_TRUE(game::state().game_over);
         },
         true},
        {"an error as the room is left",
         [] {
             game::add_object(object_ref<faulty_entity>(new faulty_entity(false, true)));
             game::request_level_change("hall/g", 0);
             EXPECT_THROW(game::run_game(), std::runtime_error);
         }},
        {"an error a tick after she arrived",
         [] {
             game::request_level_change("hall/g", 0);
             game::update();
             ASSERT_EQ(game::state().current_level_name, "hall/g");
             game::add_object(object_ref<faulty_entity>(new faulty_entity(true, false)));
             EXPECT_THROW(game::run_game(), std::runtime_error);
         }},
    };
    for (const auto& w : waits) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(e.what) + ", waiting: " + w.what);
            ASSERT_NO_FATAL_FAILURE(start_saved_at_mark_one("Ends"));
            w.before();
            mark(5);
            const std::string at_the_door = game::state().current_level_name;
            e.end();

            game::reset();
            ASSERT_NO_THROW(game::read_savegame("Ends"));
            EXPECT_EQ(game::state().current_level_name, e.whole ? at_the_door : w.level);
            EXPECT_EQ(game::game_flag("mark"), e.whole ? 5 : w.game_mark);
            // A door to a room that does not exist is dropped: a load would
            // end the game at once.
            EXPECT_EQ(game::state().pending_level_name, e.whole ? "" : w.change);
            game::restore_snapshot();
            EXPECT_EQ(game::game_flag("mark"), w.save_point_mark);
            script.clear();
            clear_all_input();
        }
    }
}

// A door's script that tells her the game is saved, then opens the door, and
// an end that cuts the entry off: the save that carries the change has that
// save point, the game at the door, whatever the spacing of saves held back
// before it. Loaded, the game makes the change again; "Try again" goes back
// to the door and through it again. A door to a room that does not exist
// ends the game at the door, without the change, the save point too. An end
// a tick after she arrived finds the save point taken at the end of the
// door's tick, in the room entered.
TEST_F(SavegamePlay, ASavePointAskedForBeforeADoorIsKeptWithTheChangeWhateverEndComes)
{
    put("completed.txt", "The end.\n");
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}}));
    put("areas/hall.txt", "room g:\n    layer hall primary\n    on entry:\n"
                          "        if $ending == 1:\n            story_box(0xffffff, \"Welcome!\")\n"
                          "        if $ending == 2:\n            end_game()\n");
    const auto mark = [](int n) { game::game_flag("mark") = n; };
    // The door's script, run in the tick before its change is made.
    const auto door = [](const std::string& to) { run_script("save_game_state()\nenter_level(\"" + to + "\", 0)\n"); };
    const struct {
        const char* what;
        // After the game saved at mark 1 (a file just written, its spacing some 12 ticks).
        std::function<void()> before;
    } waits[] = {
        {"nothing: the spacing is over",
         [] {
             for (int tick = game::state().save_point_wait; tick >= 0; --tick)
                 game::update();
         }},
        {"the spacing holds the file back", [] {}},
        {"a save point's snapshot waits for its file",
         [&] {
             mark(2);
             run_script("save_game_state()\n");
             game::update();
             ASSERT_TRUE(game::state().save_point_unwritten);
         }},
    };
    const struct {
        const char* what;
        std::function<void()> end;
        // Nothing of the change was done.
        bool whole = false;
        // The door's tick ended, its save point taken in the room entered.
        bool entered = false;
    } ends[] = {
        {"the window closed while the next room greets her",
         [&] {
             game::game_flag("ending") = 1;
             door("hall/g");
             at(elapsed() + 1000, corvane::test::push_close);
             EXPECT_THROW(game::run_game(), quit_exception);
         }},
        {"end_game in the next room's entry event",
         [&] {
             game::game_flag("ending") = 2;
             door("hall/g");
             game::update();
             EXPECT_TRUE(game::state().game_over);
         }},
        {"a door to a room that does not exist",
         [&] {
             door("hall/nosuch");
             game::update();
             EXPECT_TRUE(game::state().game_over);
         },
         true},
        {"an error as the room is left",
         [&] {
             game::add_object(object_ref<faulty_entity>(new faulty_entity(false, true)));
             door("hall/g");
             EXPECT_THROW(game::run_game(), std::runtime_error);
         }},
        {"an error a tick after she arrived",
         [&] {
             door("hall/g");
             game::update();
             ASSERT_EQ(game::state().current_level_name, "hall/g");
             game::add_object(object_ref<faulty_entity>(new faulty_entity(true, false)));
             EXPECT_THROW(game::run_game(), std::runtime_error);
         },
         false, true},
    };
    for (const auto& w : waits) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(e.what) + ", waiting: " + w.what);
            ASSERT_NO_FATAL_FAILURE(start_saved_at_mark_one("Told"));
            w.before();
            mark(5);
            e.end();

            game::reset();
            ASSERT_NO_THROW(game::read_savegame("Told"));
            const game::game_state& s = game::state();
            const char* const level = e.entered ? "hall/g" : "cave/r";
            const char* const change = e.whole || e.entered ? "" : "hall/g";
            EXPECT_EQ(s.current_level_name, level);
            EXPECT_EQ(game::game_flag("mark"), 5);
            EXPECT_EQ(s.pending_level_name, change);
            game::restore_snapshot();
            EXPECT_EQ(game::game_flag("mark"), 5) << "the save point she was told of";
            EXPECT_EQ(s.current_level_name, level);
            EXPECT_EQ(s.pending_level_name, change) << "Try again goes through the door again, if not through";
            script.clear();
            clear_all_input();
        }
    }
}

// A save point asked for in the update that opens a door is taken where the
// tick takes save points, at its end, after the change and the room's entry:
// her death in the room entered and "Try again" bring her back there, its
// entry not run again. One asked for a tick before the door is taken before
// it: "Try again" goes back before the door, and through it again. Only when
// the entry is cut off (the window closed in its greeting's box) does the
// game held at the change, with the change, stand in for the save point of
// the door's tick: loaded, the game makes the change once, and the close is
// told with the save the file keeps. Alike whether the spacing of saves
// holds the files back or not.
TEST_F(SavegamePlay, ASavePointAskedForInADoorsTickIsTakenAfterTheRoomsEntry)
{
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}}));
    put("areas/hall.txt", "room g:\n    layer hall primary\n    on entry:\n        $greeted = $greeted + 1\n"
                          "        log(\"trace greeted\")\n"
                          "        if $greeting == 1:\n            story_box(0xffffff, \"Welcome!\")\n");
    const struct {
        const char* what;
        // The door's one-shot update ($opened 2 once the door is open).
        const char* door;
        // Whether "Try again" after her death finds her in the room entered.
        bool in_the_room;
        // The close's line: the save the file keeps.
        const char* kept;
    } asks[] = {
        {"in the update that opens the door",
         "always_active\non update:\n    if $opened == 0:\n        $opened = 2\n        save_game_state()\n"
         "        enter_level(\"hall/g\", 0)\n",
         true, "the save point taken at the level change"},
        {"a tick before the door",
         "always_active\non update:\n    if $opened == 1:\n        $opened = 2\n        enter_level(\"hall/g\", 0)\n"
         "    if $opened == 0:\n        $opened = 1\n        save_game_state()\n",
         false, "the game as it stood at the level change"},
    };
    const struct {
        const char* what;
        std::function<void()> before;
    } waits[] = {
        {"the spacing over",
         [] {
             for (int tick = game::state().save_point_wait; tick >= 0; --tick)
                 game::update();
         }},
        {"the spacing holds the files back", [] {}},
    };
    const game::game_state& s = game::state();
    for (const auto& a : asks) {
        for (const auto& w : waits) {
            for (const bool closed : {false, true}) {
                SCOPED_TRACE(std::string("asked ") + a.what + ", " + w.what +
                             (closed ? ", the window closed in the entry's box" : ", her death in the room"));
                ASSERT_NO_FATAL_FAILURE(start_saved_at_mark_one("Doorway"));
                reset_monster_descriptions();
                put("monsters/door.txt", a.door);
                w.before();
                game::game_flag("greeting") = closed ? 1 : 0;
                game::add_object(create_monster(400, 300, "door", value()));
                log.clear();
                if (!closed) {
                    for (int tick = 0; tick < 32; ++tick)
                        game::update();
                    ASSERT_EQ(s.current_level_name, "hall/g");
                    ASSERT_THAT(traces(), ElementsAre("greeted"));
                    // Struck dead 30 ticks after the door: "Try again".
                    game::state().life = 0;
                    game::update();
                    key_at(elapsed() + 1000, SDLK_x);
                    press({input_action::fire});
                    game::update();
                    ASSERT_TRUE(game::game_in_progress());
                    EXPECT_EQ(s.life, 20);
                    EXPECT_EQ(s.pending_level_name, "");
                    if (a.in_the_room) {
                        EXPECT_EQ(s.current_level_name, "hall/g") << "the save point at the tick's end";
                        EXPECT_EQ(game::game_flag("greeted"), 1);
                    } else {
                        EXPECT_EQ(s.current_level_name, "cave/r") << "the save point before the door";
                        EXPECT_EQ(game::game_flag("opened"), 1);
                        EXPECT_EQ(game::game_flag("greeted"), 0);
                    }
                    for (int tick = 0; tick < 4; ++tick)
                        game::update();
                    EXPECT_EQ(s.current_level_name, "hall/g");
                    EXPECT_EQ(game::game_flag("greeted"), 1);
                    EXPECT_EQ(traces().size(), a.in_the_room ? 1u : 2u) << "the entry's runs";
                } else {
                    at(elapsed() + 1000, corvane::test::push_close);
                    EXPECT_THROW(game::run_game(), quit_exception);
                    script.clear();
                    ASSERT_EQ(s.current_level_name, "hall/g") << "closed in the entry's box";
                    EXPECT_THAT(log.texts_from(int(log_level::warning)),
                                ::testing::Contains("The window was closed in the middle of a level's entry: the "
                                                    "entry is cut off, and the savegame keeps " +
                                                    std::string(a.kept)));

                    game::reset();
                    ASSERT_NO_THROW(game::read_savegame("Doorway"));
                    EXPECT_EQ(s.current_level_name, "cave/r");
                    EXPECT_EQ(s.pending_level_name, "hall/g");
                    EXPECT_EQ(game::game_flag("opened"), 2) << "the door's script has run";
                    EXPECT_EQ(game::game_flag("greeted"), 0);
                    game::game_flag("greeting") = 0;
                    log.clear();
                    game::update();
                    game::update();
                    EXPECT_EQ(s.current_level_name, "hall/g");
                    EXPECT_EQ(game::game_flag("greeted"), 1);
                    EXPECT_THAT(traces(), ElementsAre("greeted")) << "the change made once";
                    // Its save point: the door's tick's, or the one before the door.
                    game::restore_snapshot();
                    EXPECT_EQ(s.current_level_name, "cave/r");
                    EXPECT_EQ(s.pending_level_name, a.in_the_room ? "hall/g" : "");
                    EXPECT_EQ(game::game_flag("opened"), a.in_the_room ? 2 : 1);
                }
                script.clear();
                clear_all_input();
            }
        }
    }
}

// No state the game passes through is one its writer refuses. In a room
// whose every cell carries a map code, the cells of the whole active area
// have run theirs (as many as a savegame holds) when she is moved far at
// once; the thousandth code of the new place shows a box, and the window is
// closed in it. The cells left behind were let go before the new ones ran:
// the close's save is written, and loads with her where she went.
TEST_F(SavegamePlay, AFarJumpsMapCodesLeaveAWorldThatSaves)
{
    put("maps/dense.quorvin_map", room_map("t", 250, 120, [](int, int) { return room_cell{0, 40, 0}; }));
    put("areas/dense.txt", "on map_code 40:\n    if $jumped == 1:\n        $seen = $seen + 1\n"
                           "        if $seen == 1000:\n            story_box(0xffffff, \"So far!\")\n"
                           "room r:\n    layer dense primary\n");
    const object_ref<test_player> hero = start("Jumper", "dense/r");
    hero->set_x(40 * 32);
    hero->set_y(40 * 32);
    game::fix_view();
    game::game_state& s = game::state();
    // Panned about, the camera has run every code of the area it keeps.
    const game::tile_rect area = s.active_rect;
    for (int r = area.r0; r < area.r1; ++r)
        for (int c = area.c0; c < area.c1; ++c)
            s.triggered_cells.insert({c, r});
    ASSERT_EQ(s.triggered_cells.size(), max_triggered_cells);
    ASSERT_EQ(game::auto_save(), game::save_result::saved);

    game::game_flag("jumped") = 1;
    const int far_x = 180 * 32;
    hero->set_x(far_x);
    at(elapsed() + 1000, corvane::test::push_close);
    EXPECT_THROW(game::run_game(), quit_exception);
    EXPECT_EQ(game::game_flag("seen"), 1000) << "closed in the box";
    EXPECT_THAT(errors_starting("Error writing savegame file"), IsEmpty());

    game::reset();
    ASSERT_NO_THROW(game::read_savegame("Jumper"));
    EXPECT_EQ(game::player()->px(), far_x);
    EXPECT_EQ(game::state().triggered_cells.size(), 999u);
    script.clear();
}

TEST_F(SavegamePlay, AGameChosenFromTheMenuGoesOnWhereItStoodAndTryAgainGoesBack)
{
    const object_ref<test_player> hero = start("Wanderer");
    game::state().frame = 100;
    game::take_snapshot();
    hero->set_x(400);
    game::state().frame = 200;
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();

    // "New Game", then the saved game.
    key_at(1000, SDLK_DOWN);
    key_at(1100, SDLK_x);
    run([] { game::play_game_menu(); });
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().game_name, "Wanderer");
    EXPECT_EQ(game::state().frame, 200);
    EXPECT_EQ(game::player()->px(), 400);

    // Dead: "Try again" returns to the save point.
    game::state().life = 0;
    key_at(elapsed() + 1000, SDLK_x);
    press({input_action::fire});
    game::update();
    EXPECT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().frame, 100);
    EXPECT_EQ(game::player()->px(), 320);
    EXPECT_EQ(game::state().life, 20);
}

TEST_F(SavegamePlay, AGameSavedOnTheOverlandMapGoesOnWithTheToken)
{
    put("maps/land.quorvin_map", coded_map("t", 30, 30, {{20, 20, 0x21}}));
    put("areas/vale.txt", "on map_code 0x21:\n    0\nroom lake:\n    overland\n    layer land primary\n");
    start("Sailor");
    game::enter_level("vale/lake", 0x21);
    const entity_ref token = game::player();
    ASSERT_TRUE(token);
    ASSERT_EQ(overland_kind_of(*token), overland_kind::token);
    game::take_snapshot();
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    const int view_x = game::state().view_x;
    const int view_y = game::state().view_y;
    const std::string file = (user_data_dir() / game::savegame_file_name("Sailor")).string();
    const std::string saved = corvane::test::read_file(file);

    // Loaded, it saves to the same bytes.
    game::reset();
    game::read_savegame("Sailor");
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    EXPECT_EQ(corvane::test::read_file(file), saved);
    game::reset();
    game::read_savegame("Sailor");
    ASSERT_TRUE(game::game_in_progress());
    const entity_ref loaded = game::player();
    EXPECT_EQ(overland_kind_of(*loaded), overland_kind::token);
    EXPECT_EQ(loaded->px(), 20 * 32 + 16);
    EXPECT_EQ(loaded->py(), 20 * 32 + 16);
    EXPECT_NE(std::find(game::state().entities.begin(), game::state().entities.end(), loaded),
              game::state().entities.end())
        << "the player is the listed token";
    GameInteraction interaction;
    EXPECT_EQ(interaction.update(), 0);
    EXPECT_EQ(game::state().view_x, view_x);
    EXPECT_EQ(game::state().view_y, view_y);

    // "Try again" returns to the token of the save point too.
    game::restore_snapshot();
    ASSERT_TRUE(game::player());
    EXPECT_EQ(overland_kind_of(*game::player()), overland_kind::token);
}

TEST_F(SavegamePlay, DeletingAGameKeepsItsBackup)
{
    start("Gone Soon");
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    const boost::filesystem::path folder = corvane::user_data_os_directory();
    const std::string file = game::savegame_file_name("Gone Soon");
    const std::string backup = corvane::test::read_file((folder / (file + ".bak")).string());
    ASSERT_FALSE(backup.empty());
    game::reset();

    key_at(1000, SDLK_x);
    key_at(3000, SDLK_x);
    run([] { game::delete_saved_game_menu(); });
    EXPECT_THAT(game::list_savegames(), IsEmpty());
    EXPECT_FALSE(boost::filesystem::exists(folder / file));
    EXPECT_EQ(corvane::test::read_file((folder / (file + ".bak")).string()), backup);
}

TEST_F(SavegamePlay, ADamagedGameFromTheMenuIsShownAndNoGameStarts)
{
    start("Sound");
    game::add_object(entity_ref(new InventoryObject(400, 300, -1, "PEBBLE", 1, 0, 0)));
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    const boost::filesystem::path folder = corvane::user_data_os_directory();
    const std::string good = corvane::test::read_file((folder / game::savegame_file_name("Sound")).string());
    game::reset();
    const auto damaged = [&good](const std::string& from, const std::string& to) {
        std::string bytes = good;
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"bad header", damaged("tessarinvale", "tessarinvali")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"unknown class", damaged("test_player", "test_playex")},
        {"bytes after the savegame", good + "x"},
        {"missing level", damaged("cave/r", "cove/r")},
        {"an item the data lacks", damaged("PEBBLE", "PEBBLX")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        corvane::test::write_file((folder / game::savegame_file_name("Broken")).string(), c.bytes);
        bool shown = false;
        log.clear();
        key_at(elapsed() + 1000, SDLK_DOWN);
        key_at(elapsed() + 1100, SDLK_x);
        window_at(elapsed() + 3500, shown);
        key_at(elapsed() + 4000, SDLK_x);
        run([] { game::play_game_menu(); });
        if (std::string(c.what) == "bytes after the savegame") {
            // Bytes after the savegame's count are not read: it loads.
            EXPECT_TRUE(game::game_in_progress());
            game::reset();
            continue;
        }
        EXPECT_TRUE(shown);
        EXPECT_THAT(errors_starting("Unable to load the saved game 'Broken'. ("), ::testing::SizeIs(1));
        if (std::string(c.what) == "an item the data lacks") {
            EXPECT_THAT(errors_starting("Unable to load the saved game 'Broken'. ("),
                        ElementsAre("Unable to load the saved game 'Broken'. "
                                    "(Invalid inventory_object record: Illegal item name: 'PEBBLX')"));
        }
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_EQ(game::state().game_name, "");
    }
}

// A film played by a script in the middle of a game borrows the world and
// gives it back as it was: the heroine and the other entities in both lists,
// the bubbles, the level, the view and the door timers. The game goes on, and
// its savegame holds the heroine.
TEST_F(SavegamePlay, AFilmPlayedByAScriptGivesTheGameBackAsItWas)
{
    put("cutscenes/scene.txt", busy_film);
    const object_ref<test_player> hero = start("Watcher");
    const entity_ref pebble(new InventoryObject(400, 300, -1, "PEBBLE", 1, 0, 0));
    game::add_object(pebble);
    game::game_state& s = game::state();
    s.speech_bubbles.push_back(std::make_shared<speech_bubble>(hero, 0, -40, "Look!", 0xffffff, false, entity_ref(), 0,
                                                               std::vector<std::string>()));
    game::start_door_timer(2);
    game::set_view(32, 16);
    const std::vector<entity_ref> entities = listed(s.entities);
    const std::vector<entity_ref> spatial = listed(s.spatial);
    const auto bubbles = s.speech_bubbles;
    const std::shared_ptr<Level> level = game::current_level();
    const auto cells = s.triggered_cells;
    const auto timers = s.door_timers;

    run_script("play_cutscene(\"scene\")\n");
    EXPECT_EQ(listed(s.entities), entities);
    EXPECT_EQ(listed(s.spatial), spatial);
    EXPECT_EQ(game::player(), entity_ref(hero));
    EXPECT_EQ(s.speech_bubbles, bubbles);
    EXPECT_EQ(game::current_level(), level);
    EXPECT_EQ(s.collision_map, level->primary_map.get());
    EXPECT_EQ(s.view_x, 32);
    EXPECT_EQ(s.view_y, 16);
    EXPECT_EQ(s.prev_view_x, 32);
    EXPECT_EQ(s.prev_view_y, 16);
    EXPECT_EQ(s.triggered_cells, cells);
    EXPECT_EQ(s.door_timers, timers);
    EXPECT_TRUE(s.auto_save_allowed);
    EXPECT_EQ(game::objects_in_rect_px(390, 290, 420, 320), std::vector<entity_ref>{pebble});

    const std::int32_t frame = s.frame;
    game::update();
    game::update();
    EXPECT_EQ(s.frame, frame + 2);
    EXPECT_TRUE(game::game_in_progress());

    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();
    game::read_savegame("Watcher");
    ASSERT_TRUE(game::game_in_progress());
    const entity_ref loaded = game::player();
    EXPECT_EQ(loaded->px(), 320);
    EXPECT_EQ(loaded->py(), 240);
    EXPECT_EQ(s.entities.size(), 2u) << "the heroine and the pebble";
    EXPECT_NE(std::find(s.entities.begin(), s.entities.end(), loaded), s.entities.end());
}

// A map code's film in the middle of the tick: the tick goes on after it with
// the world as it was (the trace after the film, the doors still counting,
// the room's music again).
TEST_F(SavegamePlay, AFilmFromAMapCodeLeavesTheTickGoingOn)
{
    put("cutscenes/scene.txt", busy_film);
    film_room("scene");
    const object_ref<test_player> hero = start("Viewer", "film/r");
    // Far from the view the tick starts with: it acts wherever it stands.
    const object_ref<recording_entity> watcher(new recording_entity(1500, 900));
    watcher->always = true;
    int updates = 0;
    watcher->on_update = [&updates](recording_entity&) { ++updates; };
    game::add_object(watcher);
    game::start_door_timer(2);
    hero->set_x(50 * 32 + 16);
    hero->set_y(30 * 32 + 16);
    game::update();
    EXPECT_THAT(traces(), ElementsAre("after the film"));
    game::game_state& s = game::state();
    EXPECT_EQ(s.entities.size(), 2u);
    EXPECT_EQ(game::player(), entity_ref(hero));
    EXPECT_TRUE(hero->alive() && watcher->alive());
    EXPECT_EQ(s.door_timers[2], 31);
    EXPECT_EQ(s.triggered_cells.count({50, 30}), 1u);
    EXPECT_GE(hero->px() - s.view_x, 0);
    EXPECT_LT(hero->px() - s.view_x, 640);
    EXPECT_EQ(current_music(), get_music("song"));
    game::update();
    EXPECT_TRUE(game::game_in_progress());
    EXPECT_EQ(s.entities.size(), 2u);
    EXPECT_EQ(updates, 2);
}

// The window closed while a map code's film plays: the game is saved as it
// stood, with the heroine, as when it is closed during play.
TEST_F(SavegamePlay, AWindowClosedDuringAFilmSavesTheGameWithTheHeroine)
{
    put("cutscenes/long.txt", "level cave/r\nadvance 100000\n");
    film_room("long");
    const object_ref<test_player> hero = start("Closer", "film/r");
    hero->set_x(50 * 32 + 16);
    hero->set_y(30 * 32 + 16);
    at(elapsed() + 1000, corvane::test::push_close);
    EXPECT_THROW(game::run_game(), quit_exception);
    EXPECT_THAT(game::list_savegames(), ElementsAre("Closer"));

    game::reset();
    game::read_savegame("Closer");
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "film/r");
    EXPECT_EQ(game::player()->px(), 50 * 32 + 16);
    EXPECT_EQ(game::state().entities.size(), 1u);
}

// A monster's one-shot update gives a gift and makes a dozen talkers whose
// descriptions each pass what a frame has left, so that the world is held
// for a frame before each. The window closed in the first frame held waits
// for the update to be whole: the game saved holds the gift and every
// talker. An update still holding the world past the close's grace (its
// clock on by 1.5 s at each frame held) is cut off there: nothing of it is
// saved, the save made before it stays, and the log says so.
TEST_F(SavegamePlay, AWindowClosedWhileAnEventHoldsTheWorldIsTakenOnceTheEventIsWhole)
{
    constexpr int talkers = 12;
    std::string made;
    for (int k = 0; k < talkers; ++k) {
        const std::string name = "sage" + std::to_string(k);
        put("monsters/" + name + ".txt", large_description(64'000, "    aux0 = aux0 + 1\n"));
        made += "        create_monster(" + std::to_string(200 + 30 * k) + ", 240, \"" + name + "\")\n";
    }
    put("monsters/giver.txt", "always_active\non update:\n    if aux1 == 0:\n        aux1 = 1\n"
                              "        $gift = $gift + 100\n" +
                                  made + "        $given = 1\n");
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "held past the grace" : "the event whole");
        reset_running_game();
        set_user_data_dir(corvane::user_data_os_directory());
        start("Hold");
        ASSERT_EQ(game::auto_save(), game::save_result::saved);
        reset_monster_descriptions();
        data_budget::new_frame();
        ASSERT_TRUE(get_monster_desc("sage0"));
        const load_cost one = data_budget::spent();
        reset_monster_descriptions();
        data_budget::set_hang_guard(one * 3 / 2);
        game::add_object(create_monster(330, 240, "giver", value()));

        std::uint64_t held = held_frames();
        bool closed = false;
        set_runner_environment(
            {.ticks = [this] { return tick(); },
             .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; },
             .frame_drawn =
                 [&, cut] {
                     if (held_frames() == held)
                         return;
                     held = held_frames();
                     if (!std::exchange(closed, true))
                         corvane::test::push_close();
                     else if (cut)
                         now += 1500;
                 }});
        log.clear();
        if (cut)
            EXPECT_THROW(game::run_game(), event_cut_by_close);
        else
            EXPECT_THROW(game::run_game(), quit_exception);
        EXPECT_TRUE(closed);
        const std::vector<std::string> told = log.after("The window was closed while an event held the world: ");
        if (cut) {
            EXPECT_THAT(told,
                        ElementsAre("the event is cut off, and the savegame keeps the game as it was last saved"));
        } else {
            EXPECT_THAT(told, IsEmpty());
        }

        game::reset();
        game::read_savegame("Hold");
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::game_flag("gift"), cut ? 0 : 100);
        EXPECT_EQ(game::game_flag("given"), cut ? 0 : 1);
        for (int k = 0; k < talkers; ++k)
            EXPECT_EQ(monsters_named("sage" + std::to_string(k)), cut ? 0 : 1) << "talker " << k;
        EXPECT_THAT(errors_starting("Script error"), IsEmpty());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        take_held_quit();
    }
}

// The window closed while a level is entered, its greeting showing (a story
// box of its entry event or of a monster's init there, of a map code in reach
// of the entry, a film): the world is half the old room's and half the new
// one's, and the savegame is the one made before the change, a whole game:
// the old room, the heroine where she stood in it, its monsters, and nothing
// of the new room's title. Nothing is logged as a failure.
TEST_F(SavegamePlay, AWindowClosedWhileALevelIsEnteredKeepsTheSaveMadeBeforeIt)
{
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}, {8, 5, 42}}));
    put("monsters/sentry.txt", "always_active\n");
    put("monsters/greeter.txt", "on init:\n    story_box(0xffffff, \"Welcome!\")\n");
    put("cutscenes/long.txt", "advance 100000\n");
    const struct {
        const char* what;
        const char* room;
    } cases[] = {
        {"the entry event's story box",
         "room g:\n    layer hall primary\n    on entry:\n        story_box(0xffffff, \"Welcome!\")\n"},
        {"a monster's init in the entry event",
         "room g:\n    layer hall primary\n    on entry:\n        create_monster(100, 100, \"greeter\")\n"},
        {"a map code in reach of the entry",
         "on map_code 42:\n    story_box(0xffffff, \"Welcome!\")\nroom g:\n    layer hall primary\n"},
        {"a film in the entry event",
         "room g:\n    layer hall primary\n    on entry:\n        play_cutscene(\"long\")\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        reset_level_caches();
        reset_monster_descriptions();
        game::delete_savegame("Greeted");
        put("areas/hall.txt", std::string("name \"Greeting Hall\"\n") + c.room);
        start("Greeted");
        game::add_object(create_monster(400, 300, "sentry", value()));
        game::request_level_change("hall/g", 0);
        at(elapsed() + 1000, corvane::test::push_close);
        log.clear();
        EXPECT_THROW(game::run_game(), quit_exception);
        EXPECT_EQ(game::state().current_level_name, "hall/g") << "closed while the new room was entered";
        // The pictures the test's archive leaves out are told; no failure is.
        for (const std::string& line : log.texts_from(int(log_level::error)))
            EXPECT_THAT(line, ::testing::StartsWith("Unable to find file 'tilesets/"));

        game::reset();
        game::read_savegame("Greeted");
        ASSERT_TRUE(game::game_in_progress());
        const game::game_state& s = game::state();
        EXPECT_EQ(s.current_level_name, "cave/r");
        EXPECT_EQ(s.level_title, "");
        EXPECT_EQ(s.overlay_text, "");
        ASSERT_TRUE(dynamic_cast<test_player*>(game::player().get())) << "the heroine who stood in the old room";
        EXPECT_EQ(game::player()->px(), 320);
        EXPECT_EQ(game::player()->py(), 240);
        std::vector<std::string> monsters;
        for (const entity_ref& e : s.entities)
            if (const std::optional<monster_view> m = view_monster(*e))
                monsters.push_back(m->name);
        EXPECT_THAT(monsters, ElementsAre("sentry"));
        EXPECT_EQ(s.entities.size(), 2u);
        // With the change, which its first tick makes: she is greeted again.
        EXPECT_EQ(s.pending_level_name, "hall/g");
        at(elapsed() + 1000, corvane::test::push_close);
        EXPECT_THROW(game::run_game(), quit_exception);
        EXPECT_EQ(s.current_level_name, "hall/g") << "closed in the greeting again";
        EXPECT_EQ(s.level_title, "Greeting Hall");
        script.clear();
    }
}

// A door whose script has run (its flag set, so that it opens once) into a
// room that costs more to read than a tick's budget, so that one frame more
// passes between the room's read and her entry: the window closed in that
// frame, or while the room is read over frames, is taken once she is
// through, the room's entry event run: the savegame holds her in the room
// entered, and the door is not lost. Where the entry event greets her with a
// box, the close is taken in the box, as a close in an entry is: the file
// keeps the save of the change, nothing of the room entered.
TEST_F(SavegamePlay, AWindowClosedWhileADoorsRoomIsHeldIsTakenOnceTheRoomIsEntered)
{
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}}));
    put("monsters/door.txt", "always_active\non update:\n    if $opened == 0:\n        $opened = 1\n"
                             "        enter_level(\"hall/g\", 0)\n");
    const struct {
        const char* what;
        // The room read over frames, each reading one file.
        bool over_frames;
        bool greeting;
        const char* saved_level;
        int entered;
        // The change the game was saved with.
        const char* change;
    } cases[] = {
        {"closed in the frame between the room's read and its entry", false, false, "hall/g", 1, ""},
        {"closed while the room is read over frames", true, false, "hall/g", 1, ""},
        {"closed in the frame before the entry, whose event shows a box", false, true, "cave/r", 0, "hall/g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        reset_level_caches();
        reset_monster_descriptions();
        game::delete_savegame("Doorway");
        put("areas/hall.txt", std::string("room g:\n    layer hall primary\n    on entry:\n") +
                                  (c.greeting ? "        story_box(0xffffff, \"Welcome!\")\n" : "") +
                                  "        $entered = $entered + 1\n");
        start("Doorway");
        game::add_object(create_monster(400, 300, "door", value()));
        data_budget::set_tick_budget(1);
        if (c.over_frames)
            data_budget::set_hang_guard(1);
        // The window closes at the first clock reading once the door's
        // script has run and before she is through.
        const auto closed = std::make_shared<bool>(false);
        for (std::uint32_t t = elapsed(); t < elapsed() + 2000; t += 6)
            at(t, [closed] {
                if (!*closed && game::game_flag("opened") == 1 && game::state().current_level_name == "cave/r") {
                    *closed = true;
                    corvane::test::push_close();
                }
            });
        EXPECT_THROW(game::run_game(), quit_exception);
        EXPECT_TRUE(*closed);
        script.clear();
        data_budget::reset();

        game::reset();
        ASSERT_NO_THROW(game::read_savegame("Doorway"));
        EXPECT_EQ(game::state().current_level_name, c.saved_level);
        EXPECT_EQ(game::game_flag("entered"), c.entered) << "the entry event's runs";
        EXPECT_EQ(game::state().pending_level_name, c.change);
        if (!c.greeting) {
            EXPECT_EQ(game::player()->px(), 5 * 32 + 16) << "at the room's entry";
        }
    }
}

// A door whose script has run (its flag moved, so that it opens once) into
// a room that greets her (its entry event's story box or film, a map code's
// box as she arrives, or the ending: end_game), and an end in the middle of
// the entry (the window closed in the greeting, end_game there, an error as
// the room is left). The file holds the game as it stood at the change,
// the door's flag moved, with the change: loaded, its first tick makes the
// change, the entry event runs again and the greeting comes again. The door
// is never lost.
TEST_F(SavegamePlay, ADoorsChangeIsMadeAgainWhenItsGameIsLoadedWhateverEndCameInTheEntry)
{
    put("completed.txt", "The end.\n");
    put("cutscenes/long.txt", "advance 100000\n");
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}, {8, 5, 42}}));
    put("areas/hall.txt", "on map_code 42:\n    if $greeting == 3:\n        story_box(0xffffff, \"Mind the step!\")\n"
                          "room g:\n    layer hall primary\n    on entry:\n        $greeted = $greeted + 1\n"
                          "        log(\"trace greeted\")\n"
                          "        if $greeting == 1:\n            story_box(0xffffff, \"Welcome!\")\n"
                          "        if $greeting == 2:\n            play_cutscene(\"long\")\n"
                          "        if $greeting == 4:\n            end_game()\n");
    put("monsters/door.txt", "always_active\non update:\n    if $opened == 0:\n        $opened = 1\n"
                             "        enter_level(\"hall/g\", 0)\n");
    // Runs the game until the window closes a second after, or it ends.
    const auto play = [this] {
        at(elapsed() + 1000, corvane::test::push_close);
        try {
            game::run_game();
        } catch (const quit_exception&) {
        }
        script.clear();
    };
    const struct {
        const char* what;
        int greeting;
        // An error as the room is left: a dead entity that fails as it goes.
        bool fails = false;
    } cases[] = {
        {"closed in the entry event's story box", 1},     {"closed in the entry event's film", 2},
        {"closed in a map code's box as she arrives", 3}, {"end_game in the entry event", 4},
        {"an error as the room is left", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_running_game();
        reset_monster_descriptions();
        game::delete_savegame("Doorway");
        start("Doorway");
        game::game_flag("greeting") = c.greeting;
        game::add_object(create_monster(400, 300, "door", value()));
        if (c.fails)
            game::add_object(object_ref<faulty_entity>(new faulty_entity(false, true)));
        if (c.fails)
            EXPECT_THROW(game::run_game(), std::runtime_error);
        else
            play();
        EXPECT_EQ(game::game_flag("opened"), 1);
        EXPECT_EQ(game::game_flag("greeted"), c.fails ? 0 : 1);

        game::reset();
        ASSERT_NO_THROW(game::read_savegame("Doorway"));
        const game::game_state& s = game::state();
        EXPECT_EQ(s.current_level_name, "cave/r") << "the game as it stood at the change";
        EXPECT_EQ(game::game_flag("opened"), 1) << "the door's script has run";
        EXPECT_EQ(game::game_flag("greeted"), 0);
        EXPECT_EQ(s.pending_level_name, "hall/g") << "with the change";
        log.clear();
        play();
        EXPECT_THAT(traces(), ElementsAre("greeted")) << "the entry event ran again";
        EXPECT_EQ(game::game_flag("greeted"), 1);
        if (c.greeting == 4) {
            EXPECT_TRUE(s.game_over) << "the ending came again";
        } else {
            EXPECT_EQ(s.current_level_name, "hall/g");
        }
        // The entry event's box and film come before she is placed.
        if (c.greeting == 0 || c.greeting == 3) {
            EXPECT_EQ(game::player()->px(), 5 * 32 + 16) << "at the room's entry";
        }
        EXPECT_THAT(errors_starting("Error writing savegame file"), IsEmpty());
    }
}

// A door's script that asks for the change, then for a save point, and
// shows a box before the change is made: the window closed in the box takes
// the save point with the change asked for. Loaded, the game makes it; her
// death and "Try again" return to the save point, which makes it again.
TEST_F(SavegamePlay, TryAgainToASavePointTakenWithADoorsChangeMakesTheChangeAgain)
{
    put("maps/hall.quorvin_map", coded_map("t", 30, 20, {{5, 5, 16}}));
    put("areas/hall.txt", "room g:\n    layer hall primary\n    on entry:\n        $greeted = $greeted + 1\n");
    put("monsters/door.txt", "always_active\non update:\n    if $opened == 0:\n        $opened = 1\n"
                             "        enter_level(\"hall/g\", 0)\n        save_game_state()\n"
                             "        story_box(0xffffff, \"The door creaks open.\")\n");
    reset_monster_descriptions();
    start("Creaking");
    game::add_object(create_monster(400, 300, "door", value()));
    at(elapsed() + 1000, corvane::test::push_close);
    EXPECT_THROW(game::run_game(), quit_exception);
    script.clear();
    EXPECT_EQ(game::state().current_level_name, "cave/r") << "closed in the door's box";

    game::reset();
    ASSERT_NO_THROW(game::read_savegame("Creaking"));
    game::game_state& s = game::state();
    EXPECT_EQ(s.pending_level_name, "hall/g");
    game::update();
    EXPECT_EQ(s.current_level_name, "hall/g");
    EXPECT_EQ(game::game_flag("greeted"), 1);
    EXPECT_EQ(game::game_flag("opened"), 1);

    // Dead: "Try again" returns to the save point, and its first tick goes
    // through the door again.
    s.life = 0;
    key_at(elapsed() + 1000, SDLK_x);
    press({input_action::fire});
    game::update();
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(s.current_level_name, "cave/r");
    EXPECT_EQ(s.life, 20);
    game::update();
    EXPECT_EQ(s.current_level_name, "hall/g");
    EXPECT_EQ(game::game_flag("greeted"), 1) << "the save point's count, and one entry";
    EXPECT_EQ(game::game_flag("opened"), 1);
}

// A game saved in a room whose area file was damaged since (text that cannot
// be decoded) is refused with the reason, as one whose area file is missing,
// and no game starts.
TEST_F(SavegamePlay, AGameInARoomOfADamagedAreaIsRefusedWithTheReason)
{
    start("Sound");
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();
    reset_level_caches();
    put("areas/cave.txt", std::string("\xFE\xFF\xDC\x00", 4));
    log.clear();
    bool loaded = true;
    key_at(elapsed() + 1000, SDLK_x);
    EXPECT_NO_THROW(run([&loaded] { loaded = game::try_read_savegame("Sound"); }));
    EXPECT_FALSE(loaded);
    EXPECT_THAT(errors_starting("Unable to load the saved game 'Sound'. ("),
                ElementsAre(::testing::HasSubstr("unpaired surrogate 0xDC00 at byte 2 (file 'areas/cave.txt')")));
    EXPECT_FALSE(game::game_in_progress());
}

// A game in a room larger than a tick may read, with a monster of its own
// description: whatever the tick has read already, the load and "Try again"
// read what the game needs, charged to the tick, and the game goes on. Past
// what one tick may read at all (the hang line), they read over the ticks to
// come, in front of the screen the player sees, and the game is had whole.
TEST_F(SavegamePlay, AGameOfARoomLargerThanATickMayReadLoadsAndTryAgainGoesBack)
{
    put("tilesets/hall.quorvin_tileset", plain_tileset({0x00808080, 0x0000C000}));
    put("maps/hall.quorvin_map", coded_map("hall", 60, 40, {}));
    put("maps/hall_back.quorvin_map", coded_map("hall", 60, 40, {}));
    put("areas/hall.txt", "room r:\n    layer hall_back normal\n    layer hall primary\n");
    put("monsters/guard.txt", "width 8\nheight 8\non update:\n    aux0 = aux0 + 1\n");
    start("Large", "hall/r");
    game::add_object(create_monster(400, 240, "guard", value()));
    game::take_snapshot();
    ASSERT_EQ(game::auto_save(), game::save_result::saved);

    // From empty caches, in a tick where no read fits.
    game::reset();
    reset_level_caches();
    reset_monster_descriptions();
    clear_tile_caches();
    data_budget::set_tick_budget(1);
    data_budget::new_frame();
    load_cost read = 0;
    data_budget::set_read_observer([&read](std::string_view, load_cost cost) { read += cost; });
    game::read_savegame("Large");
    data_budget::set_read_observer(nullptr);
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "hall/r");
    EXPECT_EQ(game::current_level()->primary_map->width_px(), 60 * 32);
    EXPECT_EQ(game::current_level()->back_layers.at(0).map->width_px(), 60 * 32);
    EXPECT_EQ(game::all_objects().size(), 2u);
    EXPECT_GT(read, data_budget::tick_budget()) << "charged, never refused";
    game::update();

    // "Try again" from empty caches as well.
    reset_level_caches();
    reset_monster_descriptions();
    clear_tile_caches();
    data_budget::new_frame();
    game::restore_snapshot();
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::current_level()->primary_map->width_px(), 60 * 32);
    EXPECT_EQ(game::all_objects().size(), 2u);

    // A tick reads one file at most: the load, then "Try again", over ticks.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "Try again" : "the load");
        if (!again)
            game::reset();
        reset_level_caches();
        reset_monster_descriptions();
        clear_tile_caches();
        data_budget::set_hang_guard(1);
        data_budget::new_frame();
        const std::uint64_t updates = interaction_updates();
        if (again)
            game::restore_snapshot();
        else
            game::read_savegame("Large");
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::current_level()->primary_map->width_px(), 60 * 32);
        EXPECT_EQ(game::current_level()->back_layers.at(0).map->width_px(), 60 * 32);
        EXPECT_EQ(game::all_objects().size(), 2u);
        EXPECT_GE(interaction_updates() - updates, 3u) << "the area, two maps, a tileset: a tick each";
    }
}

// Texts of a savegame that are no UTF-8 (a file edited by hand: the bytes of
// a byte-order mark, a NUL, an escape sequence, a bell, a line break, a cut
// sequence) are mended as they are read, each bad sequence into U+FFFD: the
// game draws them and plays on, with the overlay in the game or in its save
// point, which shows after "Try again".
TEST_F(SavegamePlay, TextsOfASavegameThatAreNoUtf8AreDrawnAndTheGamePlaysOn)
{
    const std::string shown = "0123456789abcdef";
    const std::string odd("\xFF\xFE\0\x1B[2J\x07\nABxyz\xE2\x82", 16);
    start("Odd");
    game::set_overlay_text(shown, -1);
    game::take_snapshot();
    const std::string file = (user_data_dir() / game::savegame_file_name("Odd")).string();
    const std::string content = corvane::test::read_file(file);
    const std::size_t in_game = content.find(shown);
    const std::size_t in_save_point = content.rfind(shown);
    ASSERT_LT(in_game, in_save_point) << "the game's record, then the snapshot's";
    for (const std::size_t at : {in_game, in_save_point}) {
        SCOPED_TRACE(at == in_game ? "in the game" : "in the save point");
        game::reset();
        corvane::test::write_file(file, std::string(content).replace(at, shown.size(), odd));
        game::read_savegame("Odd");
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().overlay_text, at == in_game ? readable_text(odd) : shown);
        EXPECT_NO_THROW(game::draw(draw_context::of_game(0)));
        game::update();
        EXPECT_TRUE(game::game_in_progress());
        // Dead: "Try again".
        game::state().life = 0;
        game::restore_snapshot();
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().overlay_text, at == in_save_point ? readable_text(odd) : shown);
        EXPECT_NO_THROW(game::draw(draw_context::of_game(0)));
    }
}

// A game saved after a script had taken its heroine out of the world (her
// entity not among the saved entities, the record's player alone) loads with
// her in the world, and so does its save point: she is listed, found, drawn
// and updated, and walks with Right held. The file the game wrote then is
// kept in tests/data/game (CORVANE_REMAKE_FIXTURES=1 writes it again, the
// same way); the same file written now loads alike.
TEST_F(SavegamePlay, AGameSavedWithItsHeroineOutOfTheWorldPlaysOn)
{
    yard();
    const std::string kept = std::string(CORVANE_SOURCE_DIR) + "/tests/data/game/heroine_outside.tessarinvale_savegame";
    const char* remake = std::getenv("CORVANE_REMAKE_FIXTURES");
    if (remake != nullptr && std::string(remake) == "1")
        corvane::test::write_file(kept, write_heroine_outside_savegame());
    const struct {
        const char* what;
        std::function<std::string()> content;
    } sources[] = {
        {"the file kept", [&kept] { return corvane::test::read_file(kept); }},
        {"the same written now", [] { return write_heroine_outside_savegame(); }},
    };
    // The heroine's pixels on the screen, drawn over a background of their own.
    const auto heroine_pixels = [this] {
        for (int y = 0; y < 480; ++y)
            std::fill_n(canvas.row_for_write(y), 640, 0x00010203u);
        game::draw(draw_context::of_game(0));
        int n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                n += pixel(x, y) == 0x00804020u ? 1 : 0;
        return n;
    };
    const auto in_the_world = [](const entity_ref& e) {
        const game::game_state& s = game::state();
        return e && e->alive() && std::count(s.entities.begin(), s.entities.end(), e) == 1 &&
               std::count(s.spatial.begin(), s.spatial.end(), e) == 1;
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        const std::string content = source.content();
        ASSERT_FALSE(content.empty());
        game::reset();
        corvane::test::write_file((user_data_dir() / game::savegame_file_name("Outside")).string(), content);
        game::read_savegame("Outside");
        ASSERT_TRUE(game::game_in_progress());
        const object_ref<Player> heroine = game::heroine();
        ASSERT_TRUE(heroine);
        EXPECT_TRUE(in_the_world(heroine));
        EXPECT_EQ(heroine->px(), 5 * 32 + 16);
        EXPECT_EQ(heroine->bottom(), 320) << "her feet on the floor";
        const std::vector<entity_ref> found = game::objects_in_rect_px(170, 280, 180, 300);
        EXPECT_EQ(std::count(found.begin(), found.end(), entity_ref(heroine)), 1) << "found where she stands";
        EXPECT_GT(heroine_pixels(), 0) << "drawn";

        for (int tick = 0; tick < 20; ++tick) {
            pump_with({input_action::right});
            game::update();
        }
        EXPECT_GT(heroine->px(), 5 * 32 + 16 + 20) << "walked right";
        EXPECT_EQ(heroine->bottom(), 320);
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_TRUE(in_the_world(heroine));

        // Her save point, which was saved without her too.
        game::restore_snapshot();
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_TRUE(in_the_world(game::player()));
        EXPECT_EQ(game::player()->px(), 5 * 32 + 16);
        EXPECT_GT(heroine_pixels(), 0) << "drawn after Try again";
    }
}

} // namespace
} // namespace corvane::quorvin::test
