// The tile map reader over arbitrary bytes: nothing may escape but the reader's
// own data_error, an accepted map holds exactly width × height cells that the
// bytes really contained, and drawing it over a small tileset (into the null
// target) wraps and skips tiles the tileset lacks without faults.

#include "engine/game/tile_map.hpp"
#include "engine/game/tile_map_file.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fuzz_tile_map {

std::shared_ptr<corvane::quorvin::TileSet> small_tileset()
{
    corvane::quorvin::tileset_contents t;
    t.tile_width = 32;
    t.tile_height = 32;
    t.images.assign(2, std::vector<std::uint32_t>(32 * 32, 0x00FFFFFF));
    t.tiles.resize(4);
    t.tiles[0] = corvane::quorvin::tile_record{{1}, 0};
    t.tiles[2] = corvane::quorvin::tile_record{{1, 0x8002, 0}, 0};
    t.tiles[3] = corvane::quorvin::tile_record{{}, 0};
    return corvane::quorvin::TileSet::make("fuzz", t);
}

} // namespace fuzz_tile_map

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_tile_map;
    static const auto tileset = small_tileset();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto m = corvane::quorvin::read_tile_map_file("fuzz", bytes);
        if (m.width < 0 || m.height < 0 || m.cells.size() != std::size_t(m.width) * std::size_t(m.height))
            std::abort();
        if (16 + m.tileset.size() + m.cells.size() * 12 > size)
            std::abort();
        // Drawing covers the screen with tiles, so keep the cells few.
        if (m.cells.size() > 4096)
            return 0;
        std::int32_t x = 0, y = 0;
        if (size >= 8) {
            std::memcpy(&x, data + size - 8, 4);
            std::memcpy(&y, data + size - 4, 4);
        }
        const corvane::quorvin::TileMap map("fuzz", std::move(m), tileset);
        for (int mode : {0, 1, 2, 12})
            map.draw(x, y, int(size), mode);
        if (map.map_code(-1, 0) != 0 || map.solidity(map.width(), 0) != 0)
            std::abort();
    } catch (const corvane::data_error&) {
    }
    return 0;
}
