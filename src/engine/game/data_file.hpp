#pragma once
// Reading the game's data files within the table of bounds (game_bounds.hpp):
// a file past a bound of its kind is refused whole, by its reader's own error
// naming the figures, and the reader's caller leaves it out as any damaged
// file (core/data_failures.hpp).

#include "engine/script/game_bounds.hpp"

#include <cstdint>
#include <string>

namespace corvane::quorvin {

// "REFUSAL (N UNIT, at most MOST)": the fault of a count past its bound, for
// the reader's error ("Invalid tileset 'cave': more images than frames can
// name (70000 images, at most 8191)").
std::string past_bound_text(const count_bound& bound, std::uint64_t n, const char* unit);
// Reads the file of the game's data into out; one that the archive gives as
// more bytes than the bound is refused before a byte of it is read, with
// corvane::data_error "WHAT: " + past_bound_text. A missing file throws
// corvane::file_not_found as a read does.
void read_data_file(const std::string& file, std::string& out, const count_bound& bytes, const std::string& what);
// The text file of the game's data (an area, a description, a film, a table),
// read within data_text_file_bytes and normalised as archive::read_text does
// (a fault in its bytes names the file).
std::string read_data_text(const std::string& file);

} // namespace corvane::quorvin
