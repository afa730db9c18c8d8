// The tools as commands, from files on disk: a PNG sheet and a description
// become a tileset, a map source a tile map, a glyph source a font; each is
// read back through the engine's reader and compared with its source.

#include "files.hpp"
#include "game_test_support.hpp"

#include "mkfnt.hpp"
#include "mkmap.hpp"
#include "mktileset.hpp"

#include "engine/game/tile_map_file.hpp"
#include "engine/game/tileset_file.hpp"
#include "util/image/png.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvane {
namespace {

using ::testing::HasSubstr;

// Binary mode keeps the bytes as given on platforms that translate line ends. An existing file is
// replaced, which lets a test reuse a name, and the stream closes on return, before a tool opens
// the file.
void write(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read(const std::string& name) { return corvane::test::read_file(name); }

// The tests expect status 0 for success, 1 for input that cannot be used and 2 for a wrong command
// line.
struct result {
    int status;
    std::string out, err;
};

// Calls a tool within the test process. The arguments start with the subcommand, without a program
// name, and both outputs are kept as text.
template <typename F> result run(F tool, std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = tool(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(ToolCommands, MktilesetBuildsFromAPngSheet)
{
    // A 4 × 2 sheet of two 2 × 2 cells: opaque colours, one see-through pixel
    // and one half see-through (premultiplied by the PNG reader).
    multi_array<unsigned int, 2> sheet(4, 2);
    // Indexed row first, so each inner list is one line of the picture. A cell therefore takes two
    // values from each list. With 0x7F on top, 0x80 is the brightest a premultiplied channel can
    // be, and it comes through the PNG unchanged.
    const unsigned int pixels[2][4] = {{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                                       {0x00102030, 0x00FFFFFF, 0x7F808080, 0x00000000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            sheet(x, y) = pixels[y][x];
    write("art.png", encode_png_default(sheet));
    // The sheet name 'art' leads to art.png in the directory given as the tool's third argument.
    write("art.txt", "size 2 2\nsheet art\ntile 0 stone 1\ntile 2 blink 1 2 2x 0\n");
    const auto built = run(mktileset::run, {"build", "art.txt", ".", "art.quorvin_tileset"});
    ASSERT_EQ(built.status, 0) << built.err;
    const auto t = quorvin::read_tileset_file("art", read("art.quorvin_tileset"));
    EXPECT_EQ(t.version, quorvin::current_tileset_version);
    ASSERT_EQ(t.images.size(), 2u);
    EXPECT_EQ(t.images[0], (std::vector<std::uint32_t>{0x00FF0000, 0x0000FF00, 0x00102030, 0x00FFFFFF}));
    EXPECT_EQ(t.images[1], (std::vector<std::uint32_t>{0x000000FF, 0xFF000000, 0x7F808080, 0x00000000}));
    ASSERT_EQ(t.tiles.size(), 3u);
    // 2x is image 2 with bit 13 set.
    EXPECT_EQ(t.tiles[2]->frames, (std::vector<std::uint16_t>{1, 2, 0x2002, 0}));

    const auto dump = run(mktileset::run, {"dump", "art.quorvin_tileset"});
    // The empty slot 1 is counted but not listed, and the names stone and blink do not appear.
    EXPECT_EQ(dump.out, "version 1, tiles of 2 x 2, 2 images, 3 tile slots\ntile 0: 1\ntile 2: 1 2 2x 0\n");

    // Same sources, same bytes.
    ASSERT_EQ(run(mktileset::run, {"build", "art.txt", ".", "again.quorvin_tileset"}).status, 0);
    EXPECT_EQ(read("again.quorvin_tileset"), read("art.quorvin_tileset"));
}

TEST(ToolCommands, MktilesetReportsFailuresAndUsage)
{
    write("art.txt", "size 2 2\nsheet missing\n");
    const auto missing = run(mktileset::run, {"build", "art.txt", ".", "out.quorvin_tileset"});
    EXPECT_EQ(missing.status, 1);
    // The path shows how it is put together: the directory, the sheet's name and '.png'.
    EXPECT_THAT(missing.err, HasSubstr("mktileset: Cannot read ./missing.png"));
    write("bad.png", "not a png");
    write("art.txt", "size 2 2\nsheet bad\n");
    const auto bad = run(mktileset::run, {"build", "art.txt", ".", "out.quorvin_tileset"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("./bad.png: Not a png."));
    // Too few arguments is a usage error, told apart from the bad input above by its status.
    EXPECT_EQ(run(mktileset::run, {"build", "art.txt"}).status, 2);
    EXPECT_EQ(run(mktileset::run, {}).status, 2);
}

TEST(ToolCommands, MkmapBuildsWithTileNamesFromTheDescription)
{
    // The map's tileset name leads mkmap to cave.txt in the given directory. No cave.png is
    // written, since tile names need only the description.
    write("cave.txt", "size 2 2\nsheet cave\ntile 0 rock 1\ntile 5 moss 1\n");
    write("room.txt", "tileset cave\nlegend\n  # tile=rock solid=15\n  m tile=moss code=16\nlayer 1\n#m\n");
    const auto built = run(mkmap::run, {"build", "room.txt", ".", "room.quorvin_map"});
    ASSERT_EQ(built.status, 0) << built.err;
    const auto m = quorvin::read_tile_map_file("room", read("room.quorvin_map"));
    EXPECT_EQ(m.tileset, "cave");
    ASSERT_EQ(m.cells.size(), 2u);
    // Tile 0 is stored as 1 and tile 5 as 6, in layers[1] because the grid is 'layer 1'.
    EXPECT_EQ(m.cells[0].layers[1], 1);
    EXPECT_EQ(m.cells[0].solidity, 15);
    EXPECT_EQ(m.cells[1].layers[1], 6);
    EXPECT_EQ(m.cells[1].map_code, 16);
    // Each cell lists its four layers, then the map code before the solidity.
    EXPECT_EQ(run(mkmap::run, {"dump", "room.quorvin_map"}).out,
              "tileset cave, 2 x 1 cells\n0/1/0/0:0:15:0:0 0/6/0/0:16:0:0:0\n");
    write("room.txt", "tileset cave\nlegend\n  # tile=lava\nlayer 0\n#\n");
    const auto unknown = run(mkmap::run, {"build", "room.txt", ".", "room.quorvin_map"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_THAT(unknown.err, HasSubstr("room.txt:3: unknown tile 'lava'"));
}

TEST(ToolCommands, MkfntBuildsRendersAndGoesBackToSource)
{
    write("font.txt", "glyph 'i'\n..#.....\n........\n..#.....\n..#.....\n..#.....\n..#.....\n..#.....\n........\n");
    ASSERT_EQ(run(mkfnt::run, {"build", "font.txt", "font.fnt"}).status, 0);
    const std::string font = read("font.fnt");
    ASSERT_EQ(font.size(), 2048u);
    EXPECT_EQ(static_cast<unsigned char>(font['i' * 8]), 0x04);
    // For this to match byte for byte, font.txt is written just as the tool writes source: the
    // code as a quoted character, no comment, and no blank glyphs.
    EXPECT_EQ(run(mkfnt::run, {"source", "font.fnt"}).out, read("font.txt"));
    ASSERT_EQ(run(mkfnt::run, {"preview", "font.fnt", "font.png"}).status, 0);
    const auto preview = decode_png(read("font.png"));
    // A lower bound shows that a picture of real size was decoded without fixing its layout.
    EXPECT_GT(preview.width(), 300);
}

} // namespace
} // namespace corvane
