#pragma once
// TrueType fonts: "fonts/NAME" (extension included) rendered by FreeType at
// one pixel size. Glyphs come out anti-aliased in greys shaded like the large
// bitmap font (lit upper and left edges, shaded lower and right ones) with a
// soft black shadow one pixel to the lower right. Every font opens a face of
// its own on its own copy of the file; all faces share the process's one
// FreeType library, which lives until the last face and the program's static
// objects are gone. Main thread only.

#include "engine/ui/font.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::quorvin {

struct freetype_font_data;

class freetype_font : public font {
public:
    // Reads "fonts/" + name through fs::resource_archive (corvane::file_not_found
    // when missing) and opens it at the pixel size.
    freetype_font(const std::string& name, std::int32_t size);
    // Opens the font file's bytes at the pixel size. std::runtime_error "Unable
    // to load freetype library", "Unable to load font" (FreeType cannot read the
    // bytes) or "Unable to set font size"; nothing is left behind.
    static std::unique_ptr<freetype_font> from_bytes(std::string bytes, std::int32_t size);
    ~freetype_font() override;

    // From the face's bounding box (the highest and lowest point of any glyph)
    // and its line height, each rounded up to whole pixels.
    std::int32_t ascent() override { return ascent_; }
    std::int32_t descent() override { return descent_; }
    std::int32_t line_spacing() override { return line_spacing_; }
    std::int32_t pixel_size() const { return pixel_size_; }

    // The glyph cache's room at px pixels, in bitmap pixels: 256 glyphs of two
    // ems and two pixels square (legible glyphs need a fraction of that), so that
    // a small damaged file whose glyphs are all huge takes a few megabytes.
    static std::int64_t max_cache_pixels(std::int32_t px);

protected:
    // std::runtime_error "Unable to set font size" or "Unable to load glyph"
    // (also for a glyph out of render_bounded_glyph's bounds, and for one whose
    // bitmap no longer fits the cache's room with the others this font has made).
    void render_glyph(std::uint32_t code, glyph& out) override;

private:
    struct bytes_tag {};
    freetype_font(bytes_tag, std::string bytes, std::int32_t size);
    // Sets the face to this font's pixel size when another one is current.
    void ensure_size();

    std::shared_ptr<freetype_font_data> data_;
    std::int32_t pixel_size_;
    std::int32_t ascent_ = 0;
    std::int32_t descent_ = 0;
    std::int32_t line_spacing_ = 0;
    // Bitmap pixels of the glyphs made for the cache, by code and in all.
    std::array<std::int64_t, 256> cached_pixels_{};
    std::int64_t cached_total_ = 0;
};

// The shading of one glyph: coverage (height rows of width bytes, 0..255; row
// r starts at row0 + r × pitch) to a (width + 1) × (rows + 1) glyph
// bitmap. Pixel (j, i): shadow alpha g = cov(i - 1, j - 1); where the coverage
// t = cov(i, j) is above 0, grey v = (m / 8 + 192) × t / 255 with m =
// cov(i + 1, j) + cov(i, j + 1) - cov(i - 1, j) - cov(i, j - 1), and g =
// max(g, t); the pixel is (255 - g) << 24 | v × 0x010101.
mirrorpane::bitmap shade_glyph_coverage(const unsigned char* row0, int width, int height, std::ptrdiff_t pitch);

} // namespace corvane::quorvin
