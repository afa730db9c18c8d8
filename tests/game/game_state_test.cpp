// The game state: the two entity lists and their passes, rectangle queries,
// positional sound, the random engine, flags, door timers, level titles and
// the ways a world is emptied.

#include "engine/game/game_state.hpp"

#include "files.hpp"
#include "game_archive.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"
#include "world_test_support.hpp"

#include "engine/entities/player.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/text_block.hpp"

#include <boost/random/mersenne_twister.hpp>

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using game_state_test = world_test;

object_ref<recording_entity> add(int px, int py, int z, const std::string& tag)
{
    object_ref<recording_entity> e(new recording_entity(px, py, -1, z, tag));
    game::add_object(e);
    return e;
}

TEST_F(game_state_test, AddObjectKeepsZOrderInBothLists)
{
    add(0, 0, 16, "a");
    add(0, 0, 16, "b");
    add(0, 0, 8, "low");
    add(0, 0, 20, "high");
    add(0, 0, 16, "c");
    const std::vector<std::string> expected = {"low", "a", "b", "c", "high"};
    EXPECT_EQ(tags_of(game::state().entities), expected);
    EXPECT_EQ(tags_of(game::state().spatial), expected);
}

TEST_F(game_state_test, ObjectsInRectOverlapStrictlyAndSkipTheDead)
{
    // Boxes of 32 × 32 centred on the position: (100, 100) covers pixels 84..116.
    add(100, 100, 16, "inside");
    add(150, 100, 16, "touching"); // box left 134
    object_ref<recording_entity> dead = add(100, 100, 16, "dead");
    dead->die();
    struct query {
        int x0, y0, x1, y1;
        std::vector<std::string> found;
    };
    const query queries[] = {
        {116, 84, 134, 116, {}},                    // touches the right edge of one, the left of the other
        {115, 84, 134, 116, {"inside"}},            // one pixel into the first
        {116, 84, 135, 116, {"touching"}},          // one pixel into the second
        {0, 0, 1000, 1000, {"inside", "touching"}}, // both, in list order
        {0, 0, 84, 1000, {}},                       // ends at the first's left edge
    };
    for (const query& q : queries) {
        std::vector<std::string> found;
        for (const entity_ref& e : game::objects_in_rect_px(q.x0, q.y0, q.x1, q.y1))
            found.push_back(static_cast<recording_entity&>(*e).tag());
        EXPECT_EQ(found, q.found) << q.x0 << "," << q.y0 << " - " << q.x1 << "," << q.y1;
    }
    // The same in 1/8 pixel: one unit into the box counts.
    EXPECT_EQ(game::objects_in_rect(8 * 116 - 1, 8 * 84, 8 * 116, 8 * 116).size(), 1u);
    EXPECT_EQ(game::all_objects().size(), 2u);
}

TEST_F(game_state_test, PixelRectanglesSaturateInsteadOfOverflowing)
{
    add(100, 100, 16, "a");
    EXPECT_EQ(game::objects_in_rect_px(-2000000000, -2000000000, 2000000000, 2000000000).size(), 1u);
    EXPECT_EQ(to_fine(400000000), 2147483647);
    EXPECT_EQ(to_fine(-400000000), -2147483647 - 1);
}

