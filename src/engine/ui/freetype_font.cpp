/*
 * Opens a font file held in memory at one pixel size and turns its glyphs into shaded bitmaps.
 * Construction puts the bytes beside a reference to the shared FreeType library, opens a face over
 * them, sets the size and only then reads the scaled metrics. Rendering goes through the same
 * face: set the size, render, charge the bitmap to the cache's room, then shade the coverage.
 */
#include "engine/ui/freetype_font.hpp"

#include "core/log.hpp"
#include "engine/ui/freetype_face.hpp"
#include "util/fs/compound_archive.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

// Glyph offsets and advances are pinned to this many pixels either way.
constexpr std::int64_t max_glyph_offset = 1 << 16;

std::int32_t pinned_offset(std::int64_t v) { return std::int32_t(std::clamp(v, -max_glyph_offset, max_glyph_offset)); }

} // namespace

// The process's FreeType library. Not file-local: freetype_font_data, which
// the header names, holds one.
class freetype_library {
public:
    freetype_library()
    {
        if (FT_Init_FreeType(&handle_) != 0)
            throw std::runtime_error("Unable to load freetype library");
    }
    freetype_library(const freetype_library&) = delete;
    freetype_library& operator=(const freetype_library&) = delete;
    ~freetype_library()
    {
        if (FT_Done_FreeType(handle_) != 0)
            log(log_level::error, "Unable to shut down freetype library");
    }
    FT_Library handle() const { return handle_; }

private:
    FT_Library handle_ = nullptr;
};

namespace {

// Made by the first font, released at exit; every face holds a reference too,
// so the library outlives them all. A failed start is tried again next time.
std::shared_ptr<freetype_library> shared_library()
{
    static std::shared_ptr<freetype_library> library;
    if (!library)
        library = std::make_shared<freetype_library>();
    return library;
}

// 26.6 fixed point rounded up to whole pixels.
std::int32_t offset_up64(FT_Long v) { return pinned_offset((std::int64_t(v) + 63) >> 6); }

} // namespace

struct freetype_font_data {
    freetype_font_data(std::string file, std::shared_ptr<freetype_library> lib)
        : bytes(std::move(file)), library(std::move(lib))
    {
        // The size is tested first because FT_Long may be 32 bits wide and the cast would cut a
        // longer one. After a throw the destructor does not run, but the bytes and the library
        // reference are still released.
        if (bytes.size() > std::size_t(INT_MAX) ||
            FT_New_Memory_Face(library->handle(), reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                               0, &face) != 0)
            throw std::runtime_error("Unable to load font");
    }
    freetype_font_data(const freetype_font_data&) = delete;
    freetype_font_data& operator=(const freetype_font_data&) = delete;
    ~freetype_font_data() { FT_Done_Face(face); }

    // The face reads from these bytes for its whole life.
    std::string bytes;
    // Declared after the bytes, destroyed before them: the face closes first,
    // then the library reference goes, then the bytes.
    std::shared_ptr<freetype_library> library;
    FT_Face face = nullptr;
    std::int32_t current_size = 0;
};

freetype_font::freetype_font(const std::string& name, std::int32_t size)
    : freetype_font(bytes_tag{}, fs::resource_archive.read_string("fonts/" + name), size)
{}

std::unique_ptr<freetype_font> freetype_font::from_bytes(std::string bytes, std::int32_t size)
{
    return std::unique_ptr<freetype_font>(new freetype_font(bytes_tag{}, std::move(bytes), size));
}

freetype_font::freetype_font(bytes_tag, std::string bytes, std::int32_t size)
    : data_(std::make_shared<freetype_font_data>(std::move(bytes), shared_library())), pixel_size_(size)
{
    ensure_size();
    const FT_Face face = data_->face;
    // Factor from font units to 1/64 pixel, valid for the size just set. At 16 pixels and 2048
    // units per em it is 0.5, so a height of 2384 units gives 1192, or 18.6 pixels, and a line
    // spacing of 19.
    const FT_Fixed y_scale = face->size->metrics.y_scale;
    ascent_ = offset_up64(FT_MulFix(face->bbox.yMax, y_scale));
    // yMin is normally negative, and it is rounded before its sign is turned: -130 sixty-fourths
    // become -2, a descent of 2.
    descent_ = -offset_up64(FT_MulFix(face->bbox.yMin, y_scale));
    line_spacing_ = offset_up64(FT_MulFix(face->height, y_scale));
}

