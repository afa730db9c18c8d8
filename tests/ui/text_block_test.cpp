// Text blocks: colour mark-up, wrapping to a width in pixels, drawing with
// colours and a character limit; and wrapping by character count. The bitmap
// font at size 8 gives every byte an advance and extent of 8 pixels.

#include "engine/ui/font_cache.hpp"
#include "engine/ui/text_block.hpp"
#include "ui_test_support.hpp"

#include "cpu_time.hpp"

#include <chrono>
#include <random>
#include <utility>
#include <vector>

namespace corvane::quorvin {
namespace {

using runs = std::vector<std::pair<std::string, std::int32_t>>;

std::vector<std::string> line_texts(const text_block& b)
{
    std::vector<std::string> out;
    for (const text_block::line& l : b.lines()) {
        std::string text;
        for (const text_run& r : l)
            text += r.text;
        out.push_back(text);
    }
    return out;
}

runs line_runs(const text_block& b, std::size_t i)
{
    runs out;
    for (const text_run& r : b.lines().at(i))
        out.emplace_back(r.text, r.colour);
    return out;
}

class TextBlock : public test::ui_test {
protected:
    text_block block(const std::string& text, int wrap) { return text_block(text, wrap, get_font("default", 8)); }
};

TEST_F(TextBlock, LinesWrapAtSpacesOrInsideWords)
{
    struct example {
        std::string text;
        int wrap;
        std::vector<std::string> lines;
        int width;
    };
    // Room for nine characters: x + 8 < 73 up to x = 64.
    const std::vector<example> examples = {
        // A wrapped line ends at the start of its last character plus its
        // extent (40), the last line at the pen after it plus its extent (48).
        {"Hello world", 73, {"Hello", "world"}, 48},
        {"Hello world", 200, {"Hello world"}, 96},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}, 32},
        {"aaa   bbb", 56, {"aaa", "bbb"}, 32},
        {"A\n\nB", 200, {"A", "", "B"}, 16},
        {"ab \n", 200, {"ab "}, 32},
        {"ab\n\n", 200, {"ab", ""}, 24},
        {"", 200, {}, 0},
        {"{ff0000:}", 200, {}, 0},
        {"  indented", 200, {"  indented"}, 88},
    };
    for (const example& e : examples) {
        const text_block b = block(e.text, e.wrap);
        EXPECT_EQ(line_texts(b), e.lines) << e.text << " / " << e.wrap;
        EXPECT_EQ(b.width(), e.width) << e.text << " / " << e.wrap;
    }
}