TEST_F(game_state_test, PositionalSoundVolumes)
{
    game::set_view(1000, 2000);
    struct sound {
        int x, y, volume, left, right;
    };
    const sound sounds[] = {
        // The centre of the screen: 102400 to each ear.
        {1000 + 320, 2000 + 240, 255, 163, 163},
        // On the middle line 1000 and 2000 pixels left of the screen.
        {1000 - 1000, 2000 + 240, 255, 16, 6},
        {1000 - 2000, 2000 + 240, 255, 4, 2},
        // Within 256 pixels of the left ear: full volume.
        {1000 - 200, 2000 + 240, 200, 200, 18},
        // Far beyond 46,340 pixels the squares no longer fit 32 bits.
        {1000 + 100000, 2000 + 240, 255, 0, 0},
    };
    for (const sound& s : sounds) {
        const auto [left, right] = game::positional_volumes(s.x, s.y, s.volume);
        EXPECT_EQ(left, s.left) << s.x;
        EXPECT_EQ(right, s.right) << s.x;
    }
    // The extremes of the int32 range overflow 64-bit squares too.
    const auto [left, right] = game::positional_volumes(2147483647, -2147483647 - 1, 255);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

TEST_F(game_state_test, RandomIsBoostsMt11213bSeeded5489)
{
    boost::random::mt11213b reference(5489u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(game::random(0), reference());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(game::random(1), 0u);
        reference();
    }
    EXPECT_EQ(game::random(7), reference() % 7);
    // A negative n is taken as unsigned.
    const std::uint32_t next = reference();
    EXPECT_EQ(game::random(-2), next % 0xfffffffeu);
    game::reset();
    EXPECT_EQ(game::random(0), boost::random::mt11213b(5489u)());
}

TEST_F(game_state_test, ReadingAFlagCreatesIt)
{
    EXPECT_EQ(game::state().game_flags.count("player_phase"), 0u);
    EXPECT_EQ(game::game_flag("player_phase"), 0);
    EXPECT_EQ(game::state().game_flags.count("player_phase"), 1u);
    game::game_flag("chapter") = 3;
    EXPECT_EQ(game::game_flag("chapter"), 3);
}

TEST_F(game_state_test, LevelFlagsBelongToTheCurrentLevelName)
{
    game::state().current_level_name = "cavern/hollow";
    game::set_level_flag(65576, true);
    EXPECT_TRUE(game::level_flag(65576));
    game::state().current_level_name = "cavern/deep";
    EXPECT_FALSE(game::level_flag(65576));
    game::set_level_flag(3, true);
    game::clear_level_flags("cavern/hollow");
    EXPECT_TRUE(game::level_flag(3));
    game::clear_level_flags("");
    EXPECT_FALSE(game::level_flag(3));
    game::state().current_level_name = "cavern/hollow";
    EXPECT_FALSE(game::level_flag(65576));
    game::set_level_flag(9, true);
    game::set_level_flag(9, false);
    EXPECT_FALSE(game::level_flag(9));
}

// Level flags stop at their bound in all levels together, so that a script
// that sets ever new ones (a random number in a loop) leaves a game that still
// saves: one line says so, flags already set stay settable, a cleared one
// makes room. A level keeps its place in the record while it holds a flag:
// reading, clearing or forgetting flags where there are none adds no level,
// and a level whose last flag goes is forgotten. The levels that hold flags
// stop at their own bound, told on the same line.
TEST_F(game_state_test, LevelFlagsStopAtTheirBoundWithOneLine)
{
    corvane::test::log_capture log;
    const std::int32_t half = std::int32_t(max_level_flags / 2);
    for (const char* level : {"cavern/hollow", "cavern/deep"}) {
        game::state().current_level_name = level;
        for (std::int32_t n = 0; n < half; ++n)
            game::set_level_flag(INT32_MIN + n, true);
    }
    EXPECT_TRUE(log.texts_from(int(log_level::error)).empty());
    for (std::int32_t n = 1; n <= 3; ++n)
        game::set_level_flag(n, true);
    EXPECT_FALSE(game::level_flag(1));
    const std::vector<std::string> told = {
        "The game holds 65536 level flags at most, in levels named in 256 bytes at most: no more are set"};
    EXPECT_EQ(log.texts_from(int(log_level::error)), told);
    game::set_level_flag(INT32_MIN, true);
    EXPECT_TRUE(game::level_flag(INT32_MIN));
    game::set_level_flag(INT32_MIN, false);
    game::set_level_flag(7, true);
    EXPECT_TRUE(game::level_flag(7));
    game::set_level_flag(8, true);
    EXPECT_FALSE(game::level_flag(8));
    // Entities that keep a flag go through the same door.
    const object_ref<recording_entity> keeper(new recording_entity(0, 0, 9));
    EXPECT_FALSE(game::level_flag(9));

    game::clear_level_flags("cavern/hollow");
    game::set_level_flag(8, true);
    EXPECT_TRUE(game::level_flag(8));
    for (int i = 0; i < 1000; ++i) {
        game::clear_level_flags("nowhere " + std::to_string(i));
        game::state().current_level_name = "empty " + std::to_string(i);
        EXPECT_FALSE(game::level_flag(i));
        game::set_level_flag(i, false);
    }
    EXPECT_EQ(game::state().level_flags.size(), 1u);
    EXPECT_EQ(log.texts_from(int(log_level::error)), told);

    // A level whose last flag goes is forgotten. The levels that hold flags
    // are as many as the flags: a game of more rooms than a thousand keeps
    // the flags of each, up to the flags' own bound.
    game::reset();
    for (std::size_t level = 0; level < max_level_flags / 2; ++level) {
        game::state().current_level_name = "area/" + std::to_string(level);
        game::set_level_flag(1, true);
        game::set_level_flag(2, true);
    }
    EXPECT_EQ(game::state().level_flags.size(), max_level_flags / 2);
    EXPECT_EQ(game::state().level_flags.flag_count(), max_level_flags);
    EXPECT_TRUE(game::level_flag(2)) << "the last level's flags";
    EXPECT_EQ(log.texts_from(int(log_level::error)), told);
    game::state().current_level_name = "area/more";
    game::set_level_flag(1, true);
    EXPECT_FALSE(game::level_flag(1)) << "a flag beyond the bound";
    EXPECT_EQ(log.texts_from(int(log_level::error)), (std::vector<std::string>{told[0], told[0]}));
    game::state().current_level_name = "area/0";
    game::set_level_flag(1, false);
    EXPECT_EQ(game::state().level_flags.size(), max_level_flags / 2);
    game::set_level_flag(2, false);
    EXPECT_EQ(game::state().level_flags.count("area/0"), 0u);
    EXPECT_EQ(game::state().level_flags.flag_count(), max_level_flags - 2);
    game::state().current_level_name = "area/more";
    game::set_level_flag(5, true);
    EXPECT_TRUE(game::level_flag(5));
    game::clear_level_flags("area/1");
    EXPECT_EQ(game::state().level_flags.flag_count(), max_level_flags - 3);

    // As many levels as flags, each named as long as the game keeps (a
    // savegame holds them: SavegameTest.AGameFullOfFlagsAndMinimapsSavesAndLoads).
    game::reset();
    for (std::size_t level = 0; level < max_level_flags; ++level) {
        std::string name = "area/" + std::to_string(level);
        name.resize(max_kept_name_bytes, 'r');
        game::state().current_level_name = name;
        game::set_level_flag(std::int32_t(level), true);
    }
    EXPECT_EQ(game::state().level_flags.size(), max_level_flags);
    EXPECT_EQ(log.texts_from(int(log_level::error)), (std::vector<std::string>{told[0], told[0]}));
}

// Game flags (the scripts' globals, the engine's own) stop at their bound, and
// a name longer than the game keeps is not kept: each reads 0 and takes what
// is set without keeping it, told once; those kept go on as before.
TEST_F(game_state_test, GameFlagsStopAtTheirBoundWithOneLine)
{
    corvane::test::log_capture log;
    game::game_flag(std::string(max_kept_name_bytes, 'k')) = 7;
    for (std::size_t i = 1; i < max_game_flags; ++i)
        game::game_flag("flag " + std::to_string(i)) = int(i);
    EXPECT_EQ(game::state().game_flags.size(), max_game_flags);
    EXPECT_TRUE(log.texts_from(int(log_level::error)).empty());

    std::int32_t& refused = game::game_flag("one more");
    refused = 5;
    EXPECT_EQ(game::game_flag("one more"), 0);
    game::game_flag("and another") = 6;
    EXPECT_EQ(game::state().game_flags.size(), max_game_flags);
    EXPECT_EQ(game::state().game_flags.count("one more"), 0u);
    EXPECT_EQ(log.texts_from(int(log_level::error)),
              std::vector<std::string>{"The game holds 16384 game flags named in 256 bytes at most: no more are kept"});
    game::game_flag("flag 3") = 33;
    EXPECT_EQ(game::game_flag("flag 3"), 33);
    EXPECT_EQ(game::game_flag(std::string(max_kept_name_bytes, 'k')), 7);

    game::reset();
    game::game_flag(std::string(max_kept_name_bytes + 1, 'k')) = 1;
    EXPECT_TRUE(game::state().game_flags.empty()) << "a name longer than the game keeps";
}

TEST_F(game_state_test, DoorTimers)
{
    game::start_door_timer(5);
    EXPECT_TRUE(game::door_open(5));
    EXPECT_EQ(game::state().door_timers[5], 32);
    EXPECT_FALSE(game::door_open(4));
    game::stop_door_timer(5);
    EXPECT_FALSE(game::door_open(5));
    game::start_door_timer(15);
    game::start_door_timer(0);
    game::clear_door_timers();
    EXPECT_FALSE(game::door_open(0));
    EXPECT_FALSE(game::door_open(15));

    // Script data outside 0..15 is refused and logged, once for each number
    // (a script may ask every tick); the asking again is counted.
    corvane::test::log_capture sink;
    const corvane::test::left_out_lines left_out;
    for (int n : {16, -1, 1000000}) {
        game::start_door_timer(n);
        EXPECT_FALSE(game::door_open(n));
        game::stop_door_timer(n);
    }
    EXPECT_EQ(sink.texts_from(3), (std::vector<std::string>{"Invalid door number: 16", "Invalid door number: -1",
                                                            "Invalid door number: 1000000"}));
    EXPECT_EQ(left_out.counted(), 6u);
    for (std::int32_t t : game::state().door_timers)
        EXPECT_EQ(t, 0);
}

TEST_F(game_state_test, ClearEntitiesKeepsThePlayerHandleClearWorldEndsTheGame)
{
    add(0, 0, 16, "a");
    game::create_player(100, 100, 2);
    ASSERT_TRUE(game::player());
    game::state().snapshot = "snap";
    game::game_flag("chapter") = 1;
    EXPECT_TRUE(game::game_in_progress());

    game::clear_entities();
    EXPECT_TRUE(game::state().entities.empty());
    EXPECT_TRUE(game::state().spatial.empty());
    EXPECT_TRUE(game::player());
    EXPECT_EQ(game::state().snapshot, "snap");
    EXPECT_TRUE(game::game_in_progress());

    game::clear_world();
    EXPECT_FALSE(game::player());
    EXPECT_TRUE(game::state().snapshot.empty());
    EXPECT_TRUE(game::state().game_over);
    EXPECT_FALSE(game::game_in_progress());
    EXPECT_EQ(game::game_flag("chapter"), 1);
}

TEST_F(game_state_test, CreatePlayerAddsHerToBothLists)
{
    game::game_flag("player_radiance") = 40;
    game::create_player(100, 60, 6);
    const object_ref<Player> p = game::heroine();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->px(), 100);
    EXPECT_EQ(p->py(), 60);
    EXPECT_EQ(p->facing, 6);
    EXPECT_EQ(p->radiance(), 40);
    EXPECT_EQ(game::state().entities.size(), 1u);
    EXPECT_EQ(game::state().spatial.size(), 1u);
}

