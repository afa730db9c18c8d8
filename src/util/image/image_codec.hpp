#pragma once
// The image codecs by file extension: one table from the extension (lower case,
// no dot, compared byte for byte) to a writer and a reader. Callers hand over and
// get back whole files as bytes; the table holds
//
//   "png"     encode_png_default    decode_png
//   "bmp"     encode_bmp (no bytes) decode_bmp
//   "bitmap"  encode_duskwing_bitmap decode_duskwing_bitmap
//   "k5p"     none                  decode_k5p
//
// An extension without the wanted function logs a warning and falls back to the
// in-house bitmap format.

#include "util/image/multi_array.hpp"

#include <boost/unordered_map.hpp>

#include <string>

namespace corvane {

struct image_codec {
    // Writes a file; null when the format has no writer.
    std::string (*encoder)(const multi_array<unsigned int, 2>&) = nullptr;
    // Reads a file; null when the format has no reader.
    multi_array<unsigned int, 2> (*decoder)(const std::string&) = nullptr;
};

// The table, filled on first use (thread-safe) and never changed afterwards.
const boost::unordered_map<std::string, image_codec>& image_codec_registry();

// True when the extension is a key of the table ("k5p" too, which cannot be written).
bool is_image_extension(const std::string& extension);

// The file for the extension; an extension without a writer logs "Unrecognized
// image file extension: '%s'." at warning level and writes the in-house bitmap.
std::string encode_image(const multi_array<unsigned int, 2>& image, const std::string& extension);

// The image of a file by extension; an extension without a reader logs the same
// warning and reads the in-house bitmap. The reader's errors pass through.
multi_array<unsigned int, 2> decode_image(const std::string& bytes, const std::string& extension);

} // namespace corvane
