// The game tick: the order of its steps with recording entities and injected
// action states, the active area, level changes, the end of a game in the
// middle of a tick, the game's own keys, save points, the failure messages of
// each step, and the pause, death and inventory menus run through the
// interaction runner with pushed keys.

#include "play_test_support.hpp"

#include "child_process.hpp"
#include "files.hpp"
#include "game_script_support.hpp"
#include "held_frames.hpp"
#include "left_out_lines.hpp"
#include "playtest_driver.hpp"

#include "../ui/ui_run_support.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/deserializer.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <SDL_keycode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace corvane::quorvin::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The world of the tick tests: room "cave/room" (60 × 40 tiles, entry 0 at
// (10, 10), door 3 with a picture at (12, 10), map code 41 at (14, 10), whose
// script fails), room "cave/next" whose entry event leaves a trace, and rooms
// "cave/ping" and "cave/pong" whose entry events enter each other.
const char* const cave_area = R"(on map_code 41:
    player_receive("NO_SUCH_ITEM")
room room:
    layer room primary
    door 3 room 0 pic 0
room next:
    layer next primary
    on entry:
        log("trace entry next")
room ping:
    layer next primary
    on entry:
        log("trace ping")
        enter_level("cave/pong", 0)
room pong:
    layer next primary
    on entry:
        log("trace pong")
        enter_level("cave/ping", 0)
)";

// A healing potion whose use leaves a trace.
const char* const potion_items = R"(item HEALING_POTION:
    appearance items 0
    text "Potion."
    on use:
        log("trace potion")
        return 0
)";

// The flag id of the failing map code's cell (14, 10).
constexpr std::int32_t trap_flag = (14 + 10 * 4096) * 8;

std::string room_bytes() { return coded_map("t", 60, 40, {{10, 10, 16}, {12, 10, 19}, {14, 10, 41}}); }
std::string next_bytes() { return coded_map("t", 20, 15, {{5, 5, 16}}); }

class GameTick : public play_test {
protected:
    void SetUp() override
    {
        map("room", room_bytes());
        map("next", next_bytes());
        area("cave", cave_area);
        game.put("items.txt", potion_items);
        // The failing cell stays quiet until a test clears its flag.
        game::state().level_flags.set("cave/room", trap_flag);
        game::enter_level("cave/room", 0);
        // The view (16, 96): the active area is columns 0..39 and rows 0..32
        // (x below 1280 and y below 1056 pixels).
        ASSERT_EQ(game::state().view_x, 16);
        ASSERT_EQ(game::state().view_y, 96);
        game::state().life = game::state().max_life = 10;
        log.clear();
    }

    object_ref<recording_entity> add(int x, int y, const std::string& tag, int flag = -1)
    {
        object_ref<recording_entity> e(new recording_entity(x, y, flag, 16, tag));
        e->updates_log = &updates;
        game::add_object(e);
        return e;
    }

    static bool listed(const entity_ref& e)
    {
        const auto& list = game::state().entities;
        const auto& spatial = game::state().spatial;
        const bool in_list = std::find(list.begin(), list.end(), e) != list.end();
        const bool in_spatial = std::find(spatial.begin(), spatial.end(), e) != spatial.end();
        EXPECT_EQ(in_list, in_spatial);
        return in_list;
    }

    // A room of four layers, each a map of its own over a tileset of its own
    // of `pictures` tiles, whose door 0 leads to `other` (entry 0 at cell (5, 5)).
    void layered_room(const std::string& area_name, const std::string& other, int pictures)
    {
        std::string room = "room r:\n    door 0 " + other + " 0\n";
        for (int i = 0; i < 4; ++i) {
            const std::string k = area_name + std::to_string(i);
            game.put("tilesets/" + k + ".quorvin_tileset",
                     plain_tileset(std::vector<std::uint32_t>(std::size_t(pictures), 0x00808080)));
            map(k, coded_map(k, 40, 30, {{5, 5, 16}}));
            room += "    layer " + k + (i == 1 ? " primary\n" : " normal\n");
        }
        area(area_name, room);
    }

    std::vector<std::string> updates;
};

TEST_F(GameTick, AnEntityKilledEarlierInTheTickStillUpdates)
{
    const auto killer = add(200, 200, "killer");
    const auto victim = add(210, 210, "victim");
    killer->on_update = [victim](recording_entity&) { victim->die(); };
    game::update();
    EXPECT_THAT(updates, ElementsAre("killer", "victim"));
    EXPECT_FALSE(listed(victim)) << "erased at the end of the tick";
    EXPECT_TRUE(listed(killer));
    EXPECT_EQ(game::state().frame, 1);
}

TEST_F(GameTick, TheActiveArea)
{
    // Leaves the area during its own update, with a level flag.
    const auto leaver = add(600, 400, "leaver", 77);
    leaver->on_update = [](recording_entity& e) { e.set_x(2000); };
    const auto stayer = add(1200, 1000, "stayer");
    const auto outside = add(1400, 400, "outside", 78);
    const auto always = add(3000, 400, "always");
    always->always = true;
    always->on_update = [](recording_entity& e) { e.set_x(e.px() + 100); };
    // Its box reaches into the area from outside: x 1280 + 15 - 16 = 1279.
    const auto edge = add(1295, 400, "edge");

    game::update();
    EXPECT_THAT(updates, ElementsAre("leaver", "stayer", "always", "edge"));
    EXPECT_FALSE(listed(leaver));
    EXPECT_FALSE(game::level_flag(77)) << "deactivating clears the flag";
    EXPECT_FALSE(listed(outside));
    EXPECT_FALSE(game::level_flag(78));
    EXPECT_TRUE(listed(stayer));
    EXPECT_TRUE(listed(edge));
    game::update();
    EXPECT_TRUE(listed(always)) << "never deactivated by the game";
    EXPECT_EQ(always->px(), 3200);
}

TEST_F(GameTick, PlayerPhaseMovesOnlyThePlayer)
{
    game::player()->die();
    const auto heroine = make_counted_player(336, 336);
    const auto inside = add(400, 400, "inside");
    const auto outside = add(3000, 400, "outside");
    game::game_flag("player_phase") = 1;
    game::update();
    game::update();
    EXPECT_EQ(heroine->updates, 2);
    EXPECT_THAT(updates, IsEmpty());
    EXPECT_TRUE(listed(outside)) << "nobody is deactivated";
    EXPECT_TRUE(outside->alive());
    game::game_flag("player_phase") = 0;
    game::update();
    EXPECT_EQ(heroine->updates, 3);
    EXPECT_THAT(updates, ElementsAre("inside"));
    EXPECT_FALSE(listed(outside));
}

TEST_F(GameTick, ALevelChangeFollowsEveryUpdate)
{
    const auto a = add(300, 300, "a");
    a->on_update = [](recording_entity&) { game::request_level_change("cave/next", 0); };
    const auto b = add(400, 400, "b");
    b->on_update = [](recording_entity&) { corvane::log(log_level::info, "trace b"); };
    game::update();
    EXPECT_THAT(traces(), ElementsAre("b", "entry next"));
    EXPECT_EQ(game::state().current_level_name, "cave/next");
    EXPECT_TRUE(game::state().pending_level_name.empty());
    EXPECT_FALSE(listed(a));
    EXPECT_FALSE(listed(b));
    EXPECT_EQ(game::player()->px(), 5 * 32 + 16);
}

