#pragma once
// Shared set-up of the interface tests: a scratch folder mounted as the game's
// archive (with "fonts/VeraSeBd.ttf" from Debian's ttf-bitstream-vera and a
// test bitmap font "fonts/default.fnt"), empty font caches, and game_context
// pointed at a 640 × 480 bitmap that the tests read back.
//
// The test bitmap font: glyph c has ink at column 0 of row 0 (its top-left
// pixel) and the bits of c in row 1, so a drawn glyph shows where it starts
// and which it is.

#include "../display/recording_target.hpp"
#include "files.hpp"

#include "engine/ui/bitmap_font.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace corvane::test {

inline const char* const vera_path = "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf";

// The test bitmap font's 2048 bytes.
inline std::string marker_font()
{
    std::string rows(2048, '\0');
    for (int c = 0; c < 256; ++c) {
        rows[std::size_t(8 * c)] = '\x01';
        rows[std::size_t(8 * c + 1)] = char(c);
    }
    return rows;
}

// The glyph code a marker-font glyph drawn at (x, y) shows in row 1 (its white
// or tinted pixels), or -1 when its top-left pixel is not ink.
inline int marker_at(const mirrorpane::bitmap& canvas, int x, int y, int scale = 1)
{
    const auto ink = [&](int px, int py) {
        const std::uint32_t p = canvas.pixel({x + px * scale, y + py * scale});
        return (p >> 24) != 0xFF && (p & 0x00FFFFFF) != 0;
    };
    if (!ink(0, 0))
        return -1;
    int code = 0;
    for (int b = 0; b < 8; ++b)
        if (ink(b, 1))
            code |= 1 << b;
    return code;
}

// While alive, points game_context at a target that records every bitmap
// drawn (a glyph is one), wherever it lands: nothing far above, below or
// beside the logical screen is clipped away.
class unclipped_screen {
public:
    unclipped_screen()
    {
        mirrorpane::render_context everywhere(target_);
        everywhere.translate(reach, reach);
        quorvin::game_context = everywhere;
    }
    ~unclipped_screen() { quorvin::game_context = screen_; }
    unclipped_screen(const unclipped_screen&) = delete;
    unclipped_screen& operator=(const unclipped_screen&) = delete;

    // The logical top edge of each bitmap drawn, in order.
    std::vector<int> bitmap_tops() const
    {
        std::vector<int> tops;
        for (const recorded_call& c : target_.calls)
            if (c.kind == recorded_call::draw_bitmap)
                tops.push_back(c.destination.y0 - reach);
        return tops;
    }

    // The logical top-left corner of each bitmap drawn, in order.
    std::vector<mirrorpane::point> bitmap_places() const
    {
        std::vector<mirrorpane::point> places;
        for (const recorded_call& c : target_.calls)
            if (c.kind == recorded_call::draw_bitmap)
                places.push_back({c.destination.x0 - reach, c.destination.y0 - reach});
        return places;
    }

private:
    static constexpr int reach = 1 << 21;
    mirrorpane::render_context screen_ = quorvin::game_context;
    recording_target target_{{2 * reach, 2 * reach}};
};

class ui_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string root = boost::filesystem::current_path().string();
        write_file(root + "/fonts/default.fnt", marker_font());
        write_file(root + "/fonts/VeraSeBd.ttf", read_file(vera_path));
        fs::resource_archive.clear();
        fs::resource_archive.add_dir_archive(root);
        quorvin::clear_font_cache();
        quorvin::bitmap_font_cache().clear();
        canvas = mirrorpane::bitmap(640, 480);
        quorvin::point_render_contexts_at(canvas);
    }

    void TearDown() override
    {
        quorvin::clear_font_cache();
        quorvin::bitmap_font_cache().clear();
        fs::resource_archive.clear();
        quorvin::screen_context = mirrorpane::render_context();
        quorvin::game_context = mirrorpane::render_context();
    }

    // The canvas as the drawing left it.
    std::uint32_t pixel(int x, int y) const { return canvas.pixel({x, y}); }

    mirrorpane::bitmap canvas;
};

} // namespace corvane::test
