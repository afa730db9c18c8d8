/*
 * Turns a command line into one of three jobs and reduces every outcome to an exit status. Each
 * job reads its inputs whole, works in memory and leaves by exception on failure, so run is the
 * one place where errors are printed. Building goes from description text to parsed description to
 * tileset contents to file bytes; the other two jobs start from a finished tileset file and go
 * through the engine's reader.
 */
#include "mktileset.hpp"
#include "tool_files.hpp"

#include "contact_sheet.hpp"
#include "tileset_description.hpp"
#include "tileset_writer.hpp"

#include "core/error.hpp"
#include "engine/game/tileset_file.hpp"
#include "util/image/png.hpp"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>

#include <fstream>
#include <iterator>

namespace corvane::mktileset {

namespace bfs = boost::filesystem;

namespace {

const char* const usage_text = "usage: mktileset build DESCRIPTION SHEET_FOLDER OUTPUT\n"
                               "       mktileset dump TILESET\n"
                               "       mktileset sheet TILESET FONT OUTPUT.png\n";

using tools::describe;
using tools::read_file;
using tools::write_file;

void build(const bfs::path& description_file, const bfs::path& sheets, const bfs::path& output)
{
    const auto description = parse_tileset_description(read_file(description_file), description_file.string());
    // The loader is called back once for each sheet entry, so a sheet is decoded only when its
    // turn to be cut comes.
    const auto tileset = build_tileset(description, [&](const std::string& name) {
        const bfs::path file = sheets / (name + ".png");
        try {
            return decode_png(read_file(file));
        } catch (const data_error& e) {
            // The decoder is handed bytes, not a path, so the PNG's path is put in front here to
            // show which sheet failed.
            BOOST_THROW_EXCEPTION(data_error(file.string() + ": " + describe(e)));
        }
    });
    // The bytes are complete before write_file is called, so a description or sheet error leaves
    // the output path untouched.
    write_file(output, write_tileset_file(tileset));
}

void dump(const bfs::path& file, std::ostream& out)
{
    const auto t = quorvin::read_tileset_file(file.stem().string(), read_file(file));
    out << "version " << t.version << ", tiles of " << t.tile_width << " x " << t.tile_height << ", " << t.images.size()
        << " images, " << t.tiles.size() << " tile slots\n";
    for (std::size_t n = 0; n < t.tiles.size(); ++n) {
        // Empty slots print nothing, but n still counts them, so the printed numbers stay the real
        // tile numbers.
        if (!t.tiles[n])
            continue;
        out << "tile " << n << ":";
        for (std::uint16_t f : t.tiles[n]->frames) {
            // Prints a frame in the description's own notation: image 7 with both mirror bits set
            // comes out as "7xy".
            out << ' ' << (f & quorvin::frame_image_mask);
            if (f & quorvin::frame_mirror_x)
                out << 'x';
            if (f & quorvin::frame_mirror_y)
                out << 'y';
            if (f & quorvin::frame_turn)
                out << 't';
        }
        if (t.tiles[n]->attribute)
            out << " attribute=" << int(t.tiles[n]->attribute);
        out << '\n';
    }
}

void sheet(const bfs::path& file, const bfs::path& font, const bfs::path& output)
{
    const std::string name = file.stem().string();
    const auto t = quorvin::read_tileset_file(name, read_file(file));
    const std::string title = "tileset \"" + name + "\": " + std::to_string(t.tile_width) + " x " +
                              std::to_string(t.tile_height) + ", " + std::to_string(t.images.size()) + " images";
    image_properties properties;
    // A fixed time, so that the same tileset always gives the same file.
    properties.modification_time = boost::posix_time::ptime(boost::gregorian::date(2000, 1, 1));
    write_file(output, encode_png(render_contact_sheet(t, title, read_file(font)), properties));
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        // The size is tested first, so args[0] is never read from an empty list.
        if (args.size() == 4 && args[0] == "build") {
            build(args[1], args[2], args[3]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "dump") {
            dump(args[1], out);
            return 0;
        }
        if (args.size() == 4 && args[0] == "sheet") {
            sheet(args[1], args[2], args[3]);
            return 0;
        }
    } catch (const std::exception& e) {
        err << "mktileset: " << describe(e) << '\n';
        return 1;
    }
    // Reached for an unknown command and for a known one with the wrong number of arguments.
    err << usage_text;
    return 2;
}

} // namespace corvane::mktileset
