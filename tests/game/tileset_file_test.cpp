#include "game_test_support.hpp"

#include "engine/game/tileset_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

using corvane::test::description_of;
using ::testing::HasSubstr;

// A version-1 file spelled out: 2 × 1 tiles, two images, records numbered 5 and 2.
std::string numbered_file()
{
    return corvane::test::bytes()
        .i32(1)
        .i32(2)
        .i32(1)
        .i32(2)
        .u32(0x00112233)
        .u32(0xFF000000)
        .u32(0x7F102030)
        .u32(0x00FFFFFF)
        .i32(2)
        .u16(5)
        .i32(3)
        .u16(1)
        .u16(0x2002)
        .u16(0)
        .u8(9)
        .u16(2)
        .i32(1)
        .u16(0x8001)
        .u8(0);
}

TEST(TilesetFile, NumberedRecordsFillTheirSlotsAndLeaveGaps)
{
    const auto t = read_tileset_file("gaps", numbered_file());
    EXPECT_EQ(t.version, 1);
    EXPECT_EQ(t.tile_width, 2);
    EXPECT_EQ(t.tile_height, 1);
    ASSERT_EQ(t.images.size(), 2u);
    EXPECT_EQ(t.images[0], (std::vector<std::uint32_t>{0x00112233, 0xFF000000}));
    EXPECT_EQ(t.images[1], (std::vector<std::uint32_t>{0x7F102030, 0x00FFFFFF}));
    ASSERT_EQ(t.tiles.size(), 6u);
    for (int empty : {0, 1, 3, 4})
        EXPECT_FALSE(t.tiles[std::size_t(empty)]) << empty;
    ASSERT_TRUE(t.tiles[5]);
    EXPECT_EQ(t.tiles[5]->frames, (std::vector<std::uint16_t>{1, 0x2002, 0}));
    EXPECT_EQ(t.tiles[5]->attribute, 9);
    ASSERT_TRUE(t.tiles[2]);
    EXPECT_EQ(t.tiles[2]->frames, (std::vector<std::uint16_t>{0x8001}));
}

