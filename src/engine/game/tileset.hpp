#pragma once
// Tilesets and tiles: the images every picture of the game is made of, the
// tiles whose frames show them, and the one drawing path through which every
// tile reaches the screen. Tilesets are loaded once by name from
// "tilesets/NAME.quorvin_tileset" and kept in a program-wide cache, within
// the budgets of what the data costs (util/data_budget.hpp, util/cached.hpp).
// Who asks says what for:
// - what the game's state needs (read_need::state: a level's maps, through
//   TileMap::tileset; a corpse's size, a missile's box, a particle's sprite
//   size, an item's width and height; a pixel hit test of a creature) is read
//   at once. Its read waits only where no ordinary game goes: past the hang
//   guard of a frame's reads, or past the data's memory hard bound (and while a
//   level is read whole, at the next frame). Then what is measured is nothing this
//   time, the wait is told once (tileset_to_measure, appearance::tile), and
//   the next measure asks again, so that the world measures the picture from
//   the tick it is read;
// - a picture only drawn (read_need::shown: every draw of a sprite, the
//   bars, the interface) waits for a tick whose budget has room: it draws
//   nothing meanwhile, and from the tick it is read in. A draw that waits
//   for the data's memory, which only what goes out of use frees, is told
//   once per tileset name for the program's life ("Tileset 'NAME' waits:
//   the memory of the game's data is full; it is drawn as nothing until it
//   is read"), and so is an image whose glow waits for it.

#include "engine/game/tileset_file.hpp"
#include "mirrorpane/bitmap.hpp"
#include "util/data_budget.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin {

class TileSet;

// A short animation: frame values naming images of its tileset (see
// tileset_file.hpp for the frame bits).
class Tile {
public:
    Tile(const std::shared_ptr<TileSet>& tileset, std::vector<std::uint16_t> frames, std::uint8_t attribute);

    const std::vector<std::uint16_t>& frames() const { return frames_; }
    std::uint8_t attribute() const { return attribute_; }
    // The tileset, or null once it is gone (its cache was emptied).
    std::shared_ptr<TileSet> tileset() const { return tileset_.lock(); }
    // The tileset's tile size (0 without a tileset).
    int width() const;
    int height() const;

    // Opacity 0..255 of pixel (x, y) of the image frame n shows; the frame's
    // mirror and turn bits are not applied. 0 outside the tile, for an empty
    // frame or a tile without frames.
    int alpha_at(int x, int y, int frame) const;

    // Drawing frame n (taken modulo the frame count) with tile draw flags and
    // opacity 0..255; the frame's own bits combine with the flags.
    // Pixels, the whole tile.
    void draw(int x, int y, int frame, int flags, int opacity) const;
    // Pixels, the part (sx, sy, w, h).
    void draw_part(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity) const;
    // 1/256 pixel, the part (sx, sy, w, h); the others end here.
    void draw_fixed(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity) const;
    // 1/256 pixel, the whole tile.
    void draw_whole_fixed(int x, int y, int frame, int flags, int opacity) const;

private:
    std::weak_ptr<TileSet> tileset_;
    std::vector<std::uint16_t> frames_;
    std::uint8_t attribute_;
};

class TileSet : public std::enable_shared_from_this<TileSet> {
public:
    // A tileset without images or tiles that stands in for a missing or
    // damaged file: its load logged the fault, so its lookups log nothing.
    static std::shared_ptr<TileSet> make_empty(const std::string& name);
    // A tileset without images or tiles that stands in for one whose read
    // waits (util/data_budget.hpp), `why` (its corvane::data_waits): nothing
    // is remembered of it, and whoever holds it asks for the tileset again
    // at a later tick.
    static std::shared_ptr<TileSet> make_waiting(const std::string& name, std::exception_ptr why = {});
    // A tileset of the file's images and tiles.
    static std::shared_ptr<TileSet> make(const std::string& name, const tileset_contents& contents);
    // The same, its images' pixels taken over rather than copied.
    static std::shared_ptr<TileSet> make(const std::string& name, tileset_contents&& contents);

    const std::string& name() const { return name_; }
    int tile_width() const { return tile_width_; }
    int tile_height() const { return tile_height_; }
    int image_count() const { return int(images_.size()); }
    // The number of tile slots (empty ones included).
    int size() const { return int(tiles_.size()); }

