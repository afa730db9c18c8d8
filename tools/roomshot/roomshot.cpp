#include "roomshot.hpp"

#include "engine/game/appearance.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/bitmap.hpp"
#include "tool_files.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/image/png.hpp"

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include <array>
#include <memory>
#include <stdexcept>

namespace corvane::roomshot {

namespace {

using quorvin::token_stream;
using quorvin::token_type;

const char* const usage_text = "usage: roomshot ARCHIVE AREA/ROOM OUTPUT.png\n";

struct layer {
    std::shared_ptr<quorvin::TileMap> map;
    std::string kind; // "normal", "scroll", "static_scroll", "storm"
};

struct room {
    std::vector<layer> back, front;
    std::shared_ptr<quorvin::TileMap> primary;
    std::array<int, 16> pictures{};
    bool overland = false;
};

// The room's layers, door pictures and kind, from its block of the area file.
room read_room(const std::string& level)
{
    const auto slash = level.find('/');
    if (slash == std::string::npos)
        throw std::runtime_error("not a level name (AREA/ROOM): " + level);
    const std::string file = "areas/" + level.substr(0, slash) + ".txt";
    quorvin::token_vector tokens;
    quorvin::tokenize(fs::resource_archive.read_text_string(file), file, tokens);
    token_stream in(tokens);
    room r;
    r.pictures.fill(-1);
    const auto next_line = [](token_stream& t) {
        while (!t.at_end() && !t.is_kind(token_type::NEWLINE))
            t.advance();
        while (t.is_kind(token_type::NEWLINE))
            t.advance();
    };
    while (!in.at_end()) {
        if (!in.is_word("room")) {
            if (in.is_kind(token_type::INDENT)) {
                in.advance();
                continue;
            }
            in.skip_line();
            continue;
        }
        in.advance();
        const std::string name = in.read_word();
        in.expect_symbol(":");
        token_stream block = in.read_block();
        if (name != level.substr(slash + 1))
            continue;
        while (block.is_kind(token_type::NEWLINE))
            block.advance();
        while (!block.at_end()) {
            const std::string command = block.read_word();
            if (command == "layer") {
                layer l{quorvin::get_tile_map(block.read_word()), block.read_word()};
                if (l.kind == "primary")
                    r.primary = l.map;
                else
                    (r.primary ? r.front : r.back).push_back(l);
            } else if (command == "door") {
                const int n = block.read_int();
                while (!block.at_end() && !block.is_kind(token_type::NEWLINE)) {
                    if (block.is_word("pic")) {
                        block.advance();
                        r.pictures.at(std::size_t(n)) = block.read_int();
                    } else {
                        block.advance();
                    }
                }
            } else if (command == "overland") {
                r.overland = true;
            } else if (command == "on") {
                while (!block.is_symbol(":"))
                    block.advance();
                block.advance();
                block.read_block();
                while (block.is_kind(token_type::NEWLINE))
                    block.advance();
                continue;
            }
            next_line(block);
        }
        if (!r.primary)
            throw std::runtime_error("room without a primary layer: " + level);
        return r;
    }
    throw std::runtime_error("no such room: " + level);
}

// One layer as the game draws it for a view at (vx, vy) pixels, at frame 0.
void draw_layer(const layer& l, const quorvin::TileMap& primary, int vx, int vy)
{
    const int x = vx * 256, y = vy * 256;
    if (l.kind == "normal") {
        // A normal layer travels across its own extent while the view travels
        // across the playfield.
        int lx = x, ly = y;
        if (primary.width_px() > 640)
            lx = ((l.map->width_px() - 640) * (x / 4)) / (primary.width_px() - 640) * 4;
        if (primary.height_px() > 480)
            ly = ((l.map->height_px() - 480) * (y / 4)) / (primary.height_px() - 480) * 4;
        l.map->draw(lx, ly, 0, 0);
    } else if (l.kind == "scroll") {
        l.map->draw(x, y, 0, 0);
    } else if (l.kind == "static_scroll") {
        l.map->draw(0, 0, 0, 0);
    } else if (l.kind == "storm") {
        l.map->draw(0, 0, 0, 8);
    } else {
        l.map->draw(x, y, 0, 0);
    }
}

void shoot(const std::string& archive, const std::string& level, const std::string& output)
{
    if (!fs::resource_archive.add_res_archive(archive))
        throw std::runtime_error("cannot open " + archive);
    const room r = read_room(level);
    const quorvin::TileMap& primary = *r.primary;
    const int width = primary.width_px(), height = primary.height_px();
    mirrorpane::bitmap picture(width, height);
    // The door pictures stand on the cells of their doors.
    std::vector<std::pair<quorvin::appearance, mirrorpane::point>> doors;
    const auto& contents = primary.contents();
    for (int row = 0; row < contents.height; ++row)
        for (int col = 0; col < contents.width; ++col) {
            const int code = contents.cells[std::size_t(col + row * contents.width)].map_code;
            if (code >= 16 && code < 32 && r.pictures[std::size_t(code - 16)] >= 0)
                doors.push_back({quorvin::appearance("doors", r.pictures[std::size_t(code - 16)], 0),
                                 {col * primary.tileset()->tile_width(), row * primary.tileset()->tile_height()}});
        }
    for (int vy = 0; vy < height; vy += 480)
        for (int vx = 0; vx < width; vx += 640) {
            // The screen at this view, where the picture shows it.
            mirrorpane::render_context screen(picture);
            screen.translate(vx, vy);
            screen.clip(0, 0, 640, 480);
            quorvin::game_context = screen;
            for (const auto& l : r.back)
                draw_layer(l, primary, vx, vy);
            primary.draw(vx * 256, vy * 256, 0, r.overland ? 0 : 1);
            for (auto& [door, at] : doors)
                door.draw(at.x - vx, at.y - vy, 0, 0, 255);
            if (!r.overland)
                primary.draw(vx * 256, vy * 256, 0, 2);
            for (const auto& l : r.front)
                draw_layer(l, primary, vx, vy);
        }
    quorvin::game_context = mirrorpane::render_context();
    multi_array<unsigned int, 2> pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels(x, y) = picture.pixel({x, y});
    image_properties properties;
    // A fixed time, so that the same room always gives the same file.
    properties.modification_time = boost::posix_time::ptime(boost::gregorian::date(2000, 1, 1));
    tools::write_file(output, encode_png(pixels, properties));
    quorvin::clear_tile_caches();
    fs::resource_archive.clear();
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        if (args.size() == 3) {
            shoot(args[0], args[1], args[2]);
            out << args[1] << " -> " << args[2] << "\n";
            return 0;
        }
    } catch (const std::exception& e) {
        err << "roomshot: " << tools::describe(e) << "\n";
        return 1;
    }
    err << usage_text;
    return 2;
}

} // namespace corvane::roomshot