TEST_F(TextBlock, EveryLineKeepsAtLeastOneCharacter)
{
    // A width too small for any character, or none at all: one per line, and
    // the layout ends.
    for (const int wrap : {5, 1, 0, -1, -50}) {
        const text_block b = block("abc", wrap);
        EXPECT_EQ(line_texts(b), (std::vector<std::string>{"a", "b", "c"})) << wrap;
        EXPECT_EQ(b.width(), 8);
        EXPECT_EQ(b.character_count(), 3);
    }
    EXPECT_EQ(line_texts(block("ab cd", 0)), (std::vector<std::string>{"a", "b", " ", "c", "d"}));
    // A wider font in a narrow block.
    const text_block wide("xyz", 12, get_font("default", 16));
    EXPECT_EQ(line_texts(wide), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(TextBlock, AWrapNeverSplitsAUtf8Character)
{
    // Room for two bytes: "a" and the first byte of U+00E9 fit, its second does not.
    EXPECT_EQ(line_texts(block("a\xC3\xA9", 17)), (std::vector<std::string>{"a", "\xC3\xA9"}));
    // A character wider than the line on its own stays whole.
    EXPECT_EQ(line_texts(block("\xC3\xA9x", 9)), (std::vector<std::string>{"\xC3\xA9", "x"}));
    EXPECT_EQ(line_texts(block("\xE2\x82\xAC\xE2\x82\xAC", 17)),
              (std::vector<std::string>{"\xE2\x82\xAC", "\xE2\x82\xAC"}));
    // Every line of a wrapped text of accented letters draws.
    const text_block b = block("\xC3\xA9t\xC3\xA9 \xC3\xA0 l'\xC3\xA9t\xC3\xA9 \xC3\xA9ternel", 41);
    EXPECT_GT(b.lines().size(), 2u);
    EXPECT_NO_THROW(b.draw(0, 0, 0xFFFFFFFF));
}

TEST_F(TextBlock, MarkupColoursRunsOfText)
{
    const text_block b = block("{ff0000:red} plain", 500);
    ASSERT_EQ(b.lines().size(), 1u);
    EXPECT_EQ(line_runs(b, 0), (runs{{"red", 0xff0000}, {" plain", -1}}));
    EXPECT_EQ(b.character_count(), 9);

    struct example {
        std::string text;
        runs line;
    };
    const std::vector<example> examples = {
        // The same colour again continues the run.
        {"{ff0000:a}{ff0000:b}", {{"ab", 0xff0000}}},
        // The separator is never looked at; no digits give black.
        {"{00ff00!x}y", {{"x", 0x00ff00}, {"y", -1}}},
        {"{zzzzzz:word}", {{"word", 0}}},
        // Leading blanks are skipped, reading stops at the first non-digit; the
        // eight bytes from the "{" go in any case.
        {"{  ff0::x}", {{"x", 0xff0}}},
        {"{ABCDEF:x", {{"x", 0xabcdef}}},
        {"a}b", {{"ab", -1}}},
        {"x{12}", {{"x", -1}}},
        // Colours do not nest: a second "{" replaces the colour, one "}" ends it.
        {"{111111:a{222222:b}c", {{"a", 0x111111}, {"b", 0x222222}, {"c", -1}}},
    };
    for (const example& e : examples) {
        const text_block eb = block(e.text, 500);
        ASSERT_EQ(eb.lines().size(), 1u) << e.text;
        EXPECT_EQ(line_runs(eb, 0), e.line) << e.text;
    }
    // A coloured word wrapped onto the next line starts a run there.
    const text_block w = block("ab {ff8000:cd}", 24);
    EXPECT_EQ(line_runs(w, 0), (runs{{"ab", -1}}));
    EXPECT_EQ(line_runs(w, 1), (runs{{"cd", 0xff8000}}));
}

TEST_F(TextBlock, HeightCountsEveryLineFromTheFontsMetrics)
{
    EXPECT_EQ(block("", 100).height(), 0);
    EXPECT_EQ(block("A", 100).height(), 0 + 8 + 3);
    EXPECT_EQ(block("A\n\nB", 100).height(), 0 + 2 * 8 + 8 + 3);
    // VeraSeBd.ttf at 16: ascent 16, descent 3, line spacing 19.
    const text_block vera("one\ntwo", 512, get_font("VeraSeBd.ttf", 16));
    EXPECT_EQ(vera.height(), 16 + 19 + 3 + 3);
    EXPECT_EQ(text_block().height(), 0);
    EXPECT_EQ(text_block().width(), 0);
    EXPECT_NO_THROW(text_block().draw(0, 0, 0xFFFFFFFF));
}

TEST_F(TextBlock, DrawingColoursRunsAndStopsAtMaxChars)
{
    block("{ff0000:red} plain", 500).draw(10, 10, 0xffff00ff);
    EXPECT_EQ(test::marker_at(canvas, 10, 10), 'r');
    EXPECT_EQ(pixel(10, 10), 0x00FF0000u) << "red with the drawing's alpha";
    EXPECT_EQ(test::marker_at(canvas, 42, 10), 'p');
    EXPECT_EQ(pixel(42, 10), 0x00FFFF00u) << "yellow";

    block("ab\ncd", 500).draw(100, 100, 0xFFFFFFFF, 3);
    EXPECT_EQ(test::marker_at(canvas, 100, 100), 'a');
    EXPECT_EQ(test::marker_at(canvas, 108, 100), 'b');
    EXPECT_EQ(test::marker_at(canvas, 100, 108), 'c');
    EXPECT_EQ(test::marker_at(canvas, 108, 108), -1);

    // An empty line keeps its place.
    block("x\n\ny", 500).draw(200, 200, 0xFFFFFFFF);
    EXPECT_EQ(test::marker_at(canvas, 200, 216), 'y');

    // max_chars counts code points: U+00E9 is two bytes of the count but one
    // character drawn.
    block("\xC3\xA9zq", 500).draw(300, 300, 0xFFFFFFFF, 2);
    EXPECT_EQ(test::marker_at(canvas, 300, 300), 0xE9);
    EXPECT_EQ(test::marker_at(canvas, 308, 300), 'z');
}

// A text of thousands of lines, most of them above or below the screen (a
// story box or an overlay of a long text): a frame draws the lines that reach
// the screen, the same as before, and the character limit of the typewriter
// still counts from the first line.
TEST_F(TextBlock, OnlyTheLinesThatReachTheScreenAreDrawn)
{
    // Line i holds three of one letter; the 8-pixel font puts it at y + 8 i.
    const auto text_of = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += std::string(3, char('a' + i % 26)) + "\n";
        return text;
    };
    const text_block all = block(text_of(0, 2000), 500);
    // Line 1000 at the screen's top, 60 lines on the screen.
    const int y = -8 * 1000;
    {
        const test::unclipped_screen everywhere;
        all.draw(0, y, 0xFFFFFFFF);
        const std::vector<int> tops = everywhere.bitmap_tops();
        EXPECT_GE(tops.size(), 60u * 3);
        EXPECT_LE(tops.size(), 64u * 3);
        for (const int top : tops)
            EXPECT_TRUE(top > -24 && top < 480 + 16) << top;
    }
    {
        // 1,000 lines and two characters revealed: the first lines shown and
        // the two of line 1000 are drawn, nothing after them.
        const test::unclipped_screen everywhere;
        all.draw(0, y, 0xFFFFFFFF, 1000 * 3 + 2);
        EXPECT_LE(everywhere.bitmap_tops().size(), 3u * 3 + 2);
    }

    // The 60 lines from 1000 alone, where they stood among the 2,000, fill
    // the screen: the screen is the same, with the typewriter too.
    const text_block middle = block(text_of(1000, 1060), 500);
    for (const int revealed : {-1, 1000 * 3 + 2}) {
        SCOPED_TRACE(revealed);
        quorvin::fill_rect(0, 0, 640, 480, 0);
        all.draw(0, y, 0xFFFFFFFF, revealed);
        std::vector<std::uint32_t> among_all;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px)
                among_all.push_back(pixel(px, py));
        quorvin::fill_rect(0, 0, 640, 480, 0);
        middle.draw(0, 0, 0xFFFFFFFF, revealed < 0 ? -1 : revealed - 1000 * 3);
        int differing = 0;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px)
                differing += pixel(px, py) != among_all[std::size_t(py * 640 + px)];
        EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(test::marker_at(canvas, 0, 0), 'm') << "line 1000";
    EXPECT_EQ(test::marker_at(canvas, 8, 0), 'm');
    EXPECT_EQ(test::marker_at(canvas, 16, 0), -1) << "not yet revealed";
    EXPECT_EQ(test::marker_at(canvas, 0, 8), -1);
}

