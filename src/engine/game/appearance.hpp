#pragma once
// Sprite references: how entities, items, particles, missiles, cursors and
// screen elements name their picture: a tileset name, a tile index and draw
// flags that every draw of the reference adds. The tileset and its tile are
// looked up on first use and then kept: a reference holds the tileset it
// names, whatever its tile, so that the cache keeps it in use while the
// reference is shown (util/cached.hpp).

#include "engine/game/tileset.hpp"
#include "util/data_budget.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace corvane::quorvin {

class token_stream;
class serializer;
class deserializer;

class appearance {
public:
    appearance() = default;
    // Suffix characters at the end of the name are applied from the end
    // backwards and removed: "!" sets 0x400 (translucent), "-" toggles 0x040
    // (mirror horizontally), "+" toggles 0x080 (mirror vertically), "*" adds
    // 0x005 (black silhouette).
    appearance(std::string name, int tile_index, int draw_flags);
    appearance(const appearance&) = default;
    appearance& operator=(const appearance&) = default;
    // Moving leaves the source with an empty name and no cached tile.
    appearance(appearance&& other) noexcept;
    appearance& operator=(appearance&& other) noexcept;
    ~appearance() = default;

    const std::string& tileset_name() const { return name_; }
    // The bytes of the name that an entity keeps with it (object::kept_bytes).
    std::int64_t kept_bytes() const noexcept { return static_cast<std::int64_t>(name_.size()); }
    int tile_index() const { return index_; }
    int draw_flags() const { return flags_; }
    void set_tile_index(int index);
    void set_draw_flags(int flags) { flags_ = flags; }
    // A new tileset name (taken as it is, no suffixes) and tile index; the
    // draw flags stay.
    void assign(std::string tileset_name, int tile_index);

    // The tile, resolved through the tileset cache on first use and kept with
    // its tileset; null for an empty slot, an index outside the tileset (the
    // fault told once: TileSet::find_tile) and a tileset that could not be
    // read (its stand-in is kept, so a name of nothing costs a frame
    // nothing, however many references draw it). Resolved again once the
    // tileset cache was emptied. While the tileset's read waits nothing is
    // kept, and each call asks again. What the world measures (an item's
    // size, a pixel hit: read_need::state) reads the tileset when asked, and
    // waits only past the hang guard or the data's memory hard bound, that
    // wait told once (tell_measure_waits); a draw (read_need::shown) may wait for a
    // tick whose budget has room (util/data_budget.hpp), and says nothing.
    Tile* tile(read_need need = read_need::state);

    // Frame n of the tile with the reference's flags added; nothing when it does
    // not resolve (or its tileset waits: only drawn). Whole means (0, 0, tile
    // width, tile height).
    void draw(int x, int y, int frame, int flags, int opacity);
    void draw_fixed(int x, int y, int frame, int flags, int opacity);
    void draw_part(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity);
    void draw_part_fixed(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity);

private:
    std::string name_;
    int index_ = 0;
    int flags_ = 0;
    // The tileset resolved, held while the reference lives, and its tile.
    std::shared_ptr<TileSet> tileset_;
    std::shared_ptr<Tile> cached_;
    // Whether cached_ is the tile of index_ in tileset_.
    bool tile_found_ = false;
    // The tileset cache's generation in which the tileset was resolved.
    std::uint64_t resolved_in_ = 0;
};

// The text form of data files: the tileset as one WORD, marks ("!" sets 0x400,
// "-" toggles 0x040, "+" toggles 0x080, "*" adds 0x005, "[" WORD "]" sets 0x800
// for "additive" and 0x010 for "mono", nothing for another word), then the tile
// index as an integer. Suffix characters inside the WORD are not read. Token
// errors are the stream's parse_error.
appearance parse_appearance(token_stream& in);

// Savegames keep the tileset name (a string of at most max_kept_name_bytes
// that stays inside the game's data, tileset_name_bytes) and the tile index
// (an int); the draw flags and the cached tile are not written, and reading
// leaves the flags as the reading object set them.
void write_appearance(serializer& out, const appearance& a);
void read_appearance(deserializer& in, appearance& a);

} // namespace corvane::quorvin
