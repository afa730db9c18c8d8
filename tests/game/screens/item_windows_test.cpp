// The inventory box and the buy window with the sample game's items, drawn
// through each display driver under a virtual X server and compared with their
// goldens in tests/data/game/SCREEN_DRIVER.png; and the sample potions used
// from the inventory box. A golden is written only with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R ItemScreens
// and is looked at before it is committed.
//
// The windows run modally on a scripted clock (6 ms per reading) that presses
// keys at chosen moments; a capture draws the top of the interaction stack
// into the window and reads the picture back.

#include "sample_game.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

class ItemScreens : public SampleScreens {};

TEST_P(ItemScreens, TheInventoryBoxWithMarkersAndCounts)
{
    give("HEALING_POTION", 3);
    give("MANA_POTION", 12);
    give("GOLD_COIN", 250);
    wear("ICE_MAGIC");
    give("FIRE_MAGIC", 1);
    wear("RING_ICE");
    wear("RING_FIRE");
    wear("MEDALLION_WATER_BREATHING");
    give("OLD_KEY", 1);
    // The cursor on the ice ring: its description under the grid.
    key_at(1200, SDLK_RIGHT);
    key_at(1300, SDLK_RIGHT);
    key_at(1400, SDLK_RIGHT);
    key_at(1500, SDLK_RIGHT);
    key_at(1600, SDLK_RIGHT);
    capture_at(1800, "inventory_box");
    key_at(1900, SDLK_ESCAPE);
    run_inventory_menu(carried());
    EXPECT_EQ(captures_, 1);
}

TEST_P(ItemScreens, TheBuyWindowWithPricesAndFunds)
{
    give("GOLD_COIN", 75);
    give("RING_ICE", 1);
    capture_at(1500, "buy_window");
    key_at(1600, SDLK_ESCAPE);
    run_buy_menu(carried(), {"HEALING_POTION", "MANA_POTION", "RING_ICE", "RING_SPEED", "MEDALLION_WATER_BREATHING"});
    EXPECT_EQ(captures_, 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ItemScreens, ::testing::Values("software", "opengl2"));

// The sample game's items as the archive holds them.
TEST_F(SampleGame, ItemsReadWithoutErrors)
{
    corvane::test::log_capture sink;
    ASSERT_EQ(item_count(), 22);
    EXPECT_TRUE(sink.texts_from(3).empty()) << sink.texts_from(3)[0];
    EXPECT_EQ(item_index("HEALING_POTION"), 0);
    EXPECT_EQ(item_index("GOLD_COIN"), 2);
    EXPECT_EQ(item_definition_of(item_index("RING_SPEED")).value, 30);
    EXPECT_EQ(item_definition_of(item_index("FROST_HEART")).equip_pos, equip_neck);
}

// The sample potions from the inventory box: each restores what it says, is
// used up and closes the box (no key but the one that uses it); a heroine at
// full life keeps hers and the box stays open.
TEST_F(SampleGame, PotionsWorkFromTheInventoryBox)
{
    game::create_player(100, 100, 2);
    game::state().max_life = 100;
    game::state().life = 50;
    game::state().max_mana = 40;
    game::state().mana = 35;
    give("HEALING_POTION", 2);
    give("MANA_POTION", 1);
    // The first item once the box has slid in.
    const auto use_first = [&] {
        key_at(clock() + 1000, SDLK_x);
        run_inventory_menu(carried());
    };
    use_first();
    EXPECT_EQ(game::state().life, 80);
    EXPECT_EQ(carried()[item_index("HEALING_POTION")].count, 1);
    use_first();
    EXPECT_EQ(game::state().life, 100);
    EXPECT_EQ(carried()[item_index("HEALING_POTION")].count, 0);
    // The mana potion comes first once the healing potions are gone.
    use_first();
    EXPECT_EQ(game::state().mana, 40);
    EXPECT_EQ(carried()[item_index("MANA_POTION")].count, 0);

    give("HEALING_POTION", 1);
    key_at(clock() + 1000, SDLK_x);
    key_at(clock() + 1200, SDLK_ESCAPE);
    run_inventory_menu(carried());
    EXPECT_EQ(carried()[item_index("HEALING_POTION")].count, 1) << "not drunk at full life";
}

} // namespace
} // namespace corvane::quorvin
