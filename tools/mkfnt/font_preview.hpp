#pragma once
// Pictures of an 8 × 8 bitmap font as the game draws it: at size 8 the glyph as
// stored with a one-pixel black shadow, at size 16 doubled, its diagonal steps
// filled, lit along its upper and left edges and shaded along its lower and
// right edges, with a two-pixel shadow.

#include "util/image/multi_array.hpp"

#include <string>

namespace corvane::mkfnt {

// Glyph code at size 8 (8 × 8) or 16 (16 × 16), engine pixels.
multi_array<unsigned int, 2> render_glyph(const std::string& font, int code, int size);

// A preview sheet: the 256 glyphs at size 8 in a 16 × 16 grid, then sample
// lines at sizes 8 and 16.
multi_array<unsigned int, 2> render_font_preview(const std::string& font, const std::string& title);

} // namespace corvane::mkfnt
