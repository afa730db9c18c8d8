#include "engine/game/tileset_file.hpp"

#include "engine/game/binary_reader.hpp"

#include <limits>

namespace corvane::quorvin {

tileset_contents read_tileset_file(const std::string& name, std::string_view bytes)
{
    binary_reader in("Invalid tileset '" + name + "'", bytes);
    tileset_contents t;
    t.version = in.i32("version");
    t.tile_width = in.i32("tile width");
    t.tile_height = in.i32("tile height");
    const std::int32_t image_count = in.i32("image count");
    if (t.tile_width < 0 || t.tile_height < 0)
        in.fail("negative tile size " + std::to_string(t.tile_width) + " x " + std::to_string(t.tile_height));
    if (image_count < 0)
        in.fail("negative image count " + std::to_string(image_count));
    const std::uint64_t pixels = std::uint64_t(t.tile_width) * std::uint64_t(t.tile_height);
    if (image_count > 0 && pixels == 0)
        in.fail(std::to_string(image_count) + " images of size " + std::to_string(t.tile_width) + " x " +
                std::to_string(t.tile_height));
    if (pixels > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        in.fail("tile size " + std::to_string(t.tile_width) + " x " + std::to_string(t.tile_height) + " is too large");
    in.require(std::uint64_t(image_count), pixels * 4, "images");
    in.bound(std::uint64_t(image_count), tileset_images, "images");

    const bool numbered = t.version > 0;
    t.images.resize(std::size_t(image_count));
    for (auto& image : t.images) {
        image.resize(std::size_t(pixels));
        for (auto& p : image) {
            const std::uint32_t word = in.u32("image pixels");
            p = numbered ? word : convert_old_pixel(word);
        }
    }

    const std::int32_t tile_count = in.i32("tile count");
    if (tile_count < 0)
        in.fail("negative tile count " + std::to_string(tile_count));
    // The smallest record: the frame count, plus number and attribute when numbered.
    in.require(std::uint64_t(tile_count), numbered ? 7 : 4, "tile records");
    t.tiles.resize(std::size_t(tile_count));
    for (std::int32_t j = 0; j < tile_count; ++j) {
        const std::size_t number = numbered ? in.u16("tile number") : std::size_t(j);
        const std::int32_t frame_count = in.i32("frame count");
        if (frame_count < 0)
            in.fail("tile " + std::to_string(number) + " has a negative frame count " + std::to_string(frame_count));
        in.require(std::uint64_t(frame_count), 2, "frames");
        tile_record record;
        record.frames.resize(std::size_t(frame_count));
        for (auto& f : record.frames)
            f = in.u16("frames");
        if (numbered)
            record.attribute = in.u8("tile attribute");
        if (number >= t.tiles.size())
            t.tiles.resize(number + 1);
        t.tiles[number] = std::move(record);
    }
    return t;
}

} // namespace corvane::quorvin
