// xz decompression of arbitrary bytes: only corvane::data_error may escape, the
// output stays within its cap, and what decodes survives a round trip. The
// walk of the headers, whatever the bytes, reads only within the input and
// within its bounds, ends only in a data_error, and counts no more data than
// the input holds; of what decodes, it never tells damage, and when it walks
// it whole, tells as many bytes as the streams give.

#include "util/lzma.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const auto within = [&input](std::uint64_t offset, char* buffer, std::size_t n) {
        if (offset > input.size() || input.size() - offset < n || n > 4096)
            std::abort();
        std::copy_n(input.data() + offset, n, buffer);
    };
    // Room for every header of a small input, and for stopping inside a
    // large one.
    const corvane::xz_walk_bounds most{64 + size / 16, 8 + size / 1024};
    std::optional<corvane::xz_chunks> chunks;
    try {
        chunks = corvane::lzma_walk_chunks(within, size, most);
    } catch (const corvane::data_error&) {
    }
    if (chunks && (chunks->reads > most.reads || chunks->headers > most.headers || chunks->data > size ||
                   chunks->coded_stored > size || chunks->coded_stored_weighed > chunks->coded_stored))
        std::abort();

    const std::uint64_t cap = 64 * static_cast<std::uint64_t>(size) + 65536;
    std::string out = "sentinel";
    try {
        corvane::lzma_decompress(input, out, cap);
    } catch (const corvane::data_error&) {
        if (out != "sentinel")
            std::abort();
        return 0;
    }
    if (out.size() > cap || !chunks)
        std::abort();
    if (chunks->complete && chunks->copied + chunks->coded != out.size())
        std::abort();
    // At the fastest preset: its encoder is set up at each run.
    if (corvane::lzma_decompress(corvane::lzma_compress(out, 0)) != out)
        std::abort();
    return 0;
}
