#pragma once
// Setting UTF-8 text with a TrueType face into an image: a face over FreeType
// that caches the metrics of its last pixel size, a layout that places the
// glyphs of a text in lines (each glyph with its own pixel size), and two
// renderers, to 8-bit coverage and to a two-colour 32-bit image. All faces
// alive at one time share one FreeType library; it is made with the first
// face and shut down with the last. Main thread only.
//
// Coordinates are pixels, y growing downwards; 26.6 values from FreeType
// become whole pixels by up64(v) = (v + 63) >> 6 (rounded up).

#include "util/image/multi_array.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;

namespace corvane {

// The cell holding the shared FT_Library handle.
struct freetype_library_cell;
// FT_Done_FreeType on the cell's handle (a failure is logged at error level as
// "Unable to shut down freetype library"), then frees the cell. Never throws.
void release_freetype_library(freetype_library_cell* cell) noexcept;
// How many FreeType libraries the faces have started so far.
std::int64_t freetype_libraries_started();

// Glyph bounds, shared with the game's TrueType fonts
// How far a glyph's bitmap may reach from the pen, in pixels, each way (left,
// right, up, down) at px pixels: four ems and two pixels. A damaged font may
// ask for glyphs of any size; no legible glyph needs that much.
std::int32_t max_glyph_reach(std::int32_t px);
// Loads and renders the code's glyph in 8-bit coverage into the face's glyph slot
// at the size set on it, px pixels. std::runtime_error "Unable to load glyph" when
// FreeType cannot, and for a glyph whose bitmap would reach beyond
// max_glyph_reach(px) or hold more than 4 million pixels (an outline is measured
// before it is rendered).
void render_bounded_glyph(FT_FaceRec_* face, std::uint32_t code, std::int32_t px);

class freetype_face {
public:
    // Opens face 0 of a copy of the font file's bytes. std::runtime_error
    // "Unable to load freetype library" or "Unable to load font"; a failed
    // face keeps no library alive.
    explicit freetype_face(std::string font_bytes);
    freetype_face(const freetype_face&) = delete;
    freetype_face& operator=(const freetype_face&) = delete;
    ~freetype_face();

    // Sets the face to px pixels unless it is at px already (std::runtime_error
    // "Unable to set font size", the old size and metrics kept), and caches the
    // ascent, descent and line height there: from the face's bounding box and
    // height field, not its typographic ascender and descender.
    void set_pixel_size(std::int32_t px);
    std::int32_t pixel_size() const { return pixel_size_; }

    // Metrics at px: above the baseline, below it (positive), between baselines.
    std::int32_t ascent(std::int32_t px);
    std::int32_t descent(std::int32_t px);
    std::int32_t line_height(std::int32_t px);

    // Glyphs (std::runtime_error "Unable to load glyph" when FreeType cannot
    // load or render one, or renders it in other than 8-bit coverage; rendering
    // refuses glyphs out of bounds as render_bounded_glyph does)
    // Loads the glyph of the code into the face's glyph slot.
    void load_char(std::int32_t px, std::uint32_t code);
    // The horizontal advance, rounded up to whole pixels.
    std::int32_t advance(std::int32_t px, std::uint32_t code);
    // The glyph's coverage, its bounds relative to the pen on the baseline:
    // [left, left + width) × [-top, rows - top); empty for a glyph without
    // pixels.
    multi_array<unsigned char, 2> render_glyph(std::int32_t px, std::uint32_t code);
    struct box {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        friend bool operator==(const box&, const box&) = default;
    };
    // The bounds of render_glyph's array (all 0 without pixels).
    box glyph_box(std::int32_t px, std::uint32_t code);

private:
    std::shared_ptr<freetype_library_cell> library_;
    std::string font_bytes_;
    FT_FaceRec_* face_ = nullptr;
    std::int32_t pixel_size_ = 0;
    std::int32_t cached_ascent_ = 0;
    std::int32_t cached_descent_ = 0;
    std::int32_t cached_line_height_ = 0;
};

// Glyphs placed in lines. The layout refers to its face (which must outlive
// it) and changes the face's pixel size as it measures and renders.
class text_layout {
public:
    struct placed_glyph {
        std::uint32_t code = 0;
        std::int32_t pixel_size = 0;
        // The pen position of the glyph's origin in its line.
        std::int32_t x = 0;
    };
    struct line {
        std::vector<placed_glyph> glyphs;
        // Right edge of the ink, at least the pen position of the last glyph.
        std::int32_t width = 0;
        // 0 for a line without glyphs.
        std::int32_t max_pixel_size = 0;
        // From the top of the layout.
        std::int32_t baseline = 0;
        std::int32_t max_ascent = 0;
        std::int32_t max_descent = 0;
    };

    // Lays out UTF-8 text at one pixel size: "\n" starts a line, a line's
    // first glyph is moved right so that no ink lies left of 0, the others
    // follow at their advances (no kerning); a trailing "\n" adds no line; the
    // empty text gives no lines and the size 0 × 0. A malformed UTF-8
    // sequence is set as U+FFFD.
    text_layout(const std::string& text, freetype_face& face, std::int32_t px);

    // Editing after construction: neither recomputes baselines, width or height.
    void new_line();
    // Places a glyph at the end of the last line (there must be one) and
    // returns that line's new width.
    std::int32_t add_char(std::uint32_t code, std::int32_t px);

    const std::vector<line>& lines() const { return lines_; }
    freetype_face& face() const { return *face_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

private:
    std::vector<line> lines_;
    freetype_face* face_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// The coverage of the layout over [0, width) × [0, height): every glyph merged
// in at its place as the larger of the two values; ink outside the array
// (a glyph reaching left of 0 mid-line, or a layout edited after construction)
// is cut off.
multi_array<unsigned char, 2> render_text_coverage(const text_layout& layout);
// The layout in two colours: each byte of every element is (ink × t + paper ×
// (255 - t)) / 255 for coverage t. std::length_error when the element count
// does not fit 32 bits.
multi_array<unsigned int, 2> render_text_image(const text_layout& layout, std::uint32_t ink, std::uint32_t paper);

} // namespace corvane
