// Cutscenes: scripts run tick by tick against the world they leave (actors,
// bubbles, the level, the view), the log and the centred text; bracketed texts
// and the hexadecimal mode; waiting for speech; the skip hint; stay mode; a
// long text drawn; and play_cutscene through the runner (also from inside the
// game's tick and from a script), with a missing file and the game's world
// given back afterwards; a level line whose read waits, which holds the film.

#include "engine/game/cutscene.hpp"

#include "../ui/ui_run_support.hpp"
#include "film_test_support.hpp"
#include "game_script_support.hpp"
#include "game_test_support.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"
#include "world_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "core/text_errors.hpp"
#include "core/told_once.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/function.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utf8.h>

#include <set>

namespace corvane::quorvin::test {
namespace {

using held = std::set<input_action>;
using lines = std::vector<std::string>;

// The inside of a glyph drawn in white (its edges are smoothed into the ground).
bool near_white(std::uint32_t pixel)
{
    return (pixel >> 24) == 0 && (pixel & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && ((pixel >> 16) & 0xFF) > 0xC0;
}

// A tile for any name and index, remembering what was asked for.
class asked_tiles : public ui_tile_source {
public:
    class blank : public ui_tile {
    public:
        int width() const override { return 8; }
        int height() const override { return 8; }
        void draw(int, int, int, int, int) const override {}
    };
    std::shared_ptr<const ui_tile> tile(const std::string& tileset, int index) override
    {
        asked.emplace_back(tileset, index);
        return std::make_shared<blank>();
    }
    std::vector<std::pair<std::string, int>> asked;
};

// What a story box was asked to show.
struct story_box_call {
    std::string text;
    std::int32_t colour;
    bool portrait;
};

class cutscene_test : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        game::reset();
        reset_level_caches();
        reset_audio_state();
        forget_failed_cutscenes();
        const std::string root = boost::filesystem::current_path().string() + "/";
        corvane::test::write_file(root + "tilesets/t.quorvin_tileset", corvane::test::tileset_bytes(4, 32, 32, false));
        corvane::test::write_file(root + "maps/room.quorvin_map", corvane::test::map_bytes("t", 30, 20, [](int, int) {
                                      return corvane::test::cell_of({1, 0, 0, 0});
                                  }));
        corvane::test::write_file(root + "areas/fix.txt", "room room:\n    layer room primary\n");
        set_cutscene_environment(
            {.story_box = [this](const std::string& text, std::int32_t colour, const ui_tile* portrait) {
                boxes.push_back({text, colour, portrait != nullptr});
                return !skip_boxes;
            }});
    }

    void TearDown() override
    {
        reset_cutscene_environment();
        game::reset();
        reset_level_caches();
        clear_tile_caches();
        data_budget::reset();
        cached_base::reset_budget();
        reset_audio_state();
        forget_failed_cutscenes();
        ui_run_test::TearDown();
    }

    // One event pump that leaves exactly these actions held.
    static void pump(const held& actions)
    {
        begin_input_pump();
        for (int a = 0; a < bound_action_count; ++a)
            set_action_source(input_action(a), 1, actions.count(input_action(a)) != 0);
        end_input_pump();
    }

    // Up to n updates with the actions held; the first non-zero result, or 0.
    static int play(CutsceneInteraction& c, int n, const held& actions = {})
    {
        for (int i = 0; i < n; ++i) {
            pump(actions);
            if (const int r = c.update())
                return r;
        }
        return 0;
    }

    // One tick as the runner makes it: a new tick of the data's budgets, an
    // event pump, the update; its result.
    static int tick(CutsceneInteraction& c)
    {
        data_budget::new_frame();
        pump({});
        return c.update();
    }

    // The living actors, in list order.
    static std::vector<entity_ref> actors()
    {
        std::vector<entity_ref> found;
        for (const entity_ref& e : game::all_objects())
            if (cutscene_actor_of(*e))
                found.push_back(e);
        return found;
    }
    static std::vector<std::int32_t> actor_ids()
    {
        std::vector<std::int32_t> ids;
        for (const entity_ref& e : actors())
            ids.push_back(cutscene_actor_of(*e)->id);
        return ids;
    }

    static std::vector<std::shared_ptr<speech_bubble>>& bubbles() { return game::state().speech_bubbles; }

