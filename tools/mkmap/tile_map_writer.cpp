/*
 * Encodes a tile map in memory as one byte string: a reserved word, the length-prefixed tileset
 * name, the width and height, then the cells in their stored order. Numbers go out low byte first
 * whatever the host's byte order.
 */
#include "tile_map_writer.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

namespace corvane::mkmap {

namespace {

void put_u32(std::string& out, std::uint32_t v)
{
    // Shifting picks the bytes from lowest to highest: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

} // namespace

std::string write_tile_map_file(const quorvin::tile_map_contents& m)
{
    // Negative sizes are refused first, since converted to size_t they would become huge factors
    // in the product.
    if (m.width < 0 || m.height < 0 || m.cells.size() != std::size_t(m.width) * std::size_t(m.height))
        BOOST_THROW_EXCEPTION(data_error("Tile map of " + std::to_string(m.width) + " x " + std::to_string(m.height) +
                                         " cells holds " + std::to_string(m.cells.size())));
    std::string out;
    put_u32(out, std::uint32_t(m.reserved));
    put_u32(out, std::uint32_t(m.tileset.size()));
    out += m.tileset;
    put_u32(out, std::uint32_t(m.width));
    put_u32(out, std::uint32_t(m.height));
    // A cell takes 12 bytes: four two-byte layers and four single bytes.
    out.reserve(out.size() + m.cells.size() * 12);
    for (const auto& c : m.cells) {
        for (std::uint16_t layer : c.layers) {
            out.push_back(static_cast<char>(layer));
            out.push_back(static_cast<char>(layer >> 8));
        }
        out.push_back(static_cast<char>(c.map_code));
        out.push_back(static_cast<char>(c.solidity));
        out.push_back(static_cast<char>(c.tile_flags));
        out.push_back(static_cast<char>(c.front_split));
    }
    return out;
}

} // namespace corvane::mkmap
