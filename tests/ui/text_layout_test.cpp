// The FreeType face wrapper and the text layout over it, with Debian's
// VeraSeBd.ttf: the shared library, metrics, lines and baselines, coverage
// and two-colour images.

#include "engine/ui/freetype_face.hpp"
#include "ui_test_support.hpp"

#include <memory>
#include <stdexcept>

namespace corvane {
namespace {

// The tests read the font's bytes once per face and follow them from single glyphs to finished
// images. A face measures and renders glyphs around a pen on the baseline; a layout turns text
// into lines of placed glyphs using those measures; the two render functions then paint a layout
// into an array of its size. Expected values come from the face itself where possible, so a layout
// is checked against the measures it was built from.
std::string vera() { return test::read_file(test::vera_path); }

TEST(FreeTypeFace, FacesAliveTogetherShareOneLibrary)
{
    // The counter only matters as a difference, since earlier tests in the same process may have
    // started libraries too.
    const std::int64_t before = freetype_libraries_started();
    {
        freetype_face a(vera());
        freetype_face b(vera());
        EXPECT_EQ(freetype_libraries_started(), before + 1);
    }
    {
        freetype_face c(vera());
        EXPECT_EQ(freetype_libraries_started(), before + 2) << "the last face shut the library down";
    }
    // A face that fails keeps no library alive.
    try {
        // The failing constructor still starts a library, the third, and must release it while
        // throwing. If it stayed alive, d below would share it and the count would stop at 3.
        freetype_face broken("not a font");
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to load font");
    }
    freetype_face d(vera());
    EXPECT_EQ(freetype_libraries_started(), before + 4);
}

TEST(FreeTypeFace, MetricsOfTheLastSizeAreKept)
{
    // A measuring call takes the size as its first argument and leaves the face set to it:
    // pixel_size goes from 0 to 16 and then to 10 without a direct call to set_pixel_size.
    freetype_face face(vera());
    EXPECT_EQ(face.pixel_size(), 0);
    // See the TrueType font test for the arithmetic: 16, 3 and 19 at 16 px.
    EXPECT_EQ(face.ascent(16), 16);
    EXPECT_EQ(face.descent(16), 3);
    EXPECT_EQ(face.line_height(16), 19);
    EXPECT_EQ(face.pixel_size(), 16);
    EXPECT_EQ(face.line_height(10), 12);
    EXPECT_THROW(face.set_pixel_size(-1), std::runtime_error);
    EXPECT_EQ(face.pixel_size(), 10) << "a failed change keeps the size";
    EXPECT_EQ(face.ascent(10), 10);
    EXPECT_GT(face.advance(16, 'W'), face.advance(16, 'i'));
}

TEST(FreeTypeFace, GlyphArraysSitAroundThePenOnTheBaseline)
{
    // Coordinates are relative to the pen, with y growing downwards and the end bounds exclusive,
    // so the rows of 'I' run from -12 to -1. Descending ink has y of 0 or more.
    freetype_face face(vera());
    const multi_array<unsigned char, 2> i = face.render_glyph(16, 'I');
    EXPECT_EQ(i.base_y(), -12) << "twelve rows above the baseline";
    EXPECT_EQ(i.end_y(), 0);
    EXPECT_EQ(face.glyph_box(16, 'I'), (freetype_face::box{i.base_x(), i.base_y(), i.end_x(), i.end_y()}));
    const freetype_face::box j = face.glyph_box(16, 'j');
    EXPECT_LT(j.x0, 0) << "j reaches left of its pen";
    EXPECT_GT(j.y1, 0) << "and below the baseline";
    EXPECT_TRUE(face.render_glyph(16, ' ').empty());
    EXPECT_EQ(face.glyph_box(16, ' '), freetype_face::box{});
}

TEST(TextLayout, LinesAndBaselines)
{
    freetype_face face(vera());
    const text_layout two("A\nB", face, 16);
    ASSERT_EQ(two.lines().size(), 2u);
    EXPECT_EQ(two.lines()[0].baseline, 16) << "the face's ascent, above A's 12 rows";
    // The second baseline is 35, one line spacing below the first, and the height adds the descent
    // of 3 to give 38.
    EXPECT_EQ(two.lines()[1].baseline, 16 + 19);
    EXPECT_EQ(two.height(), 16 + 19 + 3);
    EXPECT_EQ(two.lines()[0].max_pixel_size, 16);

    // A line feed at the end opens no further line, while the leading ones below each leave an
    // empty line that takes up its spacing.
    EXPECT_EQ(text_layout("A\n", face, 16).lines().size(), 1u);
    const text_layout empty("", face, 16);
    EXPECT_TRUE(empty.lines().empty());
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);