// A game saved with a level change (a load, or "Try again" to a save point
// taken with a change asked for) makes the change at its first tick before
// anything else of its world runs: the room left does not tick again, and
// the room entered runs its entry event once. A change to a level the data
// no longer has ends the game as a door to it does, the game written
// without the change, so that the next load plays on at the door.
TEST_F(GameTick, AChangeSavedWithTheGameIsMadeAtItsFirstTickBeforeAnythingElse)
{
    game.put("monsters/counter.txt", "width 8\nheight 8\non update:\n    $old_room = $old_room + 1\n");
    game::state().game_name = "Carried";
    const struct {
        const char* what;
        const char* level;
        bool ends;
    } cases[] = {
        {"a room of the data", "cave/next", false},
        {"a room the data no longer has", "cave/gone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::add_object(create_monster(300, 300, "counter", value()));
        game::game_flag("old_room") = 0;
        game::request_level_change(c.level, 0);
        ASSERT_EQ(game::snapshot_game(), game::save_result::saved);
        EXPECT_EQ(game::state().snapshot[15], char(first_pending_change_version));
        game::state().pending_level_name.clear();
        game::restore_snapshot();
        log.clear();
        game::update();
        EXPECT_EQ(game::game_flag("old_room"), 0) << "the room left ticked";
        if (!c.ends) {
            EXPECT_THAT(traces(), ElementsAre("entry next"));
            EXPECT_EQ(game::state().current_level_name, "cave/next");
            EXPECT_TRUE(game::state().pending_level_name.empty());
            game::update();
            EXPECT_THAT(traces(), ElementsAre("entry next")) << "entered once";
            game::enter_level("cave/room", 0);
            continue;
        }
        EXPECT_FALSE(game::game_in_progress());
        EXPECT_THAT(errors(), Contains("No level 'cave/gone' to enter: the game ends"));
        game::reset();
        ASSERT_NO_THROW(game::read_savegame("Carried"));
        EXPECT_EQ(game::state().current_level_name, "cave/room");
        EXPECT_TRUE(game::state().pending_level_name.empty()) << "the change dropped";
    }
}

// What reading the level costs and keeps, read alone; the caches are emptied
// again after.
struct level_cost {
    load_cost work = 0;
    std::size_t bytes = 0;
};
// Lets go of what the caches keep that is not in use (what tests before left).
void keep_only_what_is_in_use()
{
    cached_base::set_budget(0);
    cached_base::reset_budget();
}

level_cost measure_level(const std::string& name)
{
    keep_only_what_is_in_use();
    data_budget::new_frame();
    const std::size_t before = cached_base::total_bytes();
    std::shared_ptr<Level> level = get_level(name);
    EXPECT_TRUE(level);
    const level_cost cost{data_budget::spent(), cached_base::total_bytes() - before};
    level.reset();
    reset_level_caches();
    clear_tile_caches();
    data_budget::new_frame();
    return cost;
}

// Asks for the door into the room "far/r" (GameTick::layered_room) in the
// game `name`, a frame's hang guard the `parts`th of what reading the room
// costs: the room is read over frames.
void ask_for_the_far_room_read_over_frames(const std::string& name, load_cost parts)
{
    const level_cost whole = measure_level("far/r");
    data_budget::set_hang_guard(whole.work / parts);
    game::state().game_name = name;
    game::request_level_change("far/r", 0);
}

// A door into a room whose files cost more than the tick's budget: a level is
// read whole when its door is taken, within the frame's hang guard, and the
// change is made at the next frame, whose guard its entry has whole: the
// heroine is through the door at that tick.
TEST_F(GameTick, ADoorIntoARoomPastTheTicksBudgetIsEnteredAtOnce)
{
    layered_room("far", "cave/room", 4);
    const level_cost whole = measure_level("far/r");
    data_budget::set_tick_budget(whole.work / 3);
    const corvane::test::held_frames frames;
    game::request_level_change("far/r", 0);
    data_budget::new_frame();
    game::update();
    EXPECT_EQ(game::state().current_level_name, "far/r");
    EXPECT_TRUE(game::state().pending_level_name.empty());
    EXPECT_EQ(frames.frames(), 1);
    EXPECT_GT(data_budget::spent_last_frame(), data_budget::tick_budget()) << "read in the door's frame";
    EXPECT_THAT(errors(), IsEmpty());
}

// A door into a room whose files pass what one frame may read (the hang
// guard): the whole game is held while the room is read over frames, in
// front of the room being left: nothing of it moves, nothing is saved, and
// then she enters the room whole, in the tick she took the door. The game
// never ends for it.
TEST_F(GameTick, ADoorIntoARoomPastTheHangGuardHoldsTheGameAndIsEnteredWhole)
{
    layered_room("far", "cave/room", 4);
    const level_cost whole = measure_level("far/r");
    data_budget::set_hang_guard(whole.work / 3);

    game::state().game_name = "Through";
    const boost::filesystem::path saved = user_data_dir() / game::savegame_file_name("Through");
    const entity_ref heroine = game::player();
    // A neighbour that counts its updates.
    game.put("monsters/counter.txt", "width 8\nheight 8\non update:\n    aux0 = aux0 + 1\n");
    const entity_ref neighbour = create_monster(200, 200, "counter", value());
    game::add_object(neighbour);
    const std::int32_t frame_before = game::state().frame;
    bool held_as_it_was = true;
    const corvane::test::held_frames frames([&] {
        held_as_it_was = held_as_it_was && game::state().current_level_name == "cave/room" &&
                         game::player() == heroine && listed(heroine) && listed(neighbour) &&
                         view_monster(*neighbour)->aux0 == value(1) && game::state().frame == frame_before &&
                         !boost::filesystem::exists(saved);
    });
    game::request_level_change("far/r", 0);
    data_budget::new_frame();
    game::update();
    EXPECT_GE(frames.frames(), 2) << "read over frames";
    EXPECT_TRUE(held_as_it_was) << "the room left ran, or was left, while the room entered was read";
    EXPECT_THAT(errors(), IsEmpty());
    // Entered as any door enters: saved before, the heroine at the entry.
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "far/r");
    EXPECT_TRUE(boost::filesystem::exists(saved));
    EXPECT_EQ(game::player()->px(), 5 * 32 + 16);
    EXPECT_TRUE(game::state().pending_level_name.empty());
    EXPECT_EQ(game::current_level()->primary_map->width_px(), 40 * 32);
}

// A close while the room is read, the game held, waits for the change: the
// room is read to its end and entered, and the next pump takes the close,
// which saves the game in the room entered.
TEST_F(GameTick, AClosedWindowWhileADoorsRoomIsReadIsTakenInTheRoomEntered)
{
    layered_room("far", "cave/room", 4);
    ask_for_the_far_room_read_over_frames("Closed", 3);
    // The window closed at the first frame the game is held for.
    bool closed = false;
    const corvane::test::held_frames frames([&closed] {
        if (!std::exchange(closed, true))
            throw quit_exception{};
    });
    data_budget::new_frame();
    EXPECT_NO_THROW(game::update());
    EXPECT_TRUE(closed);
    EXPECT_EQ(game::state().current_level_name, "far/r");
    EXPECT_THROW(pump_events(nullptr, false), quit_request);
    game::save_at_the_close();
    game::reset();
    game::read_savegame("Closed");
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "far/r");
}

// The playtest driver's tick limit reached in the frames a door's room is
// read over: its close waits for the change, and the driver's clock runs on
// past the limit, so that the tick after the change takes it: the game ends
// in the room entered, and the run's status is the limit's.
TEST_F(GameTick, ThePlaytestDriversTickLimitInADoorsHoldEndsTheRun)
{
    layered_room("far", "cave/room", 4);
    ask_for_the_far_room_read_over_frames("Limit", 4);
    const int status = corvane::test::run_in_child(
        [] {
            // Frame 0 is drawn before the first tick, which takes the door;
            // the room's read holds the game from frame 1 on.
            playtest::driver run({}, boost::filesystem::current_path(), 2);
            run.install();
            bool quit = false;
            try {
                game::run_game();
            } catch (const quit_exception&) {
                quit = true;
            }
            std::ostringstream told;
            corvane::test::require(quit, "the limit's close ends the game");
            corvane::test::require(run.finish(0, told) == 3, "the run's status is 3");
            corvane::test::require_eq(game::state().current_level_name, "far/r", "the room entered");
            corvane::test::require(run.frames() == 2, "the limit reached in the hold");
        },
        std::chrono::seconds(120));
    EXPECT_EQ(status, 0) << "-1: the run never ended";
}

// Two large rooms whose doors lead into each other, each of them alone
// within the data's memory guard but not both: what the room being left
// holds counts as free for the room entered, so each door opens, every time,
// and so does "Try again" after a death back to a save point in the other;
// once through, what is in use keeps within the guard again. Nothing is told.
TEST_F(GameTick, TwoLargeRoomsEnteringEachOtherAreEnteredEveryTimeByDoorsAndByTryAgain)
{
    layered_room("east", "west/r", 64);
    layered_room("west", "east/r", 64);
    const level_cost room = measure_level("east/r");
    keep_only_what_is_in_use();
    ASSERT_GT(room.bytes, 4 * cached_base::total_bytes()) << "rooms far larger than the rest";
    // One room and the rest of the game fit; two rooms do not.
    data_budget::set_memory_guard(cached_base::total_bytes() + room.bytes * 3 / 2);
    cached_base::set_budget(data_budget::memory_guard());
    game::state().game_name = "Rooms";
    const char* const rooms[] = {"east/r", "west/r", "east/r", "west/r"};
    for (const char* next : rooms) {
        SCOPED_TRACE(next);
        game::request_level_change(next, 0);
        data_budget::new_frame();
        game::update();
        ASSERT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().current_level_name, next);
        // What the room left kept goes out of use: at the next read what is
        // in use is within the guard again, and the rest within the
        // caches' budget.
        EXPECT_TRUE(data_budget::make_room(0));
        EXPECT_LE(cached_base::bytes_in_use(), data_budget::memory_guard());
        EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget());
    }
    // A save point in the west room, a death in the east: "Try again".
    ASSERT_EQ(game::take_snapshot(), game::save_result::saved);
    game::request_level_change("east/r", 0);
    data_budget::new_frame();
    game::update();
    ASSERT_EQ(game::state().current_level_name, "east/r");
    game::state().life = 0;
    data_budget::new_frame();
    game::restore_snapshot();
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().current_level_name, "west/r");
    EXPECT_EQ(game::current_level()->primary_map->width_px(), 40 * 32);
    EXPECT_TRUE(data_budget::make_room(0));
    EXPECT_LE(cached_base::bytes_in_use(), data_budget::memory_guard());
    EXPECT_THAT(errors(), IsEmpty());
}

