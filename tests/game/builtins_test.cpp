// What the game's built-ins do when scripts call them: arithmetic, min and
// max over objects, items, flags, life and mana, entities and lists, the
// overlay text, the level kind, the end of the game and the log. (The table of
// names and the context's variables and globals are in builtin_table_test.cpp;
// the built-ins that open windows are in inventory_menus_test.cpp.)

#include "engine/game/game_builtins.hpp"
#include "files.hpp"

#include "game_script_support.hpp"
#include "item_test_support.hpp"

#include "../audio/audio_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/player.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/function.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "runtime/user_folder.hpp"
#include "util/fs/node.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace corvane::quorvin::test {
namespace {

const char* const beyond_a_string =
    "log: the format asks for a width, precision or position beyond the 65536 bytes of a "
    "string";

class Builtins : public item_test {
protected:
    // Runs the lines as a "game.txt" script in a fresh context with "arg" 0.
    value run(const std::string& source) { return run_game_script(source); }
    value eval(const std::string& expression) { return run("return " + expression + "\n"); }
};

TEST_F(Builtins, Arithmetic)
{
    const struct {
        const char* call;
        std::int32_t result;
    } cases[] = {
        {"div_round(7, 2)", 4},
        {"div_round(5, 2)", 3},
        {"div_round(-5, 2)", -2},
        {"div_round(7, -2)", -3},
        {"div_round(-7, -2)", 4},
        {"div_round(6, 3)", 2},
        {"div_round(2147483647, 1)", 2147483647},
        {"div_round(-2147483647 - 1, 2147483647)", -1},
        // 2 ** 31 does not fit: it wraps as 32-bit arithmetic does.
        {"div_round(-2147483647 - 1, -1)", std::numeric_limits<std::int32_t>::min()},
        {"div_round(1, 0)", 0},
        {"pow(2, 0)", 1},
        {"pow(0, -3)", 1},
        {"pow(-3, 3)", -27},
        {"pow(2, 31)", std::numeric_limits<std::int32_t>::min()},
        {"pow(2, 32)", 0},
        // 3 ** 40 = 12157665459056928801, modulo 2 ** 32.
        {"pow(3, 40)", 689956897},
        {"pow(1, 2147483647)", 1},
        {"abs(-5)", 5},
        {"abs(5)", 5},
        {"abs(-2147483647 - 1)", std::numeric_limits<std::int32_t>::min()},
        {"min(3, 1, 2)", 1},
        {"max(3, 1, 2)", 3},
        {"max(1, \"text\", 5)", 5},
    };
    corvane::test::log_capture sink;
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.call).to_int(), c.result) << c.call;
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"div_round: division by zero (1 / 0)"});
}

TEST_F(Builtins, MinAndMaxOverObjects)
{
    game::create_player(100, 100, 2);
    const object* player = game::player().get();
    EXPECT_EQ(eval("min(player(), 1)").object_ptr(), player);
    EXPECT_EQ(eval("max(player(), 1, 9)").object_ptr(), player);
    EXPECT_EQ(eval("max(1, player(), 5)").to_int(), 5);
    EXPECT_EQ(eval("min(4, player(), 5)").to_int(), 4);
    EXPECT_EQ(eval("player()").object_ptr(), player);
    game::state().player.reset();
    EXPECT_FALSE(eval("player()").is_object());
}

