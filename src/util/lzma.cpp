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
    case LZMA_OK:
        return false;
    case LZMA_STREAM_END:
        return true;
    case LZMA_MEM_ERROR:
        BOOST_THROW_EXCEPTION(std::bad_alloc());
    case LZMA_MEMLIMIT_ERROR:
        BOOST_THROW_EXCEPTION(data_error("Compressed file needs more memory to decompress than allowed"));
    case LZMA_FORMAT_ERROR:
        BOOST_THROW_EXCEPTION(data_error("The input is not in the .xz format"));
    case LZMA_OPTIONS_ERROR:
        BOOST_THROW_EXCEPTION(data_error("Unsupported compression options"));
    case LZMA_DATA_ERROR:
        BOOST_THROW_EXCEPTION(data_error("Compressed file is corrupt"));
    case LZMA_BUF_ERROR:
        BOOST_THROW_EXCEPTION(data_error("Compressed file is truncated or otherwise corrupt"));
    case LZMA_UNSUPPORTED_CHECK:
        BOOST_THROW_EXCEPTION(error("Specified integrity check is not supported"));
    default:
        BOOST_THROW_EXCEPTION(error("Unknown error, possibly a bug"));
    }
}

// Releases the coder's state on every way out.
struct coder_guard {
    lzma_stream& strm;
    ~coder_guard() { lzma_end(&strm); }
};

constexpr std::size_t min_output_step = 64 * 1024;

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
            // Grow geometrically, starting from a guess that fits typical ratios.
            std::uint64_t want = std::max<std::uint64_t>({min_output_step, 4 * static_cast<std::uint64_t>(compressed.size()),
                                                          2 * static_cast<std::uint64_t>(result.size())});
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

void lzma_compress(const std::string& data, std::string& out)
{
    std::string result(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t used = 0;
    handle_lzma_return_code(lzma_easy_buffer_encode(3, LZMA_CHECK_CRC64, nullptr,
                                                    reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                                    reinterpret_cast<std::uint8_t*>(result.data()), &used, result.size()));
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
