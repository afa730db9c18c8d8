// Corpses: sliding to a stop, falling, floating, rolling off slopes, and the
// savegame record.

#include "movement_test_support.hpp"

#include "engine/entities/corpse.hpp"

#include "game_archive.hpp"
#include "log_capture.hpp"

#include "engine/game/tileset.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/runner.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin::test {
namespace {

class corpse_test : public movement_test {
protected:
    corpse_test()
    {
        game.put("tilesets/remains.quorvin_tileset", tileset_file(2, 32, 32, [](int, int, int) { return true; }));
    }

    // A 32-pixel corpse with its box's top-left at (left, top) in 1/8 pixel.
    static object_ref<Corpse> corpse_at(std::int64_t left, std::int64_t top, int dx, int dy)
    {
        object_ref<Corpse> c(new Corpse(0, 0, dx, dy, appearance("remains", 1, 0x40), -1));
        c->set_fine_x(static_cast<std::int32_t>(left + 128));
        c->set_fine_y(static_cast<std::int32_t>(top + 128));
        return c;
    }

    corvane::test::game_archive game;
};

TEST_F(corpse_test, SlidesToAStopOnTheGround)
{
    enter_rows({"........", "........", "########"});
    const auto c = corpse_at(0, 256, 6, 0);
    EXPECT_EQ(c->width(), 32);
    const int expected_dx[] = {5, 4, 3, 2, 1, 0};
    std::int32_t x = c->x();
    for (int tick = 0; tick < 6; ++tick) {
        c->update();
        // Each tick moves 2 × dx, then dx steps towards 0 on the ground.
        x += 2 * (6 - tick);
        EXPECT_EQ(c->dx(), expected_dx[tick]) << tick;
        EXPECT_EQ(c->x(), x) << tick;
        EXPECT_EQ(c->y(), 256 + 128) << tick;
    }
    c->update();
    EXPECT_EQ(c->x(), x);

    // In the air the horizontal speed stays.
    const auto flying = corpse_at(0, -2000, -6, 0);
    flying->update();
    flying->update();
    EXPECT_EQ(flying->dx(), -6);
    EXPECT_EQ(flying->x(), 128 - 24);
}

TEST_F(corpse_test, FallsAtMostTenPixelsATickAndStopsOnTheGround)
{
    enter_rows({"....", "....", "....", "....", "....", "....", "....", "....", "....", "####"});
    const auto c = corpse_at(0, 0, 0, 0);
    std::int32_t y = c->y();
    for (int tick = 1; tick <= 10; ++tick) {
        c->update();
        y += 2 * 4 * tick;
        ASSERT_EQ(c->dy(), 4 * tick);
        ASSERT_EQ(c->y(), y);
    }
    c->update();
    EXPECT_EQ(c->dy(), 40);
    EXPECT_EQ(c->y(), y + 80);
    // On to the floor at 9 × 256, where it comes to rest.
    for (int tick = 0; tick < 25; ++tick)
        c->update();
    EXPECT_EQ(c->y(), 9 * 256 - 256 + 128);
    EXPECT_EQ(c->dy(), 0);

    // Thrown up against a ceiling 10 units above: -16 moves those 10, the
    // next tick's -12 moves nothing, and the speed goes.
    enter_rows({"####", "....", "...."});
    const auto up = corpse_at(0, 266, 0, -20);
    up->update();
    EXPECT_EQ(up->y(), 256 + 128);
    EXPECT_EQ(up->dy(), -16);
    up->update();
    EXPECT_EQ(up->y(), 256 + 128);
    EXPECT_EQ(up->dy(), 0);
}

TEST_F(corpse_test, RollsOffASlope)
{
    // Resting with its bottom-left corner on the line y = x of a slope in cell
    // (1, 1): straight down and down-left are blocked, down-right is free.
    enter_rows({"....", ".\\..", "...."});
    const auto c = corpse_at(300, 44, 0, 0);
    c->update();
    EXPECT_EQ(c->x(), 428 + 8);
    EXPECT_EQ(c->y(), 172 + 8);
    EXPECT_EQ(c->dy(), 4);
    // On flat ground every way down is blocked: the speed goes.
    enter_rows({"....", "....", "####"});
    const auto flat = corpse_at(256, 256, 0, 40);
    flat->update();
    EXPECT_EQ(flat->y(), 256 + 128);
    EXPECT_EQ(flat->dy(), 0);
}

TEST_F(corpse_test, RisesInWater)
{
    enter_rows(std::vector<std::string>(6, "~~~~"));
    const auto c = corpse_at(256, 512, 0, 6);
    const int expected[] = {5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0, -1, -1, -2};
    std::int32_t y = c->y();
    for (int frame = 1; frame <= 15; ++frame) {
        game::state().frame = frame;
        c->update();
        const int dy = expected[frame - 1];
        ASSERT_EQ(c->dy(), dy) << frame;
        // A speed of 0 ends the tick before moving.
        if (dy != 0)
            y += 2 * dy;
        ASSERT_EQ(c->y(), y) << frame;
    }
    for (int frame = 16; frame <= 40; ++frame) {
        game::state().frame = frame;
        c->set_fine_y(512 + 128);
        c->update();
    }
    EXPECT_EQ(c->dy(), -8);
}

// A corpse's size is its tile's, which the world measures: its tileset is
// read when asked, whatever the tick has read; past the hang guard of a
// frame's reads, a frame is held first. Only past the data's memory hard
// bound (a game ended first where one runs), or past the hang guard in a
// draw (where no frame can be held), does the read wait: the corpse has no
// size then, the wait is told once, and each measure asks again until the
// tileset is read.
TEST_F(corpse_test, ItsSizeIsReadWhenAskedAndAWaitPastTheGuardsIsToldOnceAndAskedAgain)
{
    game.put("tilesets/held.quorvin_tileset", tileset_file(2, 32, 32, [](int, int, int) { return true; }));
    enter_rows({"........", "........", "########"});
    const auto past_the_hang_guard = [] {
        data_budget::set_hang_guard(1000);
        data_budget::charge(1000);
        return nullptr;
    };
    const struct {
        const char* what;
        // Sets the tick up; gives what the case holds in use meanwhile.
        std::function<std::shared_ptr<TileSet>()> set_up;
        // Whether it is measured in a draw.
        bool drawing;
        // Whether the read waits, and the line told then; else the frames
        // held for it.
        bool waits;
        const char* told;
        int held;
    } cases[] = {
        {"the tick's budget spent",
         [] {
             data_budget::set_tick_budget(1000);
             data_budget::charge(1000);
             return nullptr;
         },
         false, false, "", 0},
        {"past the hang guard", past_the_hang_guard, false, false, "", 1},
        {"past the hang guard in a draw", past_the_hang_guard, true, true,
         "Tileset 'remains' waits: this frame has read as much as one frame may; what the world measures of it is "
         "nothing until it is read",
         0},
        {"the data's memory hard bound reached by what is in use, no game to end",
         [] {
             auto held = get_tileset("held");
             cached_base::set_budget(0);
             data_budget::set_memory_guard(cached_base::total_bytes());
             data_budget::set_memory_hard_bound(cached_base::total_bytes());
             return held;
         },
         false, true,
         "Tileset 'remains' waits: the memory of the game's data is full; what the world measures of it is "
         "nothing until it is read",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_tile_caches();
        forget_all_told_places();
        data_budget::reset();
        cached_base::reset_budget();
        data_budget::new_frame();
        std::shared_ptr<TileSet> held = c.set_up();
        corvane::test::log_capture sink{int(log_level::warning)};
        const auto corpse = corpse_at(0, 256, 0, 0);
        const std::uint64_t held_before = held_frames();
        {
            std::optional<frame_drawing> drawing;
            if (c.drawing)
                drawing.emplace();
            for (int ask = 0; ask < 3; ++ask) {
                EXPECT_EQ(corpse->width(), c.waits ? 0 : 32) << ask;
                EXPECT_EQ(corpse->height(), c.waits ? 0 : 32) << ask;
            }
        }
        EXPECT_EQ(held_frames() - held_before, std::uint64_t(c.held));
        if (c.waits) {
            EXPECT_EQ(sink.texts(), std::vector<std::string>{c.told}) << "told once";
        } else {
            EXPECT_TRUE(sink.texts().empty());
            if (c.held == 0) {
                EXPECT_GT(data_budget::spent(), data_budget::tick_budget()) << "read past the tick's budget";
            }
        }
        // The wait over, the next measure reads it.
        held.reset();
        cached_base::reset_budget();
        data_budget::reset();
        data_budget::new_frame();
        EXPECT_EQ(corpse->width(), 32);
        EXPECT_EQ(corpse->height(), 32);
    }
}

TEST_F(corpse_test, SavegameRecord)
{
    game::state().current_level_name = "cavern/hollow";
    object_ref<Corpse> c(new Corpse(12, -4, 3, -7, appearance("remains", 1, 0x40), 9));
    EXPECT_TRUE(game::level_flag(9));
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_object(c.get());
    }
    deserializer in(bytes, "savegame");
    const auto copy = in.read_object_as<Corpse>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->x(), 96);
    EXPECT_EQ(copy->y(), -32);
    EXPECT_EQ(copy->flag_id(), 9);
    EXPECT_EQ(copy->dx(), 3);
    EXPECT_EQ(copy->dy(), -7);
    EXPECT_EQ(copy->width(), 32);
    EXPECT_EQ(in.bytes_left(), 0u);
}

} // namespace
} // namespace corvane::quorvin::test
