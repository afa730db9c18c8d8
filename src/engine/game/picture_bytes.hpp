#pragma once
// What a picture the engine keeps of the data (a tileset's image, a glow, a
// minimap's look) costs in memory: its pixels, and what the display keeps of
// it besides. The "opengl2" driver keeps a texture of power-of-two sides; the
// software drawing keeps no copy of a plain draw, but a recoloured copy of
// the whole picture for each tint and opacity it draws it with
// (mirrorpane/variant_cache.hpp). The larger of the two is counted.

#include "mirrorpane/bitmap.hpp"

#include <cstddef>

namespace corvane::quorvin {

// About what a bitmap costs besides its pixels: its data, handle and entry.
inline constexpr std::size_t picture_overhead_bytes = 640;

// What a picture of w x h pixels keeps once made, before it is drawn with a tint.
std::size_t picture_kept_bytes(int width, int height);
// What the picture keeps now, the recoloured copies made so far included.
std::size_t picture_kept_bytes(const mirrorpane::bitmap& picture);

} // namespace corvane::quorvin
