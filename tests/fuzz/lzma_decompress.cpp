// xz decompression of arbitrary bytes: only corvane::data_error may escape, the
// output stays within its cap, and what decodes survives a round trip. The
// walk of the headers reads only within the input and, of what decodes,
// tells as many bytes as it gives.

#include "util/lzma.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::uint64_t cap = 64 * static_cast<std::uint64_t>(size) + 65536;
    std::string out = "sentinel";
    try {
        corvane::lzma_decompress(input, out, cap);
    } catch (const corvane::data_error&) {
        if (out != "sentinel")
            std::abort();
        return 0;
    }
    if (out.size() > cap)
        std::abort();
    const auto within = [&input](std::uint64_t offset, char* buffer, std::size_t n) {
        if (offset > input.size() || input.size() - offset < n)
            std::abort();
        std::copy_n(input.data() + offset, n, buffer);
    };
    const corvane::xz_chunks chunks = corvane::lzma_walk_chunks(within, input.size(), 16 + input.size() / 4096);
    if (chunks.complete && chunks.copied + chunks.coded != out.size())
        std::abort();
    if (corvane::lzma_decompress(corvane::lzma_compress(out)) != out)
        std::abort();
    return 0;
}