    // Tile number index. An empty slot logs "Attempted to access missing tile:
    // NAME:INDEX" at error level and gives null; an index outside the slots
    // logs "Attempted to access out-of-bounds tile: NAME:INDEX" and throws
    // corvane::data_error naming the tileset, the tile and the slot count.
    // Each line is told once per tileset name and index for the program's
    // life, also after the tileset was let go and read again (for the first
    // told_tile_faults places, within the data's files told, told_data_files;
    // the rest are counted, core/told_once.hpp).
    std::shared_ptr<Tile> tile(int index) const;
    // As tile, but an index outside the slots gives null too: what every
    // sprite lookup uses, so that a bad reference draws nothing.
    std::shared_ptr<Tile> find_tile(int index) const;

    // Opacity 0..255 of pixel (x, y) of image number image (1-based); 0 for a
    // number outside 1..image_count or a point outside the tile.
    int image_alpha_at(int image, int x, int y) const;
    // Image number image (1-based) as stored; an empty bitmap outside the images.
    const mirrorpane::bitmap& image(int image) const;

    // Drawing image number image (1-based; nothing for a number outside the
    // images) with tile draw flags (the global flags are added) and opacity.
    // The glow colour mode's picture is made at its first draw within the
    // budgets, a pass over its pixels a ring, as a picture only drawn: while
    // it waits for a tick with room (one larger than a tick's budget, a
    // background's, alone at a tick), and for an image whose glow would
    // cost more than one file may (told once per tileset), nothing is drawn.
    // 1/256 pixel, the part (sx, sy, w, h).
    void draw_image(int x, int y, int image, int flags, int sx, int sy, int w, int h, int opacity);
    // Pixels, the part (sx, sy, w, h).
    void draw_image_px(int x, int y, int image, int flags, int sx, int sy, int w, int h, int opacity);
    // The whole image (height × width when turned), by pixels or 1/256 pixel.
    void draw_image_whole(int x, int y, int image, int flags, int opacity);
    void draw_image_whole_fixed(int x, int y, int image, int flags, int opacity);

    // Whether this stands in for a tileset whose read waits (make_waiting),
    // and whether it waits for the data's memory, which only what goes out
    // of use frees (a read past the hang guard is made at a later frame).
    bool waiting() const { return waiting_; }
    bool waits_for_memory() const;
    // Why it waits (its corvane::data_waits), for a stand-in made with one.
    const std::exception_ptr& why_waiting() const { return why_waiting_; }

    // About the bytes the tileset keeps: its images and the display's copies
    // of them (picture_bytes.hpp), the glows made with theirs, and its tiles.
    // Drawing may add copies (a tint or opacity the software drawing has not
    // recoloured an image with yet); the cache's count follows.
    std::size_t kept_bytes() const { return kept_bytes_; }
    // Something besides the cache holds the tileset or one of its tiles (a
    // room's map, a sprite's appearance, a window's tile): the cache keeps it.
    bool in_use() const;

private:
    struct image_entry {
        mirrorpane::bitmap image;
        // The image ringed by the glow colours; made on first use (none
        // before: a tileset of thousands of images makes no picture for each).
        std::optional<mirrorpane::bitmap> glow;
        // What kept_bytes_ counts of the image and its glow.
        std::size_t counted = 0;
        // The glow would cost more than a tick may ever read: never made.
        bool glow_refused = false;
    };

    explicit TileSet(std::string name) : name_(std::move(name)) {}
    // Logs the lookup fault once per name and index (nothing for a stand-in).
    void log_lookup_fault(bool outside, int index) const;
    // Makes the glow of image number `image` within the budgets; false when
    // it waits or was refused (nothing is drawn then).
    bool make_glow(image_entry& entry, int image);
    // Counts what the image and its glow keep now, and tells the cache.
    void recount(image_entry& entry);

    std::string name_;
    bool stand_in_ = false;
    bool waiting_ = false;
    std::exception_ptr why_waiting_;
    int tile_width_ = 0;
    int tile_height_ = 0;
    std::vector<image_entry> images_;
    // Each slot's tile, empty slots null; every tile shares the block that
    // holds them all.
    std::vector<std::shared_ptr<Tile>> tiles_;
    std::shared_ptr<std::vector<Tile>> tile_block_;
    std::size_t tiles_made_ = 0;
    std::size_t kept_bytes_ = 0;
};

