#pragma once
// Tile maps: grids of cells over one tileset, each cell four layers of tiles
// and four bytes of game data. The playfield of a room, its background and
// foreground layers, and the pictures of the title and help screens are tile
// maps, loaded by name from "maps/NAME.quorvin_map" into a program-wide cache,
// within the budget of the data's caches (util/cached.hpp): a map nothing
// else holds may be let go and is read again when next asked for. A map and
// its tileset are what the game's state needs, read when asked whatever the
// tick has read (util/data_budget.hpp).

#include "engine/game/tile_map_file.hpp"
#include "engine/game/tileset.hpp"

#include <exception>
#include <memory>
#include <string>

namespace corvane::quorvin {

class TileMap {
public:
    // An empty map (0 × 0 cells, no tileset).
    explicit TileMap(std::string name) : name_(std::move(name)) {}
    // A map of the file's cells over the tileset the file names, asked for
    // (get_tileset) when the map first needs it.
    TileMap(std::string name, tile_map_contents contents);
    // A map of the file's cells over the tileset given (which may be null: none).
    TileMap(std::string name, tile_map_contents contents, std::shared_ptr<TileSet> tileset);
    // An empty map that stands in for one whose read waits
    // (util/data_budget.hpp): not cached nor remembered, asked for again later.
    // `why` is its corvane::data_waits.
    static std::shared_ptr<TileMap> make_waiting(std::string name, std::exception_ptr why = {});

    const std::string& name() const { return name_; }
    int width() const { return contents_.width; }
    int height() const { return contents_.height; }
    // The tileset the file names, kept from its first answer; null for an
    // empty map. A map's tileset is what the world's state needs (the level's
    // sizes, its drawing): read at once. Only past the hang guard or the
    // data's memory hard bound does its read wait: null
    // then (a stand-in for it is never kept: it is asked for again at the
    // next need, and a level waits whole for it).
    TileSet* tileset() const;
    // The bytes its tileset keeps when the map is its only holder beside the
    // tileset cache: letting the map go lets them go too (util/cached.hpp,
    // bytes_kept_only_for_it).
    std::size_t tileset_kept_only_for_it() const;
    // Whether the map stands in for one whose read waits (make_waiting).
    bool read_waits() const { return waiting_; }
    // Why the map's read waits, or its tileset's at its last ask: its
    // corvane::data_waits; null when neither waits or the reason is unknown.
    std::exception_ptr why_waiting() const;
    // Whether the map's read waits, or its tileset's read waits now (which
    // asks for it).
    bool waiting() const;
    const tile_map_contents& contents() const { return contents_; }

    // The byte of the cell, 0 outside the map.
    int map_code(int col, int row) const;
    int solidity(int col, int row) const;
    int tile_flags(int col, int row) const;
    // The cell, or null outside the map.
    const tile_map_cell* cell(int col, int row) const;

    // The size in pixels (0 without a tileset, or while it waits).
    int width_px() const;
    int height_px() const;

    // Fills the 640 × 480 screen with the map, (x, y) being the map position
    // shown at the top-left corner, in 1/256 pixel; the map repeats endlessly.
    // Mode 1 draws the layers behind the cell's front split, mode 2 those from
    // it on, any other mode all four; adding 4 greys and adding 8 darkens.
    // Cells naming a tile beyond the tileset draw nothing at that layer, and
    // a map whose tileset waits draws nothing.
    void draw(int x, int y, int frame, int mode) const;
    // The same with x and y in pixels.
    void draw_px(int x, int y, int frame, int mode) const;

    // Replaces every cell whose layer 0 is empty by the cell of the same
    // index in other (all 12 bytes); cells beyond other's size stay.
    void fill_empty_cells_from(const TileMap& other);

private:
    std::string name_;
    tile_map_contents contents_;
    mutable std::shared_ptr<TileSet> tileset_;
    // Until then, the tileset is asked for by the name in contents_.
    mutable bool tileset_answered_ = true;
    bool waiting_ = false;
    mutable std::exception_ptr why_waiting_;
};

// The map of that name from the program-wide cache; loads
// "maps/NAME.quorvin_map" on the first request, within the budgets of what
// the data costs (util/data_budget.hpp). A missing file ("Unable to
// find file 'maps/NAME.quorvin_map'."), a damaged one or a name that would
// leave the archive's folder (resource_name.hpp) is told once at error level
// and answered with an empty map that the cache does not keep: a file the
// data holds is remembered as failed (core/data_failures.hpp) and never read
// again. A file past the bounds of a map (tile_map_file_bytes, refused before
// it is read, and tile_map_cells; game_bounds.hpp) is a damaged one. A read
// that waits is answered with a stand-in (TileMap::make_waiting) that draws
// nothing, and is made at a later request. The map's tileset is asked for
// when the map first needs it; tiles the tileset lacks are told once per map
// for the program's life.
// "map000102" takes the cells of "map000101" wherever its own layer 0 is
// empty.
std::shared_ptr<TileMap> get_tile_map(const std::string& name);
// Empties the tile map cache and forgets its failures.
void clear_tile_map_cache();
// Empties the tile map cache, then the tileset cache: what the shutdown hook
// does before SDL stops.
void clear_tile_caches();

// The bytes the caches keep of the map and of its tileset only for
// `holders` holders of the map besides the map cache (a level's layers):
// letting those go lets these go too. 0 when anything else holds the map.
std::size_t bytes_kept_only_for(const std::shared_ptr<TileMap>& map, long holders);

} // namespace corvane::quorvin
