#pragma once
// In-memory xz compression and decompression. Every failure reaches the caller as
// an exception (corvane::data_error for bad input), and the output string is only
// assigned on success.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// No cap on the decompressed size.
inline constexpr std::uint64_t lzma_no_output_limit = UINT64_MAX;
// The decoder's memory limit (dictionary and state), whatever the input asks for.
inline constexpr std::uint64_t lzma_memory_limit = 256ull * 1024 * 1024;

// Decompresses one or more concatenated .xz streams into `out`. Throws
// corvane::data_error when the input is not .xz, is truncated or corrupt, needs
// more decoder memory than lzma_memory_limit, or decompresses to more than
// `max_output` bytes; `out` is then left as it was.
void lzma_decompress(const std::string& compressed, std::string& out, std::uint64_t max_output = lzma_no_output_limit);
std::string lzma_decompress(const std::string& compressed, std::uint64_t max_output = lzma_no_output_limit);

// Gives the next bytes of a compressed input into the buffer (at most its
// size): their count, 0 at the input's end.
using lzma_input = std::function<std::size_t(char* buffer, std::size_t size)>;

// Decompresses only the first `head` bytes of the .xz streams that `input`
// gives, reading no more of the input than they need (the rest is neither read
// nor inflated): `out` holds `head` bytes, or all the streams give when they
// give fewer. Returns the input bytes read. Throws corvane::data_error as
// lzma_decompress does for input that is not .xz, is corrupt, or ends in the
// middle of a stream.
std::uint64_t lzma_decompress_head(const lzma_input& input, std::uint64_t head, std::string& out);

// The preset mkres packs with, and xz's own default (what another packer
// makes at default settings).
inline constexpr int lzma_mkres_preset = 3;
inline constexpr int lzma_default_preset = 6;

// Compresses into one .xz stream (CRC64 check) at `preset` (0 to 9).
void lzma_compress(const std::string& data, std::string& out, int preset = lzma_mkres_preset);
std::string lzma_compress(const std::string& data, int preset = lzma_mkres_preset);

// Walking an .xz input's headers -----------------------------------------------------------------

// What the .xz streams of an input hold, told by the headers of their blocks
// and LZMA2 chunks without inflating them. xz stores a chunk it cannot
// shrink as it is (recorded sound, Opus, packed samples, noise), which
// inflates as a copy; the rest it codes.
struct xz_chunks {
    // The bytes the stored chunks give, as many as they store.
    std::uint64_t copied = 0;
    // The bytes the coded chunks give, and what they store (their headers
    // included).
    std::uint64_t coded = 0;
    std::uint64_t coded_stored = 0;
    // What the coded chunks store, weighed by how little xz shrank each
    // (xz_chunk_weighed in util/load_rates.hpp): a chunk xz shrank little
    // holds literals, decoded a bit at a time, where one it shrank well
    // holds matches.
    std::uint64_t coded_stored_weighed = 0;
    // What the chunks hold past their own headers: what xz made of the bytes
    // it was given. The rest of the input is the format's framing, of which
    // it allows any amount: the streams' headers, indexes and padding, the
    // blocks' headers, padding and checks, the chunks' headers.
    std::uint64_t data = 0;
    // The headers walked (streams', blocks' and chunks') and the reads of the
    // input the walk made.
    std::uint64_t headers = 0;
    std::uint64_t reads = 0;
    // False when the walk stopped at one of its bounds: what lies past it is
    // not counted above.
    bool complete = true;
};

// How far a walk goes: past either bound it stops (xz_chunks::complete).
struct xz_walk_bounds {
    // Headers of streams, blocks and chunks.
    std::uint64_t headers = 0;
    // Reads of the input, of 4 KiB at most each.
    std::uint64_t reads = 0;
};

// Reads `size` bytes of the input from `offset` into the buffer: all of
// them, or it throws.
using lzma_input_at = std::function<void(std::uint64_t offset, char* buffer, std::size_t size)>;

// Walks the headers of the .xz streams of an input of `input_size` bytes
// (streams, blocks, chunks), reading 4 KiB where each stands and nothing of
// what their chunks hold, within `most` headers and reads (so that what a
// walk costs is bounded whatever the input: padding and tiny blocks or
// streams are read through in order). A block whose filters are more than
// LZMA2 alone counts all its chunks as coded. Throws corvane::data_error for
// headers no xz reader takes (damaged, cut short, sizes that do not add up),
// naming the fault and where it lies. It does not check what a decoder
// checks past the headers (the index's records, the blocks' checks).
xz_chunks lzma_walk_chunks(const lzma_input_at& input, std::uint64_t input_size, xz_walk_bounds most);

} // namespace corvane
