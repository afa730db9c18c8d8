#include "engine/ui/text_block.hpp"

#include "engine/ui/draw_helpers.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cctype>
#include <climits>

namespace corvane::quorvin {

namespace {

bool is_hex_digit(unsigned char c) { return std::isxdigit(c) != 0; }
int hex_value(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first pass: the text without its mark-up, and the colour of each byte.
void strip_markup(const std::string& text, std::string& plain, std::vector<std::int32_t>& colours)
{
    plain.reserve(text.size());
    colours.reserve(text.size());
    std::int32_t colour = -1;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '{') {
            // Up to six bytes of hexadecimal after leading white space; the "{",
            // the six bytes and a separator are consumed in any case.
            const std::size_t field_end = std::min(n, i + 7);
            std::size_t p = i + 1;
            while (p < field_end && std::isspace(static_cast<unsigned char>(text[p])))
                ++p;
            std::int32_t value = 0;
            while (p < field_end && is_hex_digit(static_cast<unsigned char>(text[p])))
                value = value * 16 + hex_value(static_cast<unsigned char>(text[p++]));
            colour = value;
            i = std::min(n, i + 8);
        } else if (b == '}') {
            colour = -1;
            ++i;
        } else {
            plain.push_back(char(b));
            colours.push_back(colour);
            ++i;
        }
    }
}

// The second pass, over the plain text.
class layout {
public:
    layout(font& f, std::int32_t wrap_width, std::vector<text_block::line>& lines)
        : font_(f), wrap_(wrap_width), lines_(lines)
    {}

    std::int64_t run(const std::string& plain, const std::vector<std::int32_t>& colours)
    {
        lines_.assign(1, {});
        const std::size_t n = plain.size();
        std::size_t k = 0;
        while (k < n) {
            const unsigned char b = static_cast<unsigned char>(plain[k]);
            text_block::line& line = lines_.back();
            if (b == '\n') {
                if (!line.empty())
                    widen(x_ + extent(last_byte()));
                start_line(k + 1);
                ++k;
                continue;
            }
            if (b != ' ') {
                after_space_ = false;
            } else if (!after_space_) {
                break_ = break_point{true, k, x_, line.size() - 1, line.back().text.size()};
                after_space_ = true;
            }
            append(b, colours[k]);
            const std::int32_t a = advance(b), e = extent(b);
            if (x_ + std::max(a, e) < wrap_) {
                x_ += a;
                ++k;
                continue;
            }
            k = wrap_line(plain, colours, k);
        }
        if (lines_.back().empty())
            lines_.pop_back();
        else
            widen(x_ + extent(last_byte()));
        return width_;
    }

private:
    struct break_point {
        bool valid = false;
        std::size_t position = 0;
        std::int64_t x = 0;
        std::size_t run = 0;
        std::size_t length = 0;
    };

    std::int32_t advance(unsigned char b) { return font_.char_advance(b); }
    std::int32_t extent(unsigned char b) { return font_.char_extent(b); }
    void widen(std::int64_t w) { width_ = std::max(width_, w); }
    unsigned char last_byte() const { return static_cast<unsigned char>(lines_.back().back().text.back()); }

    void start_line(std::size_t first)
    {
        lines_.emplace_back();
        after_space_ = true;
        break_ = {};
        x_ = 0;
        line_start_ = first;
    }

    void append(unsigned char b, std::int32_t colour)
    {
        text_block::line& line = lines_.back();
        if (!line.empty() && line.back().colour == colour) {
            line.back().text.push_back(char(b));
            return;
        }
        if (line.empty())
            x_ = font_.char_offset(b);
        line.push_back(text_run{std::string(1, char(b)), colour});
    }

    // Takes the last `count` bytes off the current line.
    void drop_last_bytes(std::size_t count)
    {
        text_block::line& line = lines_.back();
        while (count > 0) {
            std::string& text = line.back().text;
            const std::size_t take = std::min(count, text.size());
            text.resize(text.size() - take);
            count -= take;
            if (text.empty())
                line.pop_back();
        }
    }

    // The byte at k (already appended) does not fit: ends the line and returns
    // where the next one begins.
    std::size_t wrap_line(const std::string& plain, const std::vector<std::int32_t>& colours, std::size_t k)
    {
        text_block::line& line = lines_.back();
        std::size_t next;
        if (break_.valid) {
            // Back to the first space of the last row of spaces.
            line.resize(break_.run + 1);
            line.back().text.resize(break_.length);
            const unsigned char c = last_byte();
            widen(break_.x - advance(c) + extent(c));
            next = break_.position;
            while (next < plain.size() && plain[next] == ' ')
                ++next;
        } else {
            // Inside a word: the line ends before the character of this byte,
            // unless that character is the first on the line.
            std::size_t start = k;
            while (start > line_start_ && is_continuation(static_cast<unsigned char>(plain[start])))
                --start;
            if (start > line_start_) {
                drop_last_bytes(k - start + 1);
                for (std::size_t i = start; i < k; ++i)
                    x_ -= advance(static_cast<unsigned char>(plain[i]));
                const unsigned char c = last_byte();
                widen(x_ - advance(c) + extent(c));
                next = start;
            } else {
                // Kept whole, however wide, so that every line makes progress.
                x_ += advance(static_cast<unsigned char>(plain[k]));
                next = k + 1;
                while (next < plain.size() && is_continuation(static_cast<unsigned char>(plain[next]))) {
                    append(static_cast<unsigned char>(plain[next]), colours[next]);
                    x_ += advance(static_cast<unsigned char>(plain[next]));
                    ++next;
                }
                const unsigned char c = last_byte();
                widen(x_ - advance(c) + extent(c));
            }
        }
        start_line(next);
        return next;
    }

