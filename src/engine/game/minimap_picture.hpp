#pragma once
// The pictures of a minimap: "minimaps/NAME.bmp" cut into rooms by the
// rectangles of "minimaps/NAME.txt" (whitespace-separated decimal integers,
// four to a room: x0 y0 x1 y1, the inclusive pixel rectangle; reading stops at
// the first group that cannot be read whole; rooms are numbered from 0 in file
// order). Each room has two looks: its normal one and its highlighted one, for
// the room the player is in (magenta and dark-blue details show only there).
// Rectangles are clipped to the image; one left empty keeps its room number
// and draws nothing. Main thread only.
//
// A minimap costs about its picture, however its room file cuts it: the
// picture is drawn with its top-right corner at (624, 16), so no more than
// its top-right 624 x 464 pixels can ever reach the logical screen. Only that
// part is kept, in both looks, and of the rooms only those that reach it, each
// as its number and its rectangle there. A picture of P pixels that show
// (P <= 289,536) keeps 8 P bytes of looks and 16 bytes a room for at most P
// rooms: 24 P bytes at most, under 7 MB for any minimap; the display keeps a
// copy of each look besides (picture_bytes.hpp: at most two textures of
// 1024 x 512, 4 MiB). A room file whose
// rooms that show outnumber those P pixels, or cover more than
// minimap_max_shown_room_pixels in all (what one frame would draw), is no
// minimap the game can show: load_minimap refuses it.

#include "mirrorpane/bitmap.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::quorvin {

// A frame draws the rooms that show: all of them together cover at most this
// many pixels (58 times the most of a picture that can show).
inline constexpr std::int64_t minimap_max_shown_room_pixels = std::int64_t{1} << 24;

// A room that reaches the screen: its number in the room file and its
// rectangle in the shown part of the picture, clipped to that part.
struct minimap_room {
    std::size_t number = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

struct minimap_picture {
    // The whole picture.
    int width = 0;
    int height = 0;
    // The rectangles of the room file.
    std::size_t room_count = 0;
    // The part of the picture that can reach the screen, its top-right corner
    // the picture's, in the normal and the highlighted look (the same size;
    // empty for a picture of no pixels).
    mirrorpane::bitmap normal;
    mirrorpane::bitmap highlighted;
    // The rooms that reach the shown part, in order; no room is empty.
    std::vector<minimap_room> rooms;
};

// The rectangles of a room file, in file order.
std::vector<std::array<int, 4>> parse_minimap_rooms(const std::string& text);
// The colour of an image pixel (0xRRGGBB) in a room's normal and highlighted
// look (0xff000000 transparent, a zero top byte opaque).
std::uint32_t minimap_normal_colour(std::uint32_t pixel);
std::uint32_t minimap_highlight_colour(std::uint32_t pixel);
// Reads and cuts both files of the minimap, within the budgets of what the
// data costs (engine/game/data_file.hpp): the picture's file, its pixels'
// making once its headers tell its size, the room file, and the memory of
// all the picture keeps (both looks with the display's copies of them,
// picture_bytes.hpp, and its rooms). Throws corvane::data_waits when one of
// them does not fit now; the archive's, decode_minimap_bmp's and
// resource_name.hpp's errors; and corvane::data_error for rooms beyond the
// bounds above and for a picture file of more than minimap_file_bytes
// (game_bounds.hpp), before it is read.
minimap_picture load_minimap(const std::string& name);
// The picture from the cache, loaded on first use and again after the
// caches' budget let it go (util/cached.hpp; a picture is in use while a frame
// holds it). While its reading waits the empty picture is drawn, nothing is
// remembered, and the next frame asks again; a wait for the data's memory,
// which only what goes out of use frees, is told once per name for the
// program's life ("Minimap 'NAME' waits: the memory of the game's data is
// full; it is drawn as nothing until it is read"). A minimap that cannot
// be loaded draws an empty picture (no rooms) and is not kept: it is
// remembered among the failures of the data, so that the frames that draw it
// do not look again. Its line ("Unable to load minimap 'NAME': REASON", the
// name quoted by its first 64 bytes) is told once per name, for the first
// 256 names within the data's files told (told_data_files); the rest are
// counted (core/told_once.hpp). Names told are
// forgotten by reset_minimap_cache.
std::shared_ptr<minimap_picture> cached_minimap(const std::string& name);
// The pictures the cache keeps (tests).
std::size_t cached_minimap_count();

} // namespace corvane::quorvin
