#pragma once
// Text blocks: a text laid out once into lines that fit a wrap width, each
// line a row of single-coloured runs, ready to be measured and drawn (also
// only up to a number of characters, for the typewriter effect of story
// boxes). Colour mark-up inside the text: "{RRGGBB:" starts a colour (the six
// bytes after "{" read as hexadecimal, the eighth byte a separator that is
// never looked at) and "}" ends it; colours do not nest. So "{ff8000:word}"
// draws word in orange. Main thread only.

#include "engine/ui/font.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::quorvin {

struct text_run {
    // UTF-8 bytes.
    std::string text;
    // 0xRRGGBB, or -1 for the colour given to draw.
    std::int32_t colour = -1;
};

class text_block {
public:
    using line = std::vector<text_run>;

    // The empty block: no font, no lines.
    text_block() = default;
    // Lays the text out. Every byte is measured alone as a character (a
    // multi-byte UTF-8 character as several), a line wraps at its last
    // space that keeps it within wrap_width pixels (the spaces there are
    // dropped), or inside a word without one; a line always keeps at least
    // one character, however narrow the width, and never ends inside a UTF-8
    // sequence that started on it. "\n" ends a line; a trailing one adds none.
    text_block(const std::string& text, std::int32_t wrap_width, std::shared_ptr<font> f);

    // The widest line in pixels.
    std::int32_t width() const { return width_; }
    // 0 without lines, else ascent + (lines - 1) × line spacing + descent + 3.
    std::int32_t height() const;
    // Bytes in all runs (spaces included, line breaks not).
    std::int32_t character_count() const { return character_count_; }
    const std::vector<line>& lines() const { return lines_; }
    // The code points that the lines before line i draw (i < lines().size()):
    // the max_chars of draw that stops at line i.
    std::int64_t characters_before(std::size_t i) const { return characters_before_.at(i); }
    const std::shared_ptr<font>& text_font() const { return font_; }

    // Draws line i at (x, y + i × line spacing) in the RGBA colour; a run with
    // its own colour takes the colour's alpha. At most max_chars code points
    // (every one when negative), counted from the first line. Only the lines
    // that reach the logical screen are drawn, and only they are walked: a
    // text of many thousand lines costs a frame no more than a screenful. A
    // malformed UTF-8 sequence in a run (also a character whose bytes the
    // mark-up coloured apart) is drawn as U+FFFD, one code point.
    void draw(std::int32_t x, std::int32_t y, std::uint32_t colour, std::int32_t max_chars = -1) const;

private:
    std::shared_ptr<font> font_;
    std::vector<line> lines_;
    // The code points the lines before each line draw, counted as they are
    // drawn (after precompose_text), so that lines above the screen count
    // without being walked.
    std::vector<std::int64_t> characters_before_;
    std::int32_t width_ = 0;
    std::int32_t character_count_ = 0;
};

// Splits the text into lines of at most n bytes (n below 1 counts as 1): at
// a "\n", else at the last space that fits (further spaces skipped), else
// after n bytes. An empty text gives one empty line; a trailing "\n" none.
std::vector<std::string> wrap_text_by_chars(const std::string& text, std::int32_t n);

} // namespace corvane::quorvin