TEST_F(Builtins, ItemsAndEquipment)
{
    // A new kind is equipped when its place is free; a second copy is not.
    run("player_receive(\"MEDAL_A\")\nplayer_unequip(\"MEDAL_A\")\nplayer_receive(\"MEDAL_A\")\n");
    EXPECT_EQ(eval("player_has(\"MEDAL_A\")").to_int(), 2);
    EXPECT_EQ(eval("player_has_equipped(\"MEDAL_A\")").to_int(), 0);
    run("player_receive(\"MEDAL_B\", 3)\n");
    EXPECT_EQ(eval("player_has_equipped(\"MEDAL_B\")").to_int(), 1);
    run("player_receive(\"RING_A\", 0)\nplayer_receive(\"RING_B\", -2)\n");
    EXPECT_EQ(eval("player_has_equipped(\"RING_A\")").to_int(), 0) << "nothing received";
    EXPECT_EQ(eval("player_has(\"RING_B\")").to_int(), -2);
    EXPECT_EQ(eval("player_has_equipped(\"RING_B\")").to_int(), 0);
    run("player_equip(\"RING_C\")\n");
    EXPECT_EQ(eval("player_has_equipped(\"RING_C\")").to_int(), 1) << "equipped without being carried";

    // player_unequip only takes off what is worn, so its script runs only then.
    corvane::test::log_capture sink;
    run("player_unequip(\"RING_A\")\nplayer_unequip(\"RING_C\")\n");
    EXPECT_EQ(traces(sink), std::vector<std::string>{"unequip RING_C"});

    try {
        run("player_has(\"NOPE\")\n");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal item name: 'NOPE'");
    }
}

TEST_F(Builtins, FlagsLifeManaAndRequests)
{
    game::state().current_level_name = "cave/a";
    game::state().life = 3;
    game::state().mana = 1;
    run("mhp = 40\nmmp = 12\nsave_game_state()\nset_flag(7)\nopen_door(2)\nenter_level(\"cave/b\", 4)\n"
        "$frames = game_frame()\n");
    EXPECT_EQ(game::state().life, 40);
    EXPECT_EQ(game::state().mana, 12);
    EXPECT_TRUE(game::state().auto_save_requested);
    EXPECT_TRUE(game::level_flag(7));
    EXPECT_TRUE(game::door_open(2));
    EXPECT_EQ(game::state().pending_level_name, "cave/b");
    EXPECT_EQ(game::state().pending_entry, 4);
    EXPECT_EQ(eval("mhp + mmp").to_int(), 52);
    game::state().frame = 77;
    EXPECT_EQ(eval("game_frame()").to_int(), 77);

    game::state().level_flags.set("cave/b", 1);
    game::state().level_flags.set("cave/b", 2);
    run("clear_level_flags(\"cave/b\")\n");
    EXPECT_EQ(game::state().level_flags.count("cave/b"), 0u);
    EXPECT_TRUE(game::level_flag(7));
    run("clear_level_flags()\n");
    EXPECT_FALSE(game::level_flag(7));
}

TEST_F(Builtins, ObjectListsAndItemsInTheWorld)
{
    object_ref<recording_entity> near(new recording_entity(50, 50));
    object_ref<recording_entity> far(new recording_entity(500, 50));
    game::add_object(near);
    game::add_object(far);

    const value all = eval("get_objects()");
    const auto* list = dynamic_cast<list_object*>(all.object_ptr());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items().size(), 2u);
    const value in_rect = eval("get_objects_in(0, 0, 100, 100)");
    list = dynamic_cast<list_object*>(in_rect.object_ptr());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items().size(), 1u);
    EXPECT_EQ(list->items()[0].object_ptr(), near.get());
    EXPECT_EQ(eval("get_objects_in(0, 0, 100, 100).length()").to_int(), 1);

    game::state().current_level_name = "cave/a";
    const value made = eval("create_item(64, 96, 5, \"PEBBLE\", 3, 2, -4)");
    const auto* item = dynamic_cast<InventoryObject*>(made.object_ptr());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->item(), pebble);
    EXPECT_EQ(item->count(), 3);
    EXPECT_EQ(item->dx(), 2);
    EXPECT_EQ(item->dy(), -4);
    EXPECT_EQ(item->px(), 64);
    EXPECT_EQ(item->py(), 96);
    EXPECT_EQ(item->flag_id(), 5);
    EXPECT_TRUE(game::level_flag(5));
    EXPECT_EQ(game::all_objects().size(), 3u);
    const auto* plain = dynamic_cast<InventoryObject*>(eval("create_item(0, 0, -1, \"GOLD_COIN\")").object_ptr());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->count(), 1);
    EXPECT_EQ(plain->dx(), 0);
    EXPECT_EQ(plain->dy(), 0);
    EXPECT_THROW(eval("create_item(0, 0, -1, \"NOPE\")"), std::runtime_error);
    // (The overland creators are in overland_test.cpp.)
}

