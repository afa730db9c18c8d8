#pragma once
// The tileset file: equally sized images and the tiles whose frames show them.
//
// Layout (integers little-endian, no padding):
//   int32  version V          only V > 0 versus V <= 0 matters
//   int32  tile width         pixels, the same for every image
//   int32  tile height
//   int32  image count N
//   N images of width × height uint32 pixel words, each row by row from the top
//   int32  tile count M
//   M tile records:
//     uint16 tile number      V > 0 only; otherwise the record's position 0..M-1
//     int32  frame count k
//     k × uint16 frame values (see the frame bits below)
//     uint8  attribute        V > 0 only; nothing reads it
// Pixel words of V > 0 are engine pixels 0xTTRRGGBB; words of V <= 0 are
// 0xRRGGBBAA and become (word >> 8) | (~word << 24), not premultiplied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::quorvin {

// Frame value bits: the image number (1-based, 0 = an empty frame) and the
// frame's own mirroring and quarter turn.
inline constexpr std::uint16_t frame_image_mask = 0x1FFF;
inline constexpr std::uint16_t frame_mirror_x = 0x2000;
inline constexpr std::uint16_t frame_mirror_y = 0x4000;
inline constexpr std::uint16_t frame_turn = 0x8000;

// The version the tools write: engine pixels and numbered tile records.
inline constexpr std::int32_t current_tileset_version = 1;

struct tile_record {
    std::vector<std::uint16_t> frames;
    std::uint8_t attribute = 0;

    friend bool operator==(const tile_record&, const tile_record&) = default;
};

struct tileset_contents {
    std::int32_t version = current_tileset_version;
    std::int32_t tile_width = 0;
    std::int32_t tile_height = 0;
    // Each tile_width × tile_height engine pixels, row by row.
    std::vector<std::vector<std::uint32_t>> images;
    // Indexed by tile number; a slot no record filled stays empty.
    std::vector<std::optional<tile_record>> tiles;

    friend bool operator==(const tileset_contents&, const tileset_contents&) = default;
};

// What a tileset file's counts tell before anything of it is made: what its
// images and tiles will cost is known from them (tileset.hpp).
struct tileset_header {
    std::int32_t version = current_tileset_version;
    std::int32_t tile_width = 0;
    std::int32_t tile_height = 0;
    std::int32_t image_count = 0;
    // The tile records, read from beyond the images' pixels.
    std::int32_t tile_count = 0;
};

// Reads the counts of a tileset file, checked as read_tileset_file checks
// them (against the bytes and the bounds), without reading its pixels or
// tile records.
tileset_header read_tileset_header(const std::string& name, std::string_view bytes);
// The first bytes of a tileset file its head lies in: the version, the tile
// size and the image count.
inline constexpr std::uint64_t tileset_head_bytes = 16;
// Reads the head of a tileset file of `file_bytes` bytes from its first
// bytes (tileset_head_bytes, or all of a shorter file), checked as
// read_tileset_file checks it; its tile_count is the most tile records the
// bytes after the images hold (the smallest record of its version each,
// within tileset_tiles), which the file's own count, read once its pixels
// are, never passes.
tileset_header read_tileset_head(const std::string& name, std::string_view head, std::uint64_t file_bytes);

// Reads a whole tileset file. Every count and size is checked against the
// bytes left before anything is allocated; a truncated or inconsistent file
// throws corvane::data_error "Invalid tileset 'NAME': ..." with the figures,
// and so does a file of more images than frames can name (tileset_images,
// game_bounds.hpp), before its images are read, or of more tile records than
// a tile number can name (tileset_tiles), before they are read.
// Bytes after the last record are ignored.
tileset_contents read_tileset_file(const std::string& name, std::string_view bytes);

// The engine pixel of a version-0 pixel word 0xRRGGBBAA.
constexpr std::uint32_t convert_old_pixel(std::uint32_t word) { return (word >> 8) | (~word << 24); }

} // namespace corvane::quorvin
