#pragma once
// In-memory xz compression and decompression. Every failure reaches the caller as
// an exception (corvane::data_error for bad input), and the output string is only
// assigned on success.

#include <cstdint>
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

// Compresses into one .xz stream (preset 3, CRC64 check).
void lzma_compress(const std::string& data, std::string& out);
std::string lzma_compress(const std::string& data);

} // namespace corvane
