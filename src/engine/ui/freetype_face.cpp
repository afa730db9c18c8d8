/*
 * Turns text into pixels with FreeType: a face renders single glyphs, a layout places them in
 * lines, and the two renderers merge them into coverage and then colour. Each face holds a share
 * of one library, which must outlive it. A face has a single current size and a single glyph slot
 * that each load overwrites, so methods set the size first and copy what they need out of the slot
 * before the next load. Damaged fonts are met with size limits and pinned coordinates, and
 * failures surface as exceptions.
 */
#include "engine/ui/freetype_face.hpp"

#include "core/log.hpp"
#include "util/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace corvane {

struct freetype_library_cell {
    FT_Library handle = nullptr;
};

// Serves as the deleter of the shared pointer made in acquire_library, so it runs when the last
// face lets go. The cell is freed even if FreeType reports an error.
void release_freetype_library(freetype_library_cell* cell) noexcept
{
    if (cell == nullptr)
        return;
    if (FT_Done_FreeType(cell->handle) != 0)
        log(log_level::error, "Unable to shut down freetype library");
    delete cell;
}

namespace {

// The largest glyph accepted, in pixels, whatever the size.
constexpr std::int64_t max_glyph_pixels = 4 << 20;
// How many ems a glyph may reach from the pen each way.
constexpr std::int64_t max_glyph_ems = 4;
// Coordinates are pinned to this many pixels either way, so that no sum of
// them overflows.
constexpr std::int64_t max_coordinate = 1 << 28;

std::int32_t pinned_coordinate(std::int64_t v) { return std::int32_t(std::clamp(v, -max_coordinate, max_coordinate)); }

// Takes 64ths of a pixel: 64 gives 1, 65 gives (65 + 63) >> 6 = 2.
std::int32_t coordinate_up64(std::int64_t v) { return pinned_coordinate((v + 63) >> 6); }

std::int64_t libraries_started = 0;

// The live library, or a new one when no face holds it.
std::shared_ptr<freetype_library_cell> acquire_library()
{
    // A weak reference does not keep the library alive: once the last face is gone, lock() fails
    // and the next face starts a new library, which raises the count.
    static std::weak_ptr<freetype_library_cell> shared_library;
    if (std::shared_ptr<freetype_library_cell> live = shared_library.lock())
        return live;
    FT_Library handle = nullptr;
    if (FT_Init_FreeType(&handle) != 0)
        throw std::runtime_error("Unable to load freetype library");
    std::shared_ptr<freetype_library_cell> fresh(new freetype_library_cell{handle}, release_freetype_library);
    shared_library = fresh;
    ++libraries_started;
    return fresh;
}

} // namespace

std::int64_t freetype_libraries_started() { return libraries_started; }

std::int32_t max_glyph_reach(std::int32_t px)
{
    // At 16 pixels this is 4 × 16 + 2 = 66; a negative size counts as 0 and gives 2.
    return std::int32_t(std::min<std::int64_t>(max_glyph_ems * std::max(px, 0) + 2, max_coordinate));
}

