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

// Compresses into one .xz stream (preset 3, CRC64 check).
void lzma_compress(const std::string& data, std::string& out);
std::string lzma_compress(const std::string& data);

} // namespace corvane
