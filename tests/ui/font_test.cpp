// Fonts: the glyph cache, the bitmap fonts at sizes 8 and 16, the TrueType
// fonts, the font cache with its shutdown hook, and measuring and drawing text.

#include "core/error.hpp"
#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/bitmap_font.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/freetype_face.hpp"
#include "engine/ui/freetype_font.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/shutdown_hooks.hpp"
#include "ttf_builder.hpp"
#include "ui_test_support.hpp"

#include <map>
#include <stdexcept>
#include <vector>

namespace corvane::quorvin {
namespace {

// A glyph bitmap as rows of characters: W white, L light grey, G grey, B black
// shadow, . transparent, ? anything else (with its value).
std::vector<std::string> picture(const mirrorpane::bitmap& b, int w, int h)
{
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            switch (b.pixel({x, y})) {
            case 0x00FFFFFF: row += 'W'; break;
            case 0x00C0C0C0: row += 'L'; break;
            case 0x00808080: row += 'G'; break;
            case 0x00000000: row += 'B'; break;
            case 0xFF000000: row += '.'; break;
            default: row += '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

bitmap_glyph_rows rows_with(int code, std::initializer_list<std::pair<int, int>> ink)
{
    bitmap_glyph_rows rows{};
    for (auto [x, y] : ink)
        rows[std::size_t(8 * code + y)] |= std::uint8_t(1 << x);
    return rows;
}

TEST(BitmapFont, SmallGlyphsAreTheRowsWithAShadowOnePixelDownRight)
{
    // A diagonal of two pixels, and ink in the last column and row (no shadow
    // inside the bitmap).
    small_font f(rows_with(0x41, {{0, 0}, {1, 1}, {7, 3}, {4, 7}}));
    const glyph& g = f.cache_glyph(0x41);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(g.advance, 8);
    ASSERT_EQ(g.bitmap.width(), 8);
    ASSERT_EQ(g.bitmap.height(), 8);
    const std::vector<std::string> want = {
        "W.......", //
        ".W......", //
        "..B.....", //
        ".......W", //
        "........", //
        "........", //
        "........", //
        "....W...", //
    };
    EXPECT_EQ(picture(g.bitmap, 8, 8), want);
    EXPECT_EQ(f.ascent(), 0);
    EXPECT_EQ(f.descent(), 8);
    EXPECT_EQ(f.line_spacing(), 8);
}

TEST(BitmapFont, LargeGlyphsAreDoubledSmoothedAndBevelled)
{
    large_font f(rows_with(1, {{0, 0}}));
    const glyph& single = f.cache_glyph(1);
    EXPECT_EQ(single.advance, 16);
    ASSERT_EQ(single.bitmap.width(), 16);
    std::vector<std::string> want = {
        "WL....", //
        "LG....", //
        "..BB..", //
        "..BB..", //
        "......", //
        "......", //
    };
    EXPECT_EQ(picture(single.bitmap, 6, 6), want);
    for (const std::string& row : picture(single.bitmap, 16, 16))
        EXPECT_EQ(row.find_first_not_of("WLGB."), std::string::npos);

    // Ink at (0, 0) and (1, 1): the step between them is filled, so the
    // diagonal is one stroke.
    large_font diagonal(rows_with(2, {{0, 0}, {1, 1}}));
    want = {
        "WL....", //
        "LLL...", //
        ".LLL..", //
        "..LGB.", //
        "...BBB", //
        "....BB", //
    };
    EXPECT_EQ(picture(diagonal.cache_glyph(2).bitmap, 6, 6), want);
    EXPECT_EQ(diagonal.descent(), 16);
    EXPECT_EQ(diagonal.line_spacing(), 16);

    const bitmap_glyph_rows rows = rows_with(2, {{0, 0}, {1, 1}});
    EXPECT_TRUE(smoothed_pixel(rows.data() + 16, 2, 1));
    EXPECT_TRUE(smoothed_pixel(rows.data() + 16, 1, 2));
    EXPECT_FALSE(smoothed_pixel(rows.data() + 16, 3, 1));
    EXPECT_FALSE(smoothed_pixel(rows.data() + 16, 0xFFFFFFFFu, 0));
}

TEST(BitmapFont, CodesShareTheEntryOfTheirLowByte)
{
    small_font f(rows_with(0x41, {{3, 3}}));
    EXPECT_EQ(&f.cache_glyph(0x41), &f.cache_glyph(0x141));
    EXPECT_EQ(picture(f.cache_glyph(0x141).bitmap, 8, 8)[3], "...W....");
}

class FontFiles : public test::ui_test {};

TEST_F(FontFiles, BitmapFontsAreReadOnceAndMustHoldEveryGlyph)
{
    std::unique_ptr<font> small = load_bitmap_font("default", 8);
    EXPECT_NE(dynamic_cast<small_font*>(small.get()), nullptr);
    ASSERT_EQ(bitmap_font_cache().count("default"), 1u);
    // Later fonts of the name come from the cache, even when the file changed.
    test::write_file("fonts/default.fnt", std::string(2048, '\xFF'));
    std::unique_ptr<font> large = load_bitmap_font("default", 16);
    EXPECT_NE(dynamic_cast<large_font*>(large.get()), nullptr);
    EXPECT_EQ(large->cache_glyph('A').bitmap.pixel({2, 0}), 0xFF000000u) << "still the marker font";
    try {
        load_bitmap_font("default", 12);
        FAIL() << "size 12 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal size for 8x8 font: 12");
    }

    // A longer file is read up to its glyphs; a shorter one is refused and
    // leaves nothing cached.
    test::write_file("fonts/long.fnt", test::marker_font() + "trailing bytes");
    EXPECT_NO_THROW(load_bitmap_font("long", 8));
    for (const std::size_t size : {0, 1000, 1001, 2047}) {
        test::write_file("fonts/short.fnt", test::marker_font().substr(0, size));
        try {
            load_bitmap_font("short", 8);
            ADD_FAILURE() << size << " bytes accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid bitmap font 'short': " + std::to_string(size) + " bytes, 2048 needed");
        }
        EXPECT_EQ(bitmap_font_cache().count("short"), 0u);
    }
    EXPECT_THROW(load_bitmap_font("missing", 8), corvane::file_not_found);
    EXPECT_EQ(bitmap_font_cache().count("missing"), 0u);
}

TEST(TrueTypeShading, OneCoveredPixelGivesInkAndItsShadow)
{
    const unsigned char full = 255, half = 128;
    const mirrorpane::bitmap a = shade_glyph_coverage(&full, 1, 1, 1);
    ASSERT_EQ(a.width(), 2);
    ASSERT_EQ(a.height(), 2);
    EXPECT_EQ(a.pixel({0, 0}), 0x00C0C0C0u);
    EXPECT_EQ(a.pixel({1, 0}), 0xFF000000u);
    EXPECT_EQ(a.pixel({0, 1}), 0xFF000000u);
    EXPECT_EQ(a.pixel({1, 1}), 0x00000000u);
    const mirrorpane::bitmap b = shade_glyph_coverage(&half, 1, 1, 1);
    EXPECT_EQ(b.pixel({0, 0}), 0x7F606060u) << "alpha 128, grey 96";
    EXPECT_EQ(b.pixel({1, 1}), 0x7F000000u);
}

TEST(TrueTypeShading, EdgesAreLitAboveAndLeftAndShadedBelowAndRight)
{
    // A 3 × 3 block of full coverage.
    const std::vector<unsigned char> block(9, 255);
    const mirrorpane::bitmap g = shade_glyph_coverage(block.data(), 3, 3, 3);
    // m / 8 + 192 with m = right + below - left - above.
    EXPECT_EQ(g.pixel({0, 0}), 0x00FFFFFFu); // m = 510: 63 + 192
    EXPECT_EQ(g.pixel({1, 1}), 0x00C0C0C0u); // m = 0
    EXPECT_EQ(g.pixel({2, 2}), 0x00818181u); // m = -510: -63 + 192
    EXPECT_EQ(g.pixel({2, 0}), 0x00C0C0C0u); // m = 0 + 255 - 255 - 0
    EXPECT_EQ(g.pixel({3, 3}), 0x00000000u); // the shadow corner
    EXPECT_EQ(g.pixel({3, 0}), 0xFF000000u); // nothing up and left of it
    EXPECT_EQ(g.pixel({0, 3}), 0xFF000000u);

    // Bottom-up rows (a negative pitch) give the same picture.
    const std::vector<unsigned char> top_down = {10, 20, 30, 40, 50, 60};
    const std::vector<unsigned char> bottom_up = {40, 50, 60, 10, 20, 30};
    const mirrorpane::bitmap d = shade_glyph_coverage(top_down.data(), 3, 2, 3);
    const mirrorpane::bitmap u = shade_glyph_coverage(bottom_up.data() + 3, 3, 2, -3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.pixel({x, y}), u.pixel({x, y})) << x << "," << y;
}

TEST_F(FontFiles, TrueTypeMetricsComeFromTheBoundingBoxAndLineHeight)
{
    // VeraSeBd.ttf: 2048 units per em, bounding box y from -483 to 1923, line
    // height 1923 + 483 = 2406. At 16 px the scale is 1/128 px per unit (26.6:
    // half a unit), so ascent = ceil(961.5 / 64) = 16, descent = -ceil(-241.5
    // / 64) = 3 (rounded up before the sign change) and line spacing =
    // ceil(1203 / 64) = 19; at 10 px 10, 2 and 12.
    const std::shared_ptr<font> f16 = get_font("VeraSeBd.ttf", 16);
    const std::shared_ptr<font> f10 = get_font("VeraSeBd.ttf", 10);
    EXPECT_EQ(f16->ascent(), 16);
    EXPECT_EQ(f16->descent(), 3);
    EXPECT_EQ(f16->line_spacing(), 19);
    EXPECT_EQ(f10->ascent(), 10);
    EXPECT_EQ(f10->descent(), 2);
    EXPECT_EQ(f10->line_spacing(), 12);
    // Each size has its own face: rendering at one does not disturb the other.
    const int wide16 = f16->char_advance('W');
    EXPECT_GT(wide16, f10->char_advance('W'));
    EXPECT_EQ(f16->char_advance('W'), wide16);
}

TEST_F(FontFiles, TrueTypeGlyphsHaveTheirOffsetsAndAShadowBorder)
{
    const std::shared_ptr<font> f = get_font("VeraSeBd.ttf", 16);
    const glyph& space = f->cache_glyph(' ');
    EXPECT_GT(space.advance, 0);
    EXPECT_TRUE(space.bitmap.empty());
    const glyph& h = f->cache_glyph('H');
    EXPECT_LT(h.top, 0) << "H stands on the baseline";
    EXPECT_GT(h.bitmap.width(), 1);
    // The glyph's last column and row hold only shadow (black or clear).
    for (int y = 0; y < h.bitmap.height(); ++y)
        EXPECT_EQ(h.bitmap.pixel({h.bitmap.width() - 1, y}) & 0x00FFFFFF, 0u);
    for (int x = 0; x < h.bitmap.width(); ++x)
        EXPECT_EQ(h.bitmap.pixel({x, h.bitmap.height() - 1}) & 0x00FFFFFF, 0u);

    // The full stop at 16 px as FreeType 2.12 renders Debian's VeraSeBd.ttf: a
    // 4 × 3 dot of coverage, shaded (premultiplied greys, lighter up and left),
    // with its shadow column and row.
    const glyph& dot = f->cache_glyph('.');
    EXPECT_EQ(dot.left, 1);
    EXPECT_EQ(dot.top, -3);
    EXPECT_EQ(dot.advance, 6);
    const std::vector<std::vector<std::uint32_t>> want = {
        {0xb8434343, 0x13dddddd, 0x3f929292, 0xf6060606, 0xff000000},
        {0x57929292, 0x00cacaca, 0x00a8a8a8, 0x3f252525, 0xf6000000},
        {0xb8373737, 0x13a2a2a2, 0x00636363, 0x00050505, 0xc4000000},
        {0xff000000, 0xb8000000, 0x13000000, 0x3e000000, 0xf6000000},
    };
    ASSERT_EQ(dot.bitmap.width(), 5);
    ASSERT_EQ(dot.bitmap.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dot.bitmap.pixel({x, y}), want[std::size_t(y)][std::size_t(x)]) << x << "," << y;
    // A glyph with a negative left bearing.
    EXPECT_EQ(f->cache_glyph('j').left, -2);
}

TEST_F(FontFiles, TrueTypeFilesThatDoNotOpenRaiseTheirErrors)
{
    EXPECT_THROW(get_font("Missing.ttf", 16), corvane::file_not_found);
    test::write_file("fonts/broken.ttf", "not a font at all");
    try {
        get_font("broken.ttf", 16);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to load font");
    }
    // A bitmap font file named with its extension reaches FreeType.
    try {
        get_font("default.fnt", 16);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to load font");
    }
    EXPECT_TRUE(font_cache().empty());
    EXPECT_THROW(freetype_font::from_bytes("", 16), std::runtime_error);
}

TEST(TrueTypeBounds, GlyphsReachAtMostFourEmsFromThePen)
{
    // 1000 units to the em at 32 px: 125 units are 4 pixels, and the reach is
    // 4 × 32 + 2 = 130 pixels each way. Both the game's fonts and the face refuse
    // the same glyphs.
    const struct {
        const char* label;
        int x0, y0, x1, y1;
        bool accepted;
    } cases[] = {
        {"four ems right and up", 0, 0, 4000, 4000, true},
        {"four ems left and down", -4000, -4000, 0, 0, true},
        {"four ems every way", -4000, -4000, 4000, 4000, true},
        {"past the reach to the right", 0, 0, 4125, 1000, false},
        {"past the reach to the left", -4125, 0, 0, 1000, false},
        {"past the reach upwards", 0, 0, 1000, 4125, false},
        {"past the reach downwards", 0, -4125, 1000, 0, false},
        {"small but far left of the pen", -5000, 0, -4000, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = test::rectangle_font(c.x0, c.y0, c.x1, c.y1);
        const std::unique_ptr<freetype_font> f = freetype_font::from_bytes(file, 32);
        corvane::freetype_face face(file);
        if (c.accepted) {
            const glyph& g = f->cache_glyph('A');
            EXPECT_EQ(g.left, c.x0 / 125 * 4);
            EXPECT_EQ(g.top, -c.y1 / 125 * 4);
            EXPECT_EQ(g.bitmap.width(), (c.x1 - c.x0) / 125 * 4 + 1) << "one more for the shadow";
            EXPECT_EQ(g.bitmap.height(), (c.y1 - c.y0) / 125 * 4 + 1);
            EXPECT_EQ(face.glyph_box(32, 'A'),
                      (corvane::freetype_face::box{c.x0 / 125 * 4, -c.y1 / 125 * 4, c.x1 / 125 * 4, -c.y0 / 125 * 4}));
        } else {
            try {
                f->cache_glyph('A');
                ADD_FAILURE() << "the font rendered it";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Unable to load glyph");
            }
            EXPECT_THROW(face.render_glyph(32, 'A'), std::runtime_error);
        }
    }
}

TEST(TrueTypeBounds, TheGlyphsOfOneFontShareAFewMegabytes)
{
    // Glyphs of 3.5 ems square at 32 px: 112 × 112 coverage, 113 × 113 = 12769
    // bitmap pixels. The room is 256 glyphs of (2 × 32 + 2)² = 4356 pixels,
    // 1115136 pixels (4.5 MB): 87 of these glyphs fit, 88 would not.
    EXPECT_EQ(freetype_font::max_cache_pixels(32), 1115136);
    const std::unique_ptr<freetype_font> f = freetype_font::from_bytes(test::rectangle_font(0, 0, 3500, 3500), 32);
    std::int64_t made = 0, refused = 0, pixels = 0;
    for (std::uint32_t code = 0; code < 256; ++code) {
        try {
            const glyph& g = f->cache_glyph(code);
            ++made;
            pixels += std::int64_t(g.bitmap.width()) * g.bitmap.height();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unable to load glyph");
            ++refused;
        }
    }
    EXPECT_EQ(made, 87);
    EXPECT_EQ(refused, 256 - 87);
    EXPECT_EQ(pixels, 87 * 12769);
    // What was made stays, and a refused glyph is tried again (and refused).
    EXPECT_EQ(f->cache_glyph(0).bitmap.width(), 113);
    EXPECT_THROW(f->cache_glyph(255), std::runtime_error);

    // A legible font keeps all its glyphs, at the game's sizes and well above.
    for (const std::int32_t px : {10, 16, 32, 64}) {
        const std::unique_ptr<freetype_font> vera = freetype_font::from_bytes(test::read_file(test::vera_path), px);
        for (std::uint32_t code = 0; code < 256; ++code)
            EXPECT_NO_THROW(vera->cache_glyph(code)) << code << " at " << px << " px";
    }
}

TEST_F(FontFiles, TheCacheSharesOneFontPerNameAndSize)
{
    const std::shared_ptr<font> a = get_font("default", 8);
    EXPECT_EQ(get_font("default", 8), a);
    const std::shared_ptr<font> b = get_font("default", 16);
    EXPECT_NE(b, a);
    EXPECT_NE(dynamic_cast<small_font*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<large_font*>(b.get()), nullptr);
    EXPECT_NE(dynamic_cast<freetype_font*>(get_font("VeraSeBd.ttf", 16).get()), nullptr);
    EXPECT_THROW(get_font("default", 12), std::runtime_error);
    EXPECT_EQ(font_cache().count({"default", 12}), 0u);
    EXPECT_EQ(font_cache().size(), 3u);

    // Emptied by the hook, the cache makes new fonts; old holders still draw.
    clear_font_cache();
    const std::shared_ptr<font> again = get_font("default", 8);
    EXPECT_NE(again, a);
    a->draw_text(0, 0, "A", 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 0, 0), 'A');
}

TEST_F(FontFiles, TheShutdownHookIsRegisteredOncePerProcess)
{
    get_font("default", 8);
    const std::size_t hooks = shutdown_hook_count();
    ASSERT_GE(hooks, 1u);
    clear_font_cache();
    get_font("default", 8);
    get_font("default", 16);
    EXPECT_EQ(shutdown_hook_count(), hooks);
    run_shutdown_hooks();
    EXPECT_TRUE(font_cache().empty());
    EXPECT_EQ(shutdown_hook_count(), 0u);
    get_font("default", 8);
    EXPECT_EQ(shutdown_hook_count(), 0u) << "no second hook";
}

TEST(ShutdownHooks, RunNewestFirstAndSurviveAThrowingHook)
{
    static std::vector<int> order;
    order.clear();
    run_shutdown_hooks();
    add_shutdown_hook([] { order.push_back(1); });
    add_shutdown_hook([] { throw std::runtime_error("broken hook"); });
    add_shutdown_hook([] { order.push_back(3); });
    EXPECT_EQ(shutdown_hook_count(), 3u);
    run_shutdown_hooks();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    EXPECT_EQ(shutdown_hook_count(), 0u);
}

TEST_F(FontFiles, TheRunnersFrameCounterIsDrawnWithTheSmallBitmapFont)
{
    draw_frame_counter(42);
    EXPECT_EQ(test::marker_at(canvas, 8, 464), '4');
    EXPECT_EQ(test::marker_at(canvas, 16, 464), '2');
    EXPECT_EQ(pixel(8, 464), 0x00808080u) << "grey";

    // The runner draws it when "display" "show_fps" is "on" (the screen
    // context, which the runner blackens after presenting, is elsewhere).
    set_user_data_dir(boost::filesystem::current_path());
    config::reset();
    config::set(config::section("display"), "show_fps", "on");
    canvas = mirrorpane::bitmap(640, 480);
    point_render_contexts_at(canvas);
    screen_context = mirrorpane::render_context();
    reset_runner();
    render_frame();
    EXPECT_EQ(test::marker_at(canvas, 8, 464), '0');
    config::reset();
    reset_user_data_dir();
}

// A font whose glyphs the test sets: code c has left[c], advance 10, and a
// w × 4 opaque white bitmap; it counts its renderings and can be made to fail.
class test_font : public font {
public:
    std::int32_t ascent() override { return 5; }
    std::int32_t descent() override { return 3; }
    std::int32_t line_spacing() override { return 12; }