// Whatever makes them (the engine's bursts, missiles and air bubbles outside
// any script), the world holds max_entities at most: any entity beyond is
// refused with one line, and the heroine's place is kept, so that she enters
// a full world (a level whose entry filled it); the overland token as well.
TEST_F(game_state_test, TheWorldTakesNoEntityBeyondItsCapButThePlayer)
{
    corvane::test::log_capture log;
    std::size_t added = 0;
    for (std::size_t i = 0; i < max_entities + 10; ++i)
        added += game::add_object(object_ref<recording_entity>(new recording_entity(0, 0))) ? 1 : 0;
    EXPECT_EQ(added, max_entities - 1);
    EXPECT_EQ(game::state().entities.size(), max_entities - 1);
    EXPECT_EQ(log.texts_from(int(log_level::error)),
              std::vector<std::string>{"The world holds 8191 entities: no more are added"});
    game::create_player(100, 60, 2);
    EXPECT_EQ(game::state().entities.size(), max_entities);
    EXPECT_EQ(game::state().spatial.size(), max_entities);
    EXPECT_FALSE(game::add_object(object_ref<recording_entity>(new recording_entity(0, 0))));
    game::on_overland_spawn(48, 48, 2, 0);
    EXPECT_EQ(game::state().entities.size(), max_entities + 1) << "the token enters as the heroine did";
    EXPECT_EQ(log.texts_from(int(log_level::error)).size(), 1u);
}

