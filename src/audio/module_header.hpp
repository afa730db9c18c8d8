#pragma once
// What a tracker module's own headers tell of the player built from it, read
// before the player is: the memory the player will hold and the work of
// building it, so that a module whose player would pass its bound is refused
// without being built, and the build is charged before it is made.
//
// The game's music is Impulse Tracker modules. Bytes that are no such module
// (another format, or a packed container, which may unpack to anything) are
// refused: libopenmpt would take them as something these headers cannot
// bound, and so are the modules of OpenMPT's own format, which wear the same
// magic (a tracker version from 0x889 to 0xFFF) and may carry their patterns
// in a form these headers do not tell. Every count, size and offset is
// checked against the file's bytes before it is followed; what the player
// holds is computed in 64 bits from what the headers declare, never from
// what the file's bytes happen to give.
//
// The headers can be read from the file's first bytes alone
// (read_module_head), before the whole is read: the tables, the sample and
// pattern headers and the chunks between the tables and the first of them
// lie before the samples' data in the files trackers write.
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
// After the tables, up to the first offset they give (or the song message's,
// with special bit 0), as libopenmpt 0.6 reads them: the edit history's u16
// count and entries (only where they end before that offset), 4896 bytes of
// MIDI configuration (flags bit 7 or special bit 3), "PNAM" and "CNAM"
// chunks (u32 length, then 32-byte pattern names and 20-byte channel names:
// a channel named is a channel every row keeps), then chunks of a four-byte
// code and a u32 length, up to an "IMPI", "IMPS", "XTPM" or "STPM" code or
// one longer than what is left. "FX00" to "FX99" and "F100" to "F249" are the
// effect plugins of those slots: 128 bytes of information (u32 type, u32 id,
// a routing byte, ..., at 0x40 the library's name of 64 bytes), then u32
// length and the plugin's parameters, then u32 length and further fields.
// The plugins libopenmpt plays itself (its emulations of the DirectX effects
// and its own echoes) are made by their type and id, else by the library's
// name; a plugin of another library is not made.
// Song extensions ("STPM", after the samples' data, which OpenMPT writes):
// fields of a four-byte code, a u16 length and a value; "C..." (stored
// "...C") gives the channels every row keeps, up to 127.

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
    // The widest row the player keeps in every pattern: the widest the cells
    // address (1 to 64, or 127 when a cell addresses a channel past 64), or
    // wider where channels are named or the song extensions declare more.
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
    // The effect plugins the player makes and plays (libopenmpt's own), the
    // memory they hold once they play (their delay lines), and their
    // rendering: nanoseconds of one core's work for each second of music.
    std::uint32_t plugins = 0;
    std::uint64_t plugin_bytes = 0;
    load_cost plugin_render = 0;
    // Whether the player is made without its plugins (audio/module.hpp
    // decides it from the bounds); player_bytes then counts none of them.
    bool plugins_left_out = false;
};

// What the first bytes of a module tell (read_module_head).
struct module_head {
    // Once `needed` is 0: the shape the headers tell, all of it but what
    // only the whole file tells (song extensions, which may widen the rows):
    // a player of the file holds no less.
    module_shape shape;
    // The first bytes of the file the headers lie in, more than were given;
    // 0 once the headers were read.
    std::uint64_t needed = 0;
};

// The first bytes worth reading of a module to find its headers: the headers
// of the files trackers write lie in them, but for many patterns.
inline constexpr std::uint64_t first_module_head_bytes = std::uint64_t{64} << 10;

// The most rows a pattern may have: the player leaves a longer one out.
inline constexpr std::uint32_t most_pattern_rows = 1024;
// The widest row a cell's 7 channel bits can address.
inline constexpr std::uint32_t most_module_channels = 127;

// The shape of the module in `bytes`; data_error "Invalid tracker module: "
// with the fault for bytes that are no whole Impulse Tracker module.
module_shape read_module_shape(std::string_view bytes);
// The headers of a module of `file_bytes` bytes read from `head`, its first
// bytes: refused as read_module_shape refuses them (a header past the file's
// bytes too), or, where a header lies past the head, how many first bytes
// they need.
module_head read_module_head(std::string_view head, std::uint64_t file_bytes);

// The most memory the player of a module of that shape holds, in bytes: its
// fixed part, its samples unpacked, its instruments, its patterns' cells,
// its plugins unless they are left out and what it may copy of the file
// besides (names, the song's message, the plugins' parameters).
std::uint64_t player_bytes(const module_shape& shape);
// The work of building the player: its set-up, reading the file, the memory
// it fills, its patterns' cells and the values it unpacks, at the module
// rates of load_rates (util/load_rates.hpp).
load_cost player_cost(const module_shape& shape);

} // namespace corvane::audio
