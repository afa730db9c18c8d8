// The tileset reader over arbitrary bytes: nothing may escape but the reader's
// own data_error, what it accepts is consistent (every image the tile size,
// its counts those the header read alone gives), and the tileset built from
// it answers every lookup, opacity query and draw (into the null target)
// without faults.

#include "engine/game/tileset.hpp"
#include "engine/game/tileset_file.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    corvane::quorvin::tileset_contents t;
    try {
        t = corvane::quorvin::read_tileset_file("fuzz", bytes);
    } catch (const corvane::data_error&) {
        return 0;
    }
    // What the whole file gives, its counts alone give.
    const corvane::quorvin::tileset_header h = corvane::quorvin::read_tileset_header("fuzz", bytes);
    if (h.version != t.version || h.tile_width != t.tile_width || h.tile_height != t.tile_height ||
        std::size_t(h.image_count) != t.images.size())
        std::abort();
    // Numbered records fill slots up to their numbers; old ones one each.
    if (h.version > 0 ? std::size_t(h.tile_count) > t.tiles.size() : std::size_t(h.tile_count) != t.tiles.size())
        std::abort();
    const std::size_t pixels = std::size_t(t.tile_width) * std::size_t(t.tile_height);
    std::size_t total = 0;
    for (const auto& image : t.images) {
        if (image.size() != pixels)
            std::abort();
        total += image.size() * 4;
    }
    if (total > size)
        std::abort();
    const auto tileset = corvane::quorvin::TileSet::make("fuzz", t);
    for (int n = 0; n < tileset->size() && n < 64; ++n) {
        const auto tile = tileset->tile(n);
        if (!tile)
            continue;
        for (int frame : {0, 1, -1, 7}) {
            if (tile->alpha_at(frame, -frame, frame) > 255)
                std::abort();
            tile->draw(0, 0, frame, frame & 0xFFF, 255);
        }
    }
    try {
        tileset->tile(tileset->size());
        std::abort();
    } catch (const corvane::data_error&) {
    }
    return 0;
}
