#pragma once
// A contact sheet of a tileset: every tile in a labelled row, each frame drawn
// as the tile shows it (the frame's mirroring and quarter turn applied) over a
// checkerboard, so that a person can look at the art.

#include "engine/game/tileset_file.hpp"
#include "util/image/multi_array.hpp"

#include <string>

namespace corvane::mktileset {

// One frame's image as the frame bits show it, drawn with no flags of its own:
// the image number's image, mirrored and turned; empty for an empty frame or
// an image number beyond the tileset's images.
multi_array<unsigned int, 2> frame_picture(const quorvin::tileset_contents& tileset, std::uint16_t frame);

// The sheet: a title line, then the tiles in reading order, each its number
// over its frames (a frame shown for several ticks in a row appears once,
// labelled "xTICKS" below). font is the 2048 bytes of an 8 × 8 bitmap font for
// the labels.
multi_array<unsigned int, 2> render_contact_sheet(const quorvin::tileset_contents& tileset, const std::string& title,
                                                  const std::string& font);

} // namespace corvane::mktileset
