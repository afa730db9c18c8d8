#pragma once
// The tiles the interface draws but does not own: the window frame (tiles 0
// and 1 of tileset "border", each with the 8 × 8 frames 0 horizontal edge, 1
// vertical edge, 2 top-left, 3 bottom-left, 4 bottom-right and 5 top-right
// corner), the menu cursor (tile 1 of "misc16x16") and story-box portraits.
// Tilesets belong to the game layer above this library: at start-up the game
// hands in a tile source that finds them (set_ui_tile_source); until then the
// interface draws no frame pieces, cursors or portraits. Tests supply small
// tilesets of their own. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace corvane::quorvin {

// One tile as the interface sees it.
class ui_tile {
public:
    virtual ~ui_tile();
    // The size of the tile's images in pixels (its tileset's tile size).
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Frame `frame` (taken modulo the tile's frame count) whole with its
    // top-left corner at (x, y) in logical pixels of game_context; flags are
    // the game's tile draw flags, opacity 0..255.
    virtual void draw(int x, int y, int frame, int flags, int opacity) const = 0;
};

// Finds tiles by tileset name and index.
class ui_tile_source {
public:
    virtual ~ui_tile_source();
    // The tile, or null when the tileset lacks it (the source logs why); never
    // throws. The interface asks again on later draws, so a source keeps its
    // tilesets cached.
    virtual std::shared_ptr<const ui_tile> tile(const std::string& tileset, int index) = 0;
};

// The source the interface asks from now on (null: none).
void set_ui_tile_source(std::shared_ptr<ui_tile_source> source);
// The tile from the current source, or null without one.
std::shared_ptr<const ui_tile> find_ui_tile(const std::string& tileset, int index);

// A tile named by tileset and index, looked up on its first draw and kept
// (looked up again after the source changes), like the game's sprite
// references. The cursors of menus and binding screens are ("misc16x16", 1).
class ui_tile_ref {
public:
    ui_tile_ref(std::string tileset, int index, int flags = 0);
    // Frame n with the reference's flags added; nothing when the tile is missing.
    void draw(int x, int y, int frame, int flags, int opacity);

private:
    std::string tileset_;
    int index_;
    int flags_;
    std::shared_ptr<const ui_tile> tile_;
    std::uint64_t generation_ = 0;
};

} // namespace corvane::quorvin
