// The side caves of the sample game visited by the playtest tour
// (tests/data/playtest/side_rooms.txt): the Mushroom Warren through the
// tunnel at the bottom of the Hollow's shaft and back, Tobbin's errand, the
// Drowned Gallery through the tunnel on the Still Lake's shore and out at the
// bottom of the lake, back to the market's healing orb. The savegame the
// closed window leaves is read back with the packed game's own data: it holds
// what the tour should have gathered and done, in the market.

#include "playtest_session.hpp"

#include "engine/entities/monster.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tile_map.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace corvane::quorvin {
namespace {

// The world's caches and the archive as at start, before and after.
struct world_reset {
    world_reset() { reset(); }
    ~world_reset() { reset(); }
    static void reset()
    {
        game::reset();
        reset_item_data();
        reset_monster_descriptions();
        reset_level_caches();
        clear_tile_caches();
        fs::resource_archive.clear();
    }
};

TEST(SideRooms, TheTourGathersWhatTheSideCavesHoldAndComesBack)
{
    const test::playtest_session s = test::play_script("side_rooms.txt", 5000);
    ASSERT_EQ(s.run.status, 0) << s.run.console;
    EXPECT_THAT(test::unexpected_errors(s), ::testing::IsEmpty());

    // The rooms in the tour's order (a map is loaded once, when first entered).
    const std::vector<std::string> maps = test::loaded_maps(s);
    const auto at = [&](const std::string& map) { return std::find(maps.begin(), maps.end(), map) - maps.begin(); };
    const std::vector<std::string> order = {"cavern_hollow", "warren_burrow", "cavern_market", "cavern_shore",
                                            "warren_gallery"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(at(order[i]), std::ptrdiff_t(maps.size())) << order[i] << " never loaded";
        if (i > 0) {
            EXPECT_LT(at(order[i - 1]), at(order[i])) << ::testing::PrintToString(maps);
        }
    }

    // The game as the window's closing saved it.
    world_reset fresh;
    ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
    ASSERT_NO_THROW(game::read_savegame_content(test::read_file(s.user / "Ada.tessarinvale_savegame")));
    const game::game_state& g = game::state();
    // Back in the market, rested at the orb.
    EXPECT_EQ(g.current_level_name, "cavern/market");
    EXPECT_EQ(g.life, g.max_life);
    // Both side caves told their stories; Tobbin has his spectacles back.
    EXPECT_EQ(game::game_flag("burrow_seen"), 1);
    EXPECT_EQ(game::game_flag("gallery_seen"), 1);
    EXPECT_EQ(game::game_flag("tobbin_errand"), 2);
    // The life crystal was used: ten more than the sixty a new game has.
    EXPECT_EQ(g.max_life, 70);

    const inventory& inv = game::player_inventory();
    std::map<std::string, int> carried;
    for (const char* item : {"FIRE_MAGIC", "SHADOW_MAGIC", "RING_REAPER", "TOBBIN_SPECTACLES", "LIFE_CRYSTAL",
                             "HEALING_POTION", "MANA_POTION", "GOLD_COIN"})
        carried[item] = inv[item_index(item)].count;
    // The fire spell from the warren's high ledge, the shadow spell from
    // Tobbin, the ring from the bottom of the lake; the spectacles given
    // back, the crystal used; of three healing potions (two at the start, one
    // in the warren) one drunk in the gallery; the mana potions of the
    // warren and of the Hollow (on the way back to the market).
    EXPECT_EQ(carried["FIRE_MAGIC"], 1);
    EXPECT_EQ(carried["SHADOW_MAGIC"], 1);
    EXPECT_EQ(carried["RING_REAPER"], 1);
    EXPECT_EQ(carried["TOBBIN_SPECTACLES"], 0);
    EXPECT_EQ(carried["LIFE_CRYSTAL"], 0);
    EXPECT_EQ(carried["HEALING_POTION"], 2);
    EXPECT_EQ(carried["MANA_POTION"], 2);
    // Gold: five at the start, ten from Tobbin, three piles of three in the
    // warren, one of three on the gallery's first island, five at the bottom
    // of the lake, and whatever the creatures left.
    EXPECT_GE(carried["GOLD_COIN"], 5 + 10 + 3 * 3 + 3 + 5) << ::testing::PrintToString(carried);
}

} // namespace
} // namespace corvane::quorvin
