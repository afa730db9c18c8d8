#pragma once
// xz streams laid out as other packers lay them out, made by liblzma's own
// encoders: every check type, a filter before LZMA2, a block for each piece
// of the input with or without its sizes in its header (as a multi-threaded
// encoder writes them, or a single-threaded one that starts a new block), and
// chunks flushed often; and blocks as small and their headers as large as the
// format allows. For tests that a reader takes what the xz format allows,
// whoever packed it, and of what walking it costs. Padding and streams one
// after another are the caller's to add (zeros in fours, concatenation).

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvane::test {

struct xz_layout {
    lzma_check check = LZMA_CHECK_CRC64;
    // The filter before LZMA2 (LZMA_FILTER_DELTA, LZMA_FILTER_X86), or none.
    lzma_vli filter = LZMA_VLI_UNKNOWN;
    // A new block after each `block_bytes` bytes given (0: one block), its
    // sizes in its header when `sized_blocks`.
    std::size_t block_bytes = 0;
    bool sized_blocks = false;
    // The chunk flushed after each `flush_bytes` bytes given (0: never).
    std::size_t flush_bytes = 0;
    std::uint32_t preset = 6;
};

inline std::string xz_made(const std::string& data, const xz_layout& layout)
{
    lzma_options_lzma lzma2{};
    if (lzma_lzma_preset(&lzma2, layout.preset))
        throw std::runtime_error("no such preset");
    lzma_options_delta delta{};
    delta.type = LZMA_DELTA_TYPE_BYTE;
    delta.dist = 4;
    lzma_filter filters[3] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    int n = 0;
    if (layout.filter != LZMA_VLI_UNKNOWN)
        filters[n++] = {layout.filter, layout.filter == LZMA_FILTER_DELTA ? &delta : nullptr};
    filters[n++] = {LZMA_FILTER_LZMA2, &lzma2};

    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret started;
    if (layout.sized_blocks) {
        lzma_mt mt{};
        mt.threads = 1;
        mt.block_size = layout.block_bytes;
        mt.filters = filters;
        mt.check = layout.check;
        started = lzma_stream_encoder_mt(&strm, &mt);
    } else {
        started = lzma_stream_encoder(&strm, filters, layout.check);
    }
    if (started != LZMA_OK)
        throw std::runtime_error("the encoder does not start");

    std::string out;
    char buffer[65536];
    const auto run = [&](lzma_action action) {
        for (;;) {
            strm.next_out = reinterpret_cast<std::uint8_t*>(buffer);
            strm.avail_out = sizeof buffer;
            const lzma_ret code = lzma_code(&strm, action);
            out.append(buffer, sizeof buffer - strm.avail_out);
            if (code == LZMA_STREAM_END || (action == LZMA_RUN && strm.avail_in == 0))
                return;
            if (code != LZMA_OK) {
                lzma_end(&strm);
                throw std::runtime_error("the encoder fails");
            }
        }
    };
    // Given piece by piece, each ending where a block ends or a chunk is
    // flushed.
    const std::size_t block = layout.sized_blocks ? 0 : layout.block_bytes;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t next = data.size();
        if (block)
            next = std::min(next, (at / block + 1) * block);
        if (layout.flush_bytes)
            next = std::min(next, (at / layout.flush_bytes + 1) * layout.flush_bytes);
        strm.next_in = reinterpret_cast<const std::uint8_t*>(data.data()) + at;
        strm.avail_in = next - at;
        run(LZMA_RUN);
        at = next;
        if (at == data.size())
            break;
        if (block && at % block == 0)
            run(LZMA_FULL_FLUSH);
        else if (layout.flush_bytes && at % layout.flush_bytes == 0)
            run(LZMA_SYNC_FLUSH);
    }
    run(LZMA_FINISH);
    lzma_end(&strm);
    return out;
}

// One stream of `data` in blocks of `block_bytes` each, each block's header
// padded to `header_size` bytes (a multiple of 4, at most 1024) and its bytes
// in one LZMA2 chunk stored as they are, with its CRC64: the most headers,
// and the largest, the format lets a stream hold for its bytes.
inline std::string xz_tiny_blocks(const std::string& data, std::size_t block_bytes, std::uint32_t header_size)
{
    lzma_stream_flags flags{};
    flags.check = LZMA_CHECK_CRC64;
    std::uint8_t frame[LZMA_STREAM_HEADER_SIZE];
    if (lzma_stream_header_encode(&flags, frame) != LZMA_OK)
        throw std::runtime_error("no stream header");
    std::string xz(reinterpret_cast<const char*>(frame), sizeof frame);
    lzma_index* index = lzma_index_init(nullptr);
    lzma_options_lzma lzma2{};
    lzma_lzma_preset(&lzma2, 0);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &lzma2}, {LZMA_VLI_UNKNOWN, nullptr}};
    for (std::size_t at = 0; at < data.size(); at += block_bytes) {
        const std::size_t n = std::min(block_bytes, data.size() - at);
        lzma_block block{};
        block.check = LZMA_CHECK_CRC64;
        block.filters = filters;
        block.compressed_size = LZMA_VLI_UNKNOWN;
        block.uncompressed_size = LZMA_VLI_UNKNOWN;
        block.header_size = header_size;
        std::uint8_t header[1024];
        if (n > 65536 || lzma_block_header_encode(&block, header) != LZMA_OK)
            throw std::runtime_error("no block header");
        std::string chunk{char(0x01), char((n - 1) >> 8), char((n - 1) & 0xFF)};
        chunk.append(data, at, n);
        chunk += '\0';
        const std::uint64_t unpadded = header_size + chunk.size() + 8;
        chunk.resize((chunk.size() + 3) / 4 * 4, '\0');
        const std::uint64_t check = lzma_crc64(reinterpret_cast<const std::uint8_t*>(data.data() + at), n, 0);
        xz.append(reinterpret_cast<const char*>(header), header_size);
        xz += chunk;
        for (int i = 0; i < 8; ++i)
            xz += char(check >> (8 * i) & 0xFF);
        if (lzma_index_append(index, nullptr, unpadded, n) != LZMA_OK)
            throw std::runtime_error("no index record");
    }
    std::string encoded(lzma_index_size(index), '\0');
    std::size_t pos = 0;
    if (lzma_index_buffer_encode(index, reinterpret_cast<std::uint8_t*>(encoded.data()), &pos, encoded.size()) !=
        LZMA_OK)
        throw std::runtime_error("no index");
    flags.backward_size = lzma_index_size(index);
    lzma_index_end(index, nullptr);
    xz += encoded;
    if (lzma_stream_footer_encode(&flags, frame) != LZMA_OK)
        throw std::runtime_error("no stream footer");
    return xz.append(reinterpret_cast<const char*>(frame), sizeof frame);
}

} // namespace corvane::test
