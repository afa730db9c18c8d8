#pragma once
// The text source of an 8 × 8 bitmap font and the .fnt file built from it.
//
//   # a comment
//   glyph 'A'          the glyph's code: a quoted character, decimal or 0x hex
//   ..####..           then eight rows of eight characters, the top row first:
//   .##..##.           "#" is ink, "." is blank; the leftmost character is the
//   ...                leftmost pixel
//
// The .fnt file: 256 glyphs × 8 row bytes, no header; byte 8 × code + row holds
// row `row` of glyph `code`, bit b (value 1 << b) the pixel in column b, bit 0
// the leftmost. Glyphs the source leaves out are blank.

#include <string>

namespace corvane::mkfnt {

// The 2048 bytes of the font; errors throw corvane::data_error "FILE:LINE: ...".
std::string build_font(const std::string& text, const std::string& file);

// The source of a font file, glyph by glyph, blank glyphs left out.
std::string font_to_source(const std::string& font);

} // namespace corvane::mkfnt
