/*
 * Decodes a tile map front to back through one reader, so the order of the reads is the file's
 * layout and must stay as it is.
 */
#include "engine/game/tile_map_file.hpp"

#include "engine/game/binary_reader.hpp"

namespace corvane::quorvin {

tile_map_contents read_tile_map_file(const std::string& name, std::string_view bytes)
{
    binary_reader in("Invalid tile map '" + name + "'", bytes);
    tile_map_contents m;
    m.reserved = in.i32("reserved word");
    const std::int32_t name_length = in.i32("tileset name length");
    // Tested while still signed: cast to unsigned 64 bits, -1 would become 2^64 - 1.
    if (name_length < 0)
        in.fail("negative tileset name length " + std::to_string(name_length));
    in.require(std::uint64_t(name_length), 1, "tileset name");
    m.tileset = std::string(in.bytes(std::uint64_t(name_length), "tileset name"));
    m.width = in.i32("width");
    m.height = in.i32("height");
    if (m.width < 0 || m.height < 0)
        in.fail("negative size " + std::to_string(m.width) + " x " + std::to_string(m.height));
    // Widened before multiplying, since two int32 sizes can overflow 32 bits but never 64. A 20 x
    // 15 map gives 300 cells, so 3600 bytes must remain.
    const std::uint64_t count = std::uint64_t(m.width) * std::uint64_t(m.height);
    in.require(count, 12, "cells");
    in.bound(count, tile_map_cells, "cells");
    // Sized only after both checks on the count; a zero width or height leaves no cells.
    m.cells.resize(std::size_t(count));
    for (auto& c : m.cells) {
        for (auto& layer : c.layers)
            layer = in.u16("cells");
        c.map_code = in.u8("cells");
        c.solidity = in.u8("cells");
        c.tile_flags = in.u8("cells");
        c.front_split = in.u8("cells");
    }
    return m;
}

} // namespace corvane::quorvin
