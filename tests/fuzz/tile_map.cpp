// The tile map reader over arbitrary bytes: nothing may escape but the reader's
// own data_error, and an accepted map holds exactly width × height cells that
// the bytes really contained.

#include "engine/game/tile_map_file.hpp"

#include "core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto m = corvane::quorvin::read_tile_map_file("fuzz", bytes);
        if (m.width < 0 || m.height < 0 || m.cells.size() != std::size_t(m.width) * std::size_t(m.height))
            std::abort();
        if (16 + m.tileset.size() + m.cells.size() * 12 > size)
            std::abort();
    } catch (const corvane::data_error&) {
    }
    return 0;
}