    std::vector<story_box_call> boxes;
    bool skip_boxes = false;
};

TEST_F(cutscene_test, MalformedCommandsAreLoggedAndTheScriptGoesOn)
{
    struct row {
        const char* line;
        lines errors;
    };
    const row rows[] = {
        {"level", {"'level' needs name"}},
        {"set_view 5", {"'set_view' needs x, y"}},
        {"set_view 5 x", {"'set_view' needs x, y"}},
        {"set_scroll 3", {"'set_scroll' needs x, y"}},
        {"create a 1 2 t", {"'create' needs id, x, y, tileset, n"}},
        {"create a 1 two t 0", {"'create' needs id, x, y, tileset, n"}},
        // Each fault on a line of its own.
        {"kill", {"'kill' needs id", "Entity identifier not found: ''"}},
        {"kill ghost", {"Entity identifier not found: 'ghost'"}},
        {"set_velocity a 1", {"'set_velocity' needs id, dx, dy"}},
        {"set_velocity ghost 1 2", {"Entity identifier not found: 'ghost'"}},
        {"accelerate a", {"'accelerate' needs id, ddx, ddy"}},
        {"move a 1 x", {"'move' needs id, dx, dy"}},
        {"set_hot_spot", {"'set_hot_spot' needs id, dx, dy"}},
        {"set_appearance a t", {"'set_appearance' needs id, tileset, n"}},
        {"story_box [Hello]", {"'story_box': expected color code"}},
        {"story_box 1ffffffff [Hello]", {"'story_box': expected color code"}},
        {"speak", {"'speak': expected speaker"}},
        {"speak a", {"'speak': expected color code"}},
        {"speak a yellow [Hi]", {"'speak': expected color code"}},
        {"play_sound", {"'play_sound': expected name of sound"}},
        {"play_music", {"'play_music': expected name of song"}},
        {"play_sound ../../secret", {"Unable to find file 'sounds/../../secret.opus'."}},
        {"play_music /etc/tune", {"Unable to find file 'music//etc/tune.it'."}},
        {"dance 3 times", {"unknown cutscene command 'dance'"}},
        {"Level x", {"unknown cutscene command 'Level'"}},
        {"# advance 5", {}},
        {"#advance 5", {}},
        {"", {}},
        {" \t ", {}},
        {"no_level extra words", {}},
        {"kill_all", {}},
        {"clear_speech", {}},
        {"clear_text", {}},
        {"stop_music", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        game::reset();
        corvane::test::log_capture sink;
        CutsceneInteraction c(std::string(r.line) + "\nset_text [next]\n", false);
        // Nothing lets time pass: every line runs in the first tick, which ends the film.
        EXPECT_EQ(play(c, 1), 1);
        EXPECT_EQ(sink.texts_from(3), r.errors);
        EXPECT_EQ(c.text_lines(), lines{"next"});
        EXPECT_TRUE(actors().empty());
    }
    // A number read before the failure still counts.
    CutsceneInteraction c("set_scroll 3 x\n", false);
    play(c, 1);
    EXPECT_EQ(c.scroll_x(), 3);
    EXPECT_EQ(c.scroll_y(), 0);
}

// A film's faults are told at its first play that has any, each on a line of
// its own (the first 16, then the count of the rest, naming the film's file),
// and never again in the program's life: played again, restarted in stay
// mode or played by name, it tells nothing; the lines left out are counted.
// Another film tells its own, and so does a film made without a name, told
// once by its text.
TEST_F(cutscene_test, AFilmsFaultsAreToldAtItsFirstPlayOnly)
{
    std::string script = "set_text [Hi]\n";
    lines faults;
    for (int i = 0; i < 20; ++i) {
        script += "dance" + std::to_string(i) + "\n";
        if (i < 16)
            faults.push_back("unknown cutscene command 'dance" + std::to_string(i) + "'");
    }
    script += "advance 2\nset_text [next]\n";
    lines told = faults;
    told.push_back("cutscenes/bad.txt: 4 more errors not shown");
    corvane::test::log_capture sink;
    const corvane::test::left_out_lines left_out;
    {
        CutsceneInteraction c(script, true, "bad");
        EXPECT_EQ(play(c, 1), 0);
        EXPECT_EQ(sink.texts_from(3), faults) << "each told as it comes";
        EXPECT_EQ(play(c, 3), 0);
        EXPECT_TRUE(c.paused()) << "at its end";
        EXPECT_EQ(sink.texts_from(3), told) << "the count when the play ends";
        // Restarted and played to its end again.
        play(c, 1, {input_action::fire});
        play(c, 1, {input_action::jump});
        EXPECT_EQ(play(c, 3), 0);
        EXPECT_EQ(c.text_lines(), lines{"next"});
    }
    {
        CutsceneInteraction again(script, false, "bad");
        EXPECT_EQ(play(again, 4), 1);
    }
    const std::string root = boost::filesystem::current_path().string() + "/";
    corvane::test::write_file(root + "cutscenes/bad.txt", script);
    play_cutscene("bad");
    EXPECT_EQ(sink.texts_from(3), told) << "nothing more";
    // Two plays after the first: all 17 lines of each left out.
    EXPECT_EQ(left_out.counted(), 3u * 17u);

    sink.clear();
    {
        CutsceneInteraction other("dance\n", false, "other");
        play(other, 1);
    }
    for (int i = 0; i < 2; ++i) {
        CutsceneInteraction nameless("dance\n", false);
        play(nameless, 1);
    }
    {
        CutsceneInteraction nameless("dance\ndance\n", false);
        play(nameless, 1);
    }
    EXPECT_EQ(sink.texts_from(3), (lines{"unknown cutscene command 'dance'", "unknown cutscene command 'dance'",
                                         "unknown cutscene command 'dance'", "unknown cutscene command 'dance'"}));
}

// The commands a film runs in one tick are bounded; its comments and blank
// lines are no commands. Past the bound the film stops, told once.
TEST_F(cutscene_test, AFilmsCommentsAndBlankLinesAreNoCommandsOfItsTick)
{
    const std::size_t most = film_lines_per_tick.most;
    const auto film = [](std::size_t commands) {
        std::string script;
        for (std::size_t i = 1; i < commands; ++i)
            script += "# line " + std::to_string(i) + "\n\n   \nset_text [Line " + std::to_string(i) + "]\n";
        return script + "# the wait\nadvance\nset_text [After]\n";
    };
    for (const std::size_t commands : {most, most + 1}) {
        SCOPED_TRACE(commands);
        game::reset();
        corvane::test::log_capture sink;
        EXPECT_EQ(corvane::test::last_film_line(film(commands)), commands <= most ? "After" : "Line 1024");
        if (commands <= most)
            EXPECT_TRUE(sink.texts_from(3).empty()) << ::testing::PrintToString(sink.texts_from(3));
        else
            EXPECT_EQ(sink.texts_from(3), lines{"Cutscene 'film' stopped: too many commands in one tick (more than "
                                                "1024 commands before a wait)"});
    }
}

// A film's sounds and music are named by the game's data, as a level's are:
// they are the game's own of those names, kept as the engine's are, whether
// the data holds their files or not (only the names a script makes while it
// runs are looked up apart, get_named_sound).
TEST_F(cutscene_test, AFilmPlaysTheGamesSoundsAndMusicOfItsNames)
{
    CutsceneInteraction c("play_sound boom\nplay_music cave\n", false);
    EXPECT_EQ(play(c, 1), 1);
    EXPECT_EQ(current_music(), get_music("cave"));
    EXPECT_EQ(audio_state().sound_cache.count("boom"), 1u);
}

TEST_F(cutscene_test, AdvanceLetsTicksPass)
{
    struct row {
        const char* line;
        // The tick in which the next command runs.
        int next_in_tick;
    };
    const row rows[] = {
        {"advance", 2},     {"advance x", 2},   {"advance 0", 1},   {"advance -1", 1}, {"advance 3", 4},
        {"  advance 2", 3}, {"# advance 3", 1}, {"advance 2 9", 3}, {"advance +2", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        game::reset();
        CutsceneInteraction c(std::string(r.line) + "\nset_text [next]\n", false);
        int tick = 0;
        while (c.text_lines().empty() && tick < 10) {
            ++tick;
            play(c, 1);
        }
        EXPECT_EQ(tick, r.next_in_tick);
        EXPECT_EQ(c.frame(), r.next_in_tick - 1) << "one frame per tick passed";
    }
}

TEST_F(cutscene_test, ActorsMoveScrollAndChangeTheirLooks)
{
    struct row {
        const char* what;
        const char* script;
        int ticks;
        std::function<void(CutsceneInteraction&)> check;
        lines errors = {};
    };
    // One actor more than there are bubbles, all of one name.
    std::string crowd;
    for (std::size_t i = 0; i <= max_speech_bubbles; ++i)
        crowd += "create a " + std::to_string(10 * i) + " 100 t 0\n";
    crowd += "speak a ffffff [All of us]";
    const row rows[] = {
        {"velocity per tick", "create a 10 20 t 1 2 -1\ncreate b 0 0 t 0\nadvance 3", 3,
         [](CutsceneInteraction& c) {
             ASSERT_EQ(actors().size(), 2u);
             const entity_ref a = actors()[0];
             EXPECT_EQ(a->px(), 16);
             EXPECT_EQ(a->py(), 17);
             const cutscene_actor_state s = *cutscene_actor_of(*a);
             EXPECT_EQ(s.tileset, "t");
             EXPECT_EQ(s.tile, 1);
             EXPECT_EQ(s.frame, 3);
             EXPECT_EQ(s.z, 16);
             EXPECT_EQ(actor_ids(), (std::vector<std::int32_t>{0, 1}));
             EXPECT_EQ(c.frame(), 3);
         }},
        {"z order, and a velocity needs both numbers",
         "create a 0 0 t 0 0 0 30\ncreate b 0 0 t 0 0 0 5\ncreate c 5 0 t 0 1", 1,
         [](CutsceneInteraction&) {
             ASSERT_EQ(actors().size(), 3u);
             EXPECT_EQ(cutscene_actor_of(*actors()[0])->z, 5);
             EXPECT_EQ(cutscene_actor_of(*actors()[1])->z, 16);
             EXPECT_EQ(cutscene_actor_of(*actors()[1])->dx, 0);
             EXPECT_EQ(actors()[1]->px(), 5);
             EXPECT_EQ(cutscene_actor_of(*actors()[2])->z, 30);
         }},
        {"one name for two actors, killed together",
         "create a 0 0 t 0\ncreate b 0 0 t 0\ncreate a 64 0 t 0\nset_velocity a 1 0\nkill b\nadvance 2", 2,
         [](CutsceneInteraction&) {
             EXPECT_EQ(actor_ids(), (std::vector<std::int32_t>{0, 0}));
             EXPECT_EQ(actors()[0]->px(), 2);
             EXPECT_EQ(actors()[1]->px(), 66);
         }},
        {"kill takes every actor of the name", "create a 0 0 t 0\ncreate a 9 9 t 0\ncreate b 0 0 t 0\nkill a\nadvance",
         1, [](CutsceneInteraction&) { EXPECT_EQ(actor_ids(), (std::vector<std::int32_t>{1})); }},
        {"kill_all", "create a 0 0 t 0\ncreate b 0 0 t 0\nkill_all\nadvance", 1,
         [](CutsceneInteraction&) { EXPECT_TRUE(actors().empty()); }},
        {"accelerate adds", "create a 0 0 t 0 1 1\naccelerate a 2 -3\nadvance 2", 2,
         [](CutsceneInteraction&) {
             EXPECT_EQ(actors()[0]->px(), 6);
             EXPECT_EQ(actors()[0]->py(), -4);
         }},
        {"move jumps by whole pixels", "create a 10 10 t 0\nmove a 5 -13\nadvance", 1,
         [](CutsceneInteraction&) {
             EXPECT_EQ(actors()[0]->px(), 15);
             EXPECT_EQ(actors()[0]->py(), -3);
         }},
        {"a new look starts its animation again", "create a 0 0 t 0\nadvance 2\nset_appearance a t 3\nadvance", 3,
         [](CutsceneInteraction&) {
             const cutscene_actor_state s = *cutscene_actor_of(*actors()[0]);
             EXPECT_EQ(s.tile, 3);
             EXPECT_EQ(s.frame, 1);
         }},
        {"the level and its view", "level fix/room 64 32\nadvance", 1,
         [](CutsceneInteraction&) {
             ASSERT_TRUE(game::current_level());
             EXPECT_EQ(game::current_level(), get_level("fix/room"));
             EXPECT_EQ(game::state().view_x, 64);
             EXPECT_EQ(game::state().view_y, 32);
             EXPECT_FALSE(game::door_open(3));
         }},
        {"a level without a view", "set_view 9 9\nlevel fix/room 64\nadvance", 1,
         [](CutsceneInteraction&) { EXPECT_EQ(game::state().view_x, 0); }},
        {"no level", "level fix/room\nno_level\nadvance", 1,
         [](CutsceneInteraction&) { EXPECT_FALSE(game::current_level()); }},
        {"scrolling moves the view every tick", "set_view 100 50\nset_scroll 2 -1\nadvance 3", 3,
         [](CutsceneInteraction& c) {
             EXPECT_EQ(game::state().view_x, 106);
             EXPECT_EQ(game::state().view_y, 47);
             // The tick started from the view before it.
             EXPECT_EQ(game::state().prev_view_x, 104);
             EXPECT_EQ(c.scroll_x(), 2);
         }},
        {"scrolling stops at the ends of the range",
         "set_view 2147483647 -2147483648\nset_scroll 2147483647 -2147483648\nadvance 3", 3,
         [](CutsceneInteraction&) {
             EXPECT_EQ(game::state().view_x, INT32_MAX);
             EXPECT_EQ(game::state().view_y, INT32_MIN);
         }},
        {"a level seen from the end of the range, then scrolled",
         "level fix/room 2147483647 0\nset_scroll 1 -1\nadvance", 1,
         [](CutsceneInteraction&) {
             EXPECT_EQ(game::state().view_x, INT32_MAX);
             EXPECT_EQ(game::state().view_y, -1);
         }},
        {"speech by everyone of a name, offset by the hot spot",
         "create a 100 100 t 0\ncreate a 200 100 t 0\nset_hot_spot a 24 8\nspeak a ffe8b0 [Hi]", 1,
         [](CutsceneInteraction&) {
             ASSERT_EQ(bubbles().size(), 2u);
             EXPECT_EQ(bubbles()[0]->speaker(), actors()[0]);
             EXPECT_EQ(bubbles()[1]->speaker(), actors()[1]);
             EXPECT_EQ(bubbles()[0]->text(), "Hi");
             EXPECT_EQ(bubbles()[0]->place(draw_context::of_game(0)).left, 124);
             EXPECT_FALSE(bubbles()[0]->listener());
         }},
        {"a crowd of one name speaks in its first 16 actors", crowd.c_str(), 1,
         [](CutsceneInteraction&) {
             ASSERT_EQ(bubbles().size(), max_speech_bubbles);
             for (std::size_t i = 0; i < max_speech_bubbles; ++i)
                 EXPECT_EQ(bubbles()[i]->speaker(), actors()[i]);
         }},
        {"speech without a speaker", "speak * ffffff [Listen.]", 1,
         [](CutsceneInteraction&) {
             ASSERT_EQ(bubbles().size(), 1u);
             EXPECT_FALSE(bubbles()[0]->speaker());
         }},
        {"speech of nobody empties the bubbles",
         "speak * ffffff [One]\nspeak nobody ffffff [Two]",
         1,
         [](CutsceneInteraction&) { EXPECT_TRUE(bubbles().empty()); },
         {"Entity identifier not found: 'nobody'"}},
        {"clear_speech", "speak * ffffff [One]\nclear_speech", 1,
         [](CutsceneInteraction&) { EXPECT_TRUE(bubbles().empty()); }},
        {"the centred text wraps at 38 characters",
         "set_text [The frost heart woke, and cold clear water ran through the Vale again.]", 1,
         [](CutsceneInteraction& c) {
             EXPECT_EQ(c.text_lines(),
                       (lines{"The frost heart woke, and cold clear", "water ran through the Vale again."}));
         }},
        {"clear_text", "set_text [Gone]\nclear_text", 1,
         [](CutsceneInteraction& c) { EXPECT_TRUE(c.text_lines().empty()); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        game::reset();
        game::start_door_timer(3);
        corvane::test::log_capture sink;
        CutsceneInteraction c(r.script, false);
        play(c, r.ticks);
        r.check(c);
        EXPECT_EQ(sink.texts_from(3), r.errors);
    }
    // Logged once: a name that is no level.
    game::reset();
    corvane::test::log_capture sink;
    CutsceneInteraction c("level nowhere 5 5\nadvance", false);
    play(c, 1);
    EXPECT_FALSE(game::current_level());
    EXPECT_EQ(sink.texts_from(3), lines{"Level does not exist: 'nowhere'"});
}

TEST_F(cutscene_test, BracketedTexts)
{
    struct row {
        const char* script;
        lines text;
        lines errors;
    };
    const row rows[] = {
        {"set_text [one\\ntwo]", {"one", "two"}, {}},
        {"set_text [one\\\\two]", {"one", "two"}, {}},
        {"set_text [a\\]b]", {"a]b"}, {}},
        {"set_text [a\\qb]", {"ab"}, {"Unrecognized escape code: '\\q'"}},
        {"set_text [first\nsecond]", {"first", "second"}, {}},
        {"set_text [join\\\ned]", {"joined"}, {}},
        {"set_text   [  padded]", {"  padded"}, {}},
        {"set_text [never closed", {"never closed"}, {"Unterminated string"}},
        {"set_text [trailing\\", {"trailing"}, {"Unterminated string"}},
        {"set_text hello]", {"ello"}, {"Expected '[' to start string"}},
        {"set_text\nabc]", {"", "abc"}, {"Expected '[' to start string"}},
        {"set_text []", {""}, {}},
        // A character dropped is a whole one, never a byte of it.
        {"set_text \xC3\xA9t\xC3\xA9]", {"t\xC3\xA9"}, {"Expected '[' to start string"}},
        {"set_text [a\\\xC3\xA9"
         "b]",
         {"ab"},
         {"Unrecognized escape code: '\\\xC3\xA9'"}},
        // Bytes that are no UTF-8 become U+FFFD.
        {"set_text [a\xFF]", {"a\xEF\xBF\xBD"}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        corvane::test::log_capture sink;
        CutsceneInteraction c(r.script, false);
        play(c, 1);
        EXPECT_EQ(c.text_lines(), r.text);
        EXPECT_EQ(sink.texts_from(3), r.errors);
    }
}

TEST_F(cutscene_test, WrappingNeverLeavesHalfACharacter)
{
    std::string euros;
    for (int i = 0; i < 13; ++i)
        euros += "\xE2\x82\xAC";
    CutsceneInteraction c("set_text [" + euros + "]\n", false);
    play(c, 1);
    ASSERT_EQ(c.text_lines().size(), 2u);
    for (const std::string& line : c.text_lines())
        EXPECT_TRUE(utf8::is_valid(line.begin(), line.end())) << line;
    EXPECT_EQ(c.text_lines()[0].substr(0, 36), euros.substr(0, 36));
    EXPECT_NO_THROW(c.draw(0));
}

TEST_F(cutscene_test, StoryBoxesAndTheHexadecimalLine)
{
    auto tiles_asked = std::make_shared<asked_tiles>();
    set_ui_tile_source(tiles_asked);
    struct row {
        const char* script;
        story_box_call box;
        std::vector<std::pair<std::string, int>> portrait;
    };
    const row rows[] = {
        // After the colour the line reads hexadecimal: 10 is sixteen.
        {"story_box ff00 [Ahead.] faces 10", {"Ahead.", 0xff00, true}, {{"faces", 16}}},
        // A text over two lines ends on a fresh line, read in decimal.
        {"story_box ff00 [Ahead,\nfriend.] faces 10", {"Ahead,\nfriend.", 0xff00, true}, {{"faces", 10}}},
        {"story_box 0xFFE8B0 [Hi]", {"Hi", 0xffe8b0, false}, {}},
        {"story_box ff [Hi] faces", {"Hi", 0xff, false}, {}},
        {"story_box ff [Hi] faces g", {"Hi", 0xff, false}, {}},
        {"story_box -1 [Hi] faces 1f", {"Hi", -1, true}, {{"faces", 31}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        boxes.clear();
        tiles_asked->asked.clear();
        CutsceneInteraction c(std::string(r.script) + "\nset_text [after]\n", false);
        EXPECT_EQ(play(c, 1), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, r.box.text);
        EXPECT_EQ(boxes[0].colour, r.box.colour);
        EXPECT_EQ(boxes[0].portrait, r.box.portrait);
        EXPECT_EQ(tiles_asked->asked, r.portrait);
        EXPECT_EQ(c.text_lines(), lines{"after"});
    }
    // A skipped box ends the film at once.
    skip_boxes = true;
    CutsceneInteraction c("story_box ff [Skip me]\nset_text [after]\n", true);
    EXPECT_EQ(play(c, 1), 0) << "stay mode pauses";
    EXPECT_TRUE(c.ended());
    EXPECT_TRUE(c.paused());
    EXPECT_TRUE(c.text_lines().empty());
}

TEST_F(cutscene_test, WaitSpeechLetsActorsMoveUntilTheBubbleCloses)
{
    CutsceneInteraction c("create a 0 0 t 0 2 0\nspeak a ffffff [Hi]\nwait_speech\nset_text [after]\n", false);
    // Two characters: shown after 2 ticks, closing after 2 × 2 + 128 more,
    // gone the tick after; the next command runs in the tick after that.
    play(c, 134);
    EXPECT_EQ(bubbles().size(), 1u);
    EXPECT_EQ(bubbles()[0]->phase(), 2);
    EXPECT_TRUE(c.waiting_for_speech());
    play(c, 1);
    EXPECT_TRUE(bubbles().empty());
    EXPECT_FALSE(c.waiting_for_speech());
    EXPECT_TRUE(c.text_lines().empty());
    EXPECT_EQ(actors()[0]->px(), 270);
    EXPECT_EQ(play(c, 1), 1);
    EXPECT_EQ(c.text_lines(), lines{"after"});
    EXPECT_EQ(actors()[0]->px(), 270) << "no tick passed";
    EXPECT_EQ(c.frame(), 135);
}

TEST_F(cutscene_test, TheSkipHint)
{
    std::uint32_t clock = 5000;
    set_runner_environment({.ticks = [&clock] { return clock; }});
    const auto hint_drawn = [&](CutsceneInteraction& c) {
        quorvin::fill_rect(0, 0, 640, 480, 0xFF000000u);
        c.draw(0);
        for (int y = 456; y < 480; ++y)
            for (int x = 240; x < 400; ++x)
                if (near_white(pixel(x, y)))
                    return true;
        return false;
    };
    CutsceneInteraction c("advance 1000\n", false);
    play(c, 1);
    EXPECT_EQ(c.hint_deadline(), 0u);
    EXPECT_FALSE(hint_drawn(c));
    // Any action shows it for a second.
    play(c, 1, {input_action::left});
    EXPECT_EQ(c.hint_deadline(), 6000u);
    clock = 6000;
    EXPECT_TRUE(hint_drawn(c));
    clock = 6001;
    EXPECT_FALSE(hint_drawn(c));
    // Only a press counts, not a held key.
    play(c, 1, {input_action::left});
    EXPECT_EQ(c.hint_deadline(), 6000u);
    // Not while the menu action is held (without being pressed again).
    pump({input_action::menu});
    EXPECT_EQ(play(c, 1, {input_action::menu, input_action::fire}), 0);
    EXPECT_EQ(c.hint_deadline(), 6000u);
    play(c, 1);
    // Not while someone speaks.
    bubbles().push_back(
        std::make_shared<speech_bubble>(entity_ref(), 0, 0, "Hush", 0xffffff, false, entity_ref(), 0, lines{}));
    play(c, 1, {input_action::jump});
    EXPECT_EQ(c.hint_deadline(), 6000u);
    // The menu action ends the film.
    bubbles().clear();
    EXPECT_EQ(play(c, 1, {input_action::menu}), 1);
}

TEST_F(cutscene_test, StayModePausesRestartsAndRestsOnTheLastPicture)
{
    using enum input_action;
    CutsceneInteraction c("level fix/room\ncreate a 0 0 t 0 1 0\nset_text [a]\nadvance 3\nset_text [b]\n", true);
    play(c, 2);
    EXPECT_EQ(actors()[0]->px(), 2);
    // Jump pauses: nothing moves.
    EXPECT_EQ(play(c, 1, {jump}), 0);
    EXPECT_TRUE(c.paused());
    play(c, 5);
    EXPECT_EQ(actors()[0]->px(), 2);
    EXPECT_EQ(c.frame(), 2);
    // Jump again goes on; at the end it pauses on the last picture.
    play(c, 1, {jump});
    EXPECT_FALSE(c.paused());
    EXPECT_EQ(play(c, 1), 0);
    EXPECT_TRUE(c.ended());
    EXPECT_TRUE(c.paused());
    EXPECT_EQ(c.text_lines(), lines{"b"});
    EXPECT_EQ(play(c, 20), 0);
    EXPECT_EQ(actors()[0]->px(), 3);

    // Fire starts again from the first line: the actors die, the level goes.
    play(c, 1, {fire});
    EXPECT_TRUE(actors().empty());
    EXPECT_FALSE(game::current_level());
    EXPECT_TRUE(c.text_lines().empty());
    EXPECT_EQ(c.frame(), 0);
    EXPECT_FALSE(c.ended());
    EXPECT_TRUE(c.paused()) << "still paused";
    // Unpaused, the film plays to its end again.
    play(c, 1, {jump});
    EXPECT_EQ(c.text_lines(), lines{"a"});
    ASSERT_EQ(actors().size(), 1u);
    EXPECT_EQ(cutscene_actor_of(*actors()[0])->id, 0) << "the name keeps its id";
    EXPECT_EQ(play(c, 2), 0);
    EXPECT_FALSE(c.ended());
    EXPECT_EQ(actors()[0]->px(), 3);
    play(c, 1);
    EXPECT_TRUE(c.ended());
    EXPECT_EQ(c.text_lines(), lines{"b"});
    // The menu action ends stay mode too.
    EXPECT_EQ(play(c, 1, {menu}), 1);

    // Outside stay mode jump and fire change nothing, and the end is the end.
    CutsceneInteraction normal("advance 2\n", false);
    EXPECT_EQ(play(normal, 1, {jump}), 0);
    EXPECT_EQ(play(normal, 1, {fire}), 0);
    EXPECT_EQ(play(normal, 1), 1);
}

// The film borrows the running game's world and gives it back as it was:
// the same entities in both lists (the heroine among them), bubbles, level,
// view and door timers, whatever the film did meanwhile.
TEST_F(cutscene_test, TheWorldIsTheFilmsAndIsGivenBackAsItWas)
{
    auto before = std::make_shared<Level>();
    before->primary_map = std::make_shared<TileMap>("empty");
    game::set_current_level(before);
    const entity_ref watcher(new recording_entity(5, 5));
    game::add_object(watcher);
    const entity_ref heroine(new recording_entity(40, 40));
    game::add_object(heroine);
    game::state().player = heroine;
    game::set_view(300, 200);
    game::state().view_x = 310;
    game::start_door_timer(3);
    bubbles().push_back(std::make_shared<speech_bubble>(watcher, 0, 0, "Wait", 0xffffff, false, entity_ref(), 0,
                                                        std::vector<std::string>()));
    const std::vector<entity_ref> listed(game::state().entities.begin(), game::state().entities.end());
    const std::vector<entity_ref> spatial(game::state().spatial.begin(), game::state().spatial.end());
    const auto game_bubbles = bubbles();
    const auto timers = game::state().door_timers;
    {
        CutsceneInteraction c("level fix/room 64 32\ncreate a 0 0 t 0\nspeak a ffffff [Hi]\nadvance 5\n"
                              "kill_all\nset_view 1 2\nadvance 1\n",
                              false);
        EXPECT_TRUE(game::all_objects().empty());
        EXPECT_TRUE(bubbles().empty());
        EXPECT_FALSE(game::current_level());
        EXPECT_FALSE(game::state().collision_map);
        EXPECT_EQ(game::state().view_x, 0);
        play(c, 2);
        EXPECT_EQ(actors().size(), 1u);
        EXPECT_EQ(bubbles().size(), 1u);
        EXPECT_NE(game::current_level(), before);
        EXPECT_EQ(game::state().door_timers[3], 0) << "the film's level closed the doors";
        play(c, 10);
    }
    EXPECT_EQ(std::vector<entity_ref>(game::state().entities.begin(), game::state().entities.end()), listed);
    EXPECT_EQ(std::vector<entity_ref>(game::state().spatial.begin(), game::state().spatial.end()), spatial);
    EXPECT_TRUE(heroine->alive()) << "kill_all is the film's";
    EXPECT_EQ(game::player(), heroine);
    EXPECT_EQ(bubbles(), game_bubbles);
    EXPECT_EQ(game::current_level(), before);
    EXPECT_EQ(game::state().collision_map, before->primary_map.get());
    EXPECT_EQ(game::state().view_x, 310);
    EXPECT_EQ(game::state().view_y, 200);
    EXPECT_EQ(game::state().prev_view_x, 300);
    EXPECT_EQ(game::state().prev_view_y, 200);
    EXPECT_EQ(game::state().door_timers, timers);
    // The spatial index answers for the game's entities again.
    EXPECT_EQ(game::objects_in_rect_px(0, 0, 20, 20), std::vector<entity_ref>{watcher});

    // Before a game, as at the title, the world is empty before and after.
    game::reset();
    {
        CutsceneInteraction c("level fix/room\ncreate a 0 0 t 0\nadvance 1\n", false);
        play(c, 5);
    }
    EXPECT_TRUE(game::state().entities.empty());
    EXPECT_TRUE(game::state().spatial.empty());
    EXPECT_FALSE(game::current_level());
}

// Draws the film as the runner would, into the canvas: the level, the actors,
// the bubbles and the centred text, or black without a level.
TEST_F(cutscene_test, DrawsLevelActorsBubblesAndText)
{
    CutsceneInteraction c("create a 100 100 t 2\nset_text [Hello]\nadvance 5\n", false);
    play(c, 1);
    quorvin::fill_rect(0, 0, 640, 480, 0x00FF00FFu);
    c.draw(0);
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFFu, 0u) << "black without a level";
    EXPECT_EQ(pixel(110, 110), corvane::test::colour(2)) << "the actor's tile, its corner at its position";
    bool text = false;
    for (int y = 230; y < 250 && !text; ++y)
        for (int x = 280; x < 360 && !text; ++x)
            text = near_white(pixel(x, y));
    EXPECT_TRUE(text) << "white text in the middle";

    CutsceneInteraction with_level("level fix/room 0 0\n", false);
    play(with_level, 1);
    quorvin::fill_rect(0, 0, 640, 480, 0x00FF00FFu);
    with_level.draw(0);
    EXPECT_EQ(pixel(300, 300), corvane::test::colour(0)) << "the level's tiles";
}

// A centred text of thousands of lines reaches far above and below the
// screen: a frame draws the lines that show, as they showed before, and not
// the others.
TEST_F(cutscene_test, ALongTextDrawsOnlyTheLinesThatShow)
{
    // Lines of 38 characters without a blank, each of one letter, so that
    // every line is told from its neighbours.
    const auto text_of = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += std::string(38, char('a' + i % 26));
        return text;
    };
    CutsceneInteraction long_text("set_text [" + text_of(0, 2000) + "]\nadvance 5\n", false);
    play(long_text, 1);
    ASSERT_EQ(long_text.text_lines().size(), 2000u);
    {
        const corvane::test::unclipped_screen everywhere;
        long_text.draw(0);
        const std::vector<int> tops = everywhere.bitmap_tops();
        // VeraSeBd.ttf 16 spaces its lines 19 pixels apart: 26 lines show.
        EXPECT_LE(tops.size(), 30u * 38);
        EXPECT_GE(tops.size(), 26u * 38);
        for (const int top : tops)
            EXPECT_TRUE(top > -40 && top < 480 + 40) << top;
    }

    // The 26 lines on the screen alone, centred, stand where they stood among
    // the 2,000: the screen is the same.
    quorvin::fill_rect(0, 0, 640, 480, 0x00FF00FFu);
    long_text.draw(0);
    std::vector<std::uint32_t> among_all;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            among_all.push_back(pixel(x, y));
    CutsceneInteraction middle("set_text [" + text_of(987, 1013) + "]\nadvance 5\n", false);
    play(middle, 1);
    quorvin::fill_rect(0, 0, 640, 480, 0x00FF00FFu);
    middle.draw(0);
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differing += pixel(x, y) != among_all[std::size_t(y * 640 + x)];
    EXPECT_EQ(differing, 0);
    bool text = false;
    for (int y = 230; y < 260 && !text; ++y)
        for (int x = 280; x < 360 && !text; ++x)
            text = near_white(pixel(x, y));
    EXPECT_TRUE(text) << "text in the middle";
}

// A film's level lines ------------------------------------------------------------------

// A level of large files (four tilesets, each of many images, together far
// past what a tick may read for what can wait, under the hang guard) is read
// whole when the film asks: it shows at the film's first tick (a frame
// later, which the film's later lines have whole).
TEST_F(cutscene_test, AFilmsLevelOfLargeFilesShowsAtItsFirstTick)
{
    const std::string root = boost::filesystem::current_path().string() + "/";
    // Layer k shows tile k of tileset "bigK" in rows 3k to 3k + 2, nothing
    // elsewhere; the last is the primary layer, over the others.
    std::string room = "room room:\n";
    for (int k = 0; k < 4; ++k) {
        const std::string name = "big" + std::to_string(k);
        corvane::test::write_file(root + "tilesets/" + name + ".quorvin_tileset",
                                  corvane::test::tileset_bytes(160, 32, 32, false));
        corvane::test::write_file(root + "maps/" + name + ".quorvin_map",
                                  corvane::test::map_bytes(name, 20, 15, [k](int, int r) {
                                      const auto tile = std::uint16_t(r / 3 == k ? k + 1 : 0);
                                      return corvane::test::cell_of({tile, 0, 0, 0});
                                  }));
        room += "    layer " + name + (k < 3 ? " normal\n" : " primary\n");
    }
    corvane::test::write_file(root + "areas/vista.txt", room);
    // A tick may read one of them for what can wait.
    data_budget::set_tick_budget(160 * (32 * 32 * load_rates::pixel + load_rates::tile_image));

    // The settings read, as the runner reads them at each frame.
    config::load();
    corvane::test::log_capture sink(2);
    load_cost read = 0;
    data_budget::set_read_observer([&read](std::string_view, load_cost cost) { read += cost; });
    CutsceneInteraction c("level vista/room 0 0\nset_text [Shown]\nadvance 5\n", false, "vista");
    EXPECT_EQ(tick(c), 0);
    data_budget::set_read_observer(nullptr);
    EXPECT_GT(read, 3 * data_budget::tick_budget()) << "the level is past the tick's budget";
    EXPECT_LE(read, data_budget::hang_guard());
    ASSERT_TRUE(game::current_level());
    EXPECT_EQ(c.text_lines(), lines{"Shown"});
    EXPECT_EQ(c.frame(), 1);
    quorvin::fill_rect(0, 0, 640, 480, 0x00FF00FFu);
    c.draw(0);
    for (int k = 0; k < 4; ++k)
        for (const int x : {10, 630})
            EXPECT_EQ(pixel(x, 96 * k + 48), corvane::test::colour(k)) << "layer " << k << " at " << x;
    EXPECT_TRUE(sink.texts().empty()) << ::testing::PrintToString(sink.texts());
}

// A film's levels in turn, each a room of large files that the data's memory
// guard holds one at a time beside the rest but not two: what the level shown
// holds counts as free for the next, as for a door, so each shows at its
// line, and once it shows the data keeps within the guard again.
TEST_F(cutscene_test, AFilmsLargeLevelsInTurnEachShowTheLevelLeftCountingAsFree)
{
    const std::string root = boost::filesystem::current_path().string() + "/";
    // Room "east" is 20 cells wide, "west" 21: the width tells which shows.
    const auto large_room = [&](const std::string& area, int width) {
        std::string room = "room room:\n";
        for (int k = 0; k < 4; ++k) {
            const std::string name = area + std::to_string(k);
            corvane::test::write_file(root + "tilesets/" + name + ".quorvin_tileset",
                                      corvane::test::tileset_bytes(160, 32, 32, false));
            corvane::test::write_file(root + "maps/" + name + ".quorvin_map",
                                      corvane::test::map_bytes(name, width, 15, [](int, int) {
                                          return corvane::test::cell_of({1, 0, 0, 0});
                                      }));
            room += "    layer " + name + (k < 3 ? " normal\n" : " primary\n");
        }
        corvane::test::write_file(root + "areas/" + area + ".txt", room);
    };
    large_room("east", 20);
    large_room("west", 21);
    data_budget::new_frame();
    const std::size_t before = cached_base::total_bytes();
    ASSERT_TRUE(get_level("east/room"));
    const std::size_t room = cached_base::total_bytes() - before;
    reset_level_caches();
    clear_tile_caches();
    ASSERT_GT(room, 4 * cached_base::total_bytes()) << "rooms far larger than the rest";
    // One room and the rest fit; two rooms do not.
    data_budget::set_memory_guard(cached_base::total_bytes() + room * 3 / 2);
    cached_base::set_budget(data_budget::memory_guard());

    corvane::test::log_capture sink(2);
    CutsceneInteraction c("level east/room 0 0\nadvance 1\nlevel west/room 0 0\nadvance 1\n"
                          "level east/room 0 0\nadvance 1\nlevel west/room 0 0\nadvance 1\n",
                          false, "turns");
    std::vector<int> shown;
    for (int t = 0; t < 12 && c.frame() < 8; ++t) {
        SCOPED_TRACE(t);
        tick(c);
        ASSERT_TRUE(game::current_level());
        const int width = game::current_level()->primary_map->width_px() / 32;
        if (shown.empty() || shown.back() != width)
            shown.push_back(width);
        // What the level left kept goes out of use: at the next read what
        // is in use is within the guard again, and the rest within the
        // caches' budget.
        EXPECT_TRUE(data_budget::make_room(0));
        EXPECT_LE(cached_base::bytes_in_use(), data_budget::memory_guard());
        EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget());
    }
    EXPECT_EQ(shown, (std::vector<int>{20, 21, 20, 21}));
    EXPECT_TRUE(sink.texts().empty()) << ::testing::PrintToString(sink.texts());
}

// A level line whose level passes the frame's hang guard holds the whole
// film while the level is read over frames: its clock, its actors and its
// later lines stop, frames pass showing what it showed, and once the level is
// read the film goes on as it would have. The wait is told nowhere.
TEST_F(cutscene_test, AFilmsLevelPastTheHangGuardHoldsTheWholeFilmUntilItIsRead)
{
    // What the film shows at the end of each of its ticks.
    struct seen {
        std::int32_t frame;
        int actor_x;
        lines text;
        bool level;
        std::uint32_t middle_pixel;
        bool operator==(const seen&) const = default;
    };
    const auto print = [](const seen& s) {
        return "frame " + std::to_string(s.frame) + ", actor at " + std::to_string(s.actor_x) + ", text " +
               ::testing::PrintToString(s.text) + (s.level ? ", level" : ", no level") + ", pixel " +
               std::to_string(s.middle_pixel);
    };
    // The film as frames drawn while a level is read see it: no level, the
    // actor where the tick before the line left it, no text.
    int held_frames = 0;
    bool held_as_it_was = true;
    set_runner_environment({.ticks = [this] { return now += 6; },
                            .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; },
                            .frame_drawn =
                                [&] {
                                    ++held_frames;
                                    held_as_it_was = held_as_it_was && !game::current_level() && actors().size() == 1 &&
                                                     actors()[0]->px() == 2 && game::state().speech_bubbles.empty();
                                }});
    // The ticks of a play, the first at index 1; at its third tick,
    // `waits()` makes the reads wait as it likes.
    const auto play_film = [&](const std::function<void()>& waits) {
        reset_level_caches();
        clear_tile_caches();
        data_budget::reset();
        game::reset();
        held_frames = 0;
        std::vector<seen> ticks(1);
        CutsceneInteraction c("create a 0 0 t 1 1 0\nadvance 2\nlevel fix/room 0 0\nset_text [read]\nadvance 3\n"
                              "set_text [after]\n",
                              false, "held");
        for (int t = 1; t <= 60; ++t) {
            data_budget::new_frame();
            if (t == 3)
                waits();
            pump({});
            const int ended = c.update();
            quorvin::fill_rect(0, 0, 640, 480, 0x00FF00FFu);
            c.draw(0);
            ticks.push_back({c.frame(), actors().empty() ? -1 : actors()[0]->px(), c.text_lines(),
                             game::current_level() != nullptr, pixel(300, 300) & 0xFFFFFFu});
            if (ended != 0)
                break;
        }
        return ticks;
    };
    corvane::test::log_capture sink{int(log_level::error)};
    const std::vector<seen> unheld = play_film([] {});
    EXPECT_EQ(held_frames, 0);
    // Worked out from the script: the level line runs at tick 3, its text
    // with it; the next text three ticks later, which ends the film.
    ASSERT_EQ(unheld.size(), 7u);
    EXPECT_EQ(unheld[2], (seen{2, 2, {}, false, 0})) << print(unheld[2]);
    EXPECT_EQ(unheld[3], (seen{3, 3, {"read"}, true, corvane::test::colour(0) & 0xFFFFFFu})) << print(unheld[3]);
    EXPECT_EQ(unheld[6].text, lines{"after"});

    struct row {
        const char* how;
        std::function<void()> waits;
        // The frames the film is held for at least.
        int frames;
    };
    const row rows[] = {
        {"the frame read as much as it may", [] { data_budget::charge(data_budget::hang_guard()); }, 1},
        // A frame that has read nothing reads one file at least: the level's
        // reads take a frame each.
        {"a hang guard that one file passes", [] { data_budget::set_hang_guard(1); }, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.how);
        held_as_it_was = true;
        const std::vector<seen> held = play_film(r.waits);
        EXPECT_GE(held_frames, r.frames);
        EXPECT_TRUE(held_as_it_was) << "nothing of the film ran while its level was read";
        ASSERT_EQ(held.size(), unheld.size());
        for (std::size_t t = 1; t < held.size(); ++t)
            EXPECT_EQ(held[t], unheld[t]) << "tick " << t << ": " << print(held[t]) << " for " << print(unheld[t]);
    }
    EXPECT_TRUE(sink.texts().empty()) << ::testing::PrintToString(sink.texts());
}

// A level that can never be had (the data's memory hard bound passed by its
// files alone) is told once for the film, however often the film plays, and
// the film goes on without a level at once, as it does for one that cannot
// be read.
TEST_F(cutscene_test, AFilmsLevelPastTheMemoryHardBoundIsToldOnceAndTheFilmGoesOn)
{
    reset_level_caches();
    game::reset();
    corvane::test::log_capture sink(2);
    for (int play = 0; play < 2; ++play) {
        CutsceneInteraction c("create a 0 0 t 0 1 0\nlevel fix/room 64 32\nset_text [After]\nadvance 2\n", false,
                              "vista");
        data_budget::set_memory_guard(16);
        data_budget::set_memory_hard_bound(16);
        cached_base::set_budget(16);
        EXPECT_EQ(tick(c), 0);
        data_budget::reset();
        cached_base::reset_budget();
        EXPECT_FALSE(game::current_level());
        EXPECT_EQ(game::state().view_x, 64);
        EXPECT_EQ(c.text_lines(), lines{"After"});
        EXPECT_EQ(actors()[0]->px(), 1) << "the actor waited with the film";
        EXPECT_EQ(tick(c), 0);
        EXPECT_EQ(tick(c), 1) << "the film ends as it would have";
    }
    const std::vector<std::string> told = sink.texts();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_THAT(told[0], ::testing::StartsWith("Cutscene 'vista': unable to read level 'fix/room': "));
    EXPECT_THAT(told[0], ::testing::HasSubstr("the memory of the game's data is full"));
}

class cutscene_run_test : public cutscene_test {
protected:
    void SetUp() override
    {
        cutscene_test::SetUp();
        const std::string root = boost::filesystem::current_path().string() + "/";
        corvane::test::write_file(root + "cutscenes/short.txt", "set_text [Hi]\nspeak * ffffff [Hm]\nadvance 3\n");
        corvane::test::write_file(root + "cutscenes/long.txt", "advance 100000\n");
    }
};

TEST_F(cutscene_run_test, PlayCutsceneRunsTheFilmAndGivesTheWorldBack)
{
    game::block_auto_save();
    current_music() = get_music("main");
    const entity_ref watcher(new recording_entity(5, 5));
    game::add_object(watcher);
    bool saving_blocked_meanwhile = false;
    bool music_stopped_meanwhile = false;
    at(elapsed() + 30, [&] {
        saving_blocked_meanwhile = !game::state().auto_save_allowed;
        music_stopped_meanwhile = !current_music();
    });
    play_cutscene("short");
    EXPECT_TRUE(saving_blocked_meanwhile);
    EXPECT_TRUE(music_stopped_meanwhile);
    EXPECT_TRUE(game::state().auto_save_allowed);
    EXPECT_TRUE(bubbles().empty()) << "the film's bubble went with it";
    EXPECT_EQ(game::all_objects(), std::vector<entity_ref>{watcher});
    EXPECT_TRUE(interaction_stack().empty());

    // The menu action skips a long one.
    key_at(elapsed() + 500, SDLK_ESCAPE);
    const std::uint32_t from = elapsed();
    play_cutscene("long");
    EXPECT_LT(elapsed() - from, 1000u);
}

// A film that cannot be found changes nothing: saving stays allowed (the
// game saves on), the music plays on and the world stays.
TEST_F(cutscene_run_test, AMissingFileChangesNothing)
{
    current_music() = get_music("main");
    const entity_ref watcher(new recording_entity(5, 5));
    game::add_object(watcher);
    bubbles().push_back(std::make_shared<speech_bubble>(watcher, 0, 0, "Wait", 0xffffff, false, entity_ref(), 0,
                                                        std::vector<std::string>()));
    for (const char* name : {"missing", "../cutscenes/short", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(play_cutscene(name), file_not_found);
        EXPECT_TRUE(game::state().auto_save_allowed);
        EXPECT_EQ(current_music(), get_music("main"));
        EXPECT_EQ(game::all_objects(), std::vector<entity_ref>{watcher});
        EXPECT_EQ(bubbles().size(), 1u);
    }
}

TEST_F(cutscene_run_test, AnErrorWhileRunningStillGivesTheWorldBack)
{
    const std::string root = boost::filesystem::current_path().string() + "/";
    corvane::test::write_file(root + "cutscenes/broken.txt",
                              "create a 0 0 t 0\nlevel fix/room\nstory_box ffffff [Hi]\n");
    set_cutscene_environment({.story_box = [](const std::string&, std::int32_t, const ui_tile*) -> bool {
        throw file_not_found("tilesets/gone.quorvin_tileset");
    }});
    auto before = std::make_shared<Level>();
    before->primary_map = std::make_shared<TileMap>("empty");
    game::set_current_level(before);
    const entity_ref watcher(new recording_entity(5, 5));
    game::add_object(watcher);
    game::set_view(70, 80);
    EXPECT_THROW(play_cutscene("broken"), file_not_found);
    EXPECT_EQ(game::all_objects(), std::vector<entity_ref>{watcher});
    EXPECT_EQ(game::current_level(), before);
    EXPECT_EQ(game::state().view_x, 70);
    EXPECT_TRUE(game::state().auto_save_allowed) << "the game saves again";
    EXPECT_TRUE(interaction_stack().empty());
}

// A level that cannot be read is logged, naming the film and the level, and
// the film goes on without a level, as it does for a name that is no level.
// Played again, the film tells it no more: the repeat is counted.
TEST_F(cutscene_run_test, ALevelThatCannotBeReadIsLoggedAndTheFilmGoesOn)
{
    const std::string root = boost::filesystem::current_path().string() + "/";
    corvane::test::write_file(root + "areas/garbled.txt", std::string("\xFE\xFF\xDC\x00", 4));
    struct row {
        const char* level;
        std::string error;
    };
    const std::string prefix = "Cutscene 'backdrop': unable to read level '";
    const row rows[] = {
        {"gone/room", prefix + "gone/room': corvane::file_not_found (file 'areas/gone.txt')"},
        {"fix/nosuch", prefix + "fix/nosuch': Room not found in area: 'nosuch'"},
        {"garbled/room", prefix + "garbled/room': corvane::data_error: Invalid UTF-16 text: unpaired surrogate "
                                  "0xDC00 at byte 2 (file 'areas/garbled.txt')"},
        {"nowhere", "Level does not exist: 'nowhere'"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.level);
        const std::string script =
            std::string("level fix/room\nadvance\nlevel ") + r.level + " 64 32\nset_text [After]\nadvance 2\n";
        // Each row's film is another of the same name: told as if alone.
        forget_all_told_places();
        corvane::test::log_capture sink(3);
        const corvane::test::left_out_lines left_out;
        {
            CutsceneInteraction c(script, false, "backdrop");
            play(c, 2);
            EXPECT_FALSE(game::current_level());
            EXPECT_EQ(game::state().view_x, 64);
            EXPECT_EQ(c.text_lines(), lines{"After"});
            EXPECT_EQ(play(c, 5), 1) << "the film ends as it would have";
        }
        // Played by name, as the intro and the title's films are: the film
        // ends by itself and the program goes on.
        corvane::test::write_file(root + "cutscenes/backdrop.txt", script);
        EXPECT_NO_THROW(play_cutscene("backdrop"));
        EXPECT_EQ(sink.texts(), (lines{r.error}));
        EXPECT_EQ(left_out.counted(), 1u);
        EXPECT_TRUE(interaction_stack().empty());
    }
}

// An entity's event starting a film in the middle of the game's pass over
// the entities: the lists are taken away under the pass, which stops there,
// and given back whole afterwards.
TEST_F(cutscene_run_test, StartedFromInsideTheTick)
{
    std::vector<std::string> updated;
    for (const char* tag : {"first", "speaker", "last"}) {
        auto* e = new recording_entity(0, 0, -1, 16, tag);
        e->updates_log = &updated;
        if (std::string(tag) == "speaker")
            e->on_update = [](recording_entity&) { play_cutscene("short"); };
        game::add_object(entity_ref(e));
    }
    game::for_each_entity(game::state().entities, [](entity& e) { e.update(); });
    EXPECT_EQ(updated, (lines{"first", "speaker"}));
    EXPECT_EQ(game::state().entities.size(), 3u);
    EXPECT_EQ(game::state().spatial.size(), 3u);
    updated.clear();
    game::for_each_entity(game::state().entities, [](entity& e) {
        if (static_cast<recording_entity&>(e).tag() != "speaker")
            e.update();
    });
    EXPECT_EQ(updated, (lines{"first", "last"}));
}

TEST_F(cutscene_run_test, TheBuiltinPlaysIt)
{
    const compiled_function f = compile_game_script("play_cutscene(\"short\")\n$after = 1\n");
    GenericExecutionContext context({}, value(0));
    const std::uint32_t from = elapsed();
    call_function(f, context, {});
    EXPECT_EQ(game::game_flag("after"), 1);
    // Four ticks of 20 ms.
    EXPECT_GE(elapsed() - from, 60u);
}

// A film played by a game's script, naming a sound and a song that the data
// lacks and a sound that it holds damaged, with the audio on: each is told
// once, however often the film plays, the film plays to its end and the
// script goes on after it.
TEST_F(cutscene_run_test, AFilmWhoseSoundsAndSongTheDataCannotGivePlaysToItsEndAndItsScriptGoesOn)
{
    class mute_driver : public audio::device_impl {
    public:
        audio::stream_ptr create_stream(std::unique_ptr<audio::source>) override { return {}; }
    };
    audio_device().open(std::make_unique<mute_driver>());
    effects_enabled() = true;
    music_enabled() = true;
    const std::string root = boost::filesystem::current_path().string() + "/";
    corvane::test::write_file(root + "sounds/cracked.opus", "not an opus file");
    corvane::test::write_file(root + "cutscenes/noisy.txt", "play_music nosong\nplay_sound nosound\nplay_sound "
                                                            "cracked\nadvance 2\nset_text [The end]\nadvance 2\n");
    corvane::test::log_capture sink(3);
    const compiled_function f = compile_game_script("play_cutscene(\"noisy\")\n$after = $after + 1\n");
    for (int i = 0; i < 3; ++i) {
        GenericExecutionContext context({}, value(0));
        EXPECT_NO_THROW(call_guarded(f, context, {}, "update"));
    }
    EXPECT_EQ(game::game_flag("after"), 3) << "the script went on after each film";
    const std::vector<std::string> told = sink.texts();
    ASSERT_EQ(told.size(), 4u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], "Unable to find file 'music/nosong.it'.");
    EXPECT_EQ(told[1], "Unable to find file 'sounds/nosound.opus'.");
    EXPECT_EQ(told[3], "corvane::data_error: Not an opus file. (file 'sounds/cracked.opus')");
    EXPECT_TRUE(interaction_stack().empty());
    close_audio();
}

} // namespace
} // namespace corvane::quorvin::test
