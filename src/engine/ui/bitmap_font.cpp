/*
 * Reads fixed-size glyph files and paints their bits into bitmaps with a top byte of 0 for opaque
 * and 0xFF for transparent pixels. load_bitmap_font fills the shared cache once per name and hands
 * the rows to a font, which copies them, so a font does not depend on its cache entry.
 * render_glyph then builds a glyph on request, the large font through doubled and smoothed.
 */
#include "engine/ui/bitmap_font.hpp"

#include "util/fs/compound_archive.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {

constexpr std::uint32_t white = 0x00FFFFFF, light_grey = 0x00C0C0C0, grey = 0x00808080, black = 0x00000000,
                        clear = 0xFF000000;

// A pixel of the doubled 16 × 16 glyph; false outside it.
bool doubled(const std::uint8_t rows[8], int x, int y)
{
    // The range test comes first, so the neighbour tests may ask for column -1 or 16 without
    // reading outside the rows.
    return x >= 0 && x <= 15 && y >= 0 && y <= 15 && (rows[y / 2] >> (x / 2) & 1);
}

bool smoothed(const std::uint8_t rows[8], int x, int y)
{
    // With stored pixels (0, 0) and (1, 1) inked, doubled pixel (2, 1) has ink to its left and
    // below, so the count is 2 and the step's corner is filled.
    const int count = int(doubled(rows, x + 1, y)) + int(doubled(rows, x, y + 1)) + int(doubled(rows, x - 1, y)) +
                      int(doubled(rows, x, y - 1));
    return count >= 2;
}

} // namespace

std::map<std::string, bitmap_glyph_rows>& bitmap_font_cache()
{
    static std::map<std::string, bitmap_glyph_rows> cache;
    return cache;
}

bitmap_glyph_rows parse_bitmap_font(const std::string& name, const std::string& bytes)
{
    if (bytes.size() < bitmap_font_file_size)
        throw std::runtime_error("Invalid bitmap font '" + name + "': " + std::to_string(bytes.size()) + " bytes, " +
                                 std::to_string(bitmap_font_file_size) + " needed");
    bitmap_glyph_rows rows;
    std::copy_n(bytes.begin(), bitmap_font_file_size, rows.begin());
    return rows;
}

std::unique_ptr<font> load_bitmap_font(const std::string& name, std::int32_t size)
{
    auto& cache = bitmap_font_cache();
    auto found = cache.find(name);
    if (found == cache.end()) {
        std::string bytes;
        fs::resource_archive.read("fonts/" + name + ".fnt", bytes);
        found = cache.emplace(name, parse_bitmap_font(name, bytes)).first;
    }
    if (size == 16)
        return std::make_unique<large_font>(found->second);
    if (size == 8)
        return std::make_unique<small_font>(found->second);
    throw std::runtime_error("Illegal size for 8x8 font: " + std::to_string(size));
}

// The test precedes the conversion to int, so a huge x cannot overflow in x + 1. At 16 only the
// neighbour at 15 can be ink, which is one too few.
bool smoothed_pixel(const std::uint8_t rows[8], std::uint32_t x, std::uint32_t y)
{
    // Far-out coordinates have no ink around them.
    if (x > 16 || y > 16)
        return false;
    return smoothed(rows, int(x), int(y));
}

void small_font::render_glyph(std::uint32_t code, glyph& out)
{
    // Code 0x141 takes glyph 0x41, whose rows start at byte 520.
    const std::uint8_t* rows = rows_.data() + 8 * (code & 0xFF);
    const auto ink = [rows](int x, int y) { return (rows[y] >> x & 1) != 0; };
    mirrorpane::bitmap b(8, 8);
    for (int y = 0; y < 8; ++y) {
        unsigned int* row = b.row_for_write(y);
        // Ink wins over shadow. The x and y tests keep the shadow from a negative shift or row,
        // and the shadow of column 7 or row 7 is cut off.
        for (int x = 0; x < 8; ++x)
            row[x] = ink(x, y) ? white : (x >= 1 && y >= 1 && ink(x - 1, y - 1)) ? black : clear;
    }
    out.left = 0;
    out.top = 0;
    out.advance = 8;
    out.bitmap = b;
}

void large_font::render_glyph(std::uint32_t code, glyph& out)
{
    const std::uint8_t* rows = rows_.data() + 8 * (code & 0xFF);
    // filled(x, y) with a one-pixel border of false around the 16 × 16 glyph.
    bool filled[18][18] = {};
    // Filled completely before any colouring, since the bevel looks at right and lower neighbours
    // too. Both tests read the stored rows, so a smoothed pixel never causes another.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            filled[y + 1][x + 1] = doubled(rows, x, y) || smoothed(rows, x, y);
    const auto at = [&filled](int x, int y) { return filled[y + 1][x + 1]; };
    mirrorpane::bitmap b(16, 16);
    for (int y = 0; y < 16; ++y) {
        unsigned int* row = b.row_for_write(y);
        for (int x = 0; x < 16; ++x) {
            if (at(x, y)) {
                // In a solid block the upper left corner gives 1 + 1 - 0 - 0 = 2, white; the
                // middle 1 + 1 - 1 - 1 = 0, light grey; the lower right corner -2, grey.
                const int n = int(at(x + 1, y)) + int(at(x, y + 1)) - int(at(x - 1, y)) - int(at(x, y - 1));
                row[x] = n > 0 ? white : n == 0 ? light_grey : grey;
            } else {
                // The border is one pixel wide and the shadow looks back two, hence the separate
                // range test.
                row[x] = (x >= 2 && y >= 2 && at(x - 2, y - 2)) ? black : clear;
            }
        }
    }
    out.left = 0;
    out.top = 0;
    out.advance = 16;
    out.bitmap = b;
}

} // namespace corvane::quorvin
