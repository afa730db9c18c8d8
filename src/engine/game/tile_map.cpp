#include "engine/game/tile_map.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "util/cached.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/text.hpp"

#include <boost/exception/get_error_info.hpp>

#include <algorithm>
#include <map>

namespace corvane::quorvin {

namespace {

// The maps read, by name (of files the data holds); an entry's map is let go
// (and read again when asked) when the caches pass their budget and nothing
// else holds it (a level, a screen).
std::map<std::string, cached_value<TileMap>>& tile_map_cache()
{
    static std::map<std::string, cached_value<TileMap>> cache;
    return cache;
}

// About the bytes a map keeps: its cells (its tileset is an entry of its own).
std::size_t kept_bytes(const TileMap& map)
{
    return sizeof(TileMap) + map.name().capacity() + map.contents().cells.capacity() * sizeof(tile_map_cell);
}

std::string map_file(const std::string& name) { return "maps/" + name + ".quorvin_map"; }

std::size_t tileset_kept_only_for_map(const std::shared_ptr<TileMap>& map) { return map->tileset_kept_only_for_it(); }

// The maps of the data that failed, each with the empty map that stands in
// for it, never read again: the title draws its map every frame. A name of
// no file of the data is not kept (asking again costs an index lookup).
data_failures<std::shared_ptr<TileMap>>& failed_tile_maps()
{
    static data_failures<std::shared_ptr<TileMap>> failures([](const std::string& name) {
        return is_safe_resource_name(name) && fs::resource_archive.exists(map_file(name));
    });
    return failures;
}

// The names whose "Loading tile map NAME..." was told: once per name, since a
// name that fails is asked for again while it names nothing; forgotten with
// the cache.
told_places& map_loading_told()
{
    static told_places names(told_data_failures);
    return names;
}

void tell_map_loading(const std::string& name)
{
    tell_once(map_loading_told(), name, log_level::info, "Loading tile map %s...", cut_text(name));
}

// The maps whose tiles past their tileset were told: once per map for the
// program's life, also when the map is let go and read again; forgotten with
// the cache (tests).
told_places& tiles_beyond_told()
{
    static told_places names(told_data_failures, told_data_files());
    return names;
}

// Tiles the tileset lacks draw as nothing; said once per map.
void tell_tiles_beyond(const std::string& name, const tile_map_contents& contents, const TileSet& tileset)
{
    int beyond = 0, example = 0;
    for (const auto& c : contents.cells)
        for (std::uint16_t t : c.layers)
            if (t != 0 && t - 1 >= tileset.size()) {
                if (!beyond++)
                    example = t - 1;
            }
    if (beyond)
        tell_once(tiles_beyond_told(), name, log_level::warning,
                  "Tile map '%s' names tile %d of tileset '%s', which has %d tiles (%d layers); "
                  "they draw nothing",
                  cut_text(name), example, cut_text(contents.tileset), tileset.size(), beyond);
}

constexpr std::int64_t screen_width = 640 * 256;
constexpr std::int64_t screen_height = 480 * 256;

} // namespace

TileMap::TileMap(std::string name, tile_map_contents contents)
    : name_(std::move(name)), contents_(std::move(contents)), tileset_answered_(false)
{}

TileMap::TileMap(std::string name, tile_map_contents contents, std::shared_ptr<TileSet> tileset)
    : name_(std::move(name)), contents_(std::move(contents)), tileset_(std::move(tileset))
{}

std::shared_ptr<TileMap> TileMap::make_waiting(std::string name, std::exception_ptr why)
{
    auto map = std::make_shared<TileMap>(std::move(name));
    map->waiting_ = true;
    map->why_waiting_ = std::move(why);
    return map;
}

std::exception_ptr TileMap::why_waiting() const { return waiting() ? why_waiting_ : std::exception_ptr{}; }

TileSet* TileMap::tileset() const
{
    if (!tileset_answered_) {
        // A tileset that failed answers with its empty stand-in, kept as the
        // answer; one that waits answers nothing this time.
        std::shared_ptr<TileSet> tileset = get_tileset(contents_.tileset);
        why_waiting_ = tileset->why_waiting();
        if (!tileset->waiting())
            tileset_ = std::move(tileset);
        if (tileset_) {
            tileset_answered_ = true;
            tell_tiles_beyond(name_, contents_, *tileset_);
        }
    }
    return tileset_.get();
}

bool TileMap::waiting() const { return waiting_ || (!tileset_answered_ && !tileset()); }

const tile_map_cell* TileMap::cell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= contents_.width || row >= contents_.height)
        return nullptr;
    return &contents_.cells[std::size_t(col) + std::size_t(row) * std::size_t(contents_.width)];
}

int TileMap::map_code(int col, int row) const
{
    const auto* c = cell(col, row);
    return c ? c->map_code : 0;
}

int TileMap::solidity(int col, int row) const
{
    const auto* c = cell(col, row);
    return c ? c->solidity : 0;
}

int TileMap::tile_flags(int col, int row) const
{
    const auto* c = cell(col, row);
    return c ? c->tile_flags : 0;
}

int TileMap::width_px() const
{
    const TileSet* t = tileset();
    return t ? contents_.width * t->tile_width() : 0;
}

int TileMap::height_px() const
{
    const TileSet* t = tileset();
    return t ? contents_.height * t->tile_height() : 0;
}

void TileMap::draw_px(int x, int y, int frame, int mode) const
{
    draw(static_cast<int>(std::int64_t(x) * 256), static_cast<int>(std::int64_t(y) * 256), frame, mode);
}