    std::map<std::uint32_t, int> left, width;
    std::map<std::uint32_t, int> renders;
    bool fail = false;

protected:
    void render_glyph(std::uint32_t code, glyph& out) override
    {
        ++renders[code];
        if (fail)
            throw std::runtime_error("Unable to load glyph");
        out.left = left.count(code) ? left[code] : 0;
        out.top = -4;
        out.advance = 10;
        const int w = width.count(code) ? width[code] : 6;
        out.bitmap = w > 0 ? mirrorpane::bitmap(w, 4) : mirrorpane::bitmap();
        for (int y = 0; y < out.bitmap.height(); ++y)
            for (int x = 0; x < w; ++x)
                out.bitmap.row_for_write(y)[x] = 0x00FFFFFF;
    }
};

class TextDrawing : public test::ui_test {};

TEST_F(TextDrawing, GlyphsRenderOnceAndAFailedOneAgainLater)
{
    test_font f;
    f.width[' '] = 0;
    f.fail = true;
    EXPECT_THROW(f.char_advance('x'), std::runtime_error);
    EXPECT_THROW(f.draw_text(0, 0, "x", 0xFFFFFFFF), std::runtime_error);
    f.fail = false;
    EXPECT_EQ(f.char_advance('x'), 10);
    EXPECT_EQ(f.renders['x'], 3);
    f.draw_text(0, 0, "x x x", 0xFFFFFFFF);
    EXPECT_EQ(f.text_width("x x"), 26);
    EXPECT_EQ(f.renders['x'], 3);
    EXPECT_EQ(f.renders[' '], 1) << "a glyph without pixels is rendered once too";
}

TEST_F(TextDrawing, CharactersFollowTheAdvanceOfTheOneBefore)
{
    const std::shared_ptr<font> small = get_font("default", 8), large = get_font("default", 16);
    small->draw_text(10, 20, "AB", 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 10, 20), 'A');
    EXPECT_EQ(test::marker_at(canvas, 18, 20), 'B');
    EXPECT_EQ(pixel(9, 20), 0xFF000000u);
    large->draw_text(10, 100, "AB", 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 10, 100, 2), 'A');
    EXPECT_EQ(test::marker_at(canvas, 26, 100, 2), 'B');

