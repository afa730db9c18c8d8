#include "util/lzma.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>
#include <lzma.h>

#include <algorithm>
#include <new>

namespace corvane {

namespace {

// False to go on, true at the end of the data; throws for every failure.
bool handle_lzma_return_code(lzma_ret code)
{
    switch (code) {
    case LZMA_OK: return false;
    case LZMA_STREAM_END: return true;
    case LZMA_MEM_ERROR: BOOST_THROW_EXCEPTION(std::bad_alloc());
    case LZMA_MEMLIMIT_ERROR:
        BOOST_THROW_EXCEPTION(data_error("Compressed file needs more memory to decompress than allowed"));
    case LZMA_FORMAT_ERROR: BOOST_THROW_EXCEPTION(data_error("The input is not in the .xz format"));
    case LZMA_OPTIONS_ERROR: BOOST_THROW_EXCEPTION(data_error("Unsupported compression options"));
    case LZMA_DATA_ERROR: BOOST_THROW_EXCEPTION(data_error("Compressed file is corrupt"));
    case LZMA_BUF_ERROR: BOOST_THROW_EXCEPTION(data_error("Compressed file is truncated or otherwise corrupt"));
    case LZMA_UNSUPPORTED_CHECK: BOOST_THROW_EXCEPTION(error("Specified integrity check is not supported"));
    default: BOOST_THROW_EXCEPTION(error("Unknown error, possibly a bug"));
    }
}

// Releases the coder's state on every way out.
struct coder_guard {
    lzma_stream& strm;
    ~coder_guard() { lzma_end(&strm); }
};

constexpr std::size_t min_output_step = 64 * 1024;

// The first allocation trusts a declared size only up to this multiple of the input.
constexpr std::uint64_t max_hint_ratio = 64;

// The uncompressed size that the indexes of the concatenated streams declare, read
// from the end backwards; 0 when they cannot be read. Only a hint for the first
// allocation: the decoder checks everything itself.
std::uint64_t declared_size(const std::string& compressed)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t pos = compressed.size();
    std::uint64_t total = 0;
    while (pos > 0) {
        // Stream padding: zero bytes in groups of four.
        while (pos >= 4 && data[pos - 1] == 0 && data[pos - 2] == 0 && data[pos - 3] == 0 && data[pos - 4] == 0)
            pos -= 4;
        if (pos < 2 * LZMA_STREAM_HEADER_SIZE)
            return 0;
        lzma_stream_flags footer;
        if (lzma_stream_footer_decode(&footer, data + pos - LZMA_STREAM_HEADER_SIZE) != LZMA_OK ||
            footer.backward_size > pos - 2 * LZMA_STREAM_HEADER_SIZE)
            return 0;
        const std::size_t index_end = pos - LZMA_STREAM_HEADER_SIZE;
        std::size_t in_pos = index_end - static_cast<std::size_t>(footer.backward_size);
        lzma_index* index = nullptr;
        std::uint64_t memlimit = lzma_memory_limit;
        if (lzma_index_buffer_decode(&index, &memlimit, nullptr, data, &in_pos, index_end) != LZMA_OK)
            return 0;
        const std::uint64_t size = lzma_index_uncompressed_size(index);
        const std::uint64_t stream_size = lzma_index_stream_size(index);
        lzma_index_end(index, nullptr);
        if (stream_size > pos || size > UINT64_MAX - total)
            return 0;
        total += size;
        pos -= static_cast<std::size_t>(stream_size);
    }
    return total;
}

} // namespace

void lzma_decompress(const std::string& compressed, std::string& out, std::uint64_t max_output)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    handle_lzma_return_code(lzma_stream_decoder(&strm, lzma_memory_limit, LZMA_CONCATENATED));
    coder_guard guard{strm};

    // One byte more than allowed may be produced, so that passing the cap shows.
    const std::uint64_t window_limit = max_output == lzma_no_output_limit ? max_output : max_output + 1;
    std::string result;
    std::size_t produced = 0;

    strm.next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    strm.avail_in = compressed.size();
    for (;;) {
        if (produced == result.size()) {
            if (produced >= window_limit)
                BOOST_THROW_EXCEPTION(data_error("Decompressed data is larger than allowed"));
            // First the declared size (within reason) or a guess that fits typical
            // ratios; then grow geometrically.
            const auto in_size = static_cast<std::uint64_t>(compressed.size());
            std::uint64_t want;
            if (result.empty()) {
                const std::uint64_t hint = std::min(declared_size(compressed), max_hint_ratio * in_size);
                // One byte of room past the declared end lets the decoder reach the
                // end of the stream without another allocation.
                want = hint > 0 ? hint + 1 : std::max<std::uint64_t>(min_output_step, 4 * in_size);
            } else {
                want = std::max<std::uint64_t>(min_output_step, 2 * static_cast<std::uint64_t>(result.size()));
            }
            want = std::min(want, window_limit);
            result.resize(static_cast<std::size_t>(want));
            strm.next_out = reinterpret_cast<std::uint8_t*>(result.data()) + produced;
            strm.avail_out = result.size() - produced;
        }
        const lzma_ret code = lzma_code(&strm, LZMA_FINISH);
        produced = result.size() - strm.avail_out;
        if (handle_lzma_return_code(code))
            break;
    }
    if (produced > max_output)
        BOOST_THROW_EXCEPTION(data_error("Decompressed data is larger than allowed"));
    result.resize(produced);
    out.swap(result);
}

std::string lzma_decompress(const std::string& compressed, std::uint64_t max_output)
{
    std::string out;
    lzma_decompress(compressed, out, max_output);
    return out;
}

std::uint64_t lzma_decompress_head(const lzma_input& input, std::uint64_t head, std::string& out)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    handle_lzma_return_code(lzma_stream_decoder(&strm, lzma_memory_limit, LZMA_CONCATENATED));
    coder_guard guard{strm};

    // The output is the head at most: allocated as it grows, so that a small
    // stream declaring a large head costs what it gives.
    std::string result;
    std::size_t produced = 0;
    std::uint64_t read = 0;
    char block[16 * 1024];
    bool input_ended = false;
    while (produced < head) {
        if (strm.avail_in == 0 && !input_ended) {
            const std::size_t n = input(block, sizeof block);
            input_ended = n == 0;
            read += n;
            strm.next_in = reinterpret_cast<const std::uint8_t*>(block);
            strm.avail_in = n;
        }
        if (produced == result.size()) {
            const std::uint64_t want =
                std::min<std::uint64_t>(head, std::max<std::uint64_t>(min_output_step, 2 * std::uint64_t{produced}));
            result.resize(static_cast<std::size_t>(want));
        }
        strm.next_out = reinterpret_cast<std::uint8_t*>(result.data()) + produced;
        strm.avail_out = result.size() - produced;
        // LZMA_FINISH once the input has ended, so that a stream cut short
        // is told as such rather than waiting for more.
        const lzma_ret code = lzma_code(&strm, input_ended ? LZMA_FINISH : LZMA_RUN);
        produced = result.size() - strm.avail_out;
        if (handle_lzma_return_code(code))
            break;
    }
    result.resize(produced);
    out.swap(result);
    return read;
}

void lzma_compress(const std::string& data, std::string& out)
{
    std::string result(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t used = 0;
    handle_lzma_return_code(
        lzma_easy_buffer_encode(3, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                data.size(), reinterpret_cast<std::uint8_t*>(result.data()), &used, result.size()));
    result.resize(used);
    out.swap(result);
}

std::string lzma_compress(const std::string& data)
{
    std::string out;
    lzma_compress(data, out);
    return out;
}

} // namespace corvane
