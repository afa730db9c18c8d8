#pragma once
// Bitmap fonts: 256 glyphs of 8 × 8 pixels from "fonts/NAME.fnt", drawn as
// stored at size 8 (small_font) or doubled, smoothed and bevelled at size 16
// (large_font), both with a black drop shadow.
//
// The .fnt file has no header: byte 8 × c + r (c = 0..255, r = 0..7) is row r
// of glyph c, the top row first; bit b (value 1 << b) is the pixel in column b,
// bit 0 the leftmost; a set bit is ink. Glyph c serves every code whose low
// byte is c (ISO 8859-1 order). A file shorter than the 2048 bytes of its
// glyphs is rejected; bytes after the first 2048 are not read.

#include "engine/ui/font.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corvane::quorvin {

inline constexpr std::size_t bitmap_font_file_size = 2048;
using bitmap_glyph_rows = std::array<std::uint8_t, bitmap_font_file_size>;

// Every bitmap font file read so far, by name (without "fonts/" and ".fnt");
// kept until the program ends.
std::map<std::string, bitmap_glyph_rows>& bitmap_font_cache();

// The glyph rows of a .fnt file's bytes. std::runtime_error "Invalid bitmap
// font 'NAME': N bytes, 2048 needed" for a shorter file.
bitmap_glyph_rows parse_bitmap_font(const std::string& name, const std::string& bytes);

// A new font from "fonts/" + name + ".fnt" (read once per name through
// fs::resource_archive, then taken from bitmap_font_cache): a small_font for
// size 8, a large_font for size 16. Another size raises std::runtime_error
// "Illegal size for 8x8 font: " and the size, after the file was cached; a
// missing file raises corvane::file_not_found and a short one the parse error,
// and neither leaves an entry in the cache.
std::unique_ptr<font> load_bitmap_font(const std::string& name, std::int32_t size);

// The glyphs as stored: 8 × 8, advance 8, ink white, the shadow one pixel to
// the lower right.
class small_font : public font {
public:
    explicit small_font(const bitmap_glyph_rows& rows) : rows_(rows) {}
    std::int32_t ascent() override { return 0; }
    std::int32_t descent() override { return 8; }
    std::int32_t line_spacing() override { return 8; }

protected:
    void render_glyph(std::uint32_t code, glyph& out) override;

private:
    bitmap_glyph_rows rows_;
};

// The glyphs doubled to 16 × 16 (advance 16), the inner corner of every
// diagonal step filled, ink white on its upper and left edges, light grey on
// flat stretches and grey on its lower and right edges, the shadow two pixels
// to the lower right.
class large_font : public font {
public:
    explicit large_font(const bitmap_glyph_rows& rows) : rows_(rows) {}
    std::int32_t ascent() override { return 0; }
    std::int32_t descent() override { return 16; }
    std::int32_t line_spacing() override { return 16; }

protected:
    void render_glyph(std::uint32_t code, glyph& out) override;

private:
    bitmap_glyph_rows rows_;
};

// The smoothing test of large_font on one glyph's eight rows: at least two of
// the four edge neighbours of (x, y) in the doubled glyph are ink.
bool smoothed_pixel(const std::uint8_t rows[8], std::uint32_t x, std::uint32_t y);

} // namespace corvane::quorvin