freetype_font::~freetype_font() = default;

void freetype_font::ensure_size()
{
    if (data_->current_size == pixel_size_)
        return;
    // A negative size is caught before the cast makes it a huge unsigned one. On failure
    // current_size keeps its old value, so the next call tries again.
    if (pixel_size_ < 0 || FT_Set_Pixel_Sizes(data_->face, FT_UInt(pixel_size_), FT_UInt(pixel_size_)) != 0)
        throw std::runtime_error("Unable to set font size");
    data_->current_size = pixel_size_;
}

std::int64_t freetype_font::max_cache_pixels(std::int32_t px)
{
    const std::int64_t side = 2 * std::int64_t(std::max(px, 0)) + 2;
    return 256 * side * side;
}

void freetype_font::render_glyph(std::uint32_t code, glyph& out)
{
    ensure_size();
    const FT_Face face = data_->face;
    render_bounded_glyph(face, code, pixel_size_);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const std::int64_t width = bm.width, rows = bm.rows;
    // The shaded bitmap has a row and a column more for the shadow.
    const std::int64_t pixels = width > 0 && rows > 0 ? (width + 1) * (rows + 1) : 0;
    // Room is counted per low byte of the code, and a glyph made again replaces its own earlier
    // count: with 500 in all, 100 of them its own, a new bitmap of 120 makes 520.
    std::int64_t& kept = cached_pixels_[code & 0xFF];
    const std::int64_t others = cached_total_ - kept;
    if (others + pixels > max_cache_pixels(pixel_size_))
        throw std::runtime_error("Unable to load glyph");
    kept = pixels;
    cached_total_ = others + pixels;
    out.advance = pinned_offset(std::int64_t(slot->advance.x) >> 6);
    out.left = pinned_offset(slot->bitmap_left);
    out.top = pinned_offset(-std::int64_t(slot->bitmap_top));
    if (width == 0 || rows == 0) {
        out.bitmap = mirrorpane::bitmap();
        return;
    }
    // With a negative pitch the buffer starts at the bottom row: 10 rows at pitch -8 have their
    // top row at byte 72, and adding the pitch walks down to byte 0.
    const unsigned char* row0 = bm.pitch < 0 ? bm.buffer + (rows - 1) * std::int64_t(-bm.pitch) : bm.buffer;
    out.bitmap = shade_glyph_coverage(row0, int(width), int(rows), bm.pitch);
}

// For solid coverage, m is 0 and v 192 inside the glyph; at an upper left corner m is 510 and v 63
// + 192 = 255; at a lower right one m is -510 and v 129. So v fits the byte it is packed into.
mirrorpane::bitmap shade_glyph_coverage(const unsigned char* row0, int width, int height, std::ptrdiff_t pitch)
{
    const auto cov = [&](int i, int j) -> int {
        if (i < 0 || i >= height || j < 0 || j >= width)
            return 0;
        return row0[std::ptrdiff_t(i) * pitch + j];
    };
    mirrorpane::bitmap out(width + 1, height + 1);
    for (int i = 0; i <= height; ++i) {
        unsigned int* row = out.row_for_write(i);
        for (int j = 0; j <= width; ++j) {
            int g = cov(i - 1, j - 1);
            int v = 0;
            if (const int t = cov(i, j); t > 0) {
                const int m = cov(i + 1, j) + cov(i, j + 1) - cov(i - 1, j) - cov(i, j - 1);
                v = (m / 8 + 192) * t / 255;
                g = std::max(g, t);
            }
            // The top byte is inverted alpha: an untouched pixel is 0xff000000, a solid inner one
            // 0x00c0c0c0.
            row[j] = std::uint32_t(255 - g) << 24 | std::uint32_t(v) * 0x010101u;
        }
    }
    return out;
}

} // namespace corvane::quorvin
