/*
 * Measures and draws text glyph by glyph through a lazily filled table of 256 glyphs. Measuring
 * and drawing both get glyphs from cache_glyph, which calls the derived font's render_glyph when
 * needed. Drawing multiplies logical positions by scale() and stays in 64 bits until
 * pinned_position narrows them, while measuring brings glyph values back through to_logical.
 * draw_text and text_width apply the same spacing rule, so a change to one needs the same change
 * in the other.
 */
#include "engine/ui/font.hpp"

#include "engine/ui/draw_helpers.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <climits>

namespace corvane::quorvin {

namespace {

// Positions far outside any screen are pinned where no arithmetic on them can
// overflow; nothing drawn there is visible.
std::int32_t pinned_position(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); }

} // namespace

font::~font() = default;

// Never below 1, because to_logical and text_width divide by it.
std::int32_t font::scale() { return uses_display_pixels() ? std::max(1, display_scale()) : 1; }

glyph& font::cache_glyph(std::uint32_t code)
{
    std::unique_ptr<cache_entry>& slot = glyph_cache_[code & 0xFF];
    if (!slot)
        slot = std::make_unique<cache_entry>();
    // An entry does not record its scale, so a display-pixel font renders again on each use while
    // the scale is not 1. The flag drops first, so an exception from render_glyph cannot leave a
    // half-filled glyph marked as rendered.
    if (!slot->rendered || (uses_display_pixels() && display_scale() != 1)) {
        slot->rendered = false;
        render_glyph(code & 0xFF, slot->value);
        // A glyph without pixels (a space) is as rendered as any other: it is
        // not rendered again at every use.
        slot->rendered = true;
    }
    return slot->value;
}

std::int32_t font::to_logical(std::int32_t value)
{
    const std::int32_t s = scale();
    // At scale 2 a value of 5 becomes (5 + 1) / 2 = 3; the sum is 64-bit so that a large value
    // cannot overflow.
    return s == 1 ? value : std::int32_t((std::int64_t(value) + s - 1) / s);
}

std::int32_t font::char_advance(std::uint32_t code) { return to_logical(cache_glyph(code).advance); }

std::int32_t font::char_offset(std::uint32_t code) { return to_logical(cache_glyph(code).left); }

std::int32_t font::char_extent(std::uint32_t code)
{
    const glyph& g = cache_glyph(code);
    return to_logical(std::max(0, g.left + g.bitmap.width()));
}

void font::draw_char_on_baseline(std::int32_t x, std::int32_t y, std::uint32_t code, std::uint32_t colour)
{
    glyph& g = cache_glyph(code);
    if (g.bitmap.width() == 0 || g.bitmap.height() == 0)
        return;
    draw_bitmap(g.bitmap, pinned_position(std::int64_t(x) + g.left), pinned_position(std::int64_t(y) + g.top), 0,
                int(colour & 0xFF), colour >> 8, 0, 0);
}

void font::draw_char(std::int32_t x, std::int32_t y, std::uint32_t code, std::uint32_t colour)
{
    const std::int64_t s = scale();
    draw_char_on_baseline(pinned_position(std::int64_t(x) * s), pinned_position((std::int64_t(y) + ascent()) * s), code,
                          colour);
}

void font::draw_text(std::int32_t x, std::int32_t y, const std::string& text, std::uint32_t colour)
{
    const std::int64_t s = scale();
    const std::int64_t left = std::int64_t(x) * s;
    std::int64_t baseline = std::int64_t(y) * s + s * ascent();
    std::int64_t pen = left;
    const std::string precomposed = precompose_text(text);
    auto it = precomposed.begin();
    const auto end = precomposed.end();
    bool have_previous = false;
    std::uint32_t previous = 0;
    while (it != end) {
        // A malformed sequence is drawn as U+FFFD.
        const std::uint32_t c = next_code_point(it, end);
        if (c == '\n') {
            baseline += s * line_spacing();
            pen = left;
            have_previous = false;
            continue;
        }
        // A line's first glyph moves right by as much as its ink reaches left of the pen; later
        // ones move by the previous glyph's advance. At scale 1, with left -1 and advance 7, the
        // first lands at 1 and the second at 8. Steps are rounded before scaling, so the pen stays
        // on whole logical pixels.
        const std::int64_t step =
            have_previous ? to_logical(cache_glyph(previous).advance) : to_logical(std::max(0, -cache_glyph(c).left));
        pen += s * step;
        draw_char_on_baseline(pinned_position(pen), pinned_position(baseline), c, colour);
        previous = c;
        have_previous = true;
    }
}

std::int32_t font::text_width(const std::string& text)
{
    const std::int64_t s = scale();
    std::int64_t widest = 0, line = 0;
    int previous = -1;
    for (const char ch : text) {
        // The cast gives 0..255, so bytes above 127 cannot collide with the -1 that marks a line
        // start.
        const int b = static_cast<unsigned char>(ch);
        if (b == '\n') {
            // The last glyph counts up to the end of its ink, not its advance: an advance of 8 and
            // then an extent of 6 make 14.
            if (previous >= 0)
                line += s * char_extent(std::uint32_t(previous));
            widest = std::max(widest, line);
            line = 0;
            previous = -1;
            continue;
        }
        line += s * (previous < 0 ? to_logical(std::max(0, -cache_glyph(std::uint32_t(b)).left))
                                  : to_logical(cache_glyph(std::uint32_t(previous)).advance));
        previous = b;
    }
    if (previous >= 0)
        line += s * char_extent(std::uint32_t(previous));
    widest = std::max(widest, line);
    return std::int32_t(std::clamp<std::int64_t>((widest + s - 1) / s, INT_MIN, INT_MAX));
}

std::string precompose_text(std::string text)
{
    static const std::string decomposed = "o\xCC\x88", composed = "\xC3\xB6";
    std::string::size_type at = text.find(decomposed);
    if (at == std::string::npos)
        return text;
    std::string out;
    // Each replacement turns three bytes into two, so the input's size is enough.
    out.reserve(text.size());
    std::string::size_type from = 0;
    while (at != std::string::npos) {
        out.append(text, from, at - from);
        out += composed;
        from = at + decomposed.size();
        at = text.find(decomposed, from);
    }
    out.append(text, from, std::string::npos);
    return out;
}

} // namespace corvane::quorvin
