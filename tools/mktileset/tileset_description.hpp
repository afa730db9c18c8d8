#pragma once
// The text description from which mktileset builds a tileset: the tile size,
// the PNG sheets whose cells become the images, and the tiles with their frames.
//
//   # a comment
//   size 32 32                  tile width and height in pixels
//   sheet cave                  the sheet cave.png, cut into cells in reading order;
//   sheet glow count 3          ...only its first 3 cells
//   tile 0 rock 1               tile 0, named rock, one frame: image 1
//   tile 1 torch 2-5 4 3        frames 2 3 4 5 4 3 (images are numbered from 1)
//   tile 2 arch 7x 7y 7t 0      frame suffixes: x mirrors horizontally, y
//                               vertically, t turns a quarter; 0 is an empty frame
//   tile 3 door 9 attribute=2   the tile's attribute byte
//   tiles 4-9 from 10           tiles 4..9, each the one image 10..15
//
// Tile names are optional; tile maps may refer to tiles by them.

#include "engine/game/tileset_file.hpp"
#include "util/image/multi_array.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane::mktileset {

struct sheet_entry {
    std::string name;
    int count = -1; // -1: every cell
    int line = 0;
};

struct tile_entry {
    int number = 0;
    std::string name;
    std::vector<std::uint16_t> frames;
    std::uint8_t attribute = 0;
    int line = 0;
};

struct tileset_description {
    std::string file; // for messages
    int tile_width = 0;
    int tile_height = 0;
    std::vector<sheet_entry> sheets;
    std::vector<tile_entry> tiles;
    std::map<std::string, int> names; // tile number by name
};

// Parses the text; errors throw corvane::data_error "FILE:LINE: ...".
tileset_description parse_tileset_description(const std::string& text, const std::string& file);

// Gives the decoded pixels (engine pixels) of a sheet by its name.
using sheet_loader = std::function<multi_array<unsigned int, 2>(const std::string& name)>;

// Cuts the sheets into images and builds the tileset (current version).
// Throws corvane::data_error for a sheet whose size is not a multiple of the
// tile size, a frame naming a missing image and the like.
quorvin::tileset_contents build_tileset(const tileset_description& description, const sheet_loader& load_sheet);

} // namespace corvane::mktileset
