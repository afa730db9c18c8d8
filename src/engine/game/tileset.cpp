#include "engine/game/tileset.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/game/data_file.hpp"
#include "engine/game/picture_bytes.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/function.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/shutdown_hooks.hpp"
#include "util/cached.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/file_cost.hpp"
#include "util/text.hpp"

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace corvane::quorvin {

namespace {

bool tileset_in_use(const std::shared_ptr<TileSet>& tileset) { return tileset.use_count() > 1 || tileset->in_use(); }

// The tilesets read, by name; an entry's tileset is let go (and read again when
// asked) when the caches pass their budget and it is not in use. The names are
// those of files the data holds.
std::map<std::string, cached_value<TileSet>>& tileset_cache()
{
    static std::map<std::string, cached_value<TileSet>> cache;
    return cache;
}

// The file of the tileset of that name.
std::string tileset_file(const std::string& name) { return "tilesets/" + name + ".quorvin_tileset"; }

// The lookup faults of tiles told: once per tileset name and index for the
// program's life, whatever became of the tileset in between.
told_places& tile_faults_told()
{
    static told_places places(told_tile_faults, told_data_files());
    return places;
}

// Tells the cache what the tileset keeps now (it holds it).
void note_kept_bytes(const TileSet& tileset);

// The error's own description, without its type.
std::string description_of(const error& e)
{
    const std::string* text = boost::get_error_info<error_description_info>(e);
    return text ? *text : std::string(e.what());
}

std::int32_t scaled(std::int64_t v) { return static_cast<std::int32_t>(v * 256); }

// About what a tile of `frames` frames keeps: the tile, and its frames with
// what their allocation takes besides.
std::size_t tile_kept_bytes(std::size_t frames) { return sizeof(Tile) + 16 + frames * sizeof(std::uint16_t); }

} // namespace

// Tile ---------------------------------------------------------------------------------

Tile::Tile(const std::shared_ptr<TileSet>& tileset, std::vector<std::uint16_t> frames, std::uint8_t attribute)
    : tileset_(tileset), frames_(std::move(frames)), attribute_(attribute)
{}

int Tile::width() const
{
    const auto t = tileset();
    return t ? t->tile_width() : 0;
}

int Tile::height() const
{
    const auto t = tileset();
    return t ? t->tile_height() : 0;
}

int Tile::alpha_at(int x, int y, int frame) const
{
    const auto t = tileset();
    if (!t || frames_.empty())
        return 0;
    const std::uint16_t v = frames_[select_frame(frame, frames_.size())];
    return t->image_alpha_at(v & frame_image_mask, x, y);
}

void Tile::draw(int x, int y, int frame, int flags, int opacity) const
{
    draw_fixed(scaled(x), scaled(y), frame, flags, 0, 0, scaled(width()), scaled(height()), opacity);
}

void Tile::draw_part(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity) const
{
    draw_fixed(scaled(x), scaled(y), frame, flags, scaled(sx), scaled(sy), scaled(w), scaled(h), opacity);
}

void Tile::draw_whole_fixed(int x, int y, int frame, int flags, int opacity) const
{
    draw_fixed(x, y, frame, flags, 0, 0, scaled(width()), scaled(height()), opacity);
}

void Tile::draw_fixed(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity) const
{
    const auto t = tileset();
    if (!t || frames_.empty())
        return;
    const std::uint16_t v = frames_[select_frame(frame, frames_.size())];
    if ((v & frame_image_mask) == 0)
        return;
    t->draw_image(x, y, v & frame_image_mask, combine_frame_bits(v, flags), sx, sy, w, h, opacity);
}

// TileSet --------------------------------------------------------------------------------

std::shared_ptr<TileSet> TileSet::make_empty(const std::string& name)
{
    std::shared_ptr<TileSet> t(new TileSet(name));
    t->stand_in_ = true;
    return t;
}

std::shared_ptr<TileSet> TileSet::make_waiting(const std::string& name, std::exception_ptr why)
{
    std::shared_ptr<TileSet> t = make_empty(name);
    t->waiting_ = true;
    t->why_waiting_ = std::move(why);
    return t;
}

bool TileSet::waits_for_memory() const
{
    try {
        if (why_waiting_)
            std::rethrow_exception(why_waiting_);
    } catch (const data_waits& e) {
        return e.memory_full();
    } catch (...) {
    }
    return false;
}

std::shared_ptr<TileSet> TileSet::make(const std::string& name, const tileset_contents& contents)
{
    return make(name, tileset_contents(contents));
}

std::shared_ptr<TileSet> TileSet::make(const std::string& name, tileset_contents&& contents)
{
    static_assert(std::is_same_v<std::uint32_t, unsigned int>, "a tileset's pixel words are the bitmaps' pixels");
    std::shared_ptr<TileSet> t(new TileSet(name));
    const int w = contents.tile_width, h = contents.tile_height;
    t->tile_width_ = w;
    t->tile_height_ = h;
    // Every image is a picture of the tile's size, not yet drawn: each keeps
    // alike.
    const std::size_t per_image = picture_kept_bytes(w, h);
    t->images_.reserve(contents.images.size());
    for (auto& pixels : contents.images) {
        // The file's words become the image's pixels as they are: a large
        // tileset's pixels are neither copied nor touched again. An image of
        // the wrong size is blank.
        const bool fits = pixels.size() == std::size_t(w) * std::size_t(h);
        t->images_.push_back(
            image_entry{fits ? mirrorpane::bitmap(corvane::multi_array<unsigned int, 2>(w, h, std::move(pixels)))
                             : mirrorpane::bitmap(w, h),
                        std::nullopt, per_image});
    }
    t->tiles_.resize(contents.tiles.size());
    std::size_t bytes =
        sizeof(TileSet) + t->tiles_.size() * sizeof(std::shared_ptr<Tile>) + t->images_.size() * per_image;
    // The tiles are made in one block, which each tile given out shares: a
    // tileset of thousands of tiles makes one allocation of them, not one
    // for each.
    const auto present = std::count_if(contents.tiles.begin(), contents.tiles.end(),
                                       [](const std::optional<tile_record>& r) { return r.has_value(); });
    auto block = std::make_shared<std::vector<Tile>>();
    block->reserve(std::size_t(present));
    for (std::size_t n = 0; n < contents.tiles.size(); ++n)
        if (auto& record = contents.tiles[n]) {
            bytes += tile_kept_bytes(record->frames.size());
            block->emplace_back(t, std::move(record->frames), record->attribute);
            t->tiles_[n] = std::shared_ptr<Tile>(block, &block->back());
        }
    t->tile_block_ = std::move(block);
    t->tiles_made_ = std::size_t(present);
    t->kept_bytes_ = bytes;
    return t;
}

bool TileSet::in_use() const
{
    // A tile keeps its tileset only weakly: whoever holds a tile uses the
    // tileset. Each tile shares its block, held besides by the tileset and
    // by each of its slots.
    return tile_block_ && std::size_t(tile_block_.use_count()) > tiles_made_ + 1;
}

void TileSet::log_lookup_fault(bool outside, int index) const
{
    if (stand_in_ || !tile_faults_told().first(name_ + '\n' + std::to_string(index)))
        return;
    if (outside)
        log(log_level::error, "Attempted to access out-of-bounds tile: %s:%d", cut_text(name_), index);
    else
        log(log_level::error, "Attempted to access missing tile: %s:%d", cut_text(name_), index);
}

std::shared_ptr<Tile> TileSet::tile(int index) const
{
    if (index < 0 || index >= size()) {
        log_lookup_fault(true, index);
        BOOST_THROW_EXCEPTION(data_error("Tile " + std::to_string(index) + " of tileset '" + name_ +
                                         "' does not exist: the tileset has " + std::to_string(size()) + " tiles"));
    }
    return find_tile(index);
}

std::shared_ptr<Tile> TileSet::find_tile(int index) const
{
    if (index < 0 || index >= size()) {
        log_lookup_fault(true, index);
        return nullptr;
    }
    const auto& t = tiles_[std::size_t(index)];
    if (!t)
        log_lookup_fault(false, index);
    return t;
}

int TileSet::image_alpha_at(int image, int x, int y) const
{
    if (image < 1 || image > image_count() || x < 0 || y < 0 || x >= tile_width_ || y >= tile_height_)
        return 0;
    return 255 - int(images_[std::size_t(image) - 1].image.pixel({x, y}) >> 24);
}

const mirrorpane::bitmap& TileSet::image(int image) const
{
    static const mirrorpane::bitmap none;
    if (image < 1 || image > image_count())
        return none;
    return images_[std::size_t(image) - 1].image;
}

void TileSet::draw_image(int x, int y, int image, int flags, int sx, int sy, int w, int h, int opacity)
{
    if (image < 1 || image > image_count())
        return;
    const image_draw d = image_draw_for(flags | global_draw_flags(), opacity);
    image_entry& entry = images_[std::size_t(image) - 1];
    if (d.glow && !entry.glow && !make_glow(entry, image))
        return;
    draw_bitmap_part_fixed(d.glow ? *entry.glow : entry.image, x, y, sx, sy, w, h, d.blit_flags, d.opacity, d.a, d.b,
                           d.c);
    recount(entry);
}

bool TileSet::make_glow(image_entry& entry, int image)
{
    if (entry.glow_refused)
        return false;
    // Each ring is a pass over the glow's pixels, the first over new memory.
    const std::size_t w = std::size_t(entry.image.width()) + 2 * glow_ring_colours.size();
    const std::size_t h = std::size_t(entry.image.height()) + 2 * glow_ring_colours.size();
    const load_cost cost =
        load_cost(w) * h * (load_rates::pixel + (glow_ring_colours.size() - 1) * load_rates::pixel_pass);
    const std::size_t kept = picture_kept_bytes(int(w), int(h));
    const std::string what = "Glow of image " + std::to_string(image) + " of tileset '" + name_ + "'";
    try {
        // Made of one of its images, not read: its work alone is held to
        // what one file may cost.
        fs::refuse_past_one_file({std::nullopt, cost}, what);
        admit_data_work(tileset_file(name_), cost, kept, what, read_need::shown);
    } catch (const data_waits& e) {
        // As a picture's wait (get_tileset): one for the data's memory is told.
        if (e.memory_full())
            tell_once(tile_faults_told(), name_ + "\nglow waits", log_level::warning,
                      "%s waits: %s; drawn with its glow, the image shows nothing until the glow is made", what,
                      waiting_reason(admission::past_memory_guard));
        return false;
    } catch (const data_error& e) {
        entry.glow_refused = true;
        tell_once(tile_faults_told(), name_ + "\nglow", log_level::error, "%s", description_of(e));
        return false;
    }
    make_outlined_bitmap(entry.glow.emplace(), entry.image,
                         std::vector<std::uint32_t>(glow_ring_colours.begin(), glow_ring_colours.end()));
    recount(entry);
    return true;
}

void TileSet::recount(image_entry& entry)
{
    const std::size_t now = picture_kept_bytes(entry.image) + (entry.glow ? picture_kept_bytes(*entry.glow) : 0);
    if (now == entry.counted)
        return;
    kept_bytes_ = kept_bytes_ - entry.counted + now;
    entry.counted = now;
    note_kept_bytes(*this);
}

void TileSet::draw_image_px(int x, int y, int image, int flags, int sx, int sy, int w, int h, int opacity)
{
    draw_image(scaled(x), scaled(y), image, flags, scaled(sx), scaled(sy), scaled(w), scaled(h), opacity);
}

void TileSet::draw_image_whole(int x, int y, int image, int flags, int opacity)
{
    draw_image_whole_fixed(scaled(x), scaled(y), image, flags, opacity);
}

void TileSet::draw_image_whole_fixed(int x, int y, int image, int flags, int opacity)
{
    const bool turned = flags & draw_turn;
    const int w = turned ? tile_height_ : tile_width_;
    const int h = turned ? tile_width_ : tile_height_;
    draw_image(x, y, image, flags, 0, 0, scaled(w), scaled(h), opacity);
}

// The cache ------------------------------------------------------------------------------

namespace {

// The tilesets that failed, each with the empty tileset that stands in for
// it: a file the data holds that cannot be read is never read again, so that
// a sprite drawn every frame does not read it every frame; a name that names
// no file of the data is not kept (asking again costs an index lookup), so
// that a script that makes up names keeps nothing. A failure is told once per
// place: the script that named it, or outside scripts (a description, a
// savegame, a tile map, an entity a script made) the name itself, for the
// first 32 places; the rest are counted.
data_failures<std::shared_ptr<TileSet>>& failed_tilesets()
{
    static data_failures<std::shared_ptr<TileSet>> failures(
        [](const std::string& name) {
            return could_name_a_tileset(name) && fs::resource_archive.exists("tilesets/" + name + ".quorvin_tileset");
        },
        32);
    return failures;
}

// The names whose "Loading tileset NAME..." was told: once per name for the
// program's life, however often the file is let go and read again.
told_places& tileset_loading_told()
{
    static told_places names(told_data_failures);
    return names;
}

void tell_tileset_loading(const std::string& name)
{
    tell_once(tileset_loading_told(), name, log_level::info, "Loading tileset %s...", cut_text(name));
}

// How often the cache was emptied (tileset_cache_generation).
std::uint64_t cache_generation = 0;

// Reading a tileset's file is charged its pixels' making besides the read,
// each byte a pixel's until its head tells its pixels (tileset_work_per_byte,
// game_bounds.hpp), and makes room for about its pixels and the display's
// copy of each; its images and tiles are charged once its counts are read.
constexpr data_file_costs tileset_file_costs{tileset_work_per_byte, 2, 4096};

// Making the pixels the file's head tells, whatever else its bytes hold.
load_cost pixels_cost(const tileset_header& h)
{
    return load_cost(h.image_count) * load_cost(h.tile_width) * load_cost(h.tile_height) * load_rates::pixel;
}

// Making the images and tiles the file's counts tell, besides their pixels.
load_cost making_cost(const tileset_header& h)
{
    return (load_cost(h.image_count) + load_cost(h.tile_count)) * load_rates::tile_image;
}

// The most making the images and tiles of a file of `bytes` may cost, its
// counts unknown: an image takes a pixel's 4 bytes at least, a tile record
// 4, each within its bound.
load_cost most_making(std::uint64_t bytes)
{
    return (std::min<std::uint64_t>(bytes / 4, tileset_images.most) +
            std::min<std::uint64_t>(bytes / 4, tileset_tiles.most)) *
           load_rates::tile_image;
}

// About what a tileset of these counts keeps once made, from a file of
// `file_bytes`: its pictures, and its tiles with their frames (no more than
// the bytes that follow the pixels).
std::size_t kept_estimate(const tileset_header& h, std::size_t file_bytes)
{
    const std::size_t pixel_bytes = std::size_t(h.image_count) * std::size_t(h.tile_width) * h.tile_height * 4;
    return sizeof(TileSet) + std::size_t(h.image_count) * picture_kept_bytes(h.tile_width, h.tile_height) +
           std::size_t(h.tile_count) * (tile_kept_bytes(0) + sizeof(std::shared_ptr<Tile>)) +
           (file_bytes - std::min(file_bytes, pixel_bytes));
}

// What each tileset of the data read was found to cost at its last read, by
// name: the making of its pixels as it was charged, of its images and tiles,
// from its counts, and what it kept once made (estimated from its counts
// until then). The next read of
// the file (after a wait, or after the budget let it go) asks for all of it
// at its first admission, so that a read that waits for what its counts
// told is not read again for nothing. One entry for each file of the data
// read.
struct learned_cost {
    load_cost pixels = 0;
    load_cost making = 0;
    std::size_t kept = 0;
};

std::unordered_map<std::string, learned_cost>& learned_costs()
{
    static std::unordered_map<std::string, learned_cost> learned;
    return learned;
}

void note_kept_bytes(const TileSet& tileset)
{
    auto& cache = tileset_cache();
    if (const auto it = cache.find(tileset.name()); it != cache.end() && it->second.value().get() == &tileset)
        it->second.mark(tileset.kept_bytes());
}

} // namespace

bool could_name_a_tileset(const std::string& name) { return is_kept_name_size(name) && is_safe_resource_name(name); }

void tell_measure_waits(const TileSet& waiting)
{
    const admission why = waiting.waits_for_memory() ? admission::past_memory_guard : admission::past_hang_guard;
    tell_once(tile_faults_told(), waiting.name() + "\nwaits", log_level::warning,
              "Tileset '%s' waits: %s; what the world measures of it is nothing until it is read",
              cut_text(waiting.name()), waiting_reason(why));
}

std::shared_ptr<TileSet> tileset_to_measure(const std::string& name)
{
    std::shared_ptr<TileSet> tileset = get_tileset(name, read_need::state);
    if (!tileset->waiting())
        return tileset;
    tell_measure_waits(*tileset);
    return nullptr;
}

std::shared_ptr<TileSet> get_tileset(const std::string& name, read_need need)
{
    auto& cache = tileset_cache();
    if (const auto it = cache.find(name); it != cache.end() && it->second.value()) {
        // A picture drawn stays while the screen draws it.
        if (need == read_need::shown)
            it->second.set_shown();
        it->second.mark(it->second.value()->kept_bytes());
        return it->second.value();
    }
    if (const auto* stand_in = failed_tilesets().find(name))
        return *stand_in;
    const std::string file = tileset_file(name);
    // Answered empty: a name that names nothing keeps nothing, and a damaged
    // file is read once.
    const auto stand_in = [&](const auto& tell) {
        auto empty = TileSet::make_empty(name);
        if (failed_tilesets().add(name, empty, told_place(name)))
            tell();
        return empty;
    };
    const bool found = could_name_a_tileset(name) && fs::resource_archive.exists(file);
    // The name may come from a script, as long as a string.
    if (!found)
        return stand_in([&] {
            tell_tileset_loading(name);
            log(log_level::error, "Unable to find file '%s'.", cut_text(file));
        });
    const std::string what = "Invalid tileset '" + name + "'";
    data_file_costs costs = tileset_file_costs;
    learned_cost known;
    const auto learned_before = learned_costs().find(name);
    const bool counts_known = learned_before != learned_costs().end();
    if (counts_known) {
        known = learned_before->second;
        costs.work_per_byte = 0;
        costs.kept_per_byte = 0;
        costs.kept_at_least = known.kept;
        costs.work_besides = known.pixels + known.making;
    }
    std::shared_ptr<TileSet> tileset;
    try {
        // Where no read of it told its counts, its pixels, images and tiles
        // are judged with its read as what one file may cost, before it is
        // read whole: at the most its bytes may hold, or, where that could
        // pass what one file may cost, as its first bytes tell them (its
        // pixels charged as they are, its other bytes only read).
        if (!counts_known) {
            const fs::member_facts facts = data_file_facts(file, tileset_file_bytes, what, need);
            costs.work_after = most_making(facts.size);
            if (fs::file_cost{facts, facts.size * costs.work_per_byte + costs.work_after}.as_stored() >
                most_file_load_cost) {
                const data_file_head head = read_data_head(file, tileset_head_bytes, tileset_file_bytes, what, need);
                const tileset_header told = read_tileset_head(name, head.bytes, head.facts.size);
                costs.work_per_byte = 0;
                costs.work_besides = pixels_cost(told);
                costs.work_after = making_cost(told);
            }
        }
        std::string bytes;
        const fs::member_facts read = read_data_file(file, bytes, tileset_file_bytes, what, costs, need);
        // What its pixels were charged: by its bytes, or as its head told them.
        const load_cost pixels = read.size * costs.work_per_byte + costs.work_besides - known.making;
        tell_tileset_loading(name);
        const tileset_header header = read_tileset_header(name, bytes);
        learned_cost& learned = learned_costs()[name];
        if (const load_cost making = making_cost(header); making > known.making) {
            learned = {pixels, making, kept_estimate(header, bytes.size())};
            // Its images and tiles, and what they keep, before any is made: a
            // frame's or tick's first file is read whole, this work with it.
            admit_data_work(file, making - known.making, learned.kept, what, need);
        }
        tileset_contents contents = read_tileset_file(name, bytes);
        // The file's bytes go before its images are made.
        std::string().swap(bytes);
        tileset = TileSet::make(name, std::move(contents));
        learned.kept = tileset->kept_bytes();
        // Room for what it keeps, which the estimate may fall short of.
        admit_data_work(file, 0, tileset->kept_bytes(), what, need);
    } catch (const data_waits& e) {
        // Not read, or read and not kept: asked for again at a later tick.
        // A draw's wait for a later tick comes by itself; one for the data's
        // memory lasts until what is in use goes, which may be never: told
        // (a measure's wait is told by the measure, tell_measure_waits).
        if (need == read_need::shown && e.memory_full())
            tell_once(tile_faults_told(), name + "\ndraw waits", log_level::warning,
                      "Tileset '%s' waits: %s; it is drawn as nothing until it is read", cut_text(name),
                      waiting_reason(admission::past_memory_guard));
        return TileSet::make_waiting(name, std::current_exception());
    } catch (const data_error& e) {
        const std::string line = description_of(e);
        return stand_in([&] {
            tell_tileset_loading(name);
            log(log_level::error, "%s", line);
        });
    }
    cached_value<TileSet>& entry = cache.try_emplace(name, &tileset_in_use).first->second;
    if (need == read_need::shown)
        entry.set_shown();
    entry.hold(tileset, tileset->kept_bytes());
    // Tilesets hold display images: both tile caches are emptied before SDL
    // stops, the maps first since they hold their tilesets.
    static bool hook_registered = false;
    if (!hook_registered) {
        add_shutdown_hook(clear_tile_caches);
        hook_registered = true;
    }
    return tileset;
}

std::size_t tileset_cache_size()
{
    const auto& cache = tileset_cache();
    return std::size_t(
        std::count_if(cache.begin(), cache.end(), [](const auto& e) { return e.second.value() != nullptr; }));
}

std::uint64_t tileset_cache_generation() { return cache_generation; }

void clear_tileset_cache()
{
    ++cache_generation;
    tileset_cache().clear();
    failed_tilesets().forget();
    learned_costs().clear();
}

Tile* tileset_ref::tile(int index)
{
    if (!tileset_ || generation_ != tileset_cache_generation()) {
        // Held for the run, as the interface is: never refused by the data's
        // memory guard.
        const reads_for_the_view view;
        tileset_.reset();
        std::shared_ptr<TileSet> t = get_tileset(name_, read_need::shown);
        // A stand-in for a read that waits is not held: the next use asks again.
        if (t->waiting())
            return nullptr;
        tileset_ = std::move(t);
        generation_ = tileset_cache_generation();
    }
    return tileset_->find_tile(index).get();
}

} // namespace corvane::quorvin