    // A line feed goes back to the start x, one line lower; a trailing one and
    // an empty text draw nothing.
    small->draw_text(100, 200, "A\nB\n", 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 100, 200), 'A');
    EXPECT_EQ(test::marker_at(canvas, 100, 208), 'B');
    EXPECT_EQ(test::marker_at(canvas, 100, 216), -1);
    const mirrorpane::bitmap before = canvas;
    small->draw_text(300, 300, "", 0xFFFFFFFF);
    EXPECT_EQ(canvas.pixel({300, 300}), before.pixel({300, 300}));
}

TEST_F(TextDrawing, CodesAboveLatin1DrawTheGlyphOfTheirLowByteAndOUmlautIsComposed)
{
    const std::shared_ptr<font> f = get_font("default", 8);
    f->draw_text(0, 0, "\xC5\x81", 0xFFFFFFFF); // U+0141
    EXPECT_EQ(test::marker_at(canvas, 0, 0), 0x41);
    f->draw_text(0, 20, "o\xCC\x88o\xCC\x88O\xCC\x88", 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 0, 20), 0xF6);
    EXPECT_EQ(test::marker_at(canvas, 8, 20), 0xF6);
    EXPECT_EQ(test::marker_at(canvas, 16, 20), 'O') << "only o is composed";
    EXPECT_EQ(test::marker_at(canvas, 24, 20), 0x08) << "U+0308 itself";
    EXPECT_EQ(precompose_text("xo\xCC\x88y"), "x\xC3\xB6y");
    EXPECT_EQ(precompose_text("o\xCC"), "o\xCC");
}