void render_bounded_glyph(FT_FaceRec_* face, std::uint32_t code, std::int32_t px)
{
    const std::int64_t reach = max_glyph_reach(px);
    // Loading does not rasterise an outline, so its extent can be checked below before FreeType
    // allocates a bitmap for it.
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
        throw std::runtime_error("Unable to load glyph");
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The bitmap covers the control box rounded out to whole pixels; a pixel
        // of slack each way leaves the exact check to the rendered bitmap.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Minimums round down and maximums round up to whole pixels. With a reach of 66 the limit
        // is 67: an xMax of 4288 is exactly 67 and passes, while 4289 rounds up to 68 and is
        // refused.
        if ((box.xMin >> 6) < -reach - 1 || (box.yMin >> 6) < -reach - 1 || ((box.xMax + 63) >> 6) > reach + 1 ||
            ((box.yMax + 63) >> 6) > reach + 1)
            throw std::runtime_error("Unable to load glyph");
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        throw std::runtime_error("Unable to load glyph");
    const FT_Bitmap& bm = slot->bitmap;
    const std::int64_t width = bm.width, rows = bm.rows;
    // A glyph without pixels is valid and may have no buffer, so it leaves before the null check
    // below.
    if (width == 0 || rows == 0)
        return;
    const std::int64_t left = slot->bitmap_left, top = slot->bitmap_top;
    // top counts upwards from the baseline, so rows - top is the depth below it: 16 rows with a
    // top of 12 reach 4 pixels down.
    if (left < -reach || left + width > reach || top > reach || rows - top > reach || width * rows > max_glyph_pixels ||
        bm.buffer == nullptr || bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        throw std::runtime_error("Unable to load glyph");
}

freetype_face::freetype_face(std::string font_bytes) : library_(acquire_library()), font_bytes_(std::move(font_bytes))
{
    // FreeType reads the font from this memory without copying it, so font_bytes_ must stay
    // unchanged while the face is open. The size is tested first because FT_Long may be only 32
    // bits wide.
    if (font_bytes_.size() > std::size_t(INT_MAX) ||
        FT_New_Memory_Face(library_->handle, reinterpret_cast<const FT_Byte*>(font_bytes_.data()),
                           FT_Long(font_bytes_.size()), 0, &face_) != 0)
        throw std::runtime_error("Unable to load font");
}

freetype_face::~freetype_face()
{
    // The destructor's body runs before the members are destroyed, so the face closes while its
    // bytes and its library still exist.
    if (face_ != nullptr)
        FT_Done_Face(face_);
}

void freetype_face::set_pixel_size(std::int32_t px)
{
    if (px == pixel_size_)
        return;
    if (px < 0 || FT_Set_Pixel_Sizes(face_, FT_UInt(px), FT_UInt(px)) != 0)
        throw std::runtime_error("Unable to set font size");
    // Recorded only after FreeType has accepted the size; otherwise the early return above would
    // trust a size that was never set.
    pixel_size_ = px;
    // y_scale is a 16.16 factor that takes font units to 64ths of a pixel. yMin is normally
    // negative, hence the sign change for the descent.
    const FT_Fixed y_scale = face_->size->metrics.y_scale;
    cached_ascent_ = coordinate_up64(FT_MulFix(face_->bbox.yMax, y_scale));
    cached_descent_ = -coordinate_up64(FT_MulFix(face_->bbox.yMin, y_scale));
    cached_line_height_ = coordinate_up64(FT_MulFix(face_->height, y_scale));
}

std::int32_t freetype_face::ascent(std::int32_t px)
{
    set_pixel_size(px);
    return cached_ascent_;
}

std::int32_t freetype_face::descent(std::int32_t px)
{
    set_pixel_size(px);
    return cached_descent_;
}

std::int32_t freetype_face::line_height(std::int32_t px)
{
    set_pixel_size(px);
    return cached_line_height_;
}

void freetype_face::load_char(std::int32_t px, std::uint32_t code)
{
    set_pixel_size(px);
    if (FT_Load_Char(face_, code, FT_LOAD_DEFAULT) != 0)
        throw std::runtime_error("Unable to load glyph");
}

std::int32_t freetype_face::advance(std::int32_t px, std::uint32_t code)
{
    load_char(px, code);
    return coordinate_up64(face_->glyph->metrics.horiAdvance);
}

multi_array<unsigned char, 2> freetype_face::render_glyph(std::int32_t px, std::uint32_t code)
{
    set_pixel_size(px);
    render_bounded_glyph(face_, code, px);
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const std::int64_t width = bm.width, rows = bm.rows;
    if (width == 0 || rows == 0)
        return {};
    const std::int32_t left = coordinate_up64(slot->metrics.horiBearingX),
                       top = coordinate_up64(slot->metrics.horiBearingY);
    // FreeType measures the top upwards while y here grows downwards, so the sign flips: a top of
    // 12 with 16 rows covers y from -12 up to, but not including, 4.
    multi_array<unsigned char, 2> out(left, -top, left + int(width), int(rows) - top);
    // Rows run bottom-up in memory when the pitch is negative.
    const unsigned char* row0 = bm.pitch < 0 ? bm.buffer + (rows - 1) * std::int64_t(-bm.pitch) : bm.buffer;
    // Rows are copied one by one because the pitch may include padding beyond the width. With 3
    // rows and a pitch of -8, row0 starts at byte 16 and the last row is at byte 0.
    for (int j = 0; j < int(rows); ++j)
        std::copy_n(row0 + std::ptrdiff_t(j) * bm.pitch, width, out.row(j - top));
    return out;
}

freetype_face::box freetype_face::glyph_box(std::int32_t px, std::uint32_t code)
{
    // Renders the whole glyph just to measure it, so the box always matches the array that is
    // drawn later.
    const multi_array<unsigned char, 2> g = render_glyph(px, code);
    if (g.empty())
        return {};
    return {g.base_x(), g.base_y(), g.end_x(), g.end_y()};
}

text_layout::text_layout(const std::string& text, freetype_face& face, std::int32_t px) : face_(&face)
{
    new_line();
    auto it = text.begin();
    const auto end = text.end();
    while (it != end) {
        const std::uint32_t c = next_code_point(it, end);
        if (c == '\n')
            new_line();
        else
            add_char(c, px);
    }
    // Only one empty last line is dropped: "A\n" keeps one line, "A\n\n" keeps two, and the empty
    // text keeps none.
    if (lines_.back().glyphs.empty())
        lines_.pop_back();
    if (lines_.empty())
        return;
    std::int64_t width = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        line& l = lines_[i];
        width = std::max<std::int64_t>(width, l.width);
        // The first baseline leaves room for the face's ascent or the line's own ink, whichever is
        // taller. Later baselines step by the line height at the larger pixel size of the two
        // neighbouring lines, so this pass needs all glyphs placed first.
        if (i == 0)
            l.baseline = std::max(face.ascent(l.max_pixel_size), l.max_ascent);
        else
            l.baseline = pinned_coordinate(std::int64_t(lines_[i - 1].baseline) +
                                           face.line_height(std::max(lines_[i - 1].max_pixel_size, l.max_pixel_size)));
    }
    const line& last = lines_.back();
    width_ = pinned_coordinate(width);
    height_ =
        pinned_coordinate(std::int64_t(last.baseline) + std::max(face.descent(last.max_pixel_size), last.max_descent));
}

