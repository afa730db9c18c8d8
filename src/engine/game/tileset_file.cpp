#include "engine/game/tileset_file.hpp"

#include "engine/game/binary_reader.hpp"
#include "util/huge_pages.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>

namespace corvane::quorvin {

namespace {

// Reads the version, the tile size and the image count, and checks that the
// images fit in the bytes and their bound.
tileset_header read_image_counts(binary_reader& in)
{
    tileset_header h;
    h.version = in.i32("version");
    h.tile_width = in.i32("tile width");
    h.tile_height = in.i32("tile height");
    h.image_count = in.i32("image count");
    if (h.tile_width < 0 || h.tile_height < 0)
        in.fail("negative tile size " + std::to_string(h.tile_width) + " x " + std::to_string(h.tile_height));
    if (h.image_count < 0)
        in.fail("negative image count " + std::to_string(h.image_count));
    const std::uint64_t pixels = std::uint64_t(h.tile_width) * std::uint64_t(h.tile_height);
    if (h.image_count > 0 && pixels == 0)
        in.fail(std::to_string(h.image_count) + " images of size " + std::to_string(h.tile_width) + " x " +
                std::to_string(h.tile_height));
    if (pixels > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        in.fail("tile size " + std::to_string(h.tile_width) + " x " + std::to_string(h.tile_height) + " is too large");
    in.require(std::uint64_t(h.image_count), pixels * 4, "images");
    in.bound(std::uint64_t(h.image_count), tileset_images, "images");
    return h;
}

// The smallest tile record: the frame count, plus number and attribute when
// numbered.
std::uint64_t smallest_tile_record(bool numbered) { return numbered ? 7 : 4; }

// Reads the tile count that follows the images, and checks that its records
// fit in the bytes and its bound.
std::int32_t read_tile_count(binary_reader& in, bool numbered)
{
    const std::int32_t tile_count = in.i32("tile count");
    if (tile_count < 0)
        in.fail("negative tile count " + std::to_string(tile_count));
    in.require(std::uint64_t(tile_count), smallest_tile_record(numbered), "tile records");
    in.bound(std::uint64_t(tile_count), tileset_tiles, "tile records");
    return tile_count;
}

std::uint64_t image_pixels(const tileset_header& h)
{
    return std::uint64_t(h.tile_width) * std::uint64_t(h.tile_height);
}

// The engine pixels of a run of the file's pixel words, as a vector is made
// from them: its pixels are written once, not cleared first (a picture's
// pixels are most of what a tileset costs to make).
class pixel_words {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::uint32_t*;
    using reference = std::uint32_t;

    pixel_words(const char* at, bool numbered) : at_(at), numbered_(numbered) {}
    std::uint32_t operator*() const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(at_);
        const std::uint32_t word =
            std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        return numbered_ ? word : convert_old_pixel(word);
    }
    pixel_words& operator++()
    {
        at_ += 4;
        return *this;
    }
    pixel_words operator++(int)
    {
        pixel_words was = *this;
        at_ += 4;
        return was;
    }
    bool operator==(const pixel_words& other) const { return at_ == other.at_; }

private:
    const char* at_;
    bool numbered_;
};

} // namespace

tileset_header read_tileset_header(const std::string& name, std::string_view bytes)
{
    binary_reader in("Invalid tileset '" + name + "'", bytes);
    tileset_header h = read_image_counts(in);
    in.bytes(std::uint64_t(h.image_count) * image_pixels(h) * 4, "image pixels");
    h.tile_count = read_tile_count(in, h.version > 0);
    return h;
}

tileset_header read_tileset_head(const std::string& name, std::string_view head, std::uint64_t file_bytes)
{
    binary_reader in("Invalid tileset '" + name + "'", head, file_bytes);
    tileset_header h = read_image_counts(in);
    // read_image_counts held the images' pixels to the bytes left.
    const std::uint64_t after_images = in.left() - std::uint64_t(h.image_count) * image_pixels(h) * 4;
    const std::uint64_t records = after_images < 4 ? 0 : (after_images - 4) / smallest_tile_record(h.version > 0);
    h.tile_count = std::int32_t(std::min<std::uint64_t>(records, tileset_tiles.most));
    return h;
}

tileset_contents read_tileset_file(const std::string& name, std::string_view bytes)
{
    binary_reader in("Invalid tileset '" + name + "'", bytes);
    const tileset_header h = read_image_counts(in);
    tileset_contents t;
    t.version = h.version;
    t.tile_width = h.tile_width;
    t.tile_height = h.tile_height;

    const bool numbered = t.version > 0;
    const std::uint64_t pixels = image_pixels(h);
    t.images.resize(std::size_t(h.image_count));
    for (auto& image : t.images) {
        const std::string_view words = in.bytes(pixels * 4, "image pixels");
        // A large picture's pixels are new memory, in huge pages where the
        // system offers them (util/huge_pages.hpp).
        image.reserve(std::size_t(pixels));
        prefer_huge_pages(image.data(), std::size_t(pixels) * 4);
        image.assign(pixel_words(words.data(), numbered), pixel_words(words.data() + words.size(), numbered));
    }

    const std::int32_t tile_count = read_tile_count(in, numbered);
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