// A text that is no UTF-8 (a savegame's or a script's) stops no drawing: a
// malformed sequence is drawn as U+FFFD (here the glyph of its low byte, 0xFD)
// and passed over as readable_text replaces it, and what follows is drawn.
TEST_F(TextDrawing, MalformedUtf8IsDrawnAsTheReplacementCharacter)
{
    const std::shared_ptr<font> f = get_font("default", 8);
    const struct {
        const char* what;
        std::string text;
        std::vector<int> drawn;
    } cases[] = {
        {"a byte that starts nothing",
         "AB\xFF"
         "C",
         {'A', 'B', 0xFD, 'C'}},
        {"a sequence cut by the end", "A\xE2\x82", {'A', 0xFD}},
        {"a sequence cut by a character", "\xE2\x82Z", {0xFD, 'Z'}},
        {"a surrogate", "\xED\xA0\x80Z", {0xFD, 'Z'}},
        {"an overlong NUL", "\xC0\x80Z", {0xFD, 'Z'}},
        {"bytes of a byte-order mark", "\xFF\xFEZ", {0xFD, 0xFD, 'Z'}},
    };
    int y = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_THROW(f->draw_text(0, y, c.text, 0xFFFFFFFF));
        for (std::size_t i = 0; i < c.drawn.size(); ++i)
            EXPECT_EQ(test::marker_at(canvas, 8 * int(i), y), c.drawn[i]) << i;
        EXPECT_EQ(test::marker_at(canvas, 8 * int(c.drawn.size()), y), -1);
        y += 20;
    }
}