TEST_F(Builtins, OverlayTextAndTheLevelKind)
{
    archive.put("fonts/VeraSeBd.ttf",
                corvane::test::read_file("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf"));
    EXPECT_FALSE(eval("set_overlay_text(\"The hollow\")").is_object());
    EXPECT_EQ(game::state().overlay_text, "The hollow");
    EXPECT_EQ(game::state().overlay_countdown, 100);
    run("set_overlay_text(\"Deeper\", 30)\n");
    EXPECT_EQ(game::state().overlay_countdown, 30);

    EXPECT_EQ(eval("is_current_level_overland()").to_int(), 0) << "no level";
    auto level = std::make_shared<Level>();
    level->primary_map = std::make_shared<TileMap>("empty");
    level->flags = Level::overland_flag | Level::wrap_h_flag;
    game::set_current_level(level);
    EXPECT_EQ(eval("is_current_level_overland()").to_int(), 1);
    level->flags = Level::wrap_h_flag;
    EXPECT_EQ(eval("is_current_level_overland()").to_int(), 0);
}

TEST_F(Builtins, EndGameLeavesTheMarkerAndEndsTheGame)
{
    archive.put("completed.txt", "The frost heart shines.\n");
    game::create_player(10, 10, 2);
    run("end_game()\n");
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_TRUE(game::state().game_over);
    EXPECT_TRUE(game::all_objects().empty());
    fs::flush_all();
    EXPECT_EQ(corvane::test::read_file(user_data_os_directory() / "completed.txt"), "The frost heart shines.\n");
}

// A marker that cannot be written (a folder in the way of its name) is told
// in the error log; the game ends all the same.
TEST_F(Builtins, AMarkerThatCannotBeWrittenIsToldAndTheGameEnds)
{
    corvane::test::log_capture sink;
    archive.put("completed.txt", "The frost heart shines.\n");
    boost::filesystem::create_directories(user_data_os_directory() / "completed.txt" / "inside");
    game::create_player(10, 10, 2);
    run("end_game()\n");
    fs::flush_all();
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_TRUE(boost::filesystem::is_directory(user_data_os_directory() / "completed.txt" / "inside"));
    const std::vector<std::string> errors = sink.texts_from(3);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) {
                                return e.find("completed.txt") != std::string::npos &&
                                       e.find("a folder of that name is in the way") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(errors);
}

