/*
 * Draws glyphs straight from the bytes of a font and lays them out on a preview sheet. Everything
 * rests on one test for a font pixel's ink: render_glyph builds a small picture from it, and text
 * and the sheet copy such pictures into place. Pixels that a glyph leaves open carry a marker
 * value, which the copying code skips or recolours.
 */
#include "font_preview.hpp"

#include <algorithm>

namespace corvane::mkfnt {

namespace {

constexpr unsigned int transparent = 0xFF000000u;

// Coordinates outside the glyph and bytes past the end of a short font count as blank, so callers
// may probe neighbours freely. Row 2 of code 65 is byte 65 * 8 + 2 = 522.
bool ink(const std::string& font, int code, int x, int y)
{
    if (x < 0 || x > 7 || y < 0 || y > 7)
        return false;
    const std::size_t at = std::size_t(code) * 8 + std::size_t(y);
    return at < font.size() && (static_cast<unsigned char>(font[at]) >> x & 1);
}

// Pixels that fall outside the destination are dropped, so a long line is cut off at the sheet's
// edge.
void blit(multi_array<unsigned int, 2>& dst, const multi_array<unsigned int, 2>& src, int x0, int y0)
{
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            if (src(x, y) != transparent && dst.contains(x0 + x, y0 + y))
                dst(x0 + x, y0 + y) = src(x, y);
}

void text(multi_array<unsigned int, 2>& dst, const std::string& font, const std::string& s, int x, int y, int size)
{
    // The unsigned type makes bytes above 127 select glyphs 128 to 255 and not negative codes.
    for (unsigned char c : s) {
        blit(dst, render_glyph(font, c, size), x, y);
        x += size;
    }
}

} // namespace

multi_array<unsigned int, 2> render_glyph(const std::string& font, int code, int size)
{
    if (size == 8) {
        multi_array<unsigned int, 2> g(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                g(x, y) = ink(font, code, x, y)                                 ? 0x00FFFFFFu
                          : (x >= 1 && y >= 1 && ink(font, code, x - 1, y - 1)) ? 0x00000000u
                                                                                : transparent;
        return g;
    }
    // The range check has to come before the halving: -1 / 2 is 0 and would read as the first
    // column.
    auto set = [&](int x, int y) { return x >= 0 && x <= 15 && y >= 0 && y <= 15 && ink(font, code, x / 2, y / 2); };
    auto filled = [&](int x, int y) {
        if (x < 0 || x > 15 || y < 0 || y > 15)
            return false;
        // Two of the four neighbours share this pixel's font pixel, so a blank one fills only when
        // both outer neighbours have ink, as in the corner of a diagonal step.
        const int around = set(x + 1, y) + set(x, y + 1) + set(x - 1, y) + set(x, y - 1);
        return set(x, y) || around >= 2;
    };
    multi_array<unsigned int, 2> g(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (filled(x, y)) {
                // Filled neighbours to the right and below count up, those to the left and above
                // count down. A block's upper left corner gives 2 and turns white, its inside 0
                // and light grey, its lower right corner -2 and dark grey.
                const int n = filled(x + 1, y) + filled(x, y + 1) - filled(x - 1, y) - filled(x, y - 1);
                g(x, y) = n > 0 ? 0x00FFFFFFu : n == 0 ? 0x00C0C0C0u : 0x00808080u;
            } else {
                g(x, y) = (x >= 2 && y >= 2 && filled(x - 2, y - 2)) ? 0x00000000u : transparent;
            }
        }
    }
    return g;
}

multi_array<unsigned int, 2> render_font_preview(const std::string& font, const std::string& title)
{
    const int scale = 2;
    const int grid = 16 * 10 * scale;
    // The height adds up the title, grid and sample lines as placed below: 16 + 16 + 320 + 16 + 48
    // + 96 + 16 = 528. A further sample line needs more height here.
    multi_array<unsigned int, 2> sheet(std::max(grid + 16, 640), 16 + 16 + grid + 16 + 16 * 3 + 16 * 2 * 3 + 16);
    std::fill(sheet.elements().begin(), sheet.elements().end(), 0x00203048u);
    text(sheet, font, title, 8, 8, 8);
    const int top = 32;
    for (int code = 0; code < 256; ++code) {
        const auto g = render_glyph(font, code, 8);
        const int cx = 8 + (code % 16) * 10 * scale;
        const int cy = top + (code / 16) * 10 * scale;
        for (int y = 0; y < 8 * scale; ++y)
            for (int x = 0; x < 8 * scale; ++x) {
                // Dividing by the scale shows each glyph pixel as a 2 × 2 block.
                const unsigned int p = g(x / scale, y / scale);
                // Open pixels get a colour of their own, so the extent of each glyph stands out
                // from the sheet.
                sheet(cx + x, cy + y) = p == transparent ? 0x00304060u : p;
            }
    }
    int y = top + grid + 16;
    for (const char* line : {"The quick brown fox jumps over the lazy dog.", "0123456789 !\"#$%&'()*+,-./:;<=>?@",
                             "[\\]^_`{|}~ ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        text(sheet, font, line, 8, y, 8);
        y += 16;
    }
    for (const char* line : {"Tessarin Vale", "Press F1 for help", "Life 100  Mana 40"}) {
        text(sheet, font, line, 8, y, 16);
        y += 32;
    }
    return sheet;
}

} // namespace corvane::mkfnt
