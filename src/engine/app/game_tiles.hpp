#pragma once
// The interface's tiles (window frames, menu cursors, portraits) taken from the
// game's tilesets: the tile source the shell hands to the interface at start-up.
// Main thread only.

#include "engine/ui/ui_tiles.hpp"

#include <memory>

namespace corvane::quorvin {

// A tile source over the program-wide tileset cache.
std::shared_ptr<ui_tile_source> make_game_tile_source();

} // namespace corvane::quorvin