// No bytes stop a block's drawing: a malformed sequence, also one that the
// mark-up cut into runs of two colours, is drawn as U+FFFD (the glyph of its
// low byte, 0xFD) and counts as one character drawn.
TEST_F(TextBlock, MalformedUtf8IsDrawnAsTheReplacementCharacter)
{
    text_block b = block("ab\xFF", 500);
    EXPECT_EQ(b.character_count(), 3);
    const struct {
        const char* what;
        std::string text;
        std::vector<int> drawn;
    } cases[] = {
        {"a byte that starts nothing",
         "ab\xFF"
         "c",
         {'a', 'b', 0xFD, 'c'}},
        {"a sequence cut by the end", "\xE2\x82", {0xFD}},
        {"a surrogate", "\xED\xA0\x80z", {0xFD, 'z'}},
        {"a euro sign coloured apart", "\xE2{ff0000:\x82\xAC}z", {0xFD, 0xFD, 0xFD, 'z'}},
        {"a sequence cut by a line break",
         "a\xE2\n\x82\xAC"
         "b",
         {'a', 0xFD}},
    };
    int y = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_THROW(block(c.text, 500).draw(0, y, 0xFFFFFFFF));
        for (std::size_t i = 0; i < c.drawn.size(); ++i)
            EXPECT_EQ(test::marker_at(canvas, 8 * int(i), y), c.drawn[i]) << i;
        EXPECT_EQ(test::marker_at(canvas, 8 * int(c.drawn.size()), y), -1);
        y += 24;
    }
    // The typewriter counts a replaced sequence as one character.
    block("\xE2\x82z", 500).draw(0, 300, 0xFFFFFFFF, 1);
    EXPECT_EQ(test::marker_at(canvas, 0, 300), 0xFD);
    EXPECT_EQ(test::marker_at(canvas, 8, 300), -1);
}

