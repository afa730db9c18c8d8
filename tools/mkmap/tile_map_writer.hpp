#pragma once
// Writes the tile map file format that the engine's reader reads
// (engine/game/tile_map_file.hpp).

#include "engine/game/tile_map_file.hpp"

#include <string>

namespace corvane::mkmap {

// The bytes of the file; throws corvane::data_error when the cells do not
// match the size.
std::string write_tile_map_file(const quorvin::tile_map_contents& map);

} // namespace corvane::mkmap
