#include "util/lzma.hpp"

#include "core/error.hpp"
#include "util/load_rates.hpp"

#include <boost/throw_exception.hpp>
#include <lzma.h>

#include <algorithm>
#include <cstdio>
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

void lzma_compress(const std::string& data, std::string& out, int preset)
{
    std::string result(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t used = 0;
    handle_lzma_return_code(lzma_easy_buffer_encode(static_cast<std::uint32_t>(preset), LZMA_CHECK_CRC64, nullptr,
                                                    reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                                    reinterpret_cast<std::uint8_t*>(result.data()), &used,
                                                    result.size()));
    result.resize(used);
    out.swap(result);
}

std::string lzma_compress(const std::string& data, int preset)
{
    std::string out;
    lzma_compress(data, out, preset);
    return out;
}

namespace {

// "Damaged xz stream: FAULT".
[[noreturn]] void damaged_xz(const std::string& fault)
{
    BOOST_THROW_EXCEPTION(data_error("Damaged xz stream: " + fault));
}

// Thrown inside the walk where it reaches one of its bounds: it stops there,
// incomplete.
struct walk_bound_reached {};

// The walk's view of its input: a window of 4 KiB read where the walk
// stands, so that the headers of a run of small chunks take one read and a
// chunk's bytes, skipped, none. It counts the reads and the headers against
// the walk's bounds.
class walk_window {
public:
    walk_window(const lzma_input_at& input, std::uint64_t size, xz_walk_bounds most, xz_chunks& counts)
        : input_(input), size_(size), most_(most), counts_(counts)
    {}

    // The `n` bytes at `at` (n at most the window), which `what` needs.
    const std::uint8_t* get(std::uint64_t at, std::size_t n, const char* what)
    {
        if (at > size_ || size_ - at < n)
            damaged_xz(std::string("cut short: ") + what + " at byte " + std::to_string(at) + " needs " +
                       std::to_string(n) + " bytes, the input holds " + std::to_string(size_));
        if (at < start_ || at + n > start_ + filled_) {
            if (counts_.reads >= most_.reads)
                throw walk_bound_reached{};
            start_ = at;
            filled_ = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof window_, size_ - at));
            input_(at, reinterpret_cast<char*>(window_), filled_);
            ++counts_.reads;
        }
        return window_ + (at - start_);
    }

    // One more header (a stream's, a block's or a chunk's) walked.
    void count_header()
    {
        if (counts_.headers >= most_.headers)
            throw walk_bound_reached{};
        ++counts_.headers;
    }

    std::uint64_t size() const { return size_; }

private:
    const lzma_input_at& input_;
    std::uint64_t size_;
    xz_walk_bounds most_;
    xz_chunks& counts_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
    // Room for the largest block header (1024 bytes) and a run of chunk headers.
    std::uint8_t window_[4096];
};

// Frees an index on every way out.
struct index_guard {
    lzma_index* index;
    ~index_guard() { lzma_index_end(index, nullptr); }
};

// Walks the LZMA2 chunks of the block whose data starts at `pos`, counting
// them into `counts` (all as coded unless `lzma2_alone`): the end of its
// data, and the bytes it gives in `given`.
void walk_block_chunks(walk_window& in, std::uint64_t& pos, bool lzma2_alone, std::uint64_t& given, xz_chunks& counts)
{
    for (;;) {
        const std::uint8_t control = *in.get(pos, 1, "an LZMA2 chunk");
        if (control == 0x00) {
            ++pos;
            return;
        }
        in.count_header();
        std::uint64_t header = 0, gives = 0, holds = 0;
        if (control == 0x01 || control == 0x02) {
            // Stored as it is, with or without a reset of the dictionary.
            const std::uint8_t* h = in.get(pos, 3, "a stored chunk's header");
            header = 3;
            gives = holds = (std::uint64_t{h[1]} << 8 | h[2]) + 1;
        } else if (control >= 0x80) {
            // Coded; a new state's properties take a byte more.
            header = control >= 0xC0 ? 6 : 5;
            const std::uint8_t* h = in.get(pos, std::size_t(header), "a coded chunk's header");
            gives = (std::uint64_t{control & 0x1Fu} << 16 | std::uint64_t{h[1]} << 8 | h[2]) + 1;
            holds = (std::uint64_t{h[3]} << 8 | h[4]) + 1;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", control);
            damaged_xz(std::string("LZMA2 chunk of control byte ") + code + " at byte " + std::to_string(pos));
        }
        if (in.size() - pos < header + holds)
            damaged_xz("cut short: a chunk at byte " + std::to_string(pos) + " holds " + std::to_string(holds) +
                       " bytes, the input ends at " + std::to_string(in.size()));
        if (control < 0x80 && lzma2_alone) {
            counts.copied += gives;
        } else {
            counts.coded += gives;
            counts.coded_stored += header + holds;
            counts.coded_stored_weighed += xz_chunk_weighed(gives, header + holds);
        }
        counts.data += holds;
        given += gives;
        pos += header + holds;
    }
}

