#pragma once
// What reading the game's data costs: the rates at which the engine charges
// the work of reading, inflating, decoding and compiling its files
// (util/data_budget.hpp holds the budgets they are charged to).

#include <algorithm>
#include <cstdint>
#include <limits>

namespace corvane {

// The cost of a read: nanoseconds of one core's work, estimated from the
// bytes and values it handles at the rates below. Each rate was measured on
// one core of the project's machines and rounded up to the slowest content
// of its kind (bench/world_bench_data.cpp, data/rates/, compares them with
// the time the reads take, on the costliest shapes of each kind), so that a
// tick's reads take no longer than their charge.
using load_cost = std::uint64_t;

namespace load_rates {
// The figures below were measured in a virtual machine whose first touch of
// new memory costs 2 to 8 ns a byte. A large read pays it for each byte it
// makes (its file's bytes, an inflater's window, the pixels and their
// display's copy), and so does a tick that reads many files, whose memory
// grows with what it keeps: the rates hold it at its slowest. A large
// buffer asks for huge pages (util/huge_pages.hpp), whose first touch costs
// a tenth of that or less where the system gives them (a painted picture of
// 4096 x 4096 is read and made at 14 to 16 ns a pixel in all, at 60 in 4 KiB
// pages): the rates do not count on them.
// A member stored raw, or a file of a folder: its digest and its copy (1.8
// to 2.3 ns), and the first touch of the bytes read (a 16 MiB member: up to
// 7.5 ns in all).
inline constexpr load_cost raw_per_byte = 8;
// A packed archive's xz member, charged by what its own stream holds (the
// headers of its blocks and chunks tell it without inflating it,
// fs::res_archive): every stored byte read as a raw member's (raw_per_byte);
// the inflater's set-up (its state, about 30 KiB, made and first touched:
// 75 us at the slowest, a few where its memory was touched before); every
// byte given (its first touch and the stream's check); and, for the chunks
// xz coded, each byte given decoded (the inflater's window touched first,
// the matches copied) and each stored byte decoded, the more where xz
// shrank its chunk little (xz_chunk_weighed: a chunk of literals decodes a
// bit at a time, one of matches a match at a time).
// A chunk xz stored as it is (what it cannot shrink: noise, samples packed
// at their widest) costs the first three alone, a copy: 5 to 8 ns a byte
// given in all, its read and digest included, charged 11, of which the raw
// read's 8. Redundant bytes (a description of which xz keeps 1%, pixels of
// one colour, a module of silence) inflate at 7 to 10 ns a byte given,
// charged 10 to 11 (a picture of few colours that xz keeps 3% of, at 4.5 to
// 6, is charged 11 too); text (25%) at 19 to 25, charged 26, a small
// member's set-up included; a painted picture (40%) at 24 to 31, charged 32;
// recorded sound, Opus, noise, and modules of recorded instruments or of
// samples packed by the format's compression (xz keeps 80 to 99% of them)
// at 57 to 67 a byte given on a quiet core, the fastest of a few reads on
// memory never touched before (a stored byte: 68 to 71 in xz's own
// streams at its default settings, 80 to 82 in mkres's), charged 65 to 77
// (71 a stored byte and 10 a byte given); busier runs of the same machine
// take up to 1.3 times as long. data/rates/xz and data/rates/inflate in
// bench/world_bench_data.cpp compare each kind's read with its charge.
inline constexpr load_cost xz_setup = 80000;
inline constexpr load_cost inflate_per_byte = 3;
inline constexpr load_cost inflate_per_coded_byte = 7;
inline constexpr load_cost inflate_per_stored_byte = 46;
inline constexpr load_cost inflate_per_weighed_byte = 17;
// A coded chunk's bytes in all, at the most its stored bytes may weigh (a
// chunk that stores as much as it gives): each stored byte, each byte given.
inline constexpr load_cost coded_per_stored_byte = raw_per_byte + inflate_per_stored_byte + inflate_per_weighed_byte;
inline constexpr load_cost coded_per_byte = inflate_per_byte + inflate_per_coded_byte;
// The walk of an xz member's headers (fs::res_archive, once a member),
// charged at the most its bounds let it make: each read of its stored bytes
// (a seek and a read of 4 KiB in the archive's file), and each header
// (a stream's, a block's or a chunk's) read from what was read.
inline constexpr load_cost xz_walk_read = 20000;
inline constexpr load_cost xz_walk_header = 1000;
// Decoding Opus: per 16-bit value made (35 to 45 ns) and per byte of the
// file (a high rate in short frames costs up to 120 ns a byte more); per
// packet (one link of 2.5 ms packets, each on a page of its own, decodes at
// 15 us a packet, 62 ns a value); and per link of a chained file, at whose
// start the decoder is set up anew (links of one 2.5 ms packet decode in 33
// to 35 us each, 19 more than the packet alone). The links and packets are
// counted by a walk of the file's pages (audio/ogg_layout.hpp).
inline constexpr load_cost opus_per_value = 45;
inline constexpr load_cost opus_per_byte = 120;
inline constexpr load_cost opus_per_packet = 2000;
inline constexpr load_cost opus_link_decoding = 15000;
// Opening an Opus file (opusfile), besides the scan of its bytes that the
// sounds charge by the byte (audio/opus_cost.hpp): each link of a chained
// file, whose headers it reads and whose end it finds, its memory touched
// first (links of one 2.5 ms packet each, 121 bytes, open with the walk of
// their pages in 2.5 to 3.9 us: 20,000 of them in 50 to 73 ms, charged 89;
// 133,334, 16 MB, in 0.36 to 0.52 s, charged 0.59, where the list of their
// links is new memory each time); and each look-up of a page's serial
// number in the list of the streams its link begins (0.18 ns: a link that
// begins 30,000 streams, 870 KB, opens in 0.16 s, as many look-ups as the
// square of its streams), charged at a quarter of a nanosecond.
// tests/audio/opus_cost_plain_test.cpp holds them to what they take, and
// data/rates/opus in bench/world_bench_data.cpp compares them.
inline constexpr load_cost opus_link_opening = 2500;
inline constexpr load_cost opus_serial_lookups_per_ns = 4;
// Lexing and compiling a text of the data (a description, an area, a film, a
// table): 60 to 85 ns a byte for a large description, whatever its names;
// or, where its tokens cost more, each token and what it makes: its place in
// the token list and the node of a script's tree it makes, memory made
// (about 150 bytes together) whose first touch is most of the work. Texts as
// dense in tokens as text can be cost 950 to 1,230 ns a token, whatever
// their shape: long sums of products ("aux0 = a*a+a-a*a..."), one list of a
// literal for each two bytes ("[1,1,...]"), parentheses nested as deep as a
// line may nest them, sums of empty strings (""+""+...); ordinary text (a
// third of a token a byte or less) costs 50 to 100 ns a byte.
inline constexpr load_cost text_per_byte = 100;
inline constexpr load_cost text_per_token = 1350;
// Making one pixel of a picture (a tileset's image, a minimap) from its file,
// the display's copy of it and its first draw included, besides reading the
// file's 4 bytes of it: 3 to 4 ns where its memory was touched before, up
// to 20 ns for a large picture, whose pixels and display's copy are new
// memory (2048 x 1024 pixels of one colour: 26 to 52 ns a pixel in all,
// its raw read included).
inline constexpr load_cost pixel = 24;
// Each pass but the first over a pixel of memory a picture's making touched
// already (a glow's rings after the first, which makes its pixels).
inline constexpr load_cost pixel_pass = 8;
// Making one image or one tile of a tileset besides its pixels (an image's
// bitmap and its first draw, a tile's place in the tileset): 80 to 340 ns an
// image, 220 to 440 ns a tile, up to 1.1 us at the first touch of their
// memory. What a tileset of thousands of tiny images or tiles costs.
inline constexpr load_cost tile_image = 1500;
// Reading a binary file of the data field by field into what the engine
// keeps of it (a tile map's cells, 12 bytes each, and the cells it keeps):
// about 1 ns a byte, read included.
inline constexpr load_cost fields_per_byte = 4;
// Building a tracker module's player (audio/module_header.hpp tells its
// shape from the file's headers before it is built), measured on memory no
// build touched before, on a quiet core (data/rates/module): its set-up
// (its fixed part made and first touched: a player of a tune of 1 KB, 1.4
// to 3 ms); each byte of the file read into it (its headers read, the bits of
// its packed samples: 1 to 2 ns); each byte it holds but its fixed part,
// its cells and what it may copy of the file, allocated and first touched
// (a recorded instrument's values copied in, 3.9 MB of them in 3.5 to 13 ms;
// an unpacked sample's; a plugin's delay lines, 2 ns); each cell of its
// patterns, as wide as its widest row (200 patterns of 64 rows of a note in
// each of 64 channels: 67 to 89 ns a cell in all); and each value unpacked from
// the format's compression besides its bytes (an 8-bit value costs 4.6 ns
// in all, a 16-bit one 7.3, past what its bits in the file cost). A large
// player is charged 1.05 to 1.5 times that; busier runs of the same machine
// take up to 1.5 times as long.
inline constexpr load_cost module_player_setup = 3'500'000;
inline constexpr load_cost module_per_byte = 1;
inline constexpr load_cost module_player_per_byte = 2;
inline constexpr load_cost module_per_cell = 100;
inline constexpr load_cost module_per_packed_value = 5;
} // namespace load_rates

// What a coded chunk that `holds` bytes giving `gives` weighs of its stored
// bytes: none where xz keeps 40% of what it gives or less (matches, most of
// them), all where it keeps 80% or more (literals), and in between in
// proportion: holds * (holds / gives - 0.4) / 0.4.
constexpr std::uint64_t xz_chunk_weighed(std::uint64_t gives, std::uint64_t holds)
{
    using wide = unsigned __int128;
    const wide g = gives, h = holds;
    if (g == 0 || 5 * h >= 4 * g)
        return holds;
    if (5 * h <= 2 * g)
        return 0;
    return static_cast<std::uint64_t>(h * (5 * h - 2 * g) / (2 * g));
}

// What a member's coded chunks weigh when nothing tells it (member_read_cost
// weighs them as one chunk).
inline constexpr std::uint64_t weighed_unknown = std::numeric_limits<std::uint64_t>::max();

// The cost of reading a member: `stored` bytes in the archive giving `size`
// bytes, read raw, or inflated when `compressed`, of which `copied` were
// chunks xz stored as they are (none known: all are charged as coded), and
// whose coded chunks weigh `weighed` (xz_chunks::coded_stored_weighed).
constexpr load_cost member_read_cost(std::uint64_t size, std::uint64_t stored, bool compressed,
                                     std::uint64_t copied = 0, std::uint64_t weighed = weighed_unknown)
{
    if (!compressed)
        return stored * load_rates::raw_per_byte;
    copied = std::min({copied, size, stored});
    const std::uint64_t coded_stored = stored - copied;
    if (weighed == weighed_unknown)
        weighed = xz_chunk_weighed(size - copied, coded_stored);
    weighed = std::min(weighed, coded_stored);
    return stored * load_rates::raw_per_byte + load_rates::xz_setup + size * load_rates::inflate_per_byte +
           (size - copied) * load_rates::inflate_per_coded_byte + coded_stored * load_rates::inflate_per_stored_byte +
           weighed * load_rates::inflate_per_weighed_byte;
}

} // namespace corvane
