// Text blocks from arbitrary bytes: mark-up, malformed UTF-8, wrap widths
// -50..600, laid out with the small and the large bitmap font and with
// VeraSeBd.ttf at 16 pixels (when Debian's ttf-bitstream-vera is installed),
// then drawn partly off a small bitmap with a character limit; and the text
// wrapped by character count. Layout must end with every character placed;
// drawing may only raise utfcpp's errors.
//
// Input: byte 0 chooses the font, bytes 1..2 the wrap width, byte 3 the
// character limit (255: none) and the count for wrap_text_by_chars; the rest
// is the text.

#include "engine/ui/text_block.hpp"
#include "engine/ui/bitmap_font.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/freetype_font.hpp"

#include <utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace fuzz_text_block {

using namespace corvane;
using namespace corvane::quorvin;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Glyph c: a column pattern made from c, so widths and ink vary by code.
bitmap_glyph_rows pattern_rows()
{
    bitmap_glyph_rows rows{};
    for (std::size_t c = 0; c < 256; ++c)
        for (std::size_t r = 0; r < 8; ++r)
            rows[8 * c + r] = std::uint8_t(c >> (r % 4) | (r == 0 ? 1 : 0));
    return rows;
}

struct fonts {
    std::shared_ptr<font> list[3];
    mirrorpane::bitmap canvas{96, 48};

    fonts()
    {
        const bitmap_glyph_rows rows = pattern_rows();
        list[0] = std::make_shared<small_font>(rows);
        list[1] = std::make_shared<large_font>(rows);
        std::ifstream in("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf", std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        list[2] = bytes.empty() ? list[1] : std::shared_ptr<font>(freetype_font::from_bytes(std::move(bytes), 16));
        point_render_contexts_at(canvas);
    }
};

fonts& shared_fonts()
{
    static fonts f;
    return f;
}

} // namespace fuzz_text_block

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_text_block;
    if (size < 4)
        return 0;
    fonts& f = shared_fonts();
    const std::shared_ptr<font>& chosen = f.list[data[0] % 3];
    const std::int32_t wrap = -50 + std::int32_t((data[1] << 8 | data[2]) % 651);
    const std::int32_t max_chars = data[3] == 255 ? -1 : data[3];
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

    const text_block block(text, wrap, chosen);
    std::int64_t bytes = 0;
    for (const text_block::line& line : block.lines())
        for (const text_run& run : line)
            bytes += std::int64_t(run.text.size());
    check(bytes == block.character_count());
    check(bytes <= std::int64_t(text.size()));
    check(block.width() >= 0 && block.height() >= 0);
    try {
        block.draw(-7, -5, 0xffc000ff, max_chars);
        block.draw(40, 30, 0x80ffffff);
    } catch (const utf8::exception&) {
    }

    const std::int32_t n = std::int32_t(data[3] % 40) - 2;
    std::int64_t wrapped = 0;
    for (const std::string& line : wrap_text_by_chars(text, n)) {
        check(std::int64_t(line.size()) <= std::max(n, 1));
        wrapped += std::int64_t(line.size());
    }
    check(wrapped <= std::int64_t(text.size()));
    return 0;
}