// A pass that kills, adds behind the current position and finally clears the
// lists: the added entity runs in the same pass, the killed one still runs, and
// the clear ends the pass without touching a released entity.
TEST_F(game_state_test, PassSurvivesKillingAddingAndClearing)
{
    std::vector<std::string> log;
    object_ref<recording_entity> first = add(0, 0, 10, "first");
    object_ref<recording_entity> second = add(0, 0, 12, "second");
    object_ref<recording_entity> third = add(0, 0, 14, "third");
    for (const auto& e : {first, second, third})
        e->updates_log = &log;
    recording_entity* victim = second.get();
    first->on_update = [&log, victim](recording_entity&) {
        victim->die();
        object_ref<recording_entity> late(new recording_entity(0, 0, -1, 13, "late"));
        late->updates_log = &log;
        late->on_update = [](recording_entity&) { game::clear_entities(); };
        game::add_object(late);
        // Also one in front of the current position: not visited in this pass.
        object_ref<recording_entity> early(new recording_entity(0, 0, -1, 1, "early"));
        early->updates_log = &log;
        game::add_object(early);
    };
    // Only the lists hold the entities from here on.
    first.reset();
    second.reset();
    third.reset();
    game::for_each_entity(game::state().entities, [](entity& e) { e.update(); });
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "late"}));
    EXPECT_TRUE(game::state().entities.empty());
}

