/*
 * Resolves a tileset name, a tile index and draw flags into a drawable tile, and carries such
 * references through data files and savegames. The draws go through tile(), which remembers two
 * steps separately: the tileset found for the name, and the tile found for the index. A new name
 * drops both, a new index only the second, and a changed cache generation makes the next call redo
 * both. Reading from text or a savegame ends in assign, so the lookup waits until the tile is
 * first needed.
 */
#include "engine/game/appearance.hpp"

#include "engine/game/resource_name.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/token_stream.hpp"

#include <stdexcept>
#include <utility>

namespace corvane::quorvin {

// Marks are taken from the end: "rat-!" with flags 0 gives 0x400, then 0x440, and leaves "rat".
// Since "-" and "+" toggle, a doubled mark cancels itself. A name made only of marks ends up
// empty, which the loop condition allows for.
appearance::appearance(std::string name, int tile_index, int draw_flags)
    : name_(std::move(name)), index_(tile_index), flags_(draw_flags)
{
    while (!name_.empty()) {
        const char c = name_.back();
        if (c == '!')
            flags_ |= draw_translucent;
        else if (c == '-')
            flags_ ^= draw_mirror_x;
        else if (c == '+')
            flags_ ^= draw_mirror_y;
        else if (c == '*')
            flags_ |= 0x005;
        else
            break;
        name_.pop_back();
    }
}

// The exchange guarantees an empty source name, which a plain string move does not. The source's
// tile_found_ may stay true, but its null tileset_ forces a fresh lookup first.
appearance::appearance(appearance&& other) noexcept
    : name_(std::exchange(other.name_, {})),
      index_(other.index_),
      flags_(other.flags_),
      tileset_(std::move(other.tileset_)),
      cached_(std::move(other.cached_)),
      tile_found_(other.tile_found_),
      resolved_in_(other.resolved_in_)
{}

appearance& appearance::operator=(appearance&& other) noexcept
{
    if (this != &other) {
        name_ = std::exchange(other.name_, {});
        index_ = other.index_;
        flags_ = other.flags_;
        tileset_ = std::move(other.tileset_);
        cached_ = std::move(other.cached_);
        tile_found_ = other.tile_found_;
        resolved_in_ = other.resolved_in_;
    }
    return *this;
}

void appearance::set_tile_index(int index)
{
    if (index != index_) {
        // The tile of the new index is looked up in the tileset held.
        cached_.reset();
        tile_found_ = false;
    }
    index_ = index;
}

void appearance::assign(std::string tileset_name, int tile_index)
{
    name_ = std::move(tileset_name);
    index_ = tile_index;
    // Resetting the tileset is enough to force a new lookup, so resolved_in_ can keep its old
    // value.
    tileset_.reset();
    cached_.reset();
    tile_found_ = false;
}

Tile* appearance::tile(read_need need)
{
    // Taken before the lookup, so if the cache is emptied during it, the next call sees a newer
    // generation and resolves again.
    const std::uint64_t generation = tileset_cache_generation();
    if (!tileset_ || resolved_in_ != generation) {
        cached_.reset();
        tileset_.reset();
        std::shared_ptr<TileSet> tileset = get_tileset(name_, need);
        // A stand-in for a read that waits is not kept: the next ask asks
        // again. A draw's wait is no fault; a measure's is told.
        if (tileset->waiting()) {
            if (need == read_need::state)
                tell_measure_waits(*tileset);
            return nullptr;
        }
        tileset_ = std::move(tileset);
        resolved_in_ = generation;
        tile_found_ = false;
    }
    // A separate flag, because a null cached_ is also a valid result: an empty slot is looked up
    // once, not on every draw.
    if (!tile_found_) {
        cached_ = tileset_->find_tile(index_);
        tile_found_ = true;
    }
    // The pointer is borrowed from cached_; don't keep it past a change to this reference or a
    // later tile() call.
    return cached_.get();
}

void appearance::draw(int x, int y, int frame, int flags, int opacity)
{
    draw_fixed(static_cast<int>(std::int64_t(x) * 256), static_cast<int>(std::int64_t(y) * 256), frame, flags, opacity);
}

void appearance::draw_fixed(int x, int y, int frame, int flags, int opacity)
{
    // Flags are joined with OR, so a mirror flag given by both caller and reference stays set
    // instead of cancelling out.
    if (Tile* t = tile(read_need::shown))
        t->draw_fixed(x, y, frame, flags | flags_, 0, 0, t->width() * 256, t->height() * 256, opacity);
}

void appearance::draw_part(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity)
{
    const auto s = [](int v) { return static_cast<int>(std::int64_t(v) * 256); };
    draw_part_fixed(s(x), s(y), frame, flags, s(sx), s(sy), s(w), s(h), opacity);
}

void appearance::draw_part_fixed(int x, int y, int frame, int flags, int sx, int sy, int w, int h, int opacity)
{
    if (Tile* t = tile(read_need::shown))
        t->draw_fixed(x, y, frame, flags | flags_, sx, sy, w, h, opacity);
}

appearance parse_appearance(token_stream& in)
{
    appearance a;
    std::string name = in.read_word();
    int flags = 0;
    for (;;) {
        if (in.is_symbol("!")) {
            flags |= draw_translucent;
        } else if (in.is_symbol("-")) {
            flags ^= draw_mirror_x;
        } else if (in.is_symbol("+")) {
            flags ^= draw_mirror_y;
        } else if (in.is_symbol("*")) {
            flags |= 0x005;
        } else if (in.is_symbol("[")) {
            in.advance();
            const std::string word = in.read_word();
            in.expect_symbol("]");
            if (word == "additive")
                flags |= draw_additive;
            else if (word == "mono")
                flags |= draw_monochrome;
            // The bracket form has already consumed its "]"; the shared advance below would
            // swallow the next mark or the index.
            continue;
        } else {
            break;
        }
        in.advance();
    }
    const int index = in.read_int();
    a.assign(std::move(name), index);
    a.set_draw_flags(flags);
    return a;
}

namespace {

// A name that leaves the game's data names no tileset.
constexpr const char* unsafe_tileset_refusal = "illegal tileset name";

} // namespace

void write_appearance(serializer& out, const appearance& a)
{
    // Checked before anything is written, so a refused name leaves no partial record.
    if (!is_safe_resource_name(a.tileset_name()))
        throw std::runtime_error(unsafe_tileset_refusal);
    out.write_text(a.tileset_name(), tileset_name_bytes);
    out.write_int(a.tile_index());
}

void read_appearance(deserializer& in, appearance& a)
{
    // The game keeps no name that could name no tileset file (create_corpse).
    std::string name = in.read_text(tileset_name_bytes);
    if (!is_safe_resource_name(name))
        in.fail(unsafe_tileset_refusal);
    const int index = in.read_int();
    a.assign(std::move(name), index);
}

} // namespace corvane::quorvin
