/*
 * Turns a text map source into a binary tile map, or prints such a file cell by cell. Building
 * first finds which tileset the source names, loads its description if there is one, then lets
 * build_map resolve tile names through it before the result is encoded and written. Dumping goes
 * through the engine's reader instead. Both report failure by throwing, which run turns into one
 * message and exit status 1.
 */
#include "mkmap.hpp"
#include "tool_files.hpp"

#include "map_source.hpp"
#include "tile_map_writer.hpp"
#include "tileset_description.hpp"

#include "core/error.hpp"
#include "engine/game/tile_map_file.hpp"

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>

#include <fstream>
#include <iomanip>
#include <iterator>

namespace corvane::mkmap {

namespace bfs = boost::filesystem;

namespace {

const char* const usage_text = "usage: mkmap build SOURCE TILESET_DESCRIPTION_FOLDER OUTPUT\n"
                               "       mkmap dump MAP\n";

using tools::describe;
using tools::read_file;
using tools::write_file;

void build(const bfs::path& source, const bfs::path& descriptions, const bfs::path& output)
{
    const std::string text = read_file(source);
    // Tile names come from the description of the tileset the map names, when there is one.
    mktileset::tileset_description description;
    const bfs::path description_file = descriptions / (source_tileset(text) + ".txt");
    const bool named = bfs::exists(description_file);
    if (named)
        description = mktileset::parse_tileset_description(read_file(description_file), description_file.string());
    const auto map = build_map(text, source.string(), [&](const std::string& name) -> std::optional<int> {
        // With no description file the map of names is still empty, so a name yields nullopt and
        // build_map decides what that means.
        if (auto it = description.names.find(name); named && it != description.names.end())
            return it->second;
        return std::nullopt;
    });
    // The map is built and encoded before the output is touched, so a source that fails to parse
    // leaves an earlier output as it was.
    write_file(output, write_tile_map_file(map));
}

void dump(const bfs::path& file, std::ostream& out)
{
    const auto m = quorvin::read_tile_map_file(file.stem().string(), read_file(file));
    out << "tileset " << m.tileset << ", " << m.width << " x " << m.height << " cells\n";
    for (int r = 0; r < m.height; ++r) {
        for (int c = 0; c < m.width; ++c) {
            // Cells lie row by row: in a map 10 wide, column 3 of row 2 is cell 23.
            const auto& cell = m.cells[std::size_t(c) + std::size_t(r) * std::size_t(m.width)];
            // The int conversions print the small fields as numbers rather than characters.
            out << (c ? " " : "") << cell.layers[0] << '/' << cell.layers[1] << '/' << cell.layers[2] << '/'
                << cell.layers[3] << ':' << int(cell.map_code) << ':' << int(cell.solidity) << ':'
                << int(cell.tile_flags) << ':' << int(cell.front_split);
        }
        out << '\n';
    }
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        if (args.size() == 4 && args[0] == "build") {
            build(args[1], args[2], args[3]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "dump") {
            dump(args[1], out);
            return 0;
        }
    } catch (const std::exception& e) {
        err << "mkmap: " << describe(e) << '\n';
        return 1;
    }
    err << usage_text;
    return 2;
}

} // namespace corvane::mkmap