// A room of many large layers, which the data's memory guard holds with
// little to spare, whose entry makes an ordinary monster: it is made.
TEST_F(GameTick, ARoomOfManyLargeLayersMakesTheOrdinaryMonsterOfItsEntry)
{
    std::string room = "room r:\n    on entry:\n        create_monster(64, 64, \"crab\")\n";
    for (int i = 0; i < 16; ++i) {
        const std::string k = "layer" + std::to_string(i);
        game.put("tilesets/" + k + ".quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(64, 0x00808080)));
        map(k, coded_map(k, 40, 30, {{5, 5, 16}}));
        room += "    layer " + k + (i == 15 ? " primary\n" : " normal\n");
    }
    area("deep", room);
    game.put("monsters/crab.txt", "width 8\nheight 8\non update:\n    aux0 = aux0 + 1\n");
    const level_cost whole = measure_level("deep/r");
    keep_only_what_is_in_use();
    data_budget::set_memory_guard(cached_base::total_bytes() + whole.bytes + whole.bytes / 16);
    cached_base::set_budget(data_budget::memory_guard() / 4);
    game::request_level_change("deep/r", 0);
    data_budget::new_frame();
    game::update();
    EXPECT_EQ(game::state().current_level_name, "deep/r");
    int crabs = 0;
    for (const entity_ref& e : game::all_objects())
        if (const auto m = view_monster(*e); m && m->name == "crab")
            ++crabs;
    EXPECT_EQ(crabs, 1);
    EXPECT_THAT(errors(), IsEmpty());
}

// A door out of a room whose monsters keep the data's memory at its guard,
// into an ordinary room whose entry event, or a map code at her entry, makes
// an ordinary monster: what the room left keeps counts as free until its
// monsters are erased, once the entry ran, so the monster is made and
// nothing is told; once through, the data keeps within the guard again.
TEST_F(GameTick, ADoorOutOfARoomAtTheMemoryGuardMakesTheOrdinaryMonsterOfTheRoomEntered)
{
    game.put("monsters/crab.txt", "width 8\nheight 8\non update:\n    aux0 = aux0 + 1\n");
    constexpr int kinds = 6;
    for (int k = 0; k < kinds; ++k)
        game.put("monsters/heavy" + std::to_string(k) + ".txt", large_description(64'000, "    aux0 = aux0 + 1\n"));
    // Rooms of four layers over tilesets of their own: more than the room
    // left frees besides its monsters.
    std::string layers;
    for (int i = 0; i < 3; ++i) {
        const std::string k = "shore" + std::to_string(i);
        game.put("tilesets/" + k + ".quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(16, 0x00808080)));
        map(k, coded_map(k, 40, 30, {}));
        layers += "    layer " + k + " normal\n";
    }
    map("shore", coded_map("shore0", 40, 30, {{5, 5, 16}}));
    map("shore_coded", coded_map("shore0", 40, 30, {{5, 5, 16}, {7, 5, 80}}));
    area("shore", "on map_code 80:\n    create_monster(x, y, \"crab\")\nroom by_entry:\n" + layers +
                      "    layer shore primary\n    on entry:\n        create_monster(64, 64, \"crab\")\n"
                      "room by_code:\n" +
                      layers + "    layer shore_coded primary\n");
    for (const char* room : {"shore/by_entry", "shore/by_code"}) {
        SCOPED_TRACE(room);
        data_budget::reset();
        cached_base::reset_budget();
        reset_level_caches();
        clear_tile_caches();
        reset_monster_descriptions();
        game::enter_level("cave/next", 0);
        // The table of items is read at the game's start, as the program does.
        item_count();
        for (int k = 0; k < kinds; ++k)
            game::add_object(create_monster(100 + 40 * k, 360, "heavy" + std::to_string(k), value()));
        keep_only_what_is_in_use();
        // The data in use at the guard; what is not in use let go at once.
        data_budget::set_memory_guard(cached_base::total_bytes());
        cached_base::set_budget(data_budget::memory_guard() / 4);
        log.clear();
        game::request_level_change(room, 0);
        data_budget::new_frame();
        game::update();
        EXPECT_EQ(game::state().current_level_name, room);
        EXPECT_EQ(monsters_named("crab"), 1);
        EXPECT_EQ(monsters_named("heavy0"), 0);
        EXPECT_THAT(errors(), IsEmpty());
        EXPECT_TRUE(data_budget::make_room(0));
        EXPECT_LE(cached_base::total_bytes(), data_budget::memory_guard());
    }
}

// A door into a room that the data's memory could never hold, whatever goes
// (past its hard bound, as past its guard the room is read all the same):
// told, and the game ends as at a door to a level that cannot be had, at
// once rather than after waiting for ever.
TEST_F(GameTick, ADoorIntoARoomPastTheDatasMemoryHardBoundEndsTheGameAsALevelThatCannotBeHad)
{
    layered_room("huge", "cave/room", 64);
    const level_cost room = measure_level("huge/r");
    data_budget::set_memory_guard(room.bytes / 4);
    data_budget::set_memory_hard_bound(room.bytes / 2);
    cached_base::set_budget(room.bytes / 4);
    const corvane::test::held_frames frames;
    game::request_level_change("huge/r", 0);
    data_budget::new_frame();
    game::update();
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_LE(frames.frames(), 1) << "told at once";
    EXPECT_THAT(errors(), Contains("No level 'huge/r' to enter: the game ends"));
    EXPECT_THAT(errors(), Contains(HasSubstr("the memory of the game's data is full")));
}

TEST_F(GameTick, LevelChangesInOneTickAreBounded)
{
    game::request_level_change("cave/ping", 0);
    game::update();
    const auto t = traces();
    EXPECT_EQ(t.size(), 16U);
    EXPECT_EQ(t.front(), "ping");
    EXPECT_THAT(errors(), ElementsAre("Too many level changes in one tick: the change to 'cave/ping' is dropped"));
    EXPECT_TRUE(game::state().pending_level_name.empty());
    EXPECT_EQ(game::state().current_level_name, "cave/pong");
    EXPECT_FALSE(game::state().game_over);
}

TEST_F(GameTick, EndingTheGameInAnUpdateEndsTheTick)
{
    const auto a = add(300, 300, "a");
    a->on_update = [](recording_entity&) { game::clear_world(); };
    add(400, 400, "b");
    game::state().view_x = 100;
    queue_unbound_key(SDLK_5);
    GameInteraction game_interaction;
    EXPECT_EQ(game_interaction.update(), 1);
    EXPECT_THAT(updates, ElementsAre("a"));
    EXPECT_EQ(game::state().frame, 0);
    EXPECT_EQ(game::state().view_x, 100) << "no camera move";
    EXPECT_EQ(game::state().help_hint_countdown, 0) << "no keys";
    EXPECT_EQ(pop_unbound_key(), SDLK_5);
}

TEST_F(GameTick, TheInteractionRunsWhileAPlayerPlays)
{
    GameInteraction game_interaction;
    EXPECT_EQ(game_interaction.update(), 0);
    game::state().player.reset();
    EXPECT_EQ(game_interaction.update(), 1);
}

TEST_F(GameTick, GameKeys)
{
    const struct {
        const char* what;
        std::int32_t key;
        int potions;
        int life;
        bool up_held;
        int hint;
        std::vector<std::string> traces;
    } cases[] = {
        {"a key without a meaning shows the hint", SDLK_5, 0, 10, false, 128, {}},
        {"so does digit 8", SDLK_8, 0, 10, false, 128, {}},
        {"digit 0 without a potion", SDLK_0, 0, 10, false, 0, {}},
        {"digit 0 with a potion", SDLK_0, 1, 10, false, 0, {"potion"}},
        {"digit 0 while dead", SDLK_0, 1, 0, false, 0, {}},
        {"F11 without up", SDLK_F11, 0, 10, false, 0, {}},
        {"F12 without up", SDLK_F12, 0, 10, false, 0, {}},
        {"F1 with no help screen set", SDLK_F1, 0, 10, false, 0, {}},
    };
    for (const auto& c : cases) {
        game::state().help_hint_countdown = 0;
        game::player_inventory()[item_index("HEALING_POTION")].count = c.potions;
        game::state().life = c.life;
        log.clear();
        queue_unbound_key(c.key);
        game::update();
        EXPECT_EQ(game::state().help_hint_countdown, c.hint) << c.what;
        EXPECT_EQ(traces(), c.traces) << c.what;
        EXPECT_EQ(pop_unbound_key(), -1) << c.what;
    }
    // The hint counts down.
    queue_unbound_key(SDLK_5);
    game::update();
    game::update();
    EXPECT_EQ(game::state().help_hint_countdown, 127);

    int helps = 0;
    set_shell_hooks({{}, [&helps] { ++helps; }, {}});
    queue_unbound_key(SDLK_F1);
    game::update();
    EXPECT_EQ(helps, 1);
}

TEST_F(GameTick, WithASpeechBubbleOnlyF1Works)
{
    game::state().speech_bubbles.push_back(std::make_shared<speech_bubble>(
        game::player(), 0, 0, "Hello.", 0xffffff, false, entity_ref(), 0, std::vector<std::string>{}));
    int helps = 0;
    set_shell_hooks({{}, [&helps] { ++helps; }, {}});
    game::player_inventory()[item_index("HEALING_POTION")].count = 1;
    // The pump's start empties the key queue: the keys come after it.
    press({input_action::menu, input_action::inventory});
    queue_unbound_key(SDLK_5);
    queue_unbound_key(SDLK_0);
    queue_unbound_key(SDLK_F1);
    game::update();
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(game::state().help_hint_countdown, 0);
    EXPECT_THAT(traces(), IsEmpty());
}

// Dead is a life of 0: a save point waits for life. A life below 0, which a
// script can set, is a living heroine's: the save point is taken at once, with
// her life as it is. (Any life at or below 0 once waited, and the test pinned
// it.)
TEST_F(GameTick, ASavePointWaitsWhileTheLifeIsZero)
{
    const struct {
        std::int32_t life;
        bool waits;
    } cases[] = {{0, true}, {-1, false}, {INT32_MIN, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.life);
        game::state().snapshot.clear();
        // No save point made lately: the request is not kept waiting for that.
        game::state().save_point_frame.reset();
        game::request_auto_save();
        game::state().life = c.life;
        game::update();
        EXPECT_EQ(game::state().auto_save_requested, c.waits);
        EXPECT_EQ(game::state().snapshot.empty(), c.waits);
        if (!c.waits) {
            game::state().life = 5;
            game::restore_snapshot();
            EXPECT_EQ(game::state().life, c.life) << "the save point holds her life as it was";
        }
        game::state().life = 1;
        game::update();
        EXPECT_FALSE(game::state().auto_save_requested);
        EXPECT_FALSE(game::state().snapshot.empty());
    }
}

// A script that asks for a save point at every tick (what save_game_state
// does): the first is made at once, snapshot and file. The spacing that its
// size sets holds back the next file, not the next save point: the request of
// the next tick is taken at once (its snapshot) and written when the spacing
// ends; the requests after it merge into one, taken when the spacing ends
// with the game as it stands then. A request that waits is made when the
// window closes. A small game saves a few ticks apart, a large one further.
TEST_F(GameTick, SavePointsAskedForEveryTickAreSpacedByWhatTheyWrite)
{
    const struct {
        const char* what;
        int flags; // 60 KiB a record for each (grow_record): about 2.4 MB for 40
        int least_spacing;
    } cases[] = {{"a small game", 0, 4}, {"a game of 2.4 MB", 40, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::game_state& s = game::state();
        s.game_name = "Eager";
        s.save_point_frame.reset();
        s.snapshot.clear();
        grow_record(std::size_t(c.flags) * (60 << 10));
        const boost::filesystem::path file = user_data_dir() / game::savegame_file_name("Eager");
        // The frames at which a save point was taken, and at which the file was written.
        std::vector<std::int32_t> taken_at, written_at;
        std::string last;
        std::int32_t spacing = 0;
        for (int tick = 0; written_at.size() < 4 && tick < 1000; ++tick) {
            game::request_auto_save();
            game::update();
            if (s.snapshot != last) {
                last = s.snapshot;
                taken_at.push_back(s.frame);
            }
            if (s.save_point_frame == s.frame) {
                written_at.push_back(s.frame);
                spacing = game::save_point_spacing(game::bytes_of_last_save());
            }
        }
        ASSERT_EQ(written_at.size(), 4u);
        EXPECT_GE(spacing, c.least_spacing);
        for (std::size_t i = 1; i < written_at.size(); ++i)
            EXPECT_EQ(written_at[i] - written_at[i - 1], spacing);
        // Taken at each write and at the tick after it.
        ASSERT_EQ(taken_at.size(), 2 * written_at.size() - 1);
        for (std::size_t i = 0; i < written_at.size(); ++i) {
            EXPECT_EQ(taken_at[2 * i], written_at[i]);
            if (2 * i + 1 < taken_at.size()) {
                EXPECT_EQ(taken_at[2 * i + 1], written_at[i] + 1);
            }
        }
        game::request_auto_save();
        game::update();
        game::request_auto_save();
        game::update();
        EXPECT_TRUE(s.auto_save_requested) << "the last request waits";
        // The close makes it, with the game as it stands at the close.
        s.life = 3;
        const std::int32_t closed_at = s.frame;
        EXPECT_EQ(game::save_as_it_stands(), game::save_result::saved);
        EXPECT_FALSE(s.auto_save_requested);
        EXPECT_NE(s.snapshot, last);
        s.life = 7;
        game::restore_snapshot();
        EXPECT_EQ(s.life, 3);
        EXPECT_EQ(s.frame, closed_at);
        EXPECT_TRUE(boost::filesystem::exists(file));
    }
}

// A script that asks for a save point and opens a door at every tick: the
// files are written as far apart as their size sets, as without the doors,
// and the snapshots taken in a spacing are bounded (at a door, the game there
// stands in for the save point until the tick's end takes it, at the first
// two doors of a spacing only). A save point taken at a door's tick is the
// game in the room entered: "Try again" brings her back there.
TEST_F(GameTick, SavePointsAskedForAtEveryDoorAreSpacedByWhatTheyWrite)
{
    const struct {
        const char* what;
        int flags; // 60 KiB a record for each (grow_record)
    } cases[] = {{"a small game", 0}, {"a game of 2.4 MB", 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::game_state& s = game::state();
        s.game_name = "Doorman";
        s.save_point_frame.reset();
        s.snapshot.clear();
        grow_record(std::size_t(c.flags) * (60 << 10));
        std::vector<std::int32_t> written_at;
        int taken = 0;
        std::int32_t spacing = 0;
        std::string last;
        std::optional<std::int32_t> last_write;
        for (int tick = 0; written_at.size() < 4 && tick < 1000; ++tick) {
            game::request_auto_save();
            game::request_level_change(tick % 2 == 0 ? "cave/next" : "cave/room", 0);
            game::update();
            ASSERT_EQ(s.current_level_name, tick % 2 == 0 ? "cave/next" : "cave/room");
            if (s.snapshot != last) {
                last = s.snapshot;
                ++taken;
            }
            if (s.save_point_frame != last_write) {
                last_write = s.save_point_frame;
                written_at.push_back(*last_write);
                spacing = game::save_point_spacing(game::bytes_of_last_save());
            }
        }
        ASSERT_EQ(written_at.size(), 4u);
        for (std::size_t i = 1; i < written_at.size(); ++i)
            EXPECT_EQ(written_at[i] - written_at[i - 1], spacing);
        EXPECT_LE(taken, 4 * int(written_at.size())) << "at most four snapshots in a spacing";

        // A tick whose save point was taken: "Try again" returns to its end.
        game::request_auto_save();
        while (s.auto_save_requested) {
            game::request_level_change(s.current_level_name == "cave/next" ? "cave/room" : "cave/next", 0);
            game::update();
        }
        const std::string entered = s.current_level_name;
        game::request_level_change(entered == "cave/next" ? "cave/room" : "cave/next", 0);
        game::update();
        game::restore_snapshot();
        EXPECT_EQ(s.current_level_name, entered);
        EXPECT_EQ(s.pending_level_name, "");
    }
}

// A save that fails in play (a folder in the way of the new savegame) is
// shown to the player every time it is tried, in place of what the script
// that asked for it said (which stays the overlay text) and of the title of a
// level entered after it, and logged once. A failed save waits as a made one
// does: asked for every tick, it is tried again only once the spacing that
// its size sets has passed, not at every tick.
TEST_F(GameTick, AFailedSaveIsShownEveryTimeItIsTriedSpacedAndLoggedOnce)
{
    game::state().game_name = "Blocked";
    const boost::filesystem::path in_the_way = user_data_dir() / (game::savegame_file_name("Blocked") + ".new");
    boost::filesystem::create_directories(in_the_way / "inside");
    // What a healing orb's script does.
    const auto rest = [] {
        game::request_auto_save();
        game::set_overlay_text("You rest, and the game is saved.", 150);
    };
    const struct {
        const char* what;
        std::function<void()> asks;
    } cases[] = {
        {"a save point whose script says the game is saved", rest},
        {"a level change", [] { game::request_level_change("cave/next", 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::state().save_point_frame.reset();
        std::vector<std::int32_t> tried_at;
        for (int tick = 0; tick < 40; ++tick) {
            SCOPED_TRACE(tick);
            game::set_overlay_text("", 0);
            c.asks();
            game::update();
            // Told afresh in this tick.
            if (game::state().notice_countdown == 150) {
                tried_at.push_back(game::state().frame);
                EXPECT_EQ(game::state().notice_text, game::save_failed_message);
                EXPECT_NE(game::state().overlay_text, game::save_failed_message);
            }
            if (game::state().current_level_name == "cave/next")
                game::enter_level("cave/room", 0);
        }
        // Tried every few ticks, as a small game's saves are spaced.
        ASSERT_GE(tried_at.size(), 5u);
        ASSERT_LE(tried_at.size(), 10u);
        for (std::size_t i = 1; i < tried_at.size(); ++i)
            EXPECT_GE(tried_at[i] - tried_at[i - 1], game::save_point_spacing(0)) << i;
    }
    EXPECT_THAT(errors(),
                ElementsAre("Unable to open savegame file for writing", "Error writing savegame file: Is a directory"));

    // With the way clear, what the script said stands, the notice is gone, and
    // the save point is written once the spacing has passed.
    boost::filesystem::remove_all(in_the_way);
    for (int tick = 0; tick < 10 && !boost::filesystem::exists(user_data_dir() / game::savegame_file_name("Blocked"));
         ++tick) {
        rest();
        game::update();
    }
    EXPECT_EQ(game::state().overlay_text, "You rest, and the game is saved.");
    EXPECT_TRUE(boost::filesystem::exists(user_data_dir() / game::savegame_file_name("Blocked")));
    for (int tick = 0; tick < 150 && game::state().notice_countdown > 0; ++tick)
        game::update();
    EXPECT_EQ(game::state().notice_countdown, 0);
}

// A save that succeeds while the player is still told that the last one
// failed stores the overlay text the script set, not the notice: loading it
// tells nothing of a failed save.
TEST_F(GameTick, ASaveMadeWhileAFailedSaveIsToldStoresTheScriptsOverlayText)
{
    game::state().game_name = "Blocked";
    const boost::filesystem::path in_the_way = user_data_dir() / (game::savegame_file_name("Blocked") + ".new");
    boost::filesystem::create_directories(in_the_way / "inside");
    game::set_overlay_text("The hollow", -1);
    game::request_auto_save();
    game::update();
    ASSERT_EQ(game::state().notice_text, game::save_failed_message);
    ASSERT_FALSE(boost::filesystem::exists(user_data_dir() / game::savegame_file_name("Blocked")));

    // Within the notice's 150 ticks, a save that succeeds once the spacing of
    // the failed one has passed.
    boost::filesystem::remove_all(in_the_way);
    game::update();
    game::request_auto_save();
    int ticks = 1;
    for (; ticks < 20 && !boost::filesystem::exists(user_data_dir() / game::savegame_file_name("Blocked")); ++ticks)
        game::update();
    ASSERT_TRUE(boost::filesystem::exists(user_data_dir() / game::savegame_file_name("Blocked")));
    EXPECT_EQ(game::state().notice_text, game::save_failed_message) << "the player is still told";
    EXPECT_EQ(game::state().notice_countdown, 150 - ticks);

    game::reset();
    game::read_savegame("Blocked");
    EXPECT_EQ(game::state().overlay_text, "The hollow");
    EXPECT_EQ(game::state().overlay_countdown, -1);
    EXPECT_EQ(game::state().notice_countdown, 0);
    EXPECT_EQ(game::state().notice_text, "");
}

// The notice of a failed save belongs to the game it was told in: it ends
// with that game and when another is loaded, and never shows in the next.
TEST_F(GameTick, AFailedSavesNoticeEndsWithItsGame)
{
    game::state().game_name = "Kept";
    ASSERT_EQ(game::take_snapshot(), game::save_result::saved);
    const struct {
        const char* what;
        std::function<void()> then;
    } cases[] = {
        {"the game ends", [] { game::clear_world(); }},
        {"a game is loaded", [] { game::read_savegame("Kept"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::read_savegame("Kept");
        game::show_save_failed();
        ASSERT_EQ(game::state().notice_countdown, 150);
        c.then();
        EXPECT_EQ(game::state().notice_countdown, 0);
        EXPECT_EQ(game::state().notice_text, "");
        EXPECT_FALSE(game::state().notice_block);
    }
}

// A level change to a level without a place for the entry (no cell of the
// entry's code; an entry beyond 0..15) would take the heroine out of the
// world and leave her nowhere: it is logged and dropped, and she stays where
// she is, in her level, playing on.
TEST_F(GameTick, ALevelChangeWithoutAPlaceForTheHeroineLeavesHerWhereSheIs)
{
    area("vale", "room lake:\n    overland\n    layer next primary\n");
    const struct {
        const char* what;
        std::string level;
        int entry;
    } cases[] = {
        {"an entry without its cell", "cave/next", 5},
        {"an entry beyond 0..15", "cave/next", 99},
        {"a negative entry", "cave/room", -1},
        {"an overland entry without its cells", "vale/lake", 0x33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const entity_ref heroine = game::player();
        const int x = heroine->px();
        const int frame = game::state().frame;
        log.clear();
        game::request_level_change(c.level, c.entry);
        game::update();
        EXPECT_THAT(errors(), ElementsAre("Level activation error: no player spawn (level '" + c.level + "', entry " +
                                          std::to_string(c.entry) + "): the heroine stays where she is"));
        EXPECT_EQ(game::state().current_level_name, "cave/room");
        EXPECT_EQ(game::player(), heroine);
        EXPECT_TRUE(heroine->alive());
        EXPECT_TRUE(listed(heroine));
        EXPECT_EQ(heroine->px(), x);
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().frame, frame + 1);
        EXPECT_TRUE(game::state().pending_level_name.empty());
    }
    // A place for her: she goes.
    game::request_level_change("cave/next", 0);
    game::update();
    EXPECT_EQ(game::state().current_level_name, "cave/next");
    EXPECT_TRUE(listed(game::player()));
}

// A room exit that leads to a level without a place for the entry asks for
// the change each tick she stands in it: the change that will not happen
// makes no save, and is told once for each level and entry of a game. A
// change that happens saves as before.
TEST_F(GameTick, AChangeWithoutAPlaceForHerIsToldOnceAndSavesNothing)
{
    game::state().game_name = "Stuck";
    const boost::filesystem::path saved = user_data_dir() / game::savegame_file_name("Stuck");
    const std::string told = "Level activation error: no player spawn (level 'cave/next', entry 5): the heroine "
                             "stays where she is";
    for (int tick = 0; tick < 50; ++tick) {
        game::request_level_change("cave/next", 5);
        game::update();
    }
    EXPECT_THAT(errors(), ElementsAre(told));
    EXPECT_FALSE(boost::filesystem::exists(saved)) << "a save for a change that did not happen";
    EXPECT_EQ(game::state().current_level_name, "cave/room");

    // Another entry of the level is told once too.
    log.clear();
    for (int tick = 0; tick < 5; ++tick) {
        game::request_level_change("cave/next", 6);
        game::update();
    }
    EXPECT_THAT(errors(), ElementsAre("Level activation error: no player spawn (level 'cave/next', entry 6): the "
                                      "heroine stays where she is"));

    // A place for her: she goes, and the game is saved before she leaves.
    game::request_level_change("cave/next", 0);
    game::update();
    EXPECT_EQ(game::state().current_level_name, "cave/next");
    EXPECT_TRUE(boost::filesystem::exists(saved));

    // The next game tells again.
    game::clear_world();
    game::create_player(100, 100, 2);
    game::state().game_over = false;
    log.clear();
    game::request_level_change("cave/next", 5);
    game::update();
    EXPECT_THAT(errors(), ElementsAre(told));
}

// Past the 64 levels and entries a game tells of, a change without a place for
// her is counted as a repeated line, as every such change after the first of
// its level and entry is: none goes unaccounted.
TEST_F(GameTick, ChangesWithoutAPlaceForHerPastTheToldOnesAreCounted)
{
    const corvane::test::left_out_lines left_out;
    for (int entry = 1000; entry < 1100; ++entry) {
        game::request_level_change("cave/next", entry);
        game::update();
    }
    const std::vector<std::string> told = errors();
    ASSERT_EQ(told.size(), 64u);
    EXPECT_EQ(told.back(), "Level activation error: no player spawn (level 'cave/next', entry 1063): the heroine stays "
                           "where she is");
    EXPECT_EQ(left_out.counted(), 36u);
    // A told one asked for again is counted too.
    game::request_level_change("cave/next", 1000);
    game::update();
    EXPECT_EQ(errors().size(), 64u);
    EXPECT_EQ(left_out.counted(), 37u);
    EXPECT_EQ(game::state().current_level_name, "cave/room");
}

// What a script, a data file or a savegame makes the engine do again and again
// (every tick, every frame, every play of a film) tells its line once per
// place, and each repeat is counted for the summary line instead: a hundred
// repeats write the lines of one.
TEST_F(GameTick, LinesThatScriptsAndDataRepeatAreToldOncePerPlace)
{
    using ::testing::AllOf;
    using ::testing::EndsWith;
    using ::testing::HasSubstr;
    using line = ::testing::Matcher<std::string>;
    constexpr int repeats = 100;
    object_ref<recording_entity> broken;
    std::int32_t next_flag = 0;
    const struct {
        const char* what;
        // Before the repeats.
        std::function<void()> arrange;
        // What a tick, a frame or a play does again.
        std::function<void()> again;
        // The warning and error lines of the arrangement and the repeats.
        std::vector<line> told;
        // The lines left out.
        std::uint64_t counted;
    } cases[] = {
        {"a script that asks for a door out of range every tick",
         [] {},
         [] { run_game_script_guarded("open_door(99)", "update"); },
         {line("Invalid door number: 99")},
         repeats - 1},
        {"a script that divides by zero every tick",
         [] {},
         [] { run_game_script_guarded("div_round(7, 0)", "update"); },
         {line("div_round: division by zero (7 / 0)")},
         repeats - 1},
        // The game saves before the changes, spaced as every save of the tick is.
        {"entry events that enter each other every tick",
         [] { game::state().game_name = "Pinger"; },
         [] {
             game::request_level_change("cave/ping", 0);
             game::update();
         },
         {line("Too many level changes in one tick: the change to 'cave/ping' is dropped")},
         repeats - 1},
        // The sound is left out; missing, it is looked up again (no read):
        // the repeats of its loading line and of its failure counted.
        {"a door whose closing sound cannot be played, closed every tick",
         [] { open_silent_audio(); },
         [] {
             game::state().door_timers[3] = 1;
             game::update();
         },
         {line("Unable to find file 'sounds/close.opus'.")},
         2 * (repeats - 1)},
        // Told at the entry already, where the view first passes it.
        {"a map code without a script, passed by the view again and again",
         [this] {
             map("hall", coded_map("t", 20, 15, {{5, 5, 16}, {3, 3, 0x28}}));
             area("hall", "room r:\n    layer hall primary\n");
             game::enter_level("hall/r", 0);
         },
         [] { game::current_level()->reveal_cell(3, 3); },
         {line("Unsupported map code: 0x28")},
         repeats},
        {"a level entered again and again with two places for the entry",
         [this] {
             map("twin", coded_map("t", 20, 15, {{5, 5, 16}, {8, 5, 16}}));
             area("twins", "room r:\n    layer twin primary\n");
         },
         [] { game::enter_level("twins/r", 0); },
         {line("During level activation: multiple player spawns")},
         repeats - 1},
        {"a film whose lines fail, played every tick",
         [] {},
         [] {
             CutsceneInteraction film("level nowhere\ndance\nset_text [never closed\n", false, "broken");
             film.update();
         },
         // The film's faults are told at its first play, each on a line of
         // its own; those of the later plays are counted.
         {line("Level does not exist: 'nowhere'"), line("unknown cutscene command 'dance'"),
          line("Unterminated string")},
         3 * (repeats - 1)},
        // The area is read once: its fault is not even counted again.
        {"a film whose level's area cannot be read, played every tick",
         [this] { area("broken", "nonsense\nimport missing\n"); },
         [] {
             CutsceneInteraction film("level broken/r\n", false, "backdrop");
             film.update();
         },
         {AllOf(HasSubstr("areas/broken.txt"), EndsWith("not an area command")),
          line("Cutscene 'backdrop': unable to read level 'broken/r': corvane::file_not_found (file "
               "'areas/missing.txt')")},
         repeats - 1},
        {"a game saved at every save point under a name that is no file's",
         [] { game::state().game_name = "-x-"; },
         [] { game::auto_save(); },
         {line("Error writing savegame file: no valid game name ('-x-')")},
         repeats - 1},
        {"level flags set past their bound every tick",
         [&next_flag] {
             game::state().level_flags.clear();
             while (next_flag < std::int32_t(max_level_flags))
                 game::set_level_flag(next_flag++, true);
         },
         [&next_flag] { game::set_level_flag(next_flag++, true); },
         {line("The game holds 65536 level flags at most, in levels named in 256 bytes at most: no more are set")},
         repeats - 1},
        {"game flags made past their bound every tick",
         [] {
             for (std::size_t i = game::state().game_flags.size(); i < max_game_flags; ++i)
                 game::game_flag("flag " + std::to_string(i)) = 1;
         },
         [&next_flag] { game::game_flag("more " + std::to_string(next_flag++)) = 1; },
         {line("The game holds 16384 game flags named in 256 bytes at most: no more are kept")},
         repeats - 1},
        {"entities made past the world's cap every tick",
         [] {
             while (game::state().entities.size() < max_entities - 1)
                 game::add_object(make_boat(0, 0));
         },
         [] { game::add_object(make_boat(0, 0)); },
         {line("The world holds 8191 entities: no more are added")},
         repeats - 1},
        {"an entity whose picture fails every frame",
         [this, &broken] {
             broken = add(300, 300, "broken");
             broken->throw_in_draw = true;
         },
         [&broken] { broken->draw_subpixel(draw_context{}); },
         {AllOf(StartsWith("Exception in "), EndsWith("::draw_subpixel..."))},
         repeats - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_audio_state();
        game::clear_entities();
        game::state().level_flags.clear();
        game::state().level_flags.set("cave/room", trap_flag);
        game::enter_level("cave/room", 0);
        game::state().life = 10;
        game::state().game_over = false;
        game::state().game_name.clear();
        game::state().save_point_unwritten = game::state().game_unwritten = false;
        game::state().save_point_frame.reset();
        forget_all_told_places();
        log.clear();
        const corvane::test::left_out_lines left_out;
        c.arrange();
        for (int i = 0; i < repeats; ++i)
            c.again();
        EXPECT_THAT(log.texts_from(int(log_level::warning)), ::testing::ElementsAreArray(c.told));
        EXPECT_EQ(left_out.counted(), c.counted);
    }
}

TEST_F(GameTick, TheFrameCounterTurnsWithinWhatASavegameHolds)
{
    game::state().frame = max_ticks - 1;
    game::update();
    EXPECT_EQ(game::state().frame, 0);
}

TEST_F(GameTick, CountdownsAndThePreviousView)
{
    game::set_overlay_text("Hello", 2);
    game::state().help_hint_countdown = 1;
    game::state().view_x = 200;
    game::update();
    EXPECT_EQ(game::state().overlay_text, "Hello");
    EXPECT_EQ(game::state().help_hint_countdown, 0);
    EXPECT_EQ(game::state().prev_view_x, 200);
    EXPECT_EQ(game::state().view_x, 336 - 240) << "the camera followed the player";
    game::update();
    EXPECT_EQ(game::state().overlay_text, "");
    EXPECT_EQ(game::state().overlay_countdown, 0);
    EXPECT_FALSE(game::shown_overlay());
}

TEST_F(GameTick, ClosingDoorsPlayTheirSound)
{
    game::state().door_timers[3] = 2;
    game::update();
    open_silent_audio();
    EXPECT_THAT(sounds_loaded(log), IsEmpty());
    game::update();
    EXPECT_THAT(sounds_loaded(log), ElementsAre("close"));
    EXPECT_EQ(game::state().door_timers[3], 0);
}

// A recording entity whose music request fails.
class noisy_entity : public recording_entity {
public:
    using recording_entity::recording_entity;
    std::shared_ptr<Sound> music() override { throw std::runtime_error("no music"); }
};

// A recording entity that fails when the level it is in is left.
class clinging_entity : public recording_entity {
public:
    using recording_entity::recording_entity;
    void deactivate() override { throw std::runtime_error("clings"); }
};

// A recording entity whose speech bubble cannot be placed.
class mute_speaker : public recording_entity {
public:
    using recording_entity::recording_entity;
    int speech_offset_x() override { throw std::runtime_error("no voice"); }
};

TEST_F(GameTick, FailureMessages)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        // true: the update, false: the draw.
        bool update;
        bool throws;
        std::vector<std::string> messages;
    } cases[] = {
        {"a door's sound that the data lacks, left out",
         [] {
             open_silent_audio();
             game::state().door_timers[3] = 1;
         },
         true,
         false,
         {"Unable to find file 'sounds/close.opus'."}},
        {"an entity's update",
         [this] { add(300, 300, "bad")->on_update = [](recording_entity&) { throw std::runtime_error("bad"); }; },
         true,
         true,
         {"Exception while updating entity 0x", "Exception while updating entities...",
          "Exception in game::update..."}},
        {"entering a level, whose old entities cannot be let go",
         [] {
             game::add_object(object_ref<clinging_entity>(new clinging_entity(300, 300)));
             game::request_level_change("cave/next", 0);
         },
         true,
         true,
         {"Exception clearing level...", "Exception while entering level...", "Exception in game::update..."}},
        // A level that cannot be had ends the game, not the program.
        {"entering a level that does not exist",
         [] { game::request_level_change("cave/missing", 0); },
         true,
         false,
         {"Unable to read level 'cave/missing': Room not found in area: 'missing'",
          "No level 'cave/missing' to enter: the game ends"}},
        // A map code's error ends its script only, once in the log.
        {"the camera's map code",
         [] {
             game::state().level_flags.unset("cave/room", trap_flag);
             game::state().trigger_rect = {};
             game::state().triggered_cells.clear();
         },
         true,
         false,
         {"Script error (areas/cave.txt line 2, event 'map_code 41'): Illegal item name: 'NO_SUCH_ITEM'"}},
        {"the music",
         [] { game::add_object(object_ref<noisy_entity>(new noisy_entity(300, 300))); },
         true,
         true,
         {"Exception in fix_music...", "Exception in game::update..."}},
        {"drawing the level",
         [] {
             const object_ref<mute_speaker> speaker(new mute_speaker(300, 300));
             game::add_object(speaker);
             game::state().speech_bubbles.push_back(std::make_shared<speech_bubble>(
                 speaker, 0, 0, "Hello.", 0xffffff, false, entity_ref(), 0, std::vector<std::string>{}));
             game::game_flag("player_phase") = 1;
         },
         false,
         true,
         {"Exception caught while drawing level...", "Exception in game::draw..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_audio_state();
        game::clear_entities();
        game::state().level_flags.set("cave/room", trap_flag);
        game::enter_level("cave/room", 0);
        game::state().life = 10;
        game::state().game_over = false;
        c.arrange();
        log.clear();
        GameInteraction game_interaction;
        bool thrown = false;
        const int frame = game::state().frame;
        try {
            if (c.update)
                game_interaction.update();
            else
                game_interaction.draw(0);
        } catch (...) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.throws);
        const auto logged = errors();
        ASSERT_EQ(logged.size() >= c.messages.size(), true) << ::testing::PrintToString(logged);
        const std::vector<std::string> tail(logged.end() - std::ptrdiff_t(c.messages.size()), logged.end());
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_THAT(tail[i], StartsWith(c.messages[i])) << ::testing::PrintToString(logged);
        if (!c.throws && c.update && game::game_in_progress()) {
            EXPECT_EQ(game::state().frame, frame + 1) << "the tick went on";
        }
        EXPECT_EQ(global_draw_flags(), 0);
        game::game_flag("player_phase") = 0;
        game::state().speech_bubbles.clear();
    }
}

// An entity that asks to quit when it updates or draws.
class quitting_entity : public recording_entity {
public:
    using recording_entity::recording_entity;
    void update() override
    {
        if (!in_draw)
            quit();
    }
    void draw(const draw_context&, int, int) override
    {
        if (in_draw)
            quit();
    }
    bool in_draw = false;
    std::function<void()> quit;
};

// A quit request of either kind (the engine's from its event pump, the
// framework's) is no failure: it passes every step of the tick and of the
// drawing unlogged, the entity's own drawing included, which draws past its
// other failures.
TEST_F(GameTick, AQuitRequestPassesEveryStepUnlogged)
{
    const std::function<void()> engine_quit = [] { throw quit_exception{}; };
    const std::function<void()> framework_quit = [] { throw corvane::quit_exception(); };
    const struct {
        const char* what;
        bool in_draw;
        std::function<void()> quit;
    } cases[] = {
        {"the engine's quit from an update", false, engine_quit},
        {"the framework's quit from an update", false, framework_quit},
        {"the engine's quit from a draw", true, engine_quit},
        {"the framework's quit from a draw", true, framework_quit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const object_ref<quitting_entity> quitting(new quitting_entity(300, 300));
        quitting->in_draw = c.in_draw;
        quitting->quit = c.quit;
        game::add_object(quitting);
        log.clear();
        GameInteraction game_interaction;
        bool quit = false;
        try {
            if (c.in_draw)
                game_interaction.draw(0);
            else
                game_interaction.update();
        } catch (const quit_request&) {
            quit = true;
        }
        EXPECT_TRUE(quit);
        // The pictures the test's archive leaves out are told; nothing else.
        for (const std::string& line : errors())
            EXPECT_THAT(line, StartsWith("Unable to find file 'tilesets/"));
        EXPECT_EQ(global_draw_flags(), 0);
        quitting->die();
        game::state().entities.erase_dead();
        game::state().spatial.erase_dead();
    }
}

TEST_F(GameTick, AnEntitysFailureNamesItsType)
{
    add(300, 300, "bad")->on_update = [](recording_entity&) { throw std::runtime_error("bad"); };
    EXPECT_THROW(game::update(), std::runtime_error);
    EXPECT_THAT(errors().at(0), HasSubstr("recording_entity"));
}

TEST_F(GameTick, PauseMenuTitle)
{
    const struct {
        int chapter, difficulty;
        const char* title;
    } cases[] = {
        {1, 1, "Chapter I - Normal"}, {7, 0, "Chapter VII - Easy"}, {3, 2, "Chapter III - Hard"},
        {0, 1, "Chapter ? - Normal"}, {8, 3, "Chapter ? - ?"},      {-1, -1, "Chapter ? - ?"},
    };
    for (const auto& c : cases) {
        game::game_flag("chapter") = c.chapter;
        game::game_flag("difficulty") = c.difficulty;
        EXPECT_EQ(game::pause_menu_title(), c.title);
    }
}

TEST_F(GameTick, FlagLabels)
{
    game::game_flag("gems") = -3;
    EXPECT_EQ(game::flag_label("gems"), "gems = -3");
}

// The menus of the tick, run through the runner ---------------------------------------------

class GameTickMenus : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        reset_running_game();
        set_user_data_dir(boost::filesystem::current_path());
        const std::string root = boost::filesystem::current_path().string() + "/";
        corvane::test::write_file(root + "tilesets/t.quorvin_tileset", plain_tileset({0x00808080}));
        corvane::test::write_file(root + "maps/room.quorvin_map", room_bytes());
        corvane::test::write_file(root + "maps/next.quorvin_map", next_bytes());
        corvane::test::write_file(root + "areas/cave.txt",
                                  "room room:\n    layer room primary\nroom next:\n    layer next primary\n");
        corvane::test::write_file(root + "items.txt", potion_items);
        corvane::test::write_file(root + "tilesets/items.quorvin_tileset", plain_tileset({0x00C00000}, 16));
        game::enter_level("cave/room", 0);
        game::state().life = 10;
    }
    void TearDown() override
    {
        reset_running_game();
        clear_tile_caches();
        ui_run_test::TearDown();
    }

    // A new game named "Unlucky" in cave/room, her life 10 of 10, saved at a save point.
    static void start_saved_game()
    {
        reset_running_game();
        set_user_data_dir(boost::filesystem::current_path());
        game::state().game_name = "Unlucky";
        game::enter_level("cave/room", 0);
        game::state().life = game::state().max_life = 10;
        game::take_snapshot();
    }

    // Whether a window was up at `when`.
    void window_check(std::uint32_t when, bool& seen)
    {
        at(when, [&seen] { seen = seen || !interaction_stack().empty(); });
    }
};

// A flag viewer's row, counted where a menu draws it.
struct counted_row : menu_item {
    counted_row(std::shared_ptr<menu_item> row, std::size_t index, std::vector<std::size_t>& drawn)
        : row(std::move(row)), index(index), drawn(drawn)
    {}
    void draw(std::int32_t x, std::int32_t y, std::int32_t distance) override
    {
        drawn.push_back(index);
        row->draw(x, y, distance);
    }
    std::int32_t width() override { return row->width(); }
    std::int32_t drawn_height() override { return row->drawn_height(); }
    bool update() override { return row->update(); }
    bool is_enabled() override { return row->is_enabled(); }

    std::shared_ptr<menu_item> row;
    std::size_t index;
    std::vector<std::size_t>& drawn;
};

// The flag viewer over as many game flags as a game holds (max_game_flags):
// each row is laid out once, when the menu is measured; then a frame draws the
// rows that show (a screenful, and a few beside it), not every flag.
TEST_F(GameTickMenus, TheFlagViewerDrawsTheRowsThatShow)
{
    const int count = int(max_game_flags - game::state().game_flags.size());
    for (int i = 0; i < count; ++i) {
        const std::string digits = std::to_string(1000000 + i);
        game::game_flag("f" + digits.substr(1)) = i;
    }
    const menu flags = game::flag_menu();
    ASSERT_EQ(flags.items.size(), game::state().game_flags.size());
    ASSERT_GE(flags.items.size(), std::size_t(count));
    std::vector<std::size_t> drawn;
    menu counted;
    for (std::size_t i = 0; i < flags.items.size(); ++i)
        counted.add_item(std::make_shared<counted_row>(flags.items[i], i, drawn));
    EXPECT_EQ(counted.width(), 16 * 32 + 16);
    const int row = menu_row_height();
    // Rows from "f010000" on show: each label ("f010000 = 10000") is 15
    // characters, of which 14 are drawn (the space is not a picture).
    const std::size_t first =
        std::size_t(std::distance(game::state().game_flags.begin(), game::state().game_flags.find("f010000")));
    counted.selected = std::int32_t(first);
    const corvane::test::unclipped_screen everywhere;
    counted.draw(0, -std::int32_t(first) * row);
    const std::size_t rows = (480 + row - 1) / row;
    ASSERT_GE(drawn.size(), rows);
    EXPECT_LE(drawn.size(), rows + 10);
    for (std::size_t i = 0; i < rows; ++i)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), first + i), drawn.end()) << "row " << first + i;
    for (const std::size_t i : drawn) {
        EXPECT_GE(i + 6, first);
        EXPECT_LE(i, first + rows + 4);
    }
    const std::vector<int> tops = everywhere.bitmap_tops();
    EXPECT_GE(tops.size(), rows * 13) << "their letters";
}

// The world of the tests of a game ended in the middle of a tick: map code
// 41 of "cave/room" (at (14, 10), in reach from the entry) ends the game
// when the game flag "ending" says so, after a save point or after taking
// her life; the healing potion's use ends the game after a save point; the
// mana potion's use leaves a trace.
const char* const ending_area = R"(on map_code 41:
    if $ending == 1:
        save_game_state()
        end_game()
    if $ending == 2:
        player().hp = 0
        end_game()
room room:
    layer room primary
)";
const char* const ending_items = R"(item HEALING_POTION:
    appearance items 0
    text "Potion."
    on use:
        save_game_state()
        end_game()
        return 0
item MANA_POTION:
    appearance items 0
    text "Mana."
    on use:
        log("trace mana potion")
        return 0
)";

// Whatever ends the game in the middle of a tick (a map code, an item's
// script used from the inventory or by its key, "Save and quit") ends the
// tick there: nothing of the ended game runs after it. No save point is
// made (no snapshot, no "Attempt to auto-save game in illegal game state"),
// no menu or window opens or stays open, no other item's script runs, no
// key is handled (those after stay waiting), and nothing is left pending
// for the next game.
TEST_F(GameTickMenus, WhateverEndsTheGameInATickEndsTheTick)
{
    const std::string root = boost::filesystem::current_path().string() + "/";
    corvane::test::write_file(root + "areas/cave.txt", ending_area);
    corvane::test::write_file(root + "items.txt", ending_items);
    corvane::test::write_file(root + "completed.txt", "The game is complete.\n");
    // Puts the cell of map code 41 in reach again at the next camera move.
    const auto map_code_ending = [](int how) {
        game::game_flag("ending") = how;
        game::state().trigger_rect = {};
        game::state().triggered_cells.clear();
    };
    const struct {
        const char* what;
        // Arranges the tick, its start at t (ms); the tick then runs.
        std::function<void(std::uint32_t t)> arrange;
        // The keys left waiting after the tick.
        std::vector<std::int32_t> waiting;
    } cases[] = {
        {"a map code, then the save point and the keys",
         [&](std::uint32_t) {
             map_code_ending(1);
             queue_unbound_key(SDLK_9);
             queue_unbound_key(SDLK_5);
         },
         {SDLK_9, SDLK_5}},
        {"a map code, then the inventory",
         [&](std::uint32_t) {
             map_code_ending(1);
             press({input_action::inventory});
         },
         {}},
        {"a map code, then the pause menu",
         [&](std::uint32_t) {
             map_code_ending(1);
             press({input_action::menu});
         },
         {}},
        {"a map code that takes her life, then the death menu",
         [&](std::uint32_t) {
             map_code_ending(2);
             press({input_action::fire});
         },
         {}},
        {"an item's script in the inventory, then the inventory's next item",
         [&](std::uint32_t t) {
             press({input_action::inventory});
             key_at(t + 1000, SDLK_x);
             key_at(t + 1500, SDLK_RIGHT);
             key_at(t + 2000, SDLK_x);
         },
         {}},
        {"a quick item's script, then the other keys",
         [](std::uint32_t) {
             for (const std::int32_t key : {SDLK_0, SDLK_9, SDLK_5})
                 queue_unbound_key(key);
         },
         {SDLK_9, SDLK_5}},
        {"the pause menu's Save and quit, then a quick item's key pressed as it closes",
         [&](std::uint32_t t) {
             press({input_action::menu});
             key_at(t + 1000, SDLK_x);
             key_at(t + 1012, SDLK_9);
         },
         {SDLK_9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_saved_game();
        game::player_inventory()[item_index("HEALING_POTION")].count = 1;
        game::player_inventory()[item_index("MANA_POTION")].count = 1;
        corvane::test::log_capture log;
        const std::uint32_t t = elapsed();
        c.arrange(t);
        // Any window still up, or opened, after the one that ended the game is
        // gone is seen, then closed.
        bool seen = false;
        window_check(t + 2500, seen);
        for (std::uint32_t k = 3000; k <= 6000; k += 1000)
            key_at(t + k, SDLK_ESCAPE);

        game::update();
        EXPECT_TRUE(game::state().game_over);
        EXPECT_FALSE(game::player());
        EXPECT_FALSE(seen) << "a window over the ended game";
        EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
        EXPECT_THAT(log.after("trace "), IsEmpty()) << "an item's script of the ended game";
        EXPECT_TRUE(game::state().snapshot.empty()) << "a save point of the ended game";
        EXPECT_EQ(game::state().help_hint_countdown, 0) << "a key handled";
        EXPECT_FALSE(game::state().auto_save_requested) << "a save point left for the next game";
        EXPECT_TRUE(game::state().pending_level_name.empty());
        std::vector<std::int32_t> waiting;
        for (std::int32_t key = pop_unbound_key(); key != -1; key = pop_unbound_key())
            waiting.push_back(key);
        EXPECT_EQ(waiting, c.waiting);

        // The next case starts without what this one left scheduled or pressed.
        script.clear();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        clear_all_input();
    }
}

TEST_F(GameTickMenus, PauseMenu)
{
    int helps = 0;
    int options = 0;
    set_shell_hooks({[&options] { ++options; }, [&helps] { ++helps; }, {}});
    // Instructions, then Settings, then cancel, then Save and quit.
    const struct {
        std::vector<SDL_Keycode> keys;
        int helps, options;
        bool over;
    } cases[] = {
        {{SDLK_DOWN, SDLK_DOWN, SDLK_x}, 1, 0, false},
        {{SDLK_DOWN, SDLK_x}, 1, 1, false},
        {{SDLK_ESCAPE}, 1, 1, false},
        {{SDLK_x}, 1, 1, true},
    };
    for (const auto& c : cases) {
        std::uint32_t t = elapsed() + 1000;
        for (const SDL_Keycode k : c.keys) {
            key_at(t, k);
            t += 200;
        }
        press({input_action::menu});
        game::update();
        EXPECT_EQ(helps, c.helps);
        EXPECT_EQ(options, c.options);
        EXPECT_EQ(game::state().game_over, c.over);
    }
    EXPECT_FALSE(game::player());
}

TEST_F(GameTickMenus, CancellingTheDeathMenuQuits)
{
    game::state().life = 0;
    key_at(elapsed() + 1000, SDLK_ESCAPE);
    press({input_action::fire});
    game::update();
    EXPECT_TRUE(game::state().game_over);
    EXPECT_FALSE(game::game_in_progress());
}

// The heroine dies in the tick that asks for a level change (a script that
// takes her life and then enters a level; a door walked through while an
// entity updated after her kills her): the death stands, with its menu.
TEST_F(GameTickMenus, ALevelChangeInTheTickOfADeathLeavesTheDeathStanding)
{
    const struct {
        const char* what;
        bool killed_first;
        bool try_again;
    } cases[] = {
        {"killed, then a level change, then Try again", true, true},
        {"a level change, then killed, then Try again", false, true},
        {"killed, then a level change, then Quit", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_saved_game();
        game::state().frame = 50;
        const auto change = [] { game::request_level_change("cave/next", 0); };
        const auto kill = [] { game::state().life = 0; };
        object_ref<recording_entity> first(new recording_entity(400, 400));
        object_ref<recording_entity> second(new recording_entity(420, 400));
        first->on_update = [&](recording_entity& e) {
            (c.killed_first ? kill : change)();
            e.die();
        };
        second->on_update = [&](recording_entity& e) {
            (c.killed_first ? change : kill)();
            e.die();
        };
        game::add_object(first);
        game::add_object(second);
        corvane::test::log_capture log;

        game::update();
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().current_level_name, "cave/room") << "no level entered";
        EXPECT_EQ(game::state().life, 0);
        EXPECT_EQ(game::state().frame, 51) << "not returned to the save point behind the player's back";
        EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());

        // The next key opens the death menu.
        key_at(elapsed() + 1000, c.try_again ? SDLK_x : SDLK_ESCAPE);
        press({input_action::fire});
        game::update();
        if (c.try_again) {
            EXPECT_TRUE(game::game_in_progress());
            EXPECT_EQ(game::state().life, 10);
            EXPECT_EQ(game::state().frame, 0);
            clear_all_input();
            game::update();
            EXPECT_EQ(game::state().current_level_name, "cave/room") << "the change was not kept for later";
            EXPECT_TRUE(game::game_in_progress());
        } else {
            EXPECT_FALSE(game::game_in_progress());
            game::read_savegame("Unlucky");
            EXPECT_EQ(game::state().current_level_name, "cave/room");
            EXPECT_EQ(game::state().life, 10) << "the save point was saved, not the dead heroine";
        }
        EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
    }
}

// A life below 0, which a script can set, is a living heroine's, as the
// death menu has it (it opens at 0 only): she goes through the door of that
// tick, and the save before the change holds her as she was, not her save
// point; the game loads it. (Such a life once held the change back as a
// death, and the test pinned it.)
TEST_F(GameTickMenus, AHeroineWithALifeBelowZeroGoesThroughDoorsAndSavesAsSheIs)
{
    for (const std::int32_t life : {-1, INT32_MIN}) {
        SCOPED_TRACE(life);
        start_saved_game();
        game::state().frame = 50;
        game::request_level_change("cave/next", 0);
        game::state().life = life;
        corvane::test::log_capture log;
        game::update();
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().current_level_name, "cave/next");
        EXPECT_EQ(game::state().life, life);
        EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());

        game::reset();
        game::read_savegame("Unlucky");
        EXPECT_TRUE(game::game_in_progress());
        EXPECT_EQ(game::state().current_level_name, "cave/room") << "saved before the change";
        EXPECT_EQ(game::state().frame, 50) << "as she was, not at the save point";
        EXPECT_EQ(game::state().life, life);
    }
}

TEST_F(GameTickMenus, APauseMenuWhoseSaveFailedSaysSoWhenItCloses)
{
    game::state().game_name = "Paused";
    boost::filesystem::create_directories(user_data_dir() / (game::savegame_file_name("Paused") + ".new") / "in");
    key_at(elapsed() + 1000, SDLK_ESCAPE);
    press({input_action::menu});
    game::update();
    EXPECT_TRUE(game::game_in_progress());
    EXPECT_EQ(game::state().notice_text, game::save_failed_message);
}

TEST_F(GameTickMenus, TheInventoryActionOpensTheInventory)
{
    bool seen = false;
    window_check(elapsed() + 800, seen);
    key_at(elapsed() + 1000, SDLK_ESCAPE);
    press({input_action::inventory});
    game::update();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(game::game_in_progress());
}

} // namespace
} // namespace corvane::quorvin::test
