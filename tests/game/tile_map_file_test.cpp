#include "game_test_support.hpp"

#include "engine/game/tile_map_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

using corvane::test::description_of;
using ::testing::HasSubstr;

// A 2 × 1 map over "cave", spelled out byte by byte.
std::string small_map()
{
    return corvane::test::bytes()
        .i32(77)
        .i32(4)
        .text("cave")
        .i32(2)
        .i32(1)
        .u16(1)
        .u16(0)
        .u16(300)
        .u16(0xFFFF)
        .u8(16)
        .u8(15)
        .u8(9)
        .u8(2)
        .u16(0)
        .u16(2)
        .u16(0)
        .u16(0)
        .u8(0)
        .u8(0x80)
        .u8(1)
        .u8(4);
}

TEST(TileMapFile, ReadsHeaderAndCells)
{
    const auto m = read_tile_map_file("small", small_map());
    EXPECT_EQ(m.reserved, 77);
    EXPECT_EQ(m.tileset, "cave");
    EXPECT_EQ(m.width, 2);
    EXPECT_EQ(m.height, 1);
    ASSERT_EQ(m.cells.size(), 2u);
    EXPECT_EQ(m.cells[0].layers, (std::array<std::uint16_t, 4>{1, 0, 300, 0xFFFF}));
    EXPECT_EQ(m.cells[0].map_code, 16);
    EXPECT_EQ(m.cells[0].solidity, 15);
    EXPECT_EQ(m.cells[0].tile_flags, 9);
    EXPECT_EQ(m.cells[0].front_split, 2);
    EXPECT_EQ(m.cells[1].layers, (std::array<std::uint16_t, 4>{0, 2, 0, 0}));
    EXPECT_EQ(m.cells[1].solidity, 0x80);
    EXPECT_EQ(m.cells[1].front_split, 4);
}

TEST(TileMapFile, EveryTruncationIsRefused)
{
    const std::string file = small_map();
    for (std::size_t n = 0; n < file.size(); ++n) {
        try {
            read_tile_map_file("cut", file.substr(0, n));
            ADD_FAILURE() << "accepted " << n << " of " << file.size() << " bytes";
        } catch (const data_error& e) {
            EXPECT_THAT(description_of(e), HasSubstr("Invalid tile map 'cut': ")) << n;
        }
    }
}

TEST(TileMapFile, DamagedHeadersAreRefusedBeforeAllocating)
{
    const struct {
        const char* label;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"negative name length", corvane::test::bytes().i32(0).i32(-1), "negative tileset name length -1"},
        {"name beyond the bytes", corvane::test::bytes().i32(0).i32(1000).text("abc"),
         "tileset name of 1000 bytes exceeds the 3 bytes left"},
        {"negative size", corvane::test::bytes().i32(0).i32(0).i32(3).i32(-2), "negative size 3 x -2"},
        {"cells beyond the bytes", corvane::test::bytes().i32(0).i32(0).i32(100000).i32(100000),
         "10000000000 cells of 12 bytes exceed the 0 bytes left"},
    };
    for (const auto& c : cases) {
        try {
            read_tile_map_file("bad", c.bytes);
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const data_error& e) {
            EXPECT_EQ(description_of(e), std::string("Invalid tile map 'bad': ") + c.message) << c.label;
        }
    }
}

TEST(TileMapFile, EmptyMapsAreFine)
{
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 50}, std::pair{7, 0}}) {
        const auto m = read_tile_map_file("empty", corvane::test::bytes().i32(0).i32(0).i32(w).i32(h).str());
        EXPECT_TRUE(m.cells.empty());
        EXPECT_TRUE(m.tileset.empty());
    }
}

} // namespace
} // namespace corvane::quorvin
