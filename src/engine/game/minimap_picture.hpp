#pragma once
// The pictures of a minimap: "minimaps/NAME.bmp" cut into rooms by the
// rectangles of "minimaps/NAME.txt" (whitespace-separated decimal integers,
// four to a room: x0 y0 x1 y1, the inclusive pixel rectangle; reading stops at
// the first group that cannot be read whole; rooms are numbered from 0 in file
// order). Each room has two bitmaps: its normal look and its highlighted one,
// for the room the player is in (magenta and dark-blue details show only
// there). Rectangles are clipped to the image; one left empty keeps its room
// number and draws nothing. Main thread only.

#include "mirrorpane/bitmap.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

struct minimap_room {
    mirrorpane::bitmap normal;
    mirrorpane::bitmap highlighted;
    // The room's top-left pixel in the image.
    int x = 0;
    int y = 0;
};

struct minimap_picture {
    int width = 0;
    int height = 0;
    std::vector<minimap_room> rooms;
    // The rooms whose bitmaps reach the logical screen where the minimap
    // stands (its right edge at 624, its top at 16), in order: a room file of
    // millions of rooms costs a frame the rooms that show.
    std::vector<std::size_t> showing;
};

// The rectangles of a room file, in file order.
std::vector<std::array<int, 4>> parse_minimap_rooms(const std::string& text);
// The colour of an image pixel (0xRRGGBB) in a room's normal and highlighted
// bitmap (0xff000000 transparent, a zero top byte opaque).
std::uint32_t minimap_normal_colour(std::uint32_t pixel);
std::uint32_t minimap_highlight_colour(std::uint32_t pixel);
// Reads and cuts both files of the minimap. Throws the archive's,
// decode_minimap_bmp's and resource_name.hpp's errors.
minimap_picture load_minimap(const std::string& name);
// The picture from the cache, loaded on first use; a minimap that cannot be
// loaded draws an empty picture (no rooms) and is not kept: only the last such
// name is remembered, so that the frames that draw it do not look again. Its
// line ("Unable to load minimap 'NAME': REASON", the name quoted by its first
// 64 bytes) is told once per name, for the first 256 names; the rest are
// counted (core/told_once.hpp). Pictures stay cached, and names told, until
// reset_minimap_cache, so the reference stays valid until then.
minimap_picture& cached_minimap(const std::string& name);
// The pictures the cache keeps (tests).
std::size_t cached_minimap_count();

} // namespace corvane::quorvin