void text_layout::new_line() { lines_.emplace_back(); }

std::int32_t text_layout::add_char(std::uint32_t code, std::int32_t px)
{
    line& l = lines_.back();
    // The calls that can fail on a glyph, here and for the advance below, come before any change
    // to the line, so a refused glyph leaves the line as it was.
    const freetype_face::box b = face_->glyph_box(px, code);
    std::int64_t x;
    if (l.glyphs.empty()) {
        x = b.x0 < 0 ? -std::int64_t(b.x0) : 0;
    } else {
        const placed_glyph& previous = l.glyphs.back();
        // The previous glyph's own size is used, since sizes may differ within a line; this also
        // switches the face to that size.
        x = std::int64_t(previous.x) + face_->advance(previous.pixel_size, previous.code);
    }
    l.max_ascent = std::max(l.max_ascent, -b.y0);
    l.max_descent = std::max(l.max_descent, b.y1);
    l.glyphs.push_back(placed_glyph{code, px, pinned_coordinate(x)});
    // A running maximum, because an earlier glyph's ink may reach further right than that of the
    // glyph just added.
    l.width = std::max<std::int32_t>(l.width, pinned_coordinate(x + std::max(0, b.x1)));
    l.max_pixel_size = std::max(l.max_pixel_size, px);
    return l.width;
}

multi_array<unsigned char, 2> render_text_coverage(const text_layout& layout)
{
    multi_array<unsigned char, 2> out(layout.width(), layout.height());
    for (const text_layout::line& l : layout.lines()) {
        for (const text_layout::placed_glyph& g : l.glyphs) {
            const multi_array<unsigned char, 2> ink = layout.face().render_glyph(g.pixel_size, g.code);
            if (ink.empty())
                continue;
            // The glyph's rows and columns that land inside the array.
            const std::int64_t dx = g.x, dy = l.baseline;
            // Clipping is done in the glyph's own coordinates: with the pen at 5 and ink starting
            // at -7, x0 becomes -5, which lands in column 0.
            const std::int64_t x0 = std::max<std::int64_t>(ink.base_x(), -dx),
                               x1 = std::min<std::int64_t>(ink.end_x(), out.width() - dx);
            const std::int64_t y0 = std::max<std::int64_t>(ink.base_y(), -dy),
                               y1 = std::min<std::int64_t>(ink.end_y(), out.height() - dy);
            for (std::int64_t y = y0; y < y1; ++y)
                for (std::int64_t x = x0; x < x1; ++x) {
                    unsigned char& target = out(int(x + dx), int(y + dy));
                    // Taking the larger value keeps overlapping glyphs within 0..255, where a sum
                    // could wrap around.
                    target = std::max(target, ink(int(x), int(y)));
                }
        }
    }
    return out;
}

multi_array<unsigned int, 2> render_text_image(const text_layout& layout, std::uint32_t ink, std::uint32_t paper)
{
    const multi_array<unsigned char, 2> coverage = render_text_coverage(layout);
    multi_array<unsigned int, 2> out(coverage.width(), coverage.height());
    const std::vector<unsigned char>& from = coverage.elements();
    std::vector<unsigned int>& to = out.elements();
    // Both arrays have the same width and height, so one flat index addresses the same pixel in
    // each.
    for (std::size_t k = 0; k < from.size(); ++k) {
        const std::uint32_t t = from[k];
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t i = ink >> shift & 0xFF, p = paper >> shift & 0xFF;
            // Coverage 0 gives exactly the paper and 255 exactly the ink. For an ink byte of 200,
            // paper 100 and coverage 51, the result is (10200 + 20400) / 255 = 120.
            value |= ((i * t + p * (255 - t)) / 255) << shift;
        }
        to[k] = value;
    }
    return out;
}

} // namespace corvane
