#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "log_capture.hpp"

#include "engine/game/tile_map.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using corvane::test::cell_of;
using corvane::test::colour;
using corvane::test::map_bytes;
using corvane::test::tileset_bytes;

class TileMapTest : public ::testing::Test {
protected:
    std::uint32_t at(int x, int y) { return target.pixel({x, y}); }
    // A fresh, fully transparent target.
    void clean()
    {
        target = mirrorpane::bitmap(640, 480);
        point_render_contexts_at(target);
    }

    corvane::test::game_archive game;
    mirrorpane::bitmap target{640, 480};
};

TEST_F(TileMapTest, CellQueriesAndSize)
{
    game.put("tilesets/solid.quorvin_tileset", tileset_bytes(10, 32, 32, false));
    game.put("maps/room.quorvin_map", map_bytes("solid", 10, 4, [](int c, int r) {
                 return cell_of({std::uint16_t(c + 1), 0, 0, 0}, std::uint8_t(c + 10 * r));
             }));
    corvane::test::log_capture sink;
    const auto m = get_tile_map("room");
    EXPECT_EQ(get_tile_map("room"), m);
    // The tileset is read when the map first needs it, and kept.
    EXPECT_THAT(sink.texts(), ElementsAre("Loading tile map room..."));
    EXPECT_EQ(m->width_px(), 320);
    EXPECT_THAT(sink.texts(), ElementsAre("Loading tile map room...", "Loading tileset solid..."));
    EXPECT_EQ(m->height_px(), 128);
    EXPECT_EQ(m->map_code(3, 2), 23);
    EXPECT_EQ(m->solidity(3, 2), 24);
    EXPECT_EQ(m->tile_flags(3, 2), 25);
    for (auto [c, r] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 4}}) {
        EXPECT_EQ(m->map_code(c, r), 0);
        EXPECT_EQ(m->solidity(c, r), 0);
        EXPECT_EQ(m->tile_flags(c, r), 0);
    }
}

TEST_F(TileMapTest, WrapsAtNegativeOffsets)
{
    game.put("tilesets/solid.quorvin_tileset", tileset_bytes(10, 32, 32, false));
    game.put("maps/room.quorvin_map", map_bytes("solid", 10, 10, [](int c, int r) {
                 return cell_of({std::uint16_t((c + r) % 10 + 1), 0, 0, 0});
             }));
    point_render_contexts_at(target);
    const auto m = get_tile_map("room");
    m->draw(-256, 0, 0, 0);
    EXPECT_EQ(at(0, 0), colour(9)) << "column 9's last pixel column";
    EXPECT_EQ(at(1, 0), colour(0));
    EXPECT_EQ(at(32, 0), colour(0));
    EXPECT_EQ(at(33, 0), colour(1));
    EXPECT_EQ(at(321, 0), colour(0)) << "the map repeats after 320 pixels";
    EXPECT_EQ(at(1, 32), colour(1)) << "row 1";
    clean();
    m->draw_px(-1, -33, 0, 0);
    EXPECT_EQ(at(1, 0), colour(8)) << "row 8's last pixel row, column 0";
    EXPECT_EQ(at(1, 1), colour(9)) << "row 9, column 0";
    EXPECT_EQ(at(0, 1), colour(8)) << "row 9, column 9";
    EXPECT_EQ(at(639, 479), colour(2)) << "filled to the corner: column 19 and row 13, wrapped";
}

