#pragma once
// Writes the tileset file format that the engine's reader reads
// (engine/game/tileset_file.hpp): tile records are written in tile-number
// order and empty slots are left out.

#include "engine/game/tileset_file.hpp"

#include <string>

namespace corvane::mktileset {

// The bytes of the file. A version above 0 writes engine pixels and numbered
// records; version 0 or below writes 0xRRGGBBAA words and one record per slot
// position (empty slots become records without frames). Throws
// corvane::data_error for sizes the format cannot hold.
std::string write_tileset_file(const quorvin::tileset_contents& tileset);

} // namespace corvane::mktileset