TEST(TilesetFile, LaterRecordReplacesTheSlot)
{
    const std::string file =
        corvane::test::bytes().i32(1).i32(1).i32(1).i32(0).i32(2).u16(0).i32(1).u16(1).u8(1).u16(0).i32(1).u16(2).u8(2);
    const auto t = read_tileset_file("twice", file);
    ASSERT_EQ(t.tiles.size(), 2u) << "the list is sized by the count, then grows by number";
    EXPECT_EQ(t.tiles[0]->frames, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(t.tiles[0]->attribute, 2);
    EXPECT_FALSE(t.tiles[1]);
}

TEST(TilesetFile, OldVersionConvertsPixelsAndNumbersRecordsByPosition)
{
    for (std::int32_t version : {0, -3}) {
        const std::string file = corvane::test::bytes()
                                     .i32(version)
                                     .i32(1)
                                     .i32(2)
                                     .i32(1)
                                     .u32(0x11223380) // alpha 0x80
                                     .u32(0xAABBCCFF) // opaque
                                     .i32(2)
                                     .i32(1)
                                     .u16(1)
                                     .i32(2)
                                     .u16(1)
                                     .u16(0x4001);
        const auto t = read_tileset_file("old", file);
        ASSERT_EQ(t.images.size(), 1u);
        EXPECT_EQ(t.images[0], (std::vector<std::uint32_t>{0x7F112233, 0x00AABBCC})) << "not premultiplied";
        ASSERT_EQ(t.tiles.size(), 2u);
        EXPECT_EQ(t.tiles[0]->frames, (std::vector<std::uint16_t>{1}));
        EXPECT_EQ(t.tiles[1]->frames, (std::vector<std::uint16_t>{1, 0x4001}));
        EXPECT_EQ(t.tiles[1]->attribute, 0);
    }
}

TEST(TilesetFile, EmptyTilesetAndTrailingBytes)
{
    const auto t =
        read_tileset_file("empty", corvane::test::bytes().i32(1).i32(0).i32(0).i32(0).i32(0).text("tail").str());
    EXPECT_TRUE(t.images.empty());
    EXPECT_TRUE(t.tiles.empty());
}

TEST(TilesetFile, EveryTruncationIsRefused)
{
    const std::string file = numbered_file();
    for (std::size_t n = 0; n < file.size(); ++n) {
        try {
            read_tileset_file("cut", file.substr(0, n));
            ADD_FAILURE() << "accepted " << n << " of " << file.size() << " bytes";
        } catch (const data_error& e) {
            EXPECT_THAT(description_of(e), HasSubstr("Invalid tileset 'cut': ")) << n;
        }
    }
}

struct damage_case {
    const char* label;
    std::string bytes;
    const char* message;
    // Whether the fault lies in the counts (read_tileset_header), not in a
    // tile record.
    bool in_counts = true;
};

TEST(TilesetFile, DamagedHeadersAreRefusedBeforeAllocating)
{
    const damage_case cases[] = {
        {"negative width", corvane::test::bytes().i32(1).i32(-1).i32(1).i32(0).i32(0), "negative tile size -1 x 1"},
        {"negative image count", corvane::test::bytes().i32(1).i32(1).i32(1).i32(-5), "negative image count -5"},
        {"images of no size", corvane::test::bytes().i32(1).i32(0).i32(7).i32(2000000000),
         "2000000000 images of size 0 x 7"},
        {"tile too large", corvane::test::bytes().i32(1).i32(65536).i32(65536).i32(1),
         "tile size 65536 x 65536 is too large"},
        {"image count beyond the bytes", corvane::test::bytes().i32(1).i32(1000).i32(1000).i32(70000).i32(0),
         "70000 images of 4000000 bytes exceed the 4 bytes left"},
        {"tile count beyond the bytes", corvane::test::bytes().i32(1).i32(1).i32(1).i32(0).i32(0x7FFFFFFF),
         "2147483647 tile records of 7 bytes exceed the 0 bytes left"},
        {"old tile count beyond the bytes", corvane::test::bytes().i32(0).i32(1).i32(1).i32(0).i32(3).i32(0),
         "3 tile records of 4 bytes exceed the 4 bytes left"},
        {"negative tile count", corvane::test::bytes().i32(1).i32(1).i32(1).i32(0).i32(-1), "negative tile count -1"},
        {"tile records past their bound",
         corvane::test::bytes().i32(0).i32(1).i32(1).i32(0).i32(65537).str() + std::string(65537 * 4, '\0'),
         "more tile records than tile numbers can name (65537 tile records, at most 65536)"},
        {"negative frame count", corvane::test::bytes().i32(1).i32(1).i32(1).i32(0).i32(1).u16(4).i32(-2).u8(0),
         "tile 4 has a negative frame count -2", false},
        {"frame count beyond the bytes",
         corvane::test::bytes().i32(1).i32(1).i32(1).i32(0).i32(1).u16(0).i32(100000).u8(0),
         "100000 frames of 2 bytes exceed the 1 bytes left", false},
    };
    for (const auto& c : cases) {
        // The counts alone are refused as the whole file is.
        for (const bool header : {false, true}) {
            if (header && !c.in_counts)
                continue;
            try {
                if (header)
                    read_tileset_header("bad", c.bytes);
                else
                    read_tileset_file("bad", c.bytes);
                ADD_FAILURE() << c.label << ": accepted";
            } catch (const data_error& e) {
                EXPECT_EQ(description_of(e), std::string("Invalid tileset 'bad': ") + c.message)
                    << c.label << (header ? ", its counts" : "");
            }
        }
    }
}

// The counts read before anything is made: the images' size and count, and
// the count of tile records beyond the pixels, whatever the records hold.
TEST(TilesetFile, TheHeaderGivesTheCountsOfTheWholeFile)
{
    const tileset_header h = read_tileset_header("gaps", numbered_file());
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.tile_width, 2);
    EXPECT_EQ(h.tile_height, 1);
    EXPECT_EQ(h.image_count, 2);
    EXPECT_EQ(h.tile_count, 2) << "records, not slots";
    // A record cut short is the reader's fault, not the counts'.
    const std::string file = numbered_file();
    EXPECT_EQ(read_tileset_header("cut", file.substr(0, file.size() - 3)).tile_count, 2);
    // Cut inside the pixels or the count, they are refused.
    for (const std::size_t n : {std::size_t(20), std::size_t(34)})
        EXPECT_THROW(read_tileset_header("cut", file.substr(0, n)), data_error) << n;
}

// The head, read from the file's first 16 bytes alone, tells the counts the
// whole file tells, and as many tiles as the bytes after its pixels may hold
// (a record of 7 bytes at least, numbered; 4 of the old version), never
// fewer than it has and no more than a tile number names: what making it may
// cost, known before it is read whole. Its images past the file's bytes, or
// a file shorter than a head, are refused from the head.
TEST(TilesetFile, TheHeadFromTheFirstBytesBoundsTheTilesTheFileHolds)
{
    const std::string file = numbered_file();
    const std::string head = file.substr(0, tileset_head_bytes);
    const tileset_header h = read_tileset_head("gaps", head, file.size());
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.tile_width, 2);
    EXPECT_EQ(h.tile_height, 1);
    EXPECT_EQ(h.image_count, 2);
    // 26 bytes after the pixels: the count, and 22 bytes of records.
    EXPECT_EQ(h.tile_count, 3);
    EXPECT_GE(h.tile_count, read_tileset_header("gaps", file).tile_count);
    std::string old = head;
    old[0] = 0;
    EXPECT_EQ(read_tileset_head("old", old, file.size()).tile_count, 5);
    EXPECT_EQ(read_tileset_head("many", head, file.size() + 7 * 70000).tile_count, 65536);
    EXPECT_EQ(read_tileset_head("no count", head, 32).tile_count, 0);
    EXPECT_THROW(read_tileset_head("cut", head, 31), data_error);
    EXPECT_THROW(read_tileset_head("short", file.substr(0, 8), 8), data_error);
}

TEST(TilesetFile, OldPixelConversion)
{
    EXPECT_EQ(convert_old_pixel(0x11223380), 0x7F112233u);
    EXPECT_EQ(convert_old_pixel(0x00000000), 0xFF000000u);
    EXPECT_EQ(convert_old_pixel(0xFFFFFFFF), 0x00FFFFFFu);
}

} // namespace
} // namespace corvane::quorvin