TEST_F(TileMapTest, ModesSplitTheLayersAndTint)
{
    // Tile k paints only its pixel column k, so screen columns 0..3 show
    // which layers were drawn.
    game.put("tilesets/strips.quorvin_tileset", tileset_bytes(4, 32, 32, true));
    for (int split : {0, 2, 4})
        game.put("maps/split" + std::to_string(split) + ".quorvin_map", map_bytes("strips", 1, 1, [&](int, int) {
                     return cell_of({1, 2, 3, 4}, 0, std::uint8_t(split));
                 }));
    point_render_contexts_at(target);
    const auto drawn = [&] {
        std::vector<bool> out;
        for (int x = 0; x < 4; ++x)
            out.push_back(at(x, 0) != 0xFF000000u);
        return out;
    };
    using v = std::vector<bool>;
    const struct {
        int split, mode;
        v layers;
    } cases[] = {
        {0, 1, {false, false, false, false}}, {0, 2, {true, true, true, true}},   {4, 1, {true, true, true, true}},
        {4, 2, {false, false, false, false}}, {2, 1, {true, true, false, false}}, {2, 2, {false, false, true, true}},
        {2, 0, {true, true, true, true}},     {2, 9, {true, true, false, false}},
    };
    for (const auto& c : cases) {
        clean();
        get_tile_map("split" + std::to_string(c.split))->draw(0, 0, 0, c.mode);
        EXPECT_EQ(drawn(), c.layers) << "split " << c.split << " mode " << c.mode;
    }
    clean();
    get_tile_map("split2")->draw(0, 0, 0, 12);
    // Grey (b = 0xFFFFFF), then halved (b = 0x7F7F7F: weights 38, 76, 12 of 255)
    // over colour (0x10, 0x00, 0x20): (38 × 16 + 12 × 32) / 255 = 3.
    EXPECT_EQ(at(0, 0), 0x00030303u);
}

TEST_F(TileMapTest, CellsNamingMissingTilesDrawNothing)
{
    game.put("tilesets/solid.quorvin_tileset", tileset_bytes(2, 32, 32, false));
    game.put("maps/bad.quorvin_map", map_bytes("solid", 2, 1, [](int c, int) {
                 return cell_of({std::uint16_t(c == 0 ? 1 : 500), 0, 0, 0});
             }));
    corvane::test::log_capture sink;
    point_render_contexts_at(target);
    const auto m = get_tile_map("bad");
    m->draw(0, 0, 0, 0);
    EXPECT_EQ(at(0, 0), colour(0));
    EXPECT_EQ(at(32, 0), 0xFF000000u) << "tile 499 of 2: nothing";
    EXPECT_THAT(sink.texts_from(2),
                ElementsAre("Tile map 'bad' names tile 499 of tileset 'solid', which has 2 tiles (1 layers); they "
                            "draw nothing"));
}

// A map whose tiles are past its tileset is told once for the program's
// life, also when it is let go and read again.
TEST_F(TileMapTest, TilesPastTheTilesetAreToldOnceWhateverTheReads)
{
    game.put("tilesets/solid.quorvin_tileset", tileset_bytes(2, 32, 32, false));
    game.put("maps/bad.quorvin_map", map_bytes("solid", 2, 1, [](int c, int) {
                 return cell_of({std::uint16_t(c == 0 ? 1 : 500), 0, 0, 0});
             }));
    corvane::test::log_capture sink;
    for (int read = 0; read < 3; ++read) {
        std::weak_ptr<TileMap> map = get_tile_map("bad");
        map.lock()->width_px();
        // The caches let it go once nothing holds it; it is read again.
        for (int purges = 0; !map.expired(); ++purges) {
            ASSERT_LT(purges, 4);
            cached_base::purge();
        }
    }
    EXPECT_THAT(sink.texts_from(2), ElementsAre(HasSubstr("Tile map 'bad' names tile 499 of tileset 'solid'")));
}

