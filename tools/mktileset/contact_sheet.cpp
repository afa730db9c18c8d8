#include "contact_sheet.hpp"

#include <boost/format.hpp>

#include <algorithm>

namespace corvane::mktileset {

namespace {

constexpr unsigned int background = 0x00202830;
constexpr unsigned int check_dark = 0x00383F48;
constexpr unsigned int check_light = 0x00485058;
constexpr unsigned int label_colour = 0x00E8E0C8;
constexpr int margin = 8;

// Premultiplied "over".
unsigned int over(unsigned int dst, unsigned int src)
{
    const unsigned int t = src >> 24;
    if (t == 0)
        return src;
    if (t == 255)
        return dst;
    auto ch = [&](int shift) {
        const unsigned int s = (src >> shift) & 0xFF;
        const unsigned int d = (dst >> shift) & 0xFF;
        return std::min(255u, s + d * t / 255);
    };
    const unsigned int dt = dst >> 24;
    const unsigned int out_t = dt * t / 255;
    return out_t << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
}

void draw_text(multi_array<unsigned int, 2>& sheet, int x, int y, const std::string& text, const std::string& font)
{
    for (unsigned char c : text) {
        for (int r = 0; r < 8; ++r) {
            const std::size_t at = std::size_t(c) * 8 + std::size_t(r);
            const unsigned char bits = at < font.size() ? static_cast<unsigned char>(font[at]) : 0;
            for (int b = 0; b < 8; ++b) {
                if (!(bits & (1 << b)))
                    continue;
                if (sheet.contains(x + b + 1, y + r + 1))
                    sheet(x + b + 1, y + r + 1) = 0;
                if (sheet.contains(x + b, y + r))
                    sheet(x + b, y + r) = label_colour;
            }
        }
        x += 8;
    }
}

int scale_for(int w, int h)
{
    const int side = std::max(w, h);
    if (side <= 8)
        return 4;
    if (side <= 64)
        return 2;
    return 1;
}

} // namespace

multi_array<unsigned int, 2> frame_picture(const quorvin::tileset_contents& t, std::uint16_t frame)
{
    const std::size_t image = frame & quorvin::frame_image_mask;
    if (image == 0 || image > t.images.size())
        return {};
    const auto& pixels = t.images[image - 1];
    const int w = t.tile_width, h = t.tile_height;
    // With no flags of the draw's own: mirror x and y from bits 13 and 14,
    // and with bit 15 a quarter turn with mirror x inverted (which together
    // make a clockwise turn).
    const bool turn = frame & quorvin::frame_turn;
    const bool mirror_x = bool(frame & quorvin::frame_mirror_x) != turn;
    const bool mirror_y = frame & quorvin::frame_mirror_y;
    multi_array<unsigned int, 2> out(turn ? h : w, turn ? w : h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Mirror y, then mirror x, then the drawing helpers' quarter turn
            // (swap with flip_y): (x, y) -> (h - 1 - y, w - 1 - x).
            int px = mirror_x ? w - 1 - x : x;
            int py = mirror_y ? h - 1 - y : y;
            if (turn) {
                const int tx = h - 1 - py;
                py = w - 1 - px;
                px = tx;
            }
            out(px, py) = pixels[std::size_t(x) + std::size_t(y) * std::size_t(w)];
        }
    }
    return out;
}

multi_array<unsigned int, 2> render_contact_sheet(const quorvin::tileset_contents& t, const std::string& title,
                                                  const std::string& font)
{
    const int s = scale_for(t.tile_width, t.tile_height);
    const int cell = std::max(t.tile_width, t.tile_height) * s;
    const int label = 10; // a text line above and below every picture
    const int pitch = cell + margin;
    const int per_row = std::max(1, std::min(16, (1200 - margin) / pitch));
    // A run of one frame value shown for several ticks is one picture,
    // labelled with its length; a tile's pictures follow its number.
    struct run {
        std::uint16_t frame;
        int ticks;
    };
    struct placed {
        int x, y;
        run r;
        int tile; // -1 on the tile's later pictures
    };
    std::vector<placed> pictures;
    int column = 0, row = 0;
    for (std::size_t n = 0; n < t.tiles.size(); ++n) {
        if (!t.tiles[n])
            continue;
        std::vector<run> runs;
        for (std::uint16_t f : t.tiles[n]->frames) {
            if (!runs.empty() && runs.back().frame == f)
                ++runs.back().ticks;
            else
                runs.push_back({f, 1});
        }
        if (runs.empty())
            runs.push_back({0, 0});
        // A tile that fits on a row starts on a row of its own pictures' length.
        if (column > 0 && column + int(runs.size()) > per_row) {
            column = 0;
            ++row;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            pictures.push_back({column, row, runs[i], i == 0 ? int(n) : -1});
            if (++column == per_row) {
                column = 0;
                ++row;
            }
        }
    }
    const int rows = row + (column > 0 ? 1 : 0);
    int used_columns = 1;
    for (const placed& p : pictures)
        used_columns = std::max(used_columns, p.x + 1);
    const int row_height = label + cell + label + margin;
    const int header = margin * 2 + 8;
    const int width = std::max<int>(margin * 2 + int(title.size()) * 8, margin + used_columns * pitch);
    const int height = header + rows * row_height + margin;
    multi_array<unsigned int, 2> sheet(width, height);
    std::fill(sheet.elements().begin(), sheet.elements().end(), background);
    draw_text(sheet, margin, margin, title, font);
    for (const placed& p : pictures) {
        const int x = margin + p.x * pitch;
        const int y = header + p.y * row_height;
        if (p.tile >= 0)
            draw_text(sheet, x, y, std::to_string(p.tile), font);
        const int top = y + label;
        const auto picture = frame_picture(t, p.r.frame);
        // The checkerboard shows the frame's own size (the tile's, turned with it).
        const int cw = picture.empty() ? cell : picture.width() * s;
        const int ch = picture.empty() ? cell : picture.height() * s;
        for (int py = 0; py < ch; ++py)
            for (int px = 0; px < cw; ++px)
                sheet(x + px, top + py) = ((px / 8 + py / 8) & 1) ? check_light : check_dark;
        for (int py = 0; py < picture.height() * s; ++py)
            for (int px = 0; px < picture.width() * s; ++px)
                sheet(x + px, top + py) = over(sheet(x + px, top + py), picture(px / s, py / s));
        if (p.r.ticks > 1)
            draw_text(sheet, x, top + cell + 1, (boost::format("x%d") % p.r.ticks).str(), font);
    }
    return sheet;
}

} // namespace corvane::mktileset