TEST_F(TextDrawing, TheColourTintsTheInkAndItsAlphaFadesInkAndShadow)
{
    const std::shared_ptr<font> f = get_font("default", 8);
    f->draw_text(0, 0, "A", 0xFF800080); // orange, half opaque
    // Ink: white × (0xFF, 0x80, 0x00) at opacity 128 over clear pixels,
    // premultiplied: (128, 64, 0) with the transparency byte 127.
    EXPECT_EQ(pixel(0, 0), 0x7F804000u);
    // The shadow (black) at the same opacity.
    EXPECT_EQ(pixel(1, 1), 0x7F000000u);
    f->draw_text(0, 20, "A", 0x00FFFFFF);
    EXPECT_EQ(pixel(0, 20), 0x0000FFFFu) << "opaque cyan";
}

TEST_F(TextDrawing, TheFirstCharacterOfALineNeverStartsLeftOfX)
{
    test_font f;
    f.left['j'] = -2;
    f.draw_text(100, 100, "jj", 0xFFFFFFFF);
    // Rows 101..104 (baseline 105, top -4). First j: the pen moves right by
    // 2, the bitmap starts 2 left of it, at x = 100, six wide.
    EXPECT_EQ(pixel(99, 102), 0xFF000000u);
    EXPECT_EQ(pixel(100, 102), 0x00FFFFFFu);
    EXPECT_EQ(pixel(105, 102), 0x00FFFFFFu);
    EXPECT_EQ(pixel(106, 102), 0xFF000000u);
    // Second j: pen 102 + 10, bitmap from 110.
    EXPECT_EQ(pixel(109, 102), 0xFF000000u);
    EXPECT_EQ(pixel(110, 102), 0x00FFFFFFu);
}