// A map and its tileset are what the world's state needs: read when asked,
// whatever the tick has read, their cost past the budget owed. Past the hang
// line of a tick's reads a map stands in empty, drawing nothing, kept
// nowhere; a map whose tileset's read waits so draws nothing and measures
// nothing until a later need reads the tileset. Nothing is remembered as
// failed, and no wait is told (a level waits whole for its maps).
TEST_F(TileMapTest, AMapAndItsTilesetAreReadWhenAskedAndPastTheHangLineAtALaterNeed)
{
    game.put("tilesets/solid.quorvin_tileset", tileset_bytes(10, 32, 32, false));
    game.put("maps/room.quorvin_map", map_bytes("solid", 10, 4, [](int c, int) {
                 return cell_of({std::uint16_t(c + 1), 0, 0, 0});
             }));
    point_render_contexts_at(target);
    corvane::test::log_capture sink;
    // A tick whose budget is spent: both read at once.
    data_budget::set_tick_budget(1000);
    data_budget::new_frame();
    data_budget::charge(1000);
    const auto read = get_tile_map("room");
    EXPECT_FALSE(read->waiting());
    EXPECT_EQ(read->width_px(), 320);
    read->draw(0, 0, 0, 0);
    EXPECT_EQ(at(0, 0), colour(0));
    EXPECT_GT(data_budget::spent(), data_budget::tick_budget());

    // Past the hang line, read as a door reads a level, with the game held
    // (read_over_ticks).
    const level_reading reading;
    clear_tile_caches();
    clean();
    data_budget::reset();
    data_budget::set_hang_guard(1000);
    data_budget::new_frame();
    data_budget::charge(1000);
    const auto waiting = get_tile_map("room");
    EXPECT_TRUE(waiting->read_waits());
    EXPECT_TRUE(waiting->waiting());
    EXPECT_EQ(waiting->width(), 0);
    waiting->draw(0, 0, 0, 0);
    EXPECT_EQ(at(0, 0), 0xFF000000u);
    EXPECT_NE(get_tile_map("room"), waiting) << "not kept";

    // The map read, its tileset past the hang line.
    data_budget::new_frame();
    const auto m = get_tile_map("room");
    EXPECT_FALSE(m->read_waits());
    EXPECT_EQ(m->width(), 10);
    EXPECT_TRUE(m->waiting());
    EXPECT_EQ(m->tileset(), nullptr);
    EXPECT_EQ(m->width_px(), 0);
    m->draw(0, 0, 0, 0);
    EXPECT_EQ(at(0, 0), 0xFF000000u);

    data_budget::reset();
    data_budget::new_frame();
    EXPECT_EQ(get_tile_map("room"), m) << "the map stays cached";
    EXPECT_EQ(m->width_px(), 320);
    EXPECT_FALSE(m->waiting());
    m->draw(0, 0, 0, 0);
    EXPECT_EQ(at(0, 0), colour(0));
    EXPECT_THAT(sink.texts_from(2), IsEmpty()) << "a wait is no fault";
}

TEST_F(TileMapTest, MissingAndDamagedMapsAreEmpty)
{
    game.put("maps/cut.quorvin_map", map_bytes("solid", 4, 4, [](int, int) {
                                         return cell_of({1, 0, 0, 0});
                                     }).substr(0, 40));
    corvane::test::log_capture sink;
    point_render_contexts_at(target);
    for (const char* name : {"nosuch", "cut"}) {
        const auto m = get_tile_map(name);
        EXPECT_EQ(m->width(), 0);
        EXPECT_EQ(m->tileset(), nullptr);
        EXPECT_EQ(m->width_px(), 0);
        EXPECT_EQ(m->map_code(0, 0), 0);
        m->draw(0, 0, 0, 0);
        // A damaged map of the data keeps its stand-in; a name of no file
        // keeps nothing, and is looked up again (told once all the same).
        if (std::string(name) == "cut")
            EXPECT_EQ(get_tile_map(name), m);
        else
            EXPECT_EQ(get_tile_map(name)->width(), 0);
    }
    EXPECT_EQ(at(0, 0), 0xFF000000u);
    EXPECT_THAT(sink.texts_from(3), ElementsAre("Unable to find file 'maps/nosuch.quorvin_map'.",
                                                HasSubstr("Invalid tile map 'cut': 16 cells of 12 bytes exceed the ")));
}

TEST_F(TileMapTest, Map000102TakesTheCellsOf000101WhereLayer0IsEmpty)
{
    game.put("tilesets/solid.quorvin_tileset", tileset_bytes(3, 32, 32, false));
    game.put("maps/map000101.quorvin_map", map_bytes("solid", 3, 1, [](int c, int) {
                 return cell_of({2, 3, 0, 0}, std::uint8_t(40 + c), 2);
             }));
    game.put("maps/map000102.quorvin_map", map_bytes("solid", 4, 1, [](int c, int) {
                 return c == 1 ? cell_of({1, 0, 0, 0}, 7) : cell_of({0, 1, 1, 1}, 9);
             }));
    const auto m = get_tile_map("map000102");
    EXPECT_EQ(*m->cell(0, 0), cell_of({2, 3, 0, 0}, 40, 2)) << "all 12 bytes come over";
    EXPECT_EQ(*m->cell(1, 0), cell_of({1, 0, 0, 0}, 7)) << "its own layer 0 keeps the cell";
    EXPECT_EQ(*m->cell(2, 0), cell_of({2, 3, 0, 0}, 42, 2));
    EXPECT_EQ(*m->cell(3, 0), cell_of({0, 1, 1, 1}, 9)) << "beyond map000101's cells: unchanged";
}

} // namespace
} // namespace corvane::quorvin