// The lookup faults told (tile name and index), beyond which they are counted.
inline constexpr std::size_t told_tile_faults = 1024;

// The tileset of that name from the program-wide cache; loads
// "tilesets/NAME.quorvin_tileset" from the game's archive on the first request,
// and again after the caches' budget let it go (when it was not in use).
// The read is admitted to the budgets (engine/game/data_file.hpp) for `need`
// in two steps: the file's read and its pixels' making (each of its bytes
// charged as a pixel's, or, where that could pass what one file may cost, the
// pixels its first bytes tell), keeping about what its bytes tell; then,
// once its counts are read (tileset_header), each image
// and tile it makes (load_rates::tile_image) and what they keep, before any
// is made. What the counts told is remembered for the file, so that its next
// read (after a wait, or after the cache let it go) asks for all of it at
// once and a read that waits is not read again for nothing. A read that does
// not fit now is answered with a waiting stand-in (TileSet::make_waiting):
// nothing is cached or remembered as failed, and the caller asks again
// later; of the waits only a draw's for the data's memory is told here. A file that would cost more than a tick may ever read is
// refused as a damaged one.
// A name that names no tileset the game can read (a missing file, a damaged
// one: the reader's error, a name that would leave the archive's folder
// (resource_name.hpp) or is longer than max_kept_name_bytes) is answered with
// an empty tileset that the cache does not keep: a file the data holds is
// remembered as failed for the program's life (core/data_failures.hpp), so
// that a sprite drawn every frame does not read it again, and names a script
// makes up fill nothing (each costs an index lookup). A file past the bounds
// of a tileset (tileset_file_bytes, refused before it is read, tileset_images
// and tileset_tiles; game_bounds.hpp) is a damaged one. Its error line
// ("Unable to find file 'tilesets/NAME.quorvin_tileset'." or the reader's) is
// told once per place: the script line running, or outside scripts the name
// (for the first 32 places, within the data's files told, told_data_files;
// the rest are counted, told_once.hpp). "Loading
// tileset NAME..." is told once per name for the program's life, when its
// file is read or refused. The first load of the process registers the
// shutdown hook clear_tile_caches (tile_map.hpp).
std::shared_ptr<TileSet> get_tileset(const std::string& name, read_need need = read_need::state);
// The tileset of that name for what the world measures of it (a size, a
// pixel): read when asked (read_need::state), or null while its read waits
// (past the hang guard, or past the data's memory hard bound). The
// wait is told once per tileset name for the program's life
// (tell_measure_waits), and the caller measures nothing this time and asks
// again at its next measure. A name of no tileset gives its empty stand-in,
// as get_tileset does.
std::shared_ptr<TileSet> tileset_to_measure(const std::string& name);
// Tells once per tileset name, for the program's life, that what the world
// measures of the tileset whose read waits is nothing meanwhile: "Tileset
// 'NAME' waits: REASON; what the world measures of it is nothing until it is
// read".
void tell_measure_waits(const TileSet& waiting);
// Whether the name could name a tileset file: one that does not leave the
// archive's folder and is no longer than any the game keeps (max_kept_name_bytes).
bool could_name_a_tileset(const std::string& name);
// The number of tilesets the cache keeps now (tests).
std::size_t tileset_cache_size();
// How often the tileset cache was emptied: what was resolved before is resolved
// again after it.
std::uint64_t tileset_cache_generation();
// Empties the tileset cache and forgets the failed names and where their
// failures were told (the lines told once for the program's life stay told);
// tiles held elsewhere then draw nothing, and references resolve again.
void clear_tileset_cache();

// A tileset by name, resolved on first use and held from then on (the status
// bars'), so that the cache keeps it for the run; resolved again after the
// cache was emptied. While its read waits nothing is held and each use asks
// again.
class tileset_ref {
public:
    explicit tileset_ref(std::string name) : name_(std::move(name)) {}
    // The tile, or null for an empty slot or an index outside the tileset
    // (logged as TileSet::find_tile does) and while the tileset waits.
    Tile* tile(int index);

private:
    std::string name_;
    std::shared_ptr<TileSet> tileset_;
    // The cache's generation in which the tileset was resolved.
    std::uint64_t generation_ = 0;
};

} // namespace corvane::quorvin