TEST_F(game_state_test, EraseDeadKeepsTheOrderOfTheRest)
{
    add(0, 0, 16, "a");
    object_ref<recording_entity> b = add(0, 0, 16, "b");
    add(0, 0, 16, "c");
    b->die();
    game::state().entities.erase_dead();
    game::state().spatial.erase_dead();
    EXPECT_EQ(tags_of(game::state().entities), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(tags_of(game::state().spatial), (std::vector<std::string>{"a", "c"}));
}

TEST_F(game_state_test, ViewOperations)
{
    game::set_view(10, 20);
    game::move_view(5, -3);
    EXPECT_EQ(game::state().view_x, 15);
    EXPECT_EQ(game::state().view_y, 17);
    EXPECT_EQ(game::state().prev_view_x, 10);
    EXPECT_EQ(game::state().prev_view_y, 20);
    game::request_level_change("cavern/hollow", 2);
    game::request_level_change("cavern/deep", 3);
    EXPECT_EQ(game::state().pending_level_name, "cavern/deep");
    EXPECT_EQ(game::state().pending_entry, 3);
}

TEST_F(game_state_test, LevelTitlesShowOnceUntilForgotten)
{
    corvane::test::game_archive archive;
    archive.put("fonts/VeraSeBd.ttf",
                corvane::test::read_file("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf"));
    game::show_level_title("The Hollow");
    EXPECT_EQ(game::state().overlay_text, "The Hollow");
    EXPECT_EQ(game::state().overlay_countdown, 100);
    ASSERT_TRUE(game::shown_overlay());
    EXPECT_GT(game::shown_overlay()->width(), 0);

    game::state().overlay_countdown = 5;
    game::show_level_title("The Hollow");
    EXPECT_EQ(game::state().overlay_countdown, 5);
    // An empty title shows nothing but forgets the last one.
    game::show_level_title("");
    EXPECT_EQ(game::state().level_title, "");
    EXPECT_EQ(game::state().overlay_countdown, 5);
    game::show_level_title("The Hollow");
    EXPECT_EQ(game::state().overlay_countdown, 100);

    game::set_overlay_text("Saved.", 7);
    EXPECT_EQ(game::state().overlay_text, "Saved.");
    EXPECT_EQ(game::state().overlay_countdown, 7);
    EXPECT_EQ(game::state().level_title, "The Hollow");
    game::reset();
    clear_font_cache();
}

} // namespace
} // namespace corvane::quorvin::test
