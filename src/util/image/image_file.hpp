#pragma once
// Image files on disk, chosen by their extension through the codec table: reading
// a whole file, and replacing one crash-safely (a temporary beside it, written,
// flushed to disk and renamed over the old file, so that a crash leaves either
// the old or the new file, never a torn one).

#include "util/image/multi_array.hpp"
#include "util/text.hpp"

#include <string>

namespace corvane {

// The image of the file, decoded by its extension without the dot ("png").
// Throws corvane::file_not_found for a missing file, corvane::error when it
// cannot be read, and the decoder's errors.
multi_array<unsigned int, 2> load_image_file(const path_t& file);

// Writes the image encoded by the file's extension, replacing the file through
// "<file>.new". Throws corvane::error when the extension's writer gives no bytes
// for a non-empty image ("bmp") or when writing, flushing or renaming fails; the
// old file is then left as it was.
void save_image_file(const path_t& file, const multi_array<unsigned int, 2>& image);

// Replaces the file with already encoded bytes (a PNG with text chunks, say) in
// the same crash-safe way.
void save_image_bytes(const path_t& file, const std::string& bytes);

} // namespace corvane