// Walks the stream whose header starts at `pos`, to its footer's end.
void walk_stream(walk_window& in, std::uint64_t& pos, xz_chunks& counts)
{
    const std::uint64_t input_size = in.size();
    in.count_header();
    lzma_stream_flags flags;
    if (lzma_stream_header_decode(&flags, in.get(pos, LZMA_STREAM_HEADER_SIZE, "a stream header")) != LZMA_OK)
        damaged_xz("no stream header at byte " + std::to_string(pos));
    pos += LZMA_STREAM_HEADER_SIZE;
    const std::uint64_t check = lzma_check_size(flags.check);
    index_guard index{lzma_index_init(nullptr)};
    if (!index.index)
        BOOST_THROW_EXCEPTION(std::bad_alloc());
    for (;;) {
        const std::uint64_t block_at = pos;
        const std::uint8_t first = *in.get(pos, 1, "a block header");
        if (first == 0x00)
            break; // the index follows the last block
        in.count_header();
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block block{};
        block.version = 1;
        block.check = flags.check;
        block.filters = filters;
        block.header_size = lzma_block_header_size_decode(first);
        if (lzma_block_header_decode(&block, nullptr, in.get(pos, block.header_size, "a block header")) != LZMA_OK)
            damaged_xz("block header at byte " + std::to_string(pos));
        // What a block of LZMA2 alone stores is what it gives; a filter
        // before it (delta, a branch converter) works on every byte.
        const bool lzma2_alone = filters[0].id == LZMA_FILTER_LZMA2 && filters[1].id == LZMA_VLI_UNKNOWN;
        lzma_filters_free(filters, nullptr);
        pos += block.header_size;
        const std::uint64_t data_at = pos;
        std::uint64_t given = 0;
        walk_block_chunks(in, pos, lzma2_alone, given, counts);
        const std::uint64_t data = pos - data_at;
        if ((block.compressed_size != LZMA_VLI_UNKNOWN && block.compressed_size != data) ||
            (block.uncompressed_size != LZMA_VLI_UNKNOWN && block.uncompressed_size != given))
            damaged_xz("the block at byte " + std::to_string(block_at) + " holds " + std::to_string(data) +
                       " bytes giving " + std::to_string(given) + ", not what its header declares");
        const std::uint64_t after = (4 - data % 4) % 4 + check;
        if (input_size - pos < after)
            damaged_xz("cut short: the block at byte " + std::to_string(block_at) + " ends past the input's " +
                       std::to_string(input_size) + " bytes");
        pos += after;
        if (lzma_index_append(index.index, nullptr, block.header_size + data + check, given) != LZMA_OK)
            damaged_xz("the block at byte " + std::to_string(block_at) + " makes the stream too large");
    }
    // The index lists the blocks walked (the decoder checks what it says);
    // the footer after it tells its size.
    const std::uint64_t index_size = lzma_index_size(index.index);
    if (input_size - pos < index_size)
        damaged_xz("cut short: the index at byte " + std::to_string(pos) + " needs " + std::to_string(index_size) +
                   " bytes, the input holds " + std::to_string(input_size));
    pos += index_size;
    lzma_stream_flags footer;
    if (lzma_stream_footer_decode(&footer, in.get(pos, LZMA_STREAM_HEADER_SIZE, "a stream footer")) != LZMA_OK ||
        lzma_stream_flags_compare(&flags, &footer) != LZMA_OK || footer.backward_size != index_size)
        damaged_xz("no stream footer for its " + std::to_string(index_size) + " bytes of index at byte " +
                   std::to_string(pos));
    pos += LZMA_STREAM_HEADER_SIZE;
}

} // namespace

xz_chunks lzma_walk_chunks(const lzma_input_at& input, std::uint64_t input_size, xz_walk_bounds most)
{
    xz_chunks counts;
    walk_window in(input, input_size, most, counts);
    std::uint64_t pos = 0;
    try {
        while (pos < input_size) {
            if (pos > 0) {
                // Padding after a stream: zero bytes in groups of four.
                while (input_size - pos >= 4) {
                    const std::uint8_t* p = in.get(pos, 4, "stream padding");
                    if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0)
                        break;
                    pos += 4;
                }
                if (pos == input_size)
                    break;
            }
            walk_stream(in, pos, counts);
        }
    } catch (const walk_bound_reached&) {
        counts.complete = false;
    }
    return counts;
}

} // namespace corvane
