/*
 * Builds a tile map from its text source, checks the cells and the error messages, and writes the
 * map to bytes that the engine's reader takes back. The names function stands in for a tileset's
 * name list, and build_map calls on it for tiles given by name. Several grids describe the same
 * cells: layer grids and the codes grid are laid over each other, and the legend says what each
 * character adds.
 */
#include "game_test_support.hpp"

#include "map_source.hpp"
#include "tile_map_writer.hpp"

#include "engine/game/tile_map_file.hpp"

#include <gtest/gtest.h>

namespace corvane::mkmap {
namespace {

using quorvin::tile_map_cell;

// Knows one tile, moss, as number 9. An empty result is how a lookup reports an unknown name,
// which build_map turns into an error.
std::optional<int> names(const std::string& name)
{
    if (name == "moss")
        return 9;
    return std::nullopt;
}

const char* const source = R"(# a small room
tileset cave
front_split 3
legend
  #  tile=4 solid=15
  /  tile=moss solid=16 split=1
  ~  flags=1
  D  code=16 flags=8
layer 0
#/.
~##
layer 2
..#
#..
codes
D..
..D
)";

TEST(MapSource, GridsAndLegendMakeCells)
{
    const auto m = build_map(source, "room.txt", names);
    EXPECT_EQ(m.tileset, "cave");
    ASSERT_EQ(m.width, 3);
    ASSERT_EQ(m.height, 2);
    const auto cell = [&](int c, int r) { return m.cells[std::size_t(c + r * m.width)]; };
    // '#' in layer 0 and 'D' in the codes grid meet in this cell. Tile 4 is stored as 5, since 0
    // stands for no tile, and the split comes from the front_split line.
    tile_map_cell a;
    a.layers = {5, 0, 0, 0};
    a.solidity = 15;
    a.map_code = 16;
    a.tile_flags = 8;
    a.front_split = 3;
    EXPECT_EQ(cell(0, 0), a);
    // The legend's own split=1 overrides the file's 3, and moss, tile 9, is stored as 10.
    tile_map_cell b;
    b.layers = {10, 0, 0, 0};
    b.solidity = 16;
    b.front_split = 1;
    EXPECT_EQ(cell(1, 0), b);
    tile_map_cell c;
    c.layers = {0, 0, 5, 0};
    c.solidity = 15;
    c.front_split = 3;
    EXPECT_EQ(cell(2, 0), c);
    // '~' in layer 0 gives the flags and '#' in layer 2 the solidity; neither clears what the
    // other set.
    tile_map_cell d;
    d.layers = {0, 0, 5, 0};
    d.solidity = 15;
    d.tile_flags = 1;
    d.front_split = 3;
    EXPECT_EQ(cell(0, 1), d);
    tile_map_cell e;
    e.layers = {5, 0, 0, 0};
    e.solidity = 15;
    e.map_code = 16;
    e.tile_flags = 8;
    e.front_split = 3;
    EXPECT_EQ(cell(2, 1), e);
}

TEST(MapSource, MistakesNameTheLine)
{
    // Legend mistakes are reported on the legend's line, not where a grid uses the character. A
    // grid with too many rows is reported on its 'layer' line.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"layer 0\n.\n", "m.txt:2: no 'tileset' line"},
        {"tileset t\n", "m.txt:1: no grid"},
        {"tileset t\nlayer 0\n..\n.\n", "m.txt:4: row of 1 characters, the map is 2 wide"},
        {"tileset t\nlayer 0\n.x\n", "m.txt:3: character 'x' is not in the legend"},
        {"tileset t\nlayer 0\n..\nlayer 1\n..\n..\n", "m.txt:4: grid of 2 rows, the first has 1"},
        {"tileset t\nlegend\n  x tile=stone\nlayer 0\nx\n", "m.txt:3: unknown tile 'stone'"},
        {"tileset t\nlegend\n  x split=5\nlayer 0\nx\n", "m.txt:3: front split 5 is outside 0..4"},
        {"tileset t\nlegend\n  x solid=300\n", "m.txt:3: expected a number 0..255 for solid, not '300'"},
        {"tileset t\nlegend\n  x hue=3\n", "m.txt:3: unknown key 'hue'"},
        {"tileset t\nlayer 4\n", "m.txt:2: layers are 0 to 3"},
        {"tileset t\nlayer 0\n. .\n", "m.txt:3: grid rows start in the first column and hold no blanks"},
    };
    for (const auto& c : cases) {
        try {
            build_map(c.text, "m.txt", names);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const data_error& e) {
            EXPECT_EQ(test::description_of(e), c.message);
        }
    }
}

TEST(MapWriter, RoundTripsThroughTheEnginesReader)
{
    auto m = build_map(source, "room.txt", names);
    m.reserved = 1234;
    EXPECT_EQ(quorvin::read_tile_map_file("room", write_tile_map_file(m)), m);
    EXPECT_EQ(source_tileset(source), "cave");
}

TEST(MapWriter, WritesTheLayoutByteForByte)
{
    quorvin::tile_map_contents m;
    m.tileset = "ab";
    m.width = 1;
    m.height = 1;
    tile_map_cell c;
    c.layers = {1, 2, 3, 0x1234};
    c.map_code = 16;
    c.solidity = 15;
    c.tile_flags = 1;
    c.front_split = 2;
    m.cells = {c};
    // After the name and the size, each cell takes 12 bytes: four 16-bit layers, then code,
    // solidity, flags and split.
    const std::string expected =
        test::bytes().i32(0).i32(2).text("ab").i32(1).i32(1).u16(1).u16(2).u16(3).u16(0x1234).u8(16).u8(15).u8(1).u8(2);
    EXPECT_EQ(write_tile_map_file(m), expected);
}

} // namespace
} // namespace corvane::mkmap
