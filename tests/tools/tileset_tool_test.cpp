/*
 * Takes a tileset from its text description through parsing and cutting of sheets to the bytes of
 * a tileset file, and draws frames and a contact sheet from the result. parse_tileset_description
 * needs only the text; build_tileset then asks a loader for each sheet by name, and numbered_sheet
 * plays that part here. Frames count images from 1 across the sheets, with 0 for no picture and
 * the top three bits for mirroring and turning. Tiles are listed in line order after parsing but
 * sit at their own number once built, which leaves empty slots for numbers not given.
 */
#include "game_test_support.hpp"

#include "contact_sheet.hpp"
#include "tileset_description.hpp"
#include "tileset_writer.hpp"

#include "engine/game/tileset_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::mktileset {
namespace {

using quorvin::tileset_contents;
using ::testing::HasSubstr;

// A sheet of width × height cells of 2 × 2 pixels; every pixel of cell k is k + 1.
multi_array<unsigned int, 2> numbered_sheet(int columns, int rows)
{
    // Halving a pixel's position gives its cell: with two columns, pixel (3, 2) lies in cell 1 * 2
    // + 1 = 3 and holds 4. In the first sheet that value equals the image number a frame would
    // use.
    multi_array<unsigned int, 2> sheet(columns * 2, rows * 2);
    for (int y = 0; y < rows * 2; ++y)
        for (int x = 0; x < columns * 2; ++x)
            sheet(x, y) = unsigned((y / 2) * columns + x / 2 + 1);
    return sheet;
}

const char* const description_text = R"(# a comment
size 2 2
sheet first
sheet second count 1   # only the first cell
tile 0 rock 1
tile 3 torch 2-4 3 attribute=7
tile 1 5x 5y 5t 5xyt 0
tiles 5-6 from 2
)";

TEST(TilesetDescription, ParsesTilesFramesAndNames)
{
    const auto d = parse_tileset_description(description_text, "test.txt");
    EXPECT_EQ(d.tile_width, 2);
    EXPECT_EQ(d.tile_height, 2);
    ASSERT_EQ(d.sheets.size(), 2u);
    EXPECT_EQ(d.sheets[0].name, "first");
    // -1 marks a sheet line without a count, so the whole sheet is taken.
    EXPECT_EQ(d.sheets[0].count, -1);
    EXPECT_EQ(d.sheets[1].count, 1);
    // Three 'tile' lines, and two more tiles from the range 'tiles 5-6'.
    ASSERT_EQ(d.tiles.size(), 5u);
    // Index 1 is the second line given, which describes tile 3.
    EXPECT_EQ(d.tiles[1].number, 3);
    // The range 2-4 expands in place, and the single 3 after it stays as a frame of its own.
    EXPECT_EQ(d.tiles[1].frames, (std::vector<std::uint16_t>{2, 3, 4, 3}));
    EXPECT_EQ(d.tiles[1].attribute, 7);
    // x, y and t set bits 13, 14 and 15 above the image number, so 5xyt is 0x0005 + 0xE000.
    EXPECT_EQ(d.tiles[2].frames, (std::vector<std::uint16_t>{0x2005, 0x4005, 0x8005, 0xE005, 0}));
    EXPECT_EQ(d.tiles[4].number, 6);
    // 'from 2' gives tile 5 image 2, and each following tile the next image, so tile 6 gets 3.
    EXPECT_EQ(d.tiles[4].frames, (std::vector<std::uint16_t>{3}));
    EXPECT_EQ(d.names.at("rock"), 0);
    EXPECT_EQ(d.names.at("torch"), 3);
}

TEST(TilesetDescription, MistakesNameTheLine)
{
    // Image numbers end at 8191 because 8192 would set bit 13, the x bit. In 'tile 1 name' the
    // word is taken as the tile's name, so the complaint is about missing frames, not about a bad
    // one.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"tile 0 1\n", "test.txt:1: no 'size' line"},
        {"size 0 4\n", "test.txt:1: expected 'size WIDTH HEIGHT' (1..4096)"},
        {"size 2 2\nfloor 1\n", "test.txt:2: unknown command 'floor'"},
        {"size 2 2\ntile 0 1\ntile 0 2\n", "test.txt:3: tile 0 is already given on line 2"},
        {"size 2 2\ntile 0 a 1\ntile 1 a 2\n", "test.txt:3: tile name 'a' is used twice"},
        {"size 2 2\ntile 1 1q\n", "test.txt:2: bad frame '1q' (suffixes are x, y and t)"},
        {"size 2 2\ntile 1 8192\n", "test.txt:2: bad frame '8192'"},
        {"size 2 2\ntile 1 4-2\n", "test.txt:2: bad frame range '4-2'"},
        {"size 2 2\ntile 70000 1\n", "test.txt:2: tile number 70000 is outside 0..65535"},
        {"size 2 2\ntile 1 name\n", "test.txt:2: tile 1 has no frames"},
        {"size 2 2\ntile 1 1 attribute=300\n", "test.txt:2: bad attribute 'attribute=300'"},
        {"size 2 2\nsheet a count -1\n", "test.txt:2: expected 'sheet NAME [count N]'"},
    };
    for (const auto& c : cases) {
        try {
            parse_tileset_description(c.text, "test.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const data_error& e) {
            EXPECT_EQ(test::description_of(e), c.message);
        }
    }
}

