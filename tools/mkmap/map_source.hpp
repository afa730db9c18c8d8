#pragma once
// The text source from which mkmap builds a tile map: a legend of characters
// and ASCII grids, one per layer, all of the same size.
//
//   # a comment
//   tileset cave                  the tileset the map names
//   front_split 3                 every cell's front split unless its characters say
//   legend
//     #  tile=rock solid=15       a character, then what it puts in a cell:
//     /  tile=slope solid=16      tile (a number or a tile name of the tileset
//     ~  tile=water flags=1       description), solidity bits, tile flags,
//     D  code=16                  map code and front split; "." is predefined
//     f  tile=fern split=1        as nothing
//   layer 0                       a grid: its characters' tiles go to layer 0
//   ....##
//   ../###
//   layer 2
//   ...
//   codes                         a grid read for its characters' cell data only
//   ...D..
//
// Every grid adds the cell data of its characters: solidity and tile flags
// are OR-ed together, a map code or front split replaces the earlier one.

#include "engine/game/tile_map_file.hpp"

#include <functional>
#include <optional>
#include <string>

namespace corvane::mkmap {

// Resolves a tile name to its tile number (0-based), or nothing.
using tile_namer = std::function<std::optional<int>(const std::string& name)>;

// Parses and builds the map; errors throw corvane::data_error "FILE:LINE: ...".
quorvin::tile_map_contents build_map(const std::string& text, const std::string& file, const tile_namer& names);

// The tileset name a source names (for finding its description), or "".
std::string source_tileset(const std::string& text);

} // namespace corvane::mkmap
