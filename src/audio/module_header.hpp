#pragma once
// What a tracker module's own headers tell of the player built from it, read
// before the player is: the memory the player will hold and the work of
// building it, so that a module whose player would pass its bound is refused
// without being built, and the build is charged before it is made.
//
// The game's music is Impulse Tracker modules. Bytes that are no such module
// (another format, or a packed container, which may unpack to anything) are
// refused: libopenmpt would take them as something these headers cannot
// bound. Every count, size and offset is checked against the file's bytes
// before it is followed; what the player holds is computed in 64 bits from
// what the headers declare, never from what the file's bytes happen to give.
//
// Byte layout (little-endian; offsets from the start of the file):
//   0x00  "IMPM"
//   0x04  title[26], pattern highlight[2]
//   0x20  u16 orders, u16 instruments, u16 samples, u16 patterns
//   0x28  u16 made with, u16 compatible with, u16 flags, u16 special
//         (special bit 1: an edit history follows the offset tables)
//   0x30  global volume, mix volume, speed, tempo, separation, pitch wheel
//   0x36  u16 message length, u32 message offset, u32 reserved
//   0x40  channel pans[64], channel volumes[64]
//   0xC0  orders[orders] (a byte each), then u32 offsets of the instruments,
//         of the samples and of the patterns, then (special bit 1) a u16
//         count of 8-byte edit history entries
// A sample header (80 bytes at its offset; offset 0: none):
//   0x00  "IMPS", file name[12], 0, global volume
//   0x12  flags (bit 0 data present, 1 16-bit, 2 stereo, 3 compressed), volume
//   0x14  name[26], conversion, default pan
//   0x30  u32 length in frames, loop begin, loop end, C5 speed, sustain loop
//         begin, sustain loop end, data offset; vibrato[4]
// A pattern (at its offset; offset 0: an empty pattern of 64 rows):
//   u16 packed length, u16 rows, 4 reserved bytes, then the packed rows: a
//   byte per cell, 0 ending a row, else the channel plus one in its low bits
//   and bit 7 when a mask byte follows (else the channel's last mask holds);
//   the mask's bits 0-3 give a note, an instrument, a volume (a byte each)
//   and a command with its value (two bytes).
// An instrument (at its offset; offset 0: none): "IMPI" and its fixed fields.

#include "util/load_rates.hpp"

#include <cstdint>
#include <string_view>

namespace corvane::audio {

// What the player of a module holds, as its headers declare it.
struct module_shape {
    std::uint64_t file_bytes = 0;
    std::uint32_t orders = 0;
    std::uint32_t instruments = 0;
    std::uint32_t samples = 0;
    std::uint32_t patterns = 0;
    // The widest row the patterns address (the player keeps every pattern
    // this wide): 1 to 64, or 127 when a cell addresses a channel past 64.
    std::uint32_t channels = 1;
    // The rows of all patterns.
    std::uint64_t rows = 0;
    // The bytes the samples unpack to, and the values among them unpacked
    // from the format's compression.
    std::uint64_t sample_bytes = 0;
    std::uint64_t packed_values = 0;
    // The samples with data, and the entries of the edit history.
    std::uint32_t samples_with_data = 0;
    std::uint32_t history_entries = 0;
};

// The most rows a pattern may have: the player leaves a longer one out.
inline constexpr std::uint32_t most_pattern_rows = 1024;
// The widest row a cell's 7 channel bits can address.
inline constexpr std::uint32_t most_module_channels = 127;

// The shape of the module in `bytes`; data_error "Invalid tracker module: "
// with the fault for bytes that are no whole Impulse Tracker module.
module_shape read_module_shape(std::string_view bytes);

// The most memory the player of a module of that shape holds, in bytes: its
// fixed part, its samples unpacked, its instruments, its patterns' cells and
// what it may copy of the file besides (names, the song's message).
std::uint64_t player_bytes(const module_shape& shape);
// The work of building the player: reading the file, the memory it fills and
// the values it unpacks, at the module rates of load_rates (util/load_rates.hpp).
load_cost player_cost(const module_shape& shape);

} // namespace corvane::audio
