// Fonts from arbitrary bytes. The first byte chooses: below 0x80 the rest is a
// bitmap .fnt file (any length), whose glyphs are rendered at sizes 8 and 16;
// otherwise the rest is a TrueType file, rendered at 8 + (byte % 25) pixels,
// every code 0..255 as a font glyph, drawn into a small bitmap, and laid out as
// text. The fonts' own errors (std::runtime_error, std::length_error) are the
// only failures allowed; a short .fnt file must be refused.

#include "engine/ui/bitmap_font.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/freetype_face.hpp"
#include "engine/ui/freetype_font.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fuzz_fonts {

using namespace corvane;
using namespace corvane::quorvin;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Draws into a 64 × 32 canvas, so that glyphs cross every edge.
mirrorpane::bitmap& canvas()
{
    static mirrorpane::bitmap b = [] {
        mirrorpane::bitmap c(64, 32);
        point_render_contexts_at(c);
        return c;
    }();
    return b;
}

void check_glyphs(font& f)
{
    for (std::uint32_t code = 0; code < 256; ++code) {
        const glyph& g = f.cache_glyph(code);
        check(g.bitmap.width() >= 0 && g.bitmap.height() >= 0);
    }
    canvas();
    f.draw_text(-5, -3, "Ag\xc3\xa9 z\nq\xc3\xa9", 0xffffffff);
    f.draw_text(50, 20, "WWW", 0x00ff80ff);
    f.text_width("AB \xe9");
}

void bitmap_fnt(const std::string& bytes)
{
    bitmap_glyph_rows rows{};
    try {
        rows = parse_bitmap_font("fuzz", bytes);
    } catch (const std::runtime_error&) {
        check(bytes.size() < bitmap_font_file_size);
        return;
    }
    check(bytes.size() >= bitmap_font_file_size);
    small_font small(rows);
    large_font large(rows);
    check_glyphs(small);
    check_glyphs(large);
}

void truetype(const std::string& bytes, std::int32_t size)
{
    try {
        const std::unique_ptr<freetype_font> f = freetype_font::from_bytes(bytes, size);
        check(f->line_spacing() >= 0);
        check_glyphs(*f);
    } catch (const std::runtime_error&) {
    }
    try {
        freetype_face face(bytes);
        const text_layout layout("AB a\xc3\xa9\nBA ", face, size);
        render_text_image(layout, 0xffffffff, 0);
    } catch (const std::runtime_error&) {
    } catch (const std::length_error&) {
    }
}

} // namespace fuzz_fonts

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_fonts;
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] < 0x80)
        bitmap_fnt(bytes);
    else
        truetype(bytes, 8 + data[0] % 25);
    return 0;
}
