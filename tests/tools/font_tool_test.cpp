/*
 * Turns glyph drawings in text into a 2048-byte font and back, and renders single glyphs of such a
 * font in colour. The shared source text goes through build_font for the parsing tests and the
 * small preview, while the large preview sets its two font bytes by hand. A glyph's eight row
 * bytes start at its code times 8, and the tests look them up by that rule.
 */
#include "game_test_support.hpp"

#include "font_preview.hpp"
#include "font_source.hpp"

#include <gtest/gtest.h>

namespace corvane::mkfnt {
namespace {

const char* const source = R"(# two glyphs
glyph 'A'
#.......
.#......
..#.....
........
........
........
........
#######.
glyph 0x7F
........
........
........
........
........
........
........
.......#
)";

TEST(FontSource, BuildsRowBytesWithBitZeroLeftmost)
{
    const std::string font = build_font(source, "f.txt");
    ASSERT_EQ(font.size(), 2048u);
    // 'A' is 0x41, so its rows start at byte 520. Column 0 is bit 0: '#.......' gives 0x01 and
    // '#######.' gives 0x7F.
    EXPECT_EQ(static_cast<unsigned char>(font[0x41 * 8 + 0]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(font[0x41 * 8 + 1]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(font[0x41 * 8 + 2]), 0x04);
    EXPECT_EQ(static_cast<unsigned char>(font[0x41 * 8 + 7]), 0x7F);
    // Without the cast, 0x80 would compare as -128 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(font[0x7F * 8 + 7]), 0x80);
    int ink = 0;
    for (char c : font)
        ink += c != 0;
    // Four inked rows in 'A' and one in 0x7F.
    EXPECT_EQ(ink, 5) << "every other glyph is blank";
    // Back to source and again: the same bytes.
    EXPECT_EQ(build_font(font_to_source(font), "back.txt"), font);
}

TEST(FontSource, MistakesNameTheLine)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"glyph 'A'\n........\n", "f.txt:2: the file ends inside glyph 65"},
        {"glyph 'A'\n....x...\n", "f.txt:2: a glyph row is eight characters of '.' and '#'"},
        {"glyph 300\n", "f.txt:1: bad glyph code '300'"},
        {"letter A\n", "f.txt:1: expected 'glyph CODE'"},
        {"glyph 1\n........\n........\n........\n........\n........\n........\n........\n........\nglyph 0x01\n",
         "f.txt:10: glyph 1 is already given on line 1"},
    };
    for (const auto& c : cases) {
        try {
            build_font(c.text, "f.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const data_error& e) {
            EXPECT_EQ(test::description_of(e), c.message);
        }
    }
}

constexpr unsigned int ink = 0x00FFFFFF, shade = 0x00000000, clear = 0xFF000000;

TEST(FontPreview, SmallGlyphsHaveAOnePixelShadow)
{
    const std::string font = build_font(source, "f.txt");
    const auto g = render_glyph(font, 'A', 8);
    ASSERT_EQ(g.width(), 8);
    EXPECT_EQ(g(0, 0), ink);
    // (1, 1) also lies where the ink at (0, 0) casts its shadow, so ink has to win over shade.
    EXPECT_EQ(g(1, 1), ink);
    EXPECT_EQ(g(1, 0), clear);
    EXPECT_EQ(g(3, 3), shade) << "below and right of the ink at (2, 2)";
    EXPECT_EQ(g(0, 1), clear);
    EXPECT_EQ(g(6, 7), ink);
    EXPECT_EQ(g(7, 7), clear) << "the shadow of row 7 falls outside";
}

TEST(FontPreview, LargeGlyphsAreDoubledSmoothedAndBevelled)
{
    // A diagonal of two ink pixels: (0, 0) and (1, 1).
    std::string font(2048, '\0');
    // Glyph 1 starts at byte 8. Doubled, its pixel (1, 1) covers (2, 2) to (3, 3).
    font[8 * 1 + 0] = 0x01;
    font[8 * 1 + 1] = 0x02;
    const auto g = render_glyph(font, 1, 16);
    ASSERT_EQ(g.width(), 16);
    // The doubled pixels, and the two inner corners of the step filled in.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {2, 1}, {1, 2}})
        EXPECT_NE(g(x, y), clear) << x << "," << y;
    EXPECT_EQ(g(3, 0), clear);
    // Lit where the ink continues right or down, shaded where it ends.
    EXPECT_EQ(g(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(g(3, 3), 0x00808080u);
    EXPECT_EQ(g(5, 5), shade) << "two pixels below and right of (3, 3)";
}

} // namespace
} // namespace corvane::mkfnt