TEST(TilesetDescription, BuildCutsSheetsInReadingOrder)
{
    const auto d = parse_tileset_description(description_text, "test.txt");
    // "second" has three cells, but its count of 1 lets only the first become an image.
    const auto t = build_tileset(
        d, [](const std::string& name) { return name == "first" ? numbered_sheet(2, 2) : numbered_sheet(3, 1); });
    EXPECT_EQ(t.version, quorvin::current_tileset_version);
    // Four cells of "first" in reading order, then the first cell of "second".
    ASSERT_EQ(t.images.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(t.images[i], std::vector<std::uint32_t>(4, std::uint32_t(i + 1))) << i;
    // Image values start over with each sheet, so this one holds 1 again although it is image
    // number 5.
    EXPECT_EQ(t.images[4], std::vector<std::uint32_t>(4, 1u));
    // The highest tile number, 6, sets the slot count to 7; tiles 2 and 4 are not described and
    // stay empty.
    ASSERT_EQ(t.tiles.size(), 7u);
    EXPECT_FALSE(t.tiles[2]);
    EXPECT_FALSE(t.tiles[4]);
    EXPECT_EQ(t.tiles[3]->attribute, 7);
    EXPECT_EQ(t.tiles[6]->frames, (std::vector<std::uint16_t>{3}));
}

TEST(TilesetDescription, BuildRefusesWhatTheSheetsCannotGive)
{
    // The sheet handed out is always one row of 2 x 2 pixel cells. A part of the message is
    // compared, since the last case gives no line number.
    const auto check = [](const std::string& text, int columns, const std::string& message) {
        try {
            build_tileset(parse_tileset_description(text, "t.txt"),
                          [&](const std::string&) { return numbered_sheet(columns, 1); });
            ADD_FAILURE() << "accepted: " << text;
        } catch (const data_error& e) {
            EXPECT_THAT(test::description_of(e), HasSubstr(message));
        }
    };
    check("size 2 2\nsheet s\ntile 0 3\n", 2, "t.txt:3: tile 0 names image 3 of 2");
    check("size 2 2\nsheet s count 3\n", 2, "t.txt:2: sheet 's' has 2 cells, not 3");
    // Two cells make a sheet 4 pixels wide, which 3 does not divide.
    check("size 3 2\nsheet s\n", 2, "sheet 's' is 4 x 2, not a multiple of the tile size 3 x 2");
}

TEST(TilesetWriter, RoundTripsThroughTheEnginesReader)
{
    const auto d = parse_tileset_description(description_text, "test.txt");
    tileset_contents t = build_tileset(d, [](const std::string&) { return numbered_sheet(2, 2); });
    // Opaque, clear and half see-through pixels with unlike colour bytes, so a swapped or lost
    // byte shows in the comparison.
    t.images[0] = {0x00112233, 0xFF000000, 0x7F102030, 0x00FFFFFF};
    EXPECT_EQ(quorvin::read_tileset_file("trip", write_tileset_file(t)), t);

    // Version 0: 0xRRGGBBAA words and one record per slot, empty slots without frames.
    tileset_contents old = t;
    old.version = 0;
    old.images[0] = {0x00112233, 0xFF000000, 0x00FFFFFF, 0x7F112233};
    // Pixels are given in the same form for both versions; the writer and reader convert them to
    // and from the old word order.
    const auto back = quorvin::read_tileset_file("old", write_tileset_file(old));
    EXPECT_EQ(back.images, old.images);
    ASSERT_EQ(back.tiles.size(), old.tiles.size());
    EXPECT_EQ(back.tiles[3]->frames, old.tiles[3]->frames);
    // Slot 2 was empty when written but returns as a record without frames, which is why the two
    // tilesets are compared part by part and not as a whole.
    ASSERT_TRUE(back.tiles[2]);
    EXPECT_TRUE(back.tiles[2]->frames.empty());
}

TEST(TilesetWriter, WritesTheLayoutByteForByte)
{
    tileset_contents t;
    t.version = 1;
    t.tile_width = 1;
    t.tile_height = 1;
    t.images = {{0x11223344}};
    t.tiles.resize(3);
    // Of the three slots only the last is filled, so one record is written, carrying its tile
    // number 2, a frame count of 2, the frames and the attribute. The empty slots take no bytes.
    t.tiles[2] = quorvin::tile_record{{1, 0x2001}, 5};
    const std::string expected =
        test::bytes().i32(1).i32(1).i32(1).i32(1).u32(0x11223344).i32(1).u16(2).i32(2).u16(1).u16(0x2001).u8(5);
    EXPECT_EQ(write_tileset_file(t), expected);
}

TEST(ContactSheet, FramePicturesApplyTheFrameBits)
{
    // A 2 × 3 image: pixels 1 2 / 3 4 / 5 6.
    tileset_contents t;
    // Width and height differ so that a quarter turn, which must swap them, cannot pass as a
    // mirroring.
    t.tile_width = 2;
    t.tile_height = 3;
    t.images = {{1, 2, 3, 4, 5, 6}};
    const auto rows = [](const multi_array<unsigned int, 2>& p) {
        std::vector<std::vector<unsigned>> out(std::size_t(p.height()));
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                out[std::size_t(y)].push_back(p(x, y));
        return out;
    };
    using grid = std::vector<std::vector<unsigned>>;
    EXPECT_EQ(rows(frame_picture(t, 1)), (grid{{1, 2}, {3, 4}, {5, 6}}));
    // Bit 13 reverses each row and bit 14 the order of the rows.
    EXPECT_EQ(rows(frame_picture(t, 0x2001)), (grid{{2, 1}, {4, 3}, {6, 5}}));
    EXPECT_EQ(rows(frame_picture(t, 0x4001)), (grid{{5, 6}, {3, 4}, {1, 2}}));
    // Bits 13 and 15: the plain quarter turn of the drawing helpers, a
    // reflection across the anti-diagonal; bit 15 alone turns clockwise.
    EXPECT_EQ(rows(frame_picture(t, 0xA001)), (grid{{6, 4, 2}, {5, 3, 1}}));
    // The picture is now 3 wide and 2 high, and the left column read upwards, 5 3 1, has become
    // the top row.
    EXPECT_EQ(rows(frame_picture(t, 0x8001)), (grid{{5, 3, 1}, {6, 4, 2}}));
    // Frame 0 is a pause without a picture, so the result is empty.
    EXPECT_TRUE(frame_picture(t, 0).empty());
    EXPECT_TRUE(frame_picture(t, 2).empty()) << "an image number beyond the images";
}

TEST(ContactSheet, EveryTileFitsOnTheSheetAlsoWhenItsRowIsFull)
{
    // Sixteen one-frame tiles, each a different flat colour: one full row.
    // Every tile has to show as one 32 × 32 square (8 × 8 pixels drawn four
    // times as large) inside the sheet.
    tileset_contents t;
    t.tile_width = 8;
    t.tile_height = 8;
    for (std::uint16_t k = 0; k < 16; ++k) {
        // The low four bits tell the tiles apart, and tile k shows image k + 1.
        t.images.emplace_back(64, 0x00AB0000u | k);
        t.tiles.emplace_back(quorvin::tile_record{{std::uint16_t(k + 1)}, 0});
    }
    // In an all-zero font the glyphs have no ink, so no lettering covers a tile.
    const auto sheet = render_contact_sheet(t, "", std::string(2048, '\0'));
    for (unsigned k = 0; k < 16; ++k) {
        // The bounds start inside out, so the first matching pixel sets all four. If a colour is
        // missing, the width comes out negative and the check fails.
        int count = 0, left = sheet.width(), right = -1, top = sheet.height(), bottom = -1;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x)
                if (sheet(x, y) == (0x00AB0000u | k)) {
                    ++count;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // 1024 pixels within bounds of 32 x 32 fill the square completely; a tile cut off at the
        // sheet's edge would fall short.
        EXPECT_EQ(count, 32 * 32) << "tile " << k;
        EXPECT_EQ(right - left + 1, 32) << "tile " << k;
        EXPECT_EQ(bottom - top + 1, 32) << "tile " << k;
    }
}

} // namespace
} // namespace corvane::mktileset
