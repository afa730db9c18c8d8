#pragma once
// Fonts: a character code becomes a glyph (offsets, advance and a small
// bitmap of white or grey ink with a black drop shadow), rendered once per
// font on its first use and kept in the font's glyph cache. Glyphs are keyed
// by the low byte of the code, so fonts draw U+0000..U+00FF and a code above
// that draws the glyph of its low byte. The non-virtual members measure and
// draw UTF-8 text with any font. Screens get their fonts from get_font
// (font_cache.hpp). Main thread only.

#include "mirrorpane/bitmap.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace corvane::quorvin {

struct glyph {
    // From the pen position to the bitmap's left column.
    std::int32_t left = 0;
    // From the baseline to the bitmap's top row; negative above the baseline.
    std::int32_t top = 0;
    std::int32_t advance = 0;
    // Premultiplied 0xTTRRGGBB: ink in white or greys, shadow black, the rest
    // fully transparent; 0 × 0 for a character without pixels.
    mirrorpane::bitmap bitmap;
};

class font {
public:
    font(const font&) = delete;
    font& operator=(const font&) = delete;
    virtual ~font();

    // Metrics
    // From the top of a line down to the baseline.
    virtual std::int32_t ascent() = 0;
    // From the baseline down to the bottom of the line.
    virtual std::int32_t descent() = 0;
    // From the top of one line to the top of the next.
    virtual std::int32_t line_spacing() = 0;
    // True for a font that renders in display pixels (at the display's integer
    // pixel scale) rather than logical ones; its measures are converted.
    virtual bool uses_display_pixels() const { return false; }

    // The glyph cache
    // The glyph of the code's low byte, rendered when it has not been yet (or,
    // for a display-pixel font, whenever the pixel scale is not 1). A failed
    // rendering propagates and leaves the entry unrendered for the next use.
    glyph& cache_glyph(std::uint32_t code);

    // Drawing (positions in logical pixels of game_context; colours RGBA
    // 0xRRGGBBAA, the low byte the opacity)
    // UTF-8 text from (x, y), the top of its first line; "\n" starts a new
    // line. A malformed UTF-8 sequence is drawn as U+FFFD (next_code_point).
    // "o" followed by U+0308 is drawn as U+00F6.
    void draw_text(std::int32_t x, std::int32_t y, const std::string& text, std::uint32_t colour);
    // One character, y the top of its line.
    void draw_char(std::int32_t x, std::int32_t y, std::uint32_t code, std::uint32_t colour);
    // One character, y its baseline.
    void draw_char_on_baseline(std::int32_t x, std::int32_t y, std::uint32_t code, std::uint32_t colour);

    // Measuring
    // The widest line; every byte counts as one character (no UTF-8 decoding).
    std::int32_t text_width(const std::string& text);
    // Where the character's ink ends, from the pen (never below 0).
    std::int32_t char_extent(std::uint32_t code);
    std::int32_t char_advance(std::uint32_t code);
    std::int32_t char_offset(std::uint32_t code);
    // A display-pixel value in logical pixels, rounded up.
    std::int32_t to_logical(std::int32_t value);

protected:
    font() = default;
    // Fills all of out for the code (0..255).
    virtual void render_glyph(std::uint32_t code, glyph& out) = 0;

private:
    struct cache_entry {
        glyph value;
        bool rendered = false;
    };
    // The pixel scale for this font: the display's for a display-pixel font, else 1.
    std::int32_t scale();

    std::array<std::unique_ptr<cache_entry>, 256> glyph_cache_;
};

// The text with every "o" + U+0308 (6F CC 88) replaced by U+00F6 (C3 B6).
std::string precompose_text(std::string text);

} // namespace corvane::quorvin
