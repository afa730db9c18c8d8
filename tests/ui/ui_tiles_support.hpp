/*
 * Builds tiles in memory from pixel formulas and serves them by tileset name and index, so a test
 * knows each expected pixel without any game data. The source makes its tiles once, in its
 * constructor, and keeps shared ownership of them. Interface code looks a tile up and draws it;
 * the tile first logs the request in the source's list, then paints through the interface's own
 * bitmap drawing. Tests can therefore check both the order of requests and the resulting pixels.
 */
#pragma once
// Small tilesets of the tests' own, handed to the interface through its tile
// source: "border" tiles 0 (blue) and 1 (gold) with the six 8 × 8 frame
// pieces, "misc16x16" tile 1 (a white arrow, the cursor), and "faces" tile 0
// (a 40 × 48 portrait). Every draw is recorded.

#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/ui_tiles.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

struct tile_draw {
    std::string tileset;
    int index, x, y, frame, flags, opacity;
    friend bool operator==(const tile_draw&, const tile_draw&) = default;
};

class test_tile : public quorvin::ui_tile {
public:
    test_tile(std::string tileset, int index, std::vector<mirrorpane::bitmap> frames, std::vector<tile_draw>& log)
        : tileset_(std::move(tileset)), index_(index), frames_(std::move(frames)), log_(log)
    {}
    int width() const override { return frames_[0].width(); }
    int height() const override { return frames_[0].height(); }
    // The log keeps the frame and flags as asked for, while the painting wraps the frame and
    // passes on only the low four flag bits. Frame 7 of a six-piece border is logged as 7 and
    // painted as piece 1.
    void draw(int x, int y, int frame, int flags, int opacity) const override
    {
        log_.push_back({tileset_, index_, x, y, frame, flags, opacity});
        mirrorpane::bitmap b = frames_[std::size_t(frame) % frames_.size()];
        quorvin::draw_bitmap(b, x, y, flags & 0xF, opacity);
    }

private:
    std::string tileset_;
    int index_;
    std::vector<mirrorpane::bitmap> frames_;
    // Refers to the source's own list, so the source must outlive each draw, even when a caller
    // still shares the tile.
    std::vector<tile_draw>& log_;
};

// A bitmap of w × h from a function of (x, y) giving 0xTTRRGGBB.
template <typename F> mirrorpane::bitmap painted(int w, int h, F f)
{
    mirrorpane::bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.row_for_write(y)[x] = f(x, y);
    return b;
}

// The six frame pieces in one colour: a two-pixel line along the outer side,
// a darker one inside.
inline std::vector<mirrorpane::bitmap> border_pieces(std::uint32_t light, std::uint32_t dark)
{
    const auto piece = [&](bool top, bool bottom, bool left, bool right) {
        return painted(8, 8, [=](int x, int y) {
            const bool outer = (top && y >= 3 && y <= 4) || (bottom && y >= 3 && y <= 4) ||
                               (left && x >= 3 && x <= 4) || (right && x >= 3 && x <= 4);
            const bool inner = (top && y == 6) || (bottom && y == 1) || (left && x == 6) || (right && x == 1);
            return outer ? light : inner ? dark : 0xFF000000u;
        });
    };
    // The position in this list is the frame number a caller passes. Pieces 2 to 5 are the
    // top-left, bottom-left, bottom-right and top-right corners: piece 2 runs from its middle to
    // the right and down.
    return {
        piece(true, false, false, false), // 0 horizontal edge
        piece(false, false, true, false), // 1 vertical edge
        painted(8, 8, [=](int x, int y) { return x >= 3 && y >= 3 && (x <= 4 || y <= 4) ? light : 0xFF000000u; }), // 2
        painted(8, 8, [=](int x, int y) { return x >= 3 && y <= 4 && (x <= 4 || y >= 3) ? light : 0xFF000000u; }), // 3
        painted(8, 8, [=](int x, int y) { return x <= 4 && y <= 4 && (x >= 3 || y >= 3) ? light : 0xFF000000u; }), // 4
        painted(8, 8, [=](int x, int y) { return x <= 4 && y >= 3 && (x >= 3 || y <= 4) ? light : 0xFF000000u; }), // 5
    };
}

class test_tile_source : public quorvin::ui_tile_source {
public:
    test_tile_source()
    {
        add("border", 0, border_pieces(0x004080FF, 0x00204080));
        add("border", 1, border_pieces(0x00FFC000, 0x00806000));
        add("misc16x16", 1, {painted(16, 16, [](int x, int y) {
                // A right-pointing arrow with a black outline.
                const int half = y < 8 ? y : 15 - y;
                if (x >= 2 && x <= 2 + half * 3 / 2 && y >= 1 && y <= 14)
                    return x == 2 + half * 3 / 2 || x == 2 ? 0x00000000u : 0x00FFFFFFu;
                return 0xFF000000u;
            })});
        add("faces", 0, {painted(40, 48, [](int x, int y) {
                const int dx = x - 20, dy = y - 20;
                // A head of radius 12 around (20, 20), with eyes around (16, 17) and (24, 17).
                if (dx * dx + dy * dy <= 144)
                    return (dx + 4) * (dx + 4) + (dy + 3) * (dy + 3) <= 4 ||
                                   (dx - 4) * (dx - 4) + (dy + 3) * (dy + 3) <= 4
                               ? 0x00202020u
                               : 0x00F0C090u;
                if (y >= 34)
                    return 0x003060C0u;
                return 0x00406030u;
            })});
    }

    std::shared_ptr<const quorvin::ui_tile> tile(const std::string& tileset, int index) override
    {
        // Misses count too, as do lookups through get().
        ++lookups;
        const auto found = tiles_.find({tileset, index});
        return found == tiles_.end() ? nullptr : found->second;
    }

    // The bare pointer stays valid as long as the source, whose map keeps the tile alive.
    const quorvin::ui_tile* get(const std::string& tileset, int index) { return tile(tileset, index).get(); }

    std::vector<tile_draw> draws;
    int lookups = 0;

private:
    void add(const std::string& tileset, int index, std::vector<mirrorpane::bitmap> frames)
    {
        tiles_[{tileset, index}] = std::make_shared<test_tile>(tileset, index, std::move(frames), draws);
    }

    std::map<std::pair<std::string, int>, std::shared_ptr<test_tile>> tiles_;
};

} // namespace corvane::test
