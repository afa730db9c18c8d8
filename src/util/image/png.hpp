#pragma once
// The PNG codec: files held in memory to premultiplied 0xTTRRGGBB pixel arrays
// and back, with the properties that travel beside the pixels (size, text
// chunks, modification time). libpng does the work; its errors leave through its
// own error path and become corvane::data_error("Png error.") once libpng has
// returned, so no C++ exception ever crosses it. Its warnings (text it drops,
// among others) are logged at warning level as "Png warning: ...".

#include "util/image/multi_array.hpp"

#include <boost/container/flat_map.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane {

// What a PNG file says beside its pixels.
struct image_properties {
    // Filled by reading; writing takes the size from the image.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Text chunks, values in UTF-8.
    boost::container::flat_map<std::string, std::string> text;
    // The tIME chunk; not-a-date-time when unknown (writing then stamps the current UTC time).
    boost::posix_time::ptime modification_time;
};

// Largest decoded image, in bytes of its 32-bit pixels (as many as 16384 × 16384
// has); a larger header is a "Png error." before anything of its size is allocated.
// Either side may be long as long as the whole fits.
inline constexpr std::uint64_t png_max_image_bytes = std::uint64_t(1) << 30;
// Largest single ancillary chunk (text, profiles) the decoder buffers or inflates.
// A larger one is left out with a logged warning; the image still decodes.
inline constexpr std::uint32_t png_max_chunk_bytes = 1u << 20;
// Largest single allocation libpng may make for the chunks beside the pixels, and
// the most they may hold at once. Text that no longer fits is dropped (libpng's
// warning is logged). The row buffers and inflate state the pixels need are
// granted on top, so text never keeps the pixels from decoding.
inline constexpr std::size_t png_max_allocation = 2 * std::size_t(png_max_chunk_bytes);
inline constexpr std::size_t png_memory_budget = 4u << 20;

// Empty bytes give the empty array. Throws corvane::data_error "Not a png." when
// the signature differs and "Png error." for any other fault (truncation, bad
// chunks, sizes above png_max_image_bytes or beyond what the bytes can inflate to).
multi_array<unsigned int, 2> decode_png(const std::string& bytes);

// Decodes the whole file (so it fails like decode_png) and returns its size, text
// chunks and modification time; empty bytes give a default record. A tIME chunk
// whose date does not exist raises boost::gregorian::bad_day_of_month, bad_month
// or bad_year (checked in that order of day, month, year).
image_properties decode_png_properties(const std::string& bytes);

// An RGBA PNG of the image (read from its own base, whatever it is), with the
// text chunks as uncompressed iTXt and a tIME chunk. The empty image gives zero
// bytes; an image empty in one dimension, and a text key that is not a PNG
// keyword (1 to 79 printable Latin-1 bytes, no leading, trailing or double
// spaces) or a text value with a zero byte, fail with "Png error.".
std::string encode_png(const multi_array<unsigned int, 2>& image, const image_properties& properties);

// encode_png with default properties: the codec table's PNG writer.
std::string encode_png_default(const multi_array<unsigned int, 2>& image);

} // namespace corvane
