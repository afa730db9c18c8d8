/*
 * Loads one level from an archive, draws it view by view into a single bitmap the size of its
 * primary map, and saves that as a PNG. run checks the argument count and turns exceptions into an
 * exit status, while shoot does the work. shoot goes through the engine's globals (the archive
 * list, the current level and the drawing target), so its steps depend on their order and two
 * calls must not overlap.
 */
#include "roomshot.hpp"

#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/bitmap.hpp"
#include "tool_files.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/image/png.hpp"

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include <memory>
#include <stdexcept>

namespace corvane::roomshot {

namespace {

const char* const usage_text = "usage: roomshot ARCHIVE AREA/ROOM OUTPUT.png\n";

void shoot(const std::string& archive, const std::string& name, const std::string& output)
{
    // get_level is given a name alone, so the archive has to be registered before it.
    if (!fs::resource_archive.add_res_archive(archive))
        throw std::runtime_error("cannot open " + archive);
    const std::shared_ptr<quorvin::Level> level = quorvin::get_level(name);
    if (!level)
        throw std::runtime_error("not a level name (AREA/ROOM): " + name);
    // The level made current with no entities, so that it draws as the game
    // draws it with its doors closed.
    quorvin::game::reset();
    quorvin::game::set_current_level(level);
    const quorvin::TileMap& primary = *level->primary_map;
    const int width = primary.width_px(), height = primary.height_px();
    mirrorpane::bitmap picture(width, height);
    // A map of 1280 by 720 takes four views, at x 0 and 640 and y 0 and 480; the lower two reach
    // 240 pixels past its bottom edge.
    for (int vy = 0; vy < height; vy += 480)
        for (int vx = 0; vx < width; vx += 640) {
            // The screen at this view, where the picture shows it.
            mirrorpane::render_context screen(picture);
            screen.translate(vx, vy);
            screen.clip(0, 0, 640, 480);
            quorvin::game_context = screen;
            quorvin::draw_context dc;
            // The view position is in 1/256 pixel: x 640 becomes 163840.
            dc.view_x = vx * 256;
            dc.view_y = vy * 256;
            level->draw(dc);
        }
    // The bitmap is local to this function, so the global target is replaced before the bitmap
    // goes away.
    quorvin::game_context = mirrorpane::render_context();
    multi_array<unsigned int, 2> pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels(x, y) = picture.pixel({x, y});
    image_properties properties;
    // A fixed time, so that the same room always gives the same file.
    properties.modification_time = boost::posix_time::ptime(boost::gregorian::date(2000, 1, 1));
    tools::write_file(output, encode_png(pixels, properties));
    // Nothing of this room or archive is left in the globals for a later call in the same process.
    quorvin::game::reset();
    quorvin::reset_level_caches();
    quorvin::clear_tile_caches();
    fs::resource_archive.clear();
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        // Any other argument count falls through to the usage text and status 2, which keeps a
        // wrong call apart from a failed drawing, status 1.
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
