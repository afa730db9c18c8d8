// The tileset reader over arbitrary bytes: nothing may escape but the reader's
// own data_error, and what it accepts is consistent (every image the tile size,
// every tile number within the 16-bit range of the file).

#include "engine/game/tileset_file.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto t = corvane::quorvin::read_tileset_file("fuzz", bytes);
        const std::size_t pixels = std::size_t(t.tile_width) * std::size_t(t.tile_height);
        std::size_t total = 0;
        for (const auto& image : t.images) {
            if (image.size() != pixels)
                std::abort();
            total += image.size() * 4;
        }
        if (total > size || t.tiles.size() > 65536 + size)
            std::abort();
        for (const auto& slot : t.tiles)
            if (slot && slot->frames.size() * 2 > size)
                std::abort();
    } catch (const corvane::data_error&) {
    }
    return 0;
}
