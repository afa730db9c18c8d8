// Items lying in a level: falling, bouncing off the floor, being picked up by
// the player, and their savegame record. The moves go through the entity
// movement routine over a small map with a solid floor.

#include "engine/game/inventory_object.hpp"

#include "item_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

// The floor's top, in pixels: row 3 of a map of 8 x 4 cells is solid.
constexpr int floor_top = 96;

class DroppedItem : public item_test {
protected:
    DroppedItem()
    {
        tile_map_contents map;
        map.width = 8;
        map.height = 4;
        map.cells.resize(32);
        for (int column = 0; column < 8; ++column)
            map.cells[std::size_t(3 * 8 + column)].solidity = 15;
        auto level = std::make_shared<Level>();
        level->primary_map = std::make_shared<TileMap>("floor", map, nullptr);
        game::set_current_level(level);
    }
    ~DroppedItem() override { reset_audio_state(); }

    // An item of the 16 x 16 tileset whose bottom is `above` pixels over the floor.
    object_ref<InventoryObject> drop(int item, int dx, int dy, int above = 0, int count = 1)
    {
        object_ref<InventoryObject> made(new InventoryObject(64, floor_top - 8 - above, item, count, dx, dy));
        game::add_object(made);
        return made;
    }
};

TEST_F(DroppedItem, TakesTheSizeOfItsPicture)
{
    const auto item = drop(pebble, 0, 0);
    EXPECT_EQ(item->width(), 16);
    EXPECT_EQ(item->height(), 16);
    EXPECT_EQ(item->z_order(), 8);
    EXPECT_EQ(item->bottom(), floor_top);
}

TEST_F(DroppedItem, LandingBouncesAtHalfTheSpeed)
{
    // The fall speeds up by one before the move, so an item resting on the floor
    // with dy = v - 1 lands with v.
    for (int v = 1; v <= 9; ++v) {
        SCOPED_TRACE(v);
        const auto item = drop(pebble, 3, v - 1);
        const int y = item->y();
        item->update();
        EXPECT_EQ(item->y(), y);
        EXPECT_EQ(item->dy(), -(v / 2));
        EXPECT_EQ(item->dx(), v <= 7 ? 0 : 3) << "a slow bounce ends the slide";
        EXPECT_EQ(item->x(), to_fine(64) + 6) << "the slide of this tick happened first";
    }
}

TEST_F(DroppedItem, FallsFasterEachTickUpTo64)
{
    const auto thrown_up = drop(pebble, 0, -1, 60);
    const int y = thrown_up->y();
    thrown_up->update();
    EXPECT_EQ(thrown_up->dy(), 0);
    EXPECT_EQ(thrown_up->y(), y) << "dy -1 does not move in its first tick";
    thrown_up->update();
    EXPECT_EQ(thrown_up->dy(), 1);
    EXPECT_EQ(thrown_up->y(), y + 2);

    const auto fast = drop(pebble, 0, 64, 10);
    fast->update();
    EXPECT_EQ(fast->dy(), 64);
    EXPECT_EQ(fast->bottom(), floor_top) << "a move of 128 units stops at the floor";
    fast->update();
    EXPECT_EQ(fast->dy(), -32);
}

TEST_F(DroppedItem, ThePlayerPicksItUp)
{
    const auto nothing_to_pick = drop(ring_a, 0, 0);
    nothing_to_pick->update();
    EXPECT_TRUE(nothing_to_pick->alive()) << "no player";

    game::create_player(64, floor_top - 48, 2);
    corvane::test::log_capture sink;
    const auto ring = drop(ring_a, 0, 0, 0, 2);
    ring->update();
    EXPECT_FALSE(ring->alive());
    EXPECT_EQ(carried()[ring_a].count, 2);
    EXPECT_TRUE(carried()[ring_a].equipped);
    EXPECT_EQ(traces(sink), std::vector<std::string>{"equip RING_A"});
    EXPECT_EQ(audio_state().sound_cache.count("chimehi"), 1u);

    // Out of reach.
    const auto away = drop(pebble, 0, 0);
    away->set_x(200);
    away->update();
    EXPECT_TRUE(away->alive());
    EXPECT_EQ(carried()[pebble].count, 0);
}

TEST_F(DroppedItem, SavegameRecord)
{
    game::state().current_level_name = "cave/a";
    object_ref<InventoryObject> item(new InventoryObject(40, 50, 6, "TRINKET", 3, -2, 5));
    std::string data;
    {
        serializer out(data, "t");
        out.write_object(item);
    }
    {
        deserializer in(data, "t");
        const object_ref<InventoryObject> read = in.read_object_as<InventoryObject>();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->px(), 40);
        EXPECT_EQ(read->py(), 50);
        EXPECT_EQ(read->flag_id(), 6);
        EXPECT_EQ(read->item(), trinket);
        EXPECT_EQ(read->count(), 3);
        EXPECT_EQ(read->dx(), -2);
        EXPECT_EQ(read->dy(), 5);
        EXPECT_EQ(read->width(), 16);
    }
    // The same record naming an item the table does not know.
    const std::size_t at = data.find("TRINKET");
    ASSERT_NE(at, std::string::npos);
    data.replace(at, 7, "TRINKEX");
    deserializer in(data, "t");
    try {
        in.read_object();
        FAIL() << "an unknown item was read";
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "Invalid inventory_object record: Illegal item name: 'TRINKEX'");
    }
}

TEST_F(DroppedItem, AnUnknownNameMakesNoItem)
{
    EXPECT_THROW(InventoryObject(0, 0, 3, "NOPE", 1, 0, 0), std::runtime_error);
    EXPECT_FALSE(game::level_flag(3)) << "the level flag is set only for an item that exists";
}

} // namespace
} // namespace corvane::quorvin::test