    const text_layout three("\n\nA", face, 16);
    ASSERT_EQ(three.lines().size(), 3u);
    EXPECT_TRUE(three.lines()[0].glyphs.empty());
    EXPECT_TRUE(three.lines()[1].glyphs.empty());
    // With no glyph on the line there is no size to record, so it stays 0.
    EXPECT_EQ(three.lines()[1].max_pixel_size, 0);
    EXPECT_EQ(three.lines()[2].baseline, three.lines()[1].baseline + 19);
}

TEST(TextLayout, GlyphsFollowTheirAdvancesAndTheFirstInkStartsAtZero)
{
    freetype_face face(vera());
    const text_layout spaced("A A", face, 16);
    const auto& g = spaced.lines()[0].glyphs;
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1].x, g[0].x + face.advance(16, 'A'));
    EXPECT_EQ(g[2].x, g[1].x + face.advance(16, ' ')) << "a space has no ink but advances";
    // The width ends at the last glyph's ink, not at the pen after its advance.
    EXPECT_EQ(spaced.width(), g[2].x + face.glyph_box(16, 'A').x1);

    const freetype_face::box j = face.glyph_box(16, 'j');
    const text_layout starts_with_j("jo", face, 16);
    // The ink of 'j' begins left of its pen, at a negative x0, so the pen moves right by that
    // amount and the ink starts in column 0. Without the shift that part would fall outside the
    // array.
    EXPECT_EQ(starts_with_j.lines()[0].glyphs[0].x, -j.x0);
    const multi_array<unsigned char, 2> cover = render_text_coverage(starts_with_j);
    bool ink_in_column_0 = false;
    for (int y = 0; y < cover.height(); ++y)
        ink_in_column_0 = ink_in_column_0 || cover(0, y) != 0;
    EXPECT_TRUE(ink_in_column_0);
    EXPECT_EQ(starts_with_j.lines()[0].max_descent, j.y1);
}

TEST(TextLayout, CoverageHoldsEachGlyphAtItsPlace)
{
    freetype_face face(vera());
    const text_layout layout("Hi", face, 16);
    const multi_array<unsigned char, 2> cover = render_text_coverage(layout);
    ASSERT_EQ(cover.width(), layout.width());
    ASSERT_EQ(cover.height(), layout.height());
    const text_layout::line& line = layout.lines()[0];
    // Glyph coordinates become array coordinates by adding the pen's x and the line's baseline.
    // The comparison is "at least" because ink of a neighbour may fall on the same pixel and raise
    // it.
    for (const text_layout::placed_glyph& placed : line.glyphs) {
        const multi_array<unsigned char, 2> ink = face.render_glyph(16, placed.code);
        for (int y = ink.base_y(); y < ink.end_y(); ++y)
            for (int x = ink.base_x(); x < ink.end_x(); ++x)
                EXPECT_GE(cover(x + placed.x, y + line.baseline), ink(x, y));
    }
}

TEST(TextLayout, InkOutsideTheArrayIsCutOff)
{
    // Glyphs added after construction do not move the layout's size; their
    // ink beyond it is dropped (the sanitizers watch for writes outside).
    freetype_face face(vera());
    text_layout layout("I", face, 16);
    const multi_array<unsigned char, 2> before = render_text_coverage(layout);
    layout.add_char('W', 16);
    layout.add_char('M', 40);
    layout.new_line();
    layout.add_char('g', 40);
    const multi_array<unsigned char, 2> after = render_text_coverage(layout);
    ASSERT_EQ(after.width(), before.width());
    ASSERT_EQ(after.height(), before.height());
    // Only column 0 is compared, since columns further right may take ink from the added glyphs.
    for (int y = 0; y < after.height(); ++y)
        EXPECT_EQ(after(0, y), before(0, y));
}

TEST(TextLayout, TheImageBlendsEveryByteBetweenInkAndPaper)
{
    freetype_face face(vera());
    const text_layout layout("ox", face, 16);
    const multi_array<unsigned char, 2> cover = render_text_coverage(layout);
    // Ink comes first, then paper. Every byte is blended on its own: the top byte goes from 0 to
    // 255 with the coverage t and the other three from 255 to 0. For t = 100 that is 100 and 155,
    // or 0x649B9B9B.
    const multi_array<unsigned int, 2> image = render_text_image(layout, 0xFF000000u, 0x00FFFFFFu);
    ASSERT_EQ(image.width(), cover.width());
    ASSERT_EQ(image.height(), cover.height());
    EXPECT_EQ(image.base_x(), 0);
    int partial = 0;
    for (int y = 0; y < cover.height(); ++y)
        for (int x = 0; x < cover.width(); ++x) {
            const unsigned t = cover(x, y);
            EXPECT_EQ(image(x, y), t << 24 | (255 - t) * 0x010101u);
            partial += t > 0 && t < 255;
        }
    // Without a partly covered pixel, the loop would have checked nothing but pure ink and pure
    // paper.
    EXPECT_GT(partial, 0);
    // The division rounds down: t = 100 gives 128 * 100 / 255 = 50, so each byte is 0x32.
    const multi_array<unsigned int, 2> grey = render_text_image(layout, 0x80808080u, 0x00000000u);
    for (int y = 0; y < cover.height(); ++y)
        for (int x = 0; x < cover.width(); ++x)
            EXPECT_EQ(grey(x, y), (0x80u * cover(x, y) / 255) * 0x01010101u);
}

TEST(TextLayout, MalformedUtf8IsSetAsTheReplacementCharacter)
{
    freetype_face face(vera());
    // A whole malformed sequence yields one code, not one per byte: the two bytes of the cut
    // sequence and the three of the surrogate each become a single 0xFFFD, and reading goes on
    // with the 'z' behind it.
    const struct {
        std::string text;
        std::vector<std::uint32_t> codes;
    } cases[] = {
        {"a\xFF", {'a', 0xFFFD}},
        {"\xE2\x82", {0xFFFD}},
        {"\xED\xA0\x80z", {0xFFFD, 'z'}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> codes;
        const text_layout layout(c.text, face, 16);
        for (const auto& g : layout.lines().at(0).glyphs)
            codes.push_back(g.code);
        EXPECT_EQ(codes, c.codes) << c.text;
    }
}

} // namespace
} // namespace corvane