TEST_F(Builtins, LogFormatsTheScriptsValues)
{
    corvane::test::log_capture sink;
    run("log(\"%s has %d coins, %s\", \"Tavia\", 12, [1, 2])\nlog(\"100%% plain\")\nlog(\"%2% before %1%\", 1, 2)\n");
    EXPECT_EQ(sink.with(1), (std::vector<std::string>{"Tavia has 12 coins, [1, 2]", "100% plain", "2 before 1"}));
    const struct {
        const char* call;
        const char* message;
    } faults[] = {
        {"log(\"%s and %s\", 1)", "log: the format \"%s and %s\" does not match its arguments (1 given): "},
        {"log(\"%s\", 1, 2)", "log: the format \"%s\" does not match its arguments (2 given): "},
        {"log(\"%\")", "log: the format \"%\" does not match its arguments (0 given): "},
        // Widths, precisions and positions beyond one string are refused before
        // anything is formatted (Boost would pad to two gigabytes first).
        {"log(\"%|2147483647|x\", 1)", beyond_a_string},
        {"log(\"%|1000000000|x\", 1)", beyond_a_string},
        {"log(\"%1000000000s\", 1)", beyond_a_string},
        {"log(\"%|65537|x\", 1)", beyond_a_string},
        {"log(\"%-65537.2s!\", 1)", beyond_a_string},
        {"log(\"%.99999999999s\", 1)", beyond_a_string},
        {"log(\"%99999999999%\", 1)", beyond_a_string},
        {"log(\"%|70000$s|\", 1)", beyond_a_string},
        {"log(\"%|1|%|70000t|\", 1)", beyond_a_string},
    };
    for (const auto& f : faults) {
        try {
            run(std::string(f.call) + "\n");
            ADD_FAILURE() << f.call << " was logged";
        } catch (const scripting_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(f.message, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(sink.with(1).size(), 3u);

    // Within a string, padding is what the format asks for.
    run("log(\"%|8||%-4s|%|.2s|\", 1, 2, \"abc\")\nlog(\"%65536s\", \"x\")\n");
    EXPECT_EQ(sink.with(1)[3], "       1|2   |ab");
    EXPECT_EQ(sink.with(1)[4], std::string(65535, ' ') + "x");
}

TEST_F(Builtins, LogCountsItsLineAsAStringOfItsSize)
{
    // The most the line can take is counted before Boost formats it: beyond
    // one string the run stops, as concatenation does; so does an argument
    // whose text form is too long.
    const struct {
        const char* call;
        const char* reason;
    } cases[] = {
        {"log(\"%|40000|s%|40000|s\", 1, 2)", "String too long"},
        {"log(\"%1%%1%%1%\", s)", "String too long"},
        {"log(\"%s\", [s, s, s])", "String too long"},
        {"log(\"%s%s%s\", s, s, s)", "String too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        reset_guarded_scripts();
        corvane::test::log_capture sink;
        run_game_script_guarded(std::string("s = \"") + std::string(30000, 'x') + "\"\n" + c.call + "\n", "test");
        EXPECT_EQ(sink.texts(),
                  std::vector<std::string>{std::string("Script stopped (t.txt line 1, event 'test'): ") + c.reason});
    }
    reset_guarded_scripts();
}

TEST_F(Builtins, CreationsThatAFullWorldRefusesGiveNothing)
{
    // The monster holds itself through a list in its aux0; the dropper drops a
    // pebble with a level flag as it is made.
    archive.put("monsters/self_holder.txt", "on init:\n    aux0 = [self]\n");
    archive.put("monsters/dropper.txt", "on init:\n    drop_item(\"PEBBLE\", 13)\n");
    get_monster_desc("dropper"); // Its script's string, read before counting.
    game::state().current_level_name = "cave/a";
    for (std::size_t i = 0; i < max_entities_from_scripts; ++i)
        game::add_object(entity_ref(new recording_entity(0, 0)));
    game::set_level_flag(11, true);
    item_index("PEBBLE"); // The item table, with its scripts, read before counting.
    const std::int64_t memory = script_memory_used();

    const char* const calls[] = {
        "create_monster(10, 10, \"self_holder\")",
        "create_monster_with_id(10, 10, 7, \"self_holder\")",
        "create_item(0, 0, 8, \"PEBBLE\")",
        "create_item(0, 0, 11, \"PEBBLE\")",
        "create_corpse(0, 0, 9, 1, 2, \"items\", 0)",
        "create_transfer_point(0, 0, 10, \"cave/b\", 0)",
        "create_flying_transfer_point(0, 0, 12, \"cave/b\", 0)",
        "create_boat(0, 0)",
        "create_dragon(0, 0)",
        "create_monster(10, 10, \"dropper\")",
    };
    reset_guarded_scripts();
    corvane::test::log_capture sink;
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const value made = run_game_script_guarded(std::string("return ") + call + "\n", "test");
        EXPECT_FALSE(made.is_object());
        EXPECT_EQ(made.to_int(), 0);
    }
    EXPECT_EQ(game::state().entities.size(), max_entities_from_scripts);
    // The flags of what was not made are as they were: a map code makes it again later.
    for (const int flag : {7, 8, 9, 10, 12, 13})
        EXPECT_FALSE(game::level_flag(flag)) << flag;
    EXPECT_TRUE(game::level_flag(11)) << "set before";
    // The monsters let go of their lists, which held them: nothing is left behind.
    EXPECT_EQ(script_memory_used(), memory);
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{"The world holds 4096 entities: scripts add no more"});
    reset_guarded_scripts();
    reset_monster_descriptions();
}

// A creation that the step limit stops at any point of its making or entry
// (the arguments, the monster's init, the crowd test of its entry) was not
// made: for every budget, either
// the whole entity stands in the world with its level flag set, or the world,
// the flag and the memory account are as before the call.
TEST_F(Builtins, ACreationStoppedAtAnyStepLeavesNothingHalfMade)
{
    // The monster holds itself through a list in its aux0.
    archive.put("monsters/self_holder.txt", "on init:\n    aux0 = [self]\n");
    game::state().current_level_name = "cave/a";
    item_index("PEBBLE"); // The item table, with its scripts, read before counting.
    // Four targets named by 200 bytes each.
    const std::string level = "\"a/" + std::string(198, 'b') + "\"";
    const std::string targets = level + ", 0, " + level + ", 1, " + level + ", 2, " + level + ", 3)";
    const struct {
        std::string call;
        std::int32_t flag;
    } cases[] = {
        {"create_monster_with_id(10, 10, 7, \"self_holder\")", 7}, {"create_transfer_point(0, 0, 10, " + targets, 10},
        {"create_flying_transfer_point(0, 0, 12, " + targets, 12}, {"create_item(0, 0, 8, \"PEBBLE\")", 8},
        {"create_corpse(0, 0, 9, 1, 2, \"items\", 0)", 9},
    };
    corvane::test::log_capture sink;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::int64_t empty_world = script_memory_used();
        // Four entities that may be solid or take damage where it is made: the
        // crowd test of its entry looks at them.
        for (int i = 0; i < 4; ++i)
            game::add_object(entity_ref(new recording_entity(10, 10)));
        const std::int64_t memory = script_memory_used();
        std::int64_t budget = 1;
        for (; budget < 4000; ++budget) {
            SCOPED_TRACE("a budget of " + std::to_string(budget) + " steps");
            reset_guarded_scripts();
            {
                const step_limit steps(budget);
                run_game_script_guarded(c.call + "\n", "test");
            }
            const bool made = game::state().entities.size() == 5;
            EXPECT_EQ(game::level_flag(c.flag), made);
            if (made)
                break;
            ASSERT_EQ(game::state().entities.size(), 4u);
            EXPECT_EQ(script_memory_used(), memory);
        }
        EXPECT_LT(budget, 4000) << "never made";
        // What was made goes as one leaving the world: nothing is left behind.
        game::clear_entities();
        game::set_level_flag(c.flag, false);
        EXPECT_EQ(script_memory_used(), empty_world);
    }
    reset_guarded_scripts();
    reset_monster_descriptions();
}

// A speak that is refused (its words and answers longer than a string, the
// run's steps spent checking them) keeps the conversation showing.
TEST_F(Builtins, ARefusedSpeakKeepsTheBubbleShowing)
{
    game::create_player(10, 10, 2);
    // A string of 32 KiB in s.
    const std::string with_s =
        "s = \"x\"\nfor a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]:\n    s = s + s\n";
    const struct {
        const char* what;
        std::string lines;
        // The run's budget.
        std::int64_t steps;
        const char* reason;
    } refused[] = {
        {"words and an answer of 64 KiB together", with_s + "player().speak(s, 0, player(), 0, s + \"!\")\n",
         script_run_steps, "String too long"},
        {"words of 32 KiB checked with 5,000 steps left", with_s + "player().speak(s, 0)\n", 5000,
         "Step limit exceeded"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        reset_guarded_scripts();
        run_game_script_guarded("player().speak(\"Will you help me?\", 0)\n", "test");
        ASSERT_EQ(game::state().speech_bubbles.size(), 1u);
        const std::shared_ptr<speech_bubble> showing = game::state().speech_bubbles.front();
        corvane::test::log_capture sink;
        {
            const step_limit steps(r.steps);
            run_game_script_guarded(r.lines, "test");
        }
        EXPECT_EQ(sink.texts_from(3),
                  std::vector<std::string>{std::string("Script stopped (t.txt line 1, event 'test'): ") + r.reason});
        ASSERT_EQ(game::state().speech_bubbles.size(), 1u);
        EXPECT_EQ(game::state().speech_bubbles.front(), showing);
        game::state().speech_bubbles.clear();
    }
    reset_guarded_scripts();
}

// An audio driver that plays nothing, whose streams only keep their sources.
class quiet_driver : public audio::device_impl {
public:
    audio::stream_ptr create_stream(std::unique_ptr<audio::source> played) override
    {
        return audio::stream_ptr(new audio::testing::plain_stream(std::move(played)));
    }
};

// What a sound costs a script is the same whatever the player's sound
// settings: with effects on, off, or no device at all.
TEST_F(Builtins, ASoundCostsTheSameStepsWithTheSoundOnAndOff)
{
    archive.put("sounds/boom.opus", audio::testing::read_file(audio::testing::fixture_path("square_4800.opus")));
    archive.put("monsters/noisy.txt", "on init:\n    play_sound(\"boom\")\n    play_displaced_sound(\"boom\", 8, 0)\n");
    // Each run makes the monster in an empty world.
    const auto steps_of_a_noisy_monster = [] {
        game::clear_entities();
        reset_guarded_scripts();
        const std::int64_t budget = 1'000'000;
        const step_limit steps(budget);
        run_game_script_guarded("create_monster(10, 10, \"noisy\")\n", "test");
        return budget - steps_left();
    };
    const struct {
        const char* what;
        bool device;
        bool effects;
    } settings[] = {
        {"no device", false, false},
        {"effects off", true, false},
        {"effects on", true, true},
    };
    steps_of_a_noisy_monster(); // The description read.
    std::vector<std::int64_t> charged;
    corvane::test::log_capture sink;
    for (const auto& s : settings) {
        SCOPED_TRACE(s.what);
        reset_audio_state();
        if (s.device)
            audio_device().open(std::make_unique<quiet_driver>());
        effects_enabled() = s.effects;
        sink.clear();
        charged.push_back(steps_of_a_noisy_monster());
        // The second run plays the sound read and decoded by the first.
        EXPECT_EQ(steps_of_a_noisy_monster(), charged.back());
        // Played: its line is told once (reset_audio_state forgets it).
        EXPECT_EQ(sink.with(0, "Loading sound file (boom)").size(), s.effects ? 1u : 0u) << "played";
        EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{});
    }
    EXPECT_EQ(charged[1], charged[0]);
    EXPECT_EQ(charged[2], charged[0]);
    // Each sound costs more than a line logged: the lines that tell of it with the sound on.
    EXPECT_GT(charged[0], 2 * logged_line_steps);
    reset_audio_state();
    reset_guarded_scripts();
    reset_monster_descriptions();
}

// What the game keeps for a script after its run (a speech bubble's words and
// answers, the overlay text) stays in the script memory account while it is
// kept; a bubble is held to the one-string limit as a whole. A name that the
// game would keep in a saved entity or a cache is refused when it names nothing
// of the game's (a level name longer than any, a tileset that does not exist),
// and a made-up sound name is not kept.
TEST_F(Builtins, WhatTheGameKeepsForAScriptIsCountedAndNamesOfNothingAreRefused)
{
    game::create_player(10, 10, 2);
    // A string of 32 KiB in s.
    const std::string with_s =
        "s = \"x\"\nfor a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]:\n    s = s + s\n";
    const std::int64_t before = script_memory_used();
    reset_guarded_scripts();
    corvane::test::log_capture sink;

    run_game_script_guarded(with_s + "player().speak(s, 0)\n", "test");
    ASSERT_EQ(game::state().speech_bubbles.size(), 1u);
    EXPECT_GE(script_memory_used() - before, 32768) << "the bubble's words";
    game::state().speech_bubbles.clear();
    EXPECT_EQ(script_memory_used(), before);

    // Each answer counts as the menu item it becomes: 256 empty answers hold
    // a string's worth.
    const std::string with_256_answers = "c = [\"\"]\nfor a in [1, 2, 3, 4, 5, 6, 7, 8]:\n    c.append(*c)\n";
    run_game_script_guarded(with_256_answers + "player().speak(\"\", 0, player(), 0, *c)\n", "test");
    ASSERT_EQ(game::state().speech_bubbles.size(), 1u);
    EXPECT_GE(script_memory_used() - before, 65536) << "the bubble's answers";
    game::state().speech_bubbles.clear();
    EXPECT_EQ(script_memory_used(), before);

    run_game_script_guarded(with_s + "set_overlay_text(s)\n", "test");
    EXPECT_GE(script_memory_used() - before, 32768) << "the overlay text";
    game::clear_overlay_text();
    EXPECT_EQ(script_memory_used(), before);

    const std::string name_256 = std::string(252, 'a') + "/b00";
    const struct {
        const char* what;
        std::string lines;
        std::string error;
    } refused[] = {
        {"words and an answer of 64 KiB together", with_s + "player().speak(s, 0, player(), 0, s + \"!\")\n",
         "Script stopped (t.txt line 1, event 'test'): String too long"},
        {"a word and 256 empty answers", with_256_answers + "player().speak(\"x\", 0, player(), 0, *c)\n",
         "Script stopped (t.txt line 1, event 'test'): String too long"},
        {"a level name of 257 bytes",
         "create_transfer_point(0, 0, -1, \"" + name_256 + "c\", 1, \"a/b\", 1, \"a/b\", 1, \"a/b\", 1)\n",
         "Script error (t.txt line 1, event 'test'): Level name longer than 256 bytes: '" + name_256.substr(0, 64) +
             "...'"},
        {"a tileset name that leaves the archive's folder", "create_corpse(0, 0, -1, 1, 2, \"../items\", 0)\n",
         "Script error (t.txt line 1, event 'test'): create_corpse: no tileset '../items'"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        reset_guarded_scripts();
        sink.clear();
        const std::size_t entities = game::state().entities.size();
        run_game_script_guarded(r.lines, "test");
        EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{r.error});
        EXPECT_EQ(game::state().entities.size(), entities) << "nothing made";
        EXPECT_TRUE(game::state().speech_bubbles.empty());
        EXPECT_EQ(script_memory_used(), before);
    }
    // The longest name the game keeps, and a tileset of the game.
    sink.clear();
    run_game_script_guarded(
        "create_transfer_point(0, 0, -1, \"" + name_256 +
            "\", 1, \"a/b\", 1, \"a/b\", 1, \"a/b\", 1)\ncreate_corpse(0, 0, -1, 1, 2, \"items\", 0)\n",
        "test");
    EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{});
    EXPECT_EQ(game::all_objects().size(), 3u) << "the heroine, the point and the corpse";

    // A monster that plays sounds of made-up names (a list's text form each).
    archive.put("monsters/noisy.txt", "on init:\n    for a in [1, 2, 3, 4, 5, 6, 7, 8]:\n"
                                      "        play_sound([a, \"boom\"])\n        play_displaced_sound([a], 0, 0)\n");
    reset_audio_state();
    create_monster(10, 10, "noisy", value());
    EXPECT_TRUE(audio_state().sound_cache.empty());
    reset_audio_state();
    reset_guarded_scripts();
    reset_monster_descriptions();
}

} // namespace
} // namespace corvane::quorvin::test