void TileMap::draw(int x, int y, int frame, int mode) const
{
    TileSet* const tileset = this->tileset();
    if (!tileset || contents_.width <= 0 || contents_.height <= 0 || tileset->tile_width() <= 0 ||
        tileset->tile_height() <= 0)
        return;
    const std::int64_t tw = std::int64_t(tileset->tile_width()) * 256;
    const std::int64_t th = std::int64_t(tileset->tile_height()) * 256;
    const std::int64_t mw = tw * contents_.width;
    const std::int64_t mh = th * contents_.height;
    const std::int64_t px = ((std::int64_t(x) % mw) + mw) % mw;
    const std::int64_t py = ((std::int64_t(y) % mh) + mh) % mh;

    int flags = 0;
    if (mode & 4)
        flags |= draw_monochrome;
    if (mode & 8)
        flags |= draw_darken;
    mode &= ~(4 | 8);
    if (name_ == "rain_layer" || name_ == "inv_rain_layer")
        flags |= draw_faint;

    const int slots = tileset->size();
    int row = int(py / th);
    for (std::int64_t sy = -(py % th); sy < screen_height; sy += th) {
        int col = int(px / tw);
        for (std::int64_t sx = -(px % tw); sx < screen_width; sx += tw) {
            const tile_map_cell& c =
                contents_.cells[std::size_t(col) + std::size_t(row) * std::size_t(contents_.width)];
            const int split = std::min<int>(c.front_split, 4);
            const int first = mode == 2 ? split : 0;
            const int last = mode == 1 ? split : 4;
            for (int layer = first; layer < last; ++layer) {
                const int t = c.layers[std::size_t(layer)];
                if (t == 0 || t - 1 >= slots)
                    continue;
                if (const auto tile = tileset->tile(t - 1))
                    tile->draw_fixed(int(sx), int(sy), frame, flags, 0, 0, int(tw), int(th), 255);
            }
            if (++col == contents_.width)
                col = 0;
        }
        if (++row == contents_.height)
            row = 0;
    }
}

void TileMap::fill_empty_cells_from(const TileMap& other)
{
    const std::size_t n = std::min(contents_.cells.size(), other.contents_.cells.size());
    for (std::size_t i = 0; i < n; ++i)
        if (contents_.cells[i].layers[0] == 0)
            contents_.cells[i] = other.contents_.cells[i];
}

std::shared_ptr<TileMap> get_tile_map(const std::string& name)
{
    auto& cache = tile_map_cache();
    if (const auto it = cache.find(name); it != cache.end() && it->second.value()) {
        it->second.mark(it->second.cached_bytes());
        return it->second.value();
    }
    if (const auto* stand_in = failed_tile_maps().find(name))
        return *stand_in;
    // Names come from area files, whose words may be as long as a string.
    tell_map_loading(name);
    const std::string file = map_file(name);
    std::shared_ptr<TileMap> map;
    std::string fault;
    try {
        // The name comes from area files.
        require_safe_resource_name(name, file);
        std::string bytes;
        read_data_file(file, bytes, tile_map_file_bytes, "Invalid tile map '" + name + "'",
                       data_file_costs{load_rates::fields_per_byte, 1, 0}, read_need::state);
        // The tileset is asked for when the map is first drawn or measured,
        // so that its read waits apart.
        map = std::make_shared<TileMap>(name, read_tile_map_file(name, bytes));
    } catch (const quit_request&) {
        throw;
    } catch (const data_waits&) {
        // Nothing is kept: the map is read at a later request.
        return TileMap::make_waiting(name, std::current_exception());
    } catch (const file_not_found&) {
        fault = "Unable to find file '" + cut_text(file) + "'.";
    } catch (const data_error& e) {
        const std::string* text = boost::get_error_info<error_description_info>(e);
        fault = text ? *text : std::string(e.what());
    } catch (const std::exception& e) {
        fault = data_fault_text(e);
    }
    const bool failed = !map;
    if (failed)
        map = std::make_shared<TileMap>(name);
    if (name == "map000102") {
        const std::shared_ptr<TileMap> under = get_tile_map("map000101");
        if (under->read_waits())
            return TileMap::make_waiting(name, under->why_waiting());
        map->fill_empty_cells_from(*under);
    }
    if (failed) {
        // Drawn as nothing, kept by none but the failures of the data's own
        // maps, and never read again.
        if (failed_tile_maps().add(name, map))
            log(log_level::error, "%s", fault);
        return map;
    }
    // The read was admitted for the file's bytes; the map keeps a little more.
    try {
        make_room_for_made_data(file, kept_bytes(*map), "Tile map '" + cut_text(name) + "'");
    } catch (const data_waits&) {
        return TileMap::make_waiting(name, std::current_exception());
    }
    cache.try_emplace(name, &cached_value<TileMap>::held_elsewhere, &tileset_kept_only_for_map)
        .first->second.hold(map, kept_bytes(*map));
    return map;
}

void clear_tile_map_cache()
{
    tile_map_cache().clear();
    failed_tile_maps().forget();
    map_loading_told().forget();
    tiles_beyond_told().forget();
}

void clear_tile_caches()
{
    clear_tile_map_cache();
    clear_tileset_cache();
}

std::size_t TileMap::tileset_kept_only_for_it() const
{
    // The map's and the tileset cache's holds alone, no tile held elsewhere.
    return tileset_ && tileset_.use_count() == 2 && !tileset_->in_use() ? tileset_->kept_bytes() : 0;
}

std::size_t bytes_kept_only_for(const std::shared_ptr<TileMap>& map, long holders)
{
    // The holders given and the map cache's.
    if (!map || map.use_count() != holders + 1)
        return 0;
    return kept_bytes(*map) + map->tileset_kept_only_for_it();
}

} // namespace corvane::quorvin