TEST(WrapTextByChars, LinesOfAtMostNBytes)
{
    struct example {
        std::string text;
        int n;
        std::vector<std::string> lines;
    };
    const std::vector<example> examples = {
        {"one two three", 7, {"one two", "three"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"aa bb cc", 5, {"aa bb", "cc"}},
        {"ab cd", 2, {"ab", "cd"}},
        {"ab   cd", 2, {"ab", "cd"}},
        {"", 5, {""}},
        {"ab\n", 5, {"ab"}},
        {"ab\ncd", 5, {"ab", "cd"}},
        {"ab\n\ncd", 5, {"ab", "", "cd"}},
        {"a\nb", 1, {"a", "b"}},
        // Spaces after a line feed or a hard cut stay.
        {"ab\n  cd", 5, {"ab", "  cd"}},
        {"abc de", 2, {"ab", "c", "de"}},
        // A width below 1 counts as 1.
        {"abc", 0, {"a", "b", "c"}},
        {"abc", -3, {"a", "b", "c"}},
    };
    for (const example& e : examples)
        EXPECT_EQ(wrap_text_by_chars(e.text, e.n), e.lines) << e.text << " / " << e.n;
}

// The wrapping rule read word for word, searching the whole text each time:
// the independent reference for the real one.
std::vector<std::string> reference_wrap(const std::string& text, int n)
{
    const std::size_t width = std::size_t(std::max(n, 1));
    std::vector<std::string> lines;
    std::size_t off = 0;
    for (;;) {
        const std::size_t newline = text.find('\n', off);
        if (newline != std::string::npos && newline - off <= width) {
            lines.push_back(text.substr(off, newline - off));
            off = newline + 1;
            if (off >= text.size())
                return lines;
            continue;
        }
        if (off + width >= text.size()) {
            lines.push_back(text.substr(off));
            return lines;
        }
        const std::size_t space = text.rfind(' ', off + width);
        if (space != std::string::npos && space > off) {
            lines.push_back(text.substr(off, space - off));
            off = text.find_first_not_of(' ', space + 1);
            if (off == std::string::npos)
                return lines;
            continue;
        }
        lines.push_back(text.substr(off, width));
        off += width;
    }
}

TEST(WrapTextByChars, SameLinesAsTheRuleForEveryShortText)
{
    // Every text of up to 7 bytes over "a", " " and "\n", at widths 0..6, then
    // longer random ones with runs of each at wider widths.
    std::vector<std::string> texts{""};
    for (std::size_t first = 0, last = 1, length = 1; length <= 7; ++length) {
        for (std::size_t i = first; i < last; ++i)
            for (const char c : {'a', ' ', '\n'})
                texts.push_back(texts[i] + c);
        first = last;
        last = texts.size();
    }
    for (const std::string& text : texts)
        for (int n = 0; n <= 6; ++n)
            ASSERT_EQ(wrap_text_by_chars(text, n), reference_wrap(text, n)) << '"' << text << "\" / " << n;

    std::mt19937 random(42);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        while (text.size() < 400) {
            const char c = "a a\n"[random() % 4];
            text.append(random() % 12 + 1, c);
        }
        const int n = int(random() % 40) + 1;
        ASSERT_EQ(wrap_text_by_chars(text, n), reference_wrap(text, n)) << '"' << text << "\" / " << n;
    }
}

TEST(WrapTextByChars, LongTextsWithoutBlanksWrapInLinearTime)
{
    // 1 MiB without a space or a line feed, at the cutscene's 38 columns:
    // searching the whole text for each line took seconds; this is milliseconds.
    const std::string text(std::size_t(1) << 20, 'x');
    const auto start = corvane::test::thread_cpu_time();
    const std::vector<std::string> lines = wrap_text_by_chars(text, 38);
    EXPECT_LT(corvane::test::thread_cpu_time() - start, std::chrono::seconds(1));
    ASSERT_EQ(lines.size(), (text.size() + 37) / 38);
    EXPECT_EQ(lines.front(), std::string(38, 'x'));
    EXPECT_EQ(lines.back(), std::string(text.size() % 38, 'x'));
}

} // namespace
} // namespace corvane::quorvin