TEST_F(TextDrawing, TextWidthMeasuresBytes)
{
    const std::shared_ptr<font> f = get_font("default", 8);
    struct example {
        const char* text;
        int width;
    };
    for (const example& e : {example{"", 0}, example{"\n", 0}, example{"A", 8}, example{"AB", 16},
                             example{"\xC3\xA9", 16}, example{"ABC\nA", 24}, example{"A\nABCD", 32}}) {
        EXPECT_EQ(f->text_width(e.text), e.width) << e.text;
    }
    EXPECT_EQ(get_font("default", 16)->text_width("AB"), 32);
    EXPECT_EQ(f->char_extent('A'), 8);
    EXPECT_EQ(get_font("default", 16)->char_extent('A'), 16);
    EXPECT_EQ(f->char_offset('A'), 0);
    // U+00E9 is measured as two bytes but drawn as one glyph.
    f->draw_text(0, 0, "\xC3\xA9", 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 0, 0), 0xE9);
    EXPECT_EQ(test::marker_at(canvas, 8, 0), -1);

    test_font t;
    t.left['j'] = -2;
    t.width['j'] = 3;
    // max(0, 2) + extent max(0, -2 + 3).
    EXPECT_EQ(t.text_width("j"), 3);
    EXPECT_EQ(t.char_extent('j'), 1);
    t.width['k'] = 0;
    t.left['k'] = -5;
    EXPECT_EQ(t.char_extent('k'), 0) << "never below 0";
}

} // namespace
} // namespace corvane::quorvin
