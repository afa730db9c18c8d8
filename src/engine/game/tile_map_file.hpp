#pragma once
// The tile map file: a grid of cells over one tileset.
//
// Layout (integers little-endian, no padding):
//   int32  reserved              read and ignored
//   int32  tileset name length n
//   n bytes tileset name
//   int32  width, int32 height   cells
//   width × height cells of 12 bytes, row by row from the top:
//     4 × uint16 layers          0 = none, t = tile t - 1 of the tileset
//     uint8 map code, uint8 solidity, uint8 tile flags, uint8 front split

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::quorvin {

// Tile flags of a cell.
inline constexpr std::uint8_t tile_flag_water = 1;
inline constexpr std::uint8_t tile_flag_crawler_solid = 8;
inline constexpr std::uint8_t tile_flag_hazard = 16;

struct tile_map_cell {
    std::array<std::uint16_t, 4> layers{};
    std::uint8_t map_code = 0;
    std::uint8_t solidity = 0;
    std::uint8_t tile_flags = 0;
    // Layers from this index on are drawn in front of the entities.
    std::uint8_t front_split = 0;

    friend bool operator==(const tile_map_cell&, const tile_map_cell&) = default;
};

struct tile_map_contents {
    std::int32_t reserved = 0;
    std::string tileset;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // width × height cells; cell (col, row) at col + row × width.
    std::vector<tile_map_cell> cells;

    friend bool operator==(const tile_map_contents&, const tile_map_contents&) = default;
};

// Reads a whole tile map file. Every count and size is checked against the
// bytes left before anything is allocated; a truncated or inconsistent file
// throws corvane::data_error "Invalid tile map 'NAME': ..." with the figures,
// and so does a map of more cells than tile_map_cells (game_bounds.hpp).
// Bytes after the last cell are ignored.
tile_map_contents read_tile_map_file(const std::string& name, std::string_view bytes);

} // namespace corvane::quorvin
