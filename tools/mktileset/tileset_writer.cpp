/*
 * Serialises tileset contents into one string: a header of four 32-bit words, the pixels of all
 * images, a record count, then the tile records. The sizes are checked before the first byte is
 * produced. Whether the version is above 0 decides the pixel form, whether records carry a tile
 * number and attribute, and whether empty slots are written.
 */
#include "tileset_writer.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <limits>

namespace corvane::mktileset {

namespace {

// Low byte first, whatever the machine's own byte order: 0x12345678 is written as 78 56 34 12.
void put_u32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void put_u16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

// The version-0 word of an engine pixel, the inverse of convert_old_pixel.
std::uint32_t old_pixel_word(std::uint32_t p) { return (p << 8) | (~(p >> 24) & 0xFF); }

} // namespace

std::string write_tileset_file(const quorvin::tileset_contents& t)
{
    const std::size_t pixels = std::size_t(t.tile_width) * std::size_t(t.tile_height);
    // Images are written back to back without a length of their own, so one of the wrong size
    // would shift everything after it.
    for (const auto& image : t.images)
        if (image.size() != pixels)
            BOOST_THROW_EXCEPTION(data_error("Tileset image of " + std::to_string(image.size()) +
                                             " pixels, the tile size needs " + std::to_string(pixels)));
    const bool numbered = t.version > 0;
    // 65536 slots still fit, as the highest number is then 65535.
    if (numbered && t.tiles.size() > 65536)
        BOOST_THROW_EXCEPTION(data_error("Tile number " + std::to_string(t.tiles.size() - 1) +
                                         " does not fit the file's 16-bit tile numbers"));
    if (t.images.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        BOOST_THROW_EXCEPTION(data_error("Too many tileset images"));

    std::string out;
    put_u32(out, std::uint32_t(t.version));
    put_u32(out, std::uint32_t(t.tile_width));
    put_u32(out, std::uint32_t(t.tile_height));
    put_u32(out, std::uint32_t(t.images.size()));
    out.reserve(out.size() + t.images.size() * pixels * 4);
    for (const auto& image : t.images)
        for (std::uint32_t p : image)
            put_u32(out, numbered ? p : old_pixel_word(p));

    // The count comes before the records, so this condition must stay in step with the skip in the
    // loop below.
    std::uint32_t records = 0;
    for (const auto& slot : t.tiles)
        if (slot || !numbered)
            ++records;
    put_u32(out, records);
    for (std::size_t number = 0; number < t.tiles.size(); ++number) {
        const auto& slot = t.tiles[number];
        if (!slot && numbered)
            continue;
        if (numbered)
            put_u16(out, static_cast<std::uint16_t>(number));
        // In the unnumbered form a tile's position is its number, so an empty slot must still hold
        // its place with a record of zero frames.
        const std::vector<std::uint16_t> none;
        const auto& frames = slot ? slot->frames : none;
        put_u32(out, std::uint32_t(frames.size()));
        for (std::uint16_t f : frames)
            put_u16(out, f);
        // The slot is filled here, since empty ones were skipped above for numbered files.
        if (numbered)
            out.push_back(static_cast<char>(slot->attribute));
    }
    return out;
}

} // namespace corvane::mktileset