    font& font_;
    const std::int64_t wrap_;
    std::vector<text_block::line>& lines_;
    std::int64_t width_ = 0;
    std::int64_t x_ = 0;
    // Set after a space and at the start of a line: only the first space of a
    // row of spaces, and none at a line start, is a break point.
    bool after_space_ = true;
    break_point break_;
    std::size_t line_start_ = 0;
};

} // namespace

text_block::text_block(const std::string& text, std::int32_t wrap_width, std::shared_ptr<font> f) : font_(std::move(f))
{
    std::string plain;
    std::vector<std::int32_t> colours;
    strip_markup(text, plain, colours);
    const std::int64_t width = layout(*font_, wrap_width, lines_).run(plain, colours);
    width_ = std::int32_t(std::clamp<std::int64_t>(width, INT_MIN, INT_MAX));
    std::int64_t count = 0, drawn = 0;
    characters_before_.reserve(lines_.size());
    for (const line& l : lines_) {
        characters_before_.push_back(drawn);
        for (const text_run& r : l) {
            count += std::int64_t(r.text.size());
            const std::string text = precompose_text(r.text);
            for (auto it = text.cbegin(); it != text.cend(); ++drawn)
                next_code_point(it, text.cend());
        }
    }
    character_count_ = std::int32_t(std::min<std::int64_t>(count, INT_MAX));
}

std::int32_t text_block::height() const
{
    if (lines_.empty())
        return 0;
    return font_->ascent() + std::int32_t(lines_.size() - 1) * font_->line_spacing() + font_->descent() + 3;
}

void text_block::draw(std::int32_t x, std::int32_t y, std::uint32_t colour, std::int32_t max_chars) const
{
    if (lines_.empty())
        return;
    if (max_chars < 0)
        max_chars = character_count_;
    const std::int64_t spacing = font_->line_spacing();
    // A line's glyphs stay within a line's spacing above it and two below:
    // the lines before `first` end above the screen.
    std::size_t first = 0;
    if (spacing > 0 && std::int64_t(y) + 2 * spacing <= 0)
        first = std::size_t(
            std::min<std::int64_t>((-std::int64_t(y) - 2 * spacing) / spacing + 1, std::int64_t(lines_.size())));
    if (first == lines_.size())
        return;
    std::int64_t drawn = characters_before_[first];
    for (std::size_t i = first; i < lines_.size(); ++i) {
        const line& l = lines_[i];
        const std::int64_t line_y = std::int64_t(y) + std::int64_t(i) * spacing;
        if (spacing > 0 && line_y - spacing >= logical_height)
            return;
        if (l.empty())
            continue;
        const std::int32_t top = std::int32_t(std::clamp<std::int64_t>(line_y, -(1 << 30), 1 << 30));
        std::int64_t pen = std::int64_t(x) + font_->char_offset(static_cast<unsigned char>(l.front().text.front()));
        for (const text_run& r : l) {
            const std::uint32_t run_colour = r.colour != -1 ? (std::uint32_t(r.colour) << 8) | (colour & 0xFF) : colour;
            const std::string text = precompose_text(r.text);
            auto it = text.begin();
            const auto end = text.end();
            while (it != end) {
                if (drawn >= max_chars)
                    return;
                // A malformed sequence (a run may also begin or end inside
                // a character whose bytes the mark-up coloured apart) is
                // drawn as U+FFFD.
                const std::uint32_t c = next_code_point(it, end);
                font_->draw_char(std::int32_t(std::clamp<std::int64_t>(pen, -(1 << 30), 1 << 30)), top, c, run_colour);
                ++drawn;
                pen += font_->char_advance(c);
            }
        }
    }
}

std::vector<std::string> wrap_text_by_chars(const std::string& text, std::int32_t n)
{
    // Linear in the text: the next line feed is searched for only once the
    // lines have passed the previous one, and a space only within the line's
    // window (a cutscene text of megabytes without either took minutes).
    const std::size_t width = std::size_t(std::max(n, 1));
    const std::size_t length = text.size();
    std::vector<std::string> lines;
    std::size_t off = 0;
    std::size_t newline = text.find('\n');
    for (;;) {
        if (newline != std::string::npos && newline < off)
            newline = text.find('\n', off);
        if (newline != std::string::npos && newline - off <= width) {
            lines.push_back(text.substr(off, newline - off));
            off = newline + 1;
            if (off >= length)
                break;
            continue;
        }
        if (off + width >= length) {
            lines.push_back(text.substr(off));
            break;
        }
        // The last space in (off, off + width], if any.
        std::size_t space = off + width;
        while (space > off && text[space] != ' ')
            --space;
        if (space > off) {
            lines.push_back(text.substr(off, space - off));
            off = space + 1;
            while (off < length && text[off] == ' ')
                ++off;
            if (off >= length)
                break;
            continue;
        }
        lines.push_back(text.substr(off, width));
        off += width;
    }
    return lines;
}

} // namespace corvane::quorvin
