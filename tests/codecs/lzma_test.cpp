#include "util/lzma.hpp"

#include "core/error.hpp"
#include "error_text.hpp"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvane {
namespace {

std::string sample(std::size_t size)
{
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Half predictable text, half noise, so the encoder has real work to do.
        s[i] = (i / 64) % 2 ? static_cast<char>(x >> 24) : "the quick brown fox "[i % 20];
    }
    return s;
}

using test::description;

// Runs the decompressor on bad input and checks the error class, the text and
// that the output string was left alone.
void expect_data_error(const std::string& input, const std::string& text,
                       std::uint64_t max_output = lzma_no_output_limit)
{
    std::string out = "untouched";
    try {
        lzma_decompress(input, out, max_output);
        ADD_FAILURE() << "no error for input of " << input.size() << " bytes";
    } catch (const data_error& e) {
        EXPECT_EQ(description(e), text);
    }
    EXPECT_EQ(out, "untouched");
}

TEST(Lzma, RoundTripsAtBufferBoundaries)
{
    for (const std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 300000u}) {
        const std::string data = sample(size);
        const std::string packed = lzma_compress(data);
        std::string out = "old contents";
        lzma_decompress(packed, out);
        EXPECT_EQ(out, data) << size;
        EXPECT_EQ(lzma_decompress(packed), data) << size;
    }
}

TEST(Lzma, OutputIsAllocatedOnceFromTheDeclaredSize)
{
    const std::string data = sample(3 << 20);
    const std::string out = lzma_decompress(lzma_compress(data));
    EXPECT_EQ(out, data);
    EXPECT_LT(out.capacity(), data.size() + data.size() / 8);
}

TEST(Lzma, CompressWritesAnXzStreamWithCrc64)
{
    const std::string packed = lzma_compress("hello");
    ASSERT_GE(packed.size(), 12u);
    EXPECT_EQ(packed.substr(0, 6), std::string("\xFD"
                                               "7zXZ\0",
                                               6));
    lzma_stream_flags flags;
    ASSERT_EQ(lzma_stream_header_decode(&flags, reinterpret_cast<const std::uint8_t*>(packed.data())), LZMA_OK);
    EXPECT_EQ(flags.check, LZMA_CHECK_CRC64);
}

TEST(Lzma, ConcatenatedStreamsDecodeToTheConcatenation)
{
    const std::string a = sample(5000), b = "second part";
    EXPECT_EQ(lzma_decompress(lzma_compress(a) + lzma_compress(b)), a + b);
    // Stream padding (zero bytes in fours) between streams is part of the format.
    EXPECT_EQ(lzma_decompress(lzma_compress(a) + std::string(4, '\0') + lzma_compress(b)), a + b);
}

TEST(Lzma, BadInputGivesDataErrorsAndLeavesTheOutputAlone)
{
    const std::string packed = lzma_compress(sample(2048));

    expect_data_error("", "Compressed file is truncated or otherwise corrupt");
    expect_data_error("plain text, not compressed", "The input is not in the .xz format");
    // Every cut inside the headers, then a spread over the payload, index and footer.
    for (std::size_t cut = 1; cut < packed.size(); cut += cut < 64 ? 1 : 29)
        expect_data_error(packed.substr(0, cut), "Compressed file is truncated or otherwise corrupt");

    std::string payload = packed;
    payload[packed.size() / 2] = static_cast<char>(payload[packed.size() / 2] ^ 0x55);
    expect_data_error(payload, "Compressed file is corrupt");

    // The block's CRC64 sits just before the index.
    lzma_stream_flags footer;
    ASSERT_EQ(
        lzma_stream_footer_decode(&footer, reinterpret_cast<const std::uint8_t*>(packed.data()) + packed.size() - 12),
        LZMA_OK);
    const std::size_t index = packed.size() - 12 - footer.backward_size;
    std::string check = packed;
    check[index - 1] = static_cast<char>(check[index - 1] ^ 1);
    expect_data_error(check, "Compressed file is corrupt");

    expect_data_error(packed + "junk", "Compressed file is truncated or otherwise corrupt");
    expect_data_error(packed + "junk after the end of the stream", "Compressed file is corrupt");
}

TEST(Lzma, OutputCapIsEnforced)
{
    const std::string data = sample(100000);
    const std::string packed = lzma_compress(data);
    EXPECT_EQ(lzma_decompress(packed, data.size()), data);
    expect_data_error(packed, "Decompressed data is larger than allowed", data.size() - 1);
    expect_data_error(lzma_compress("x"), "Decompressed data is larger than allowed", 0);
    EXPECT_EQ(lzma_decompress(lzma_compress(""), 0), "");
    // A small input that expands enormously stops at the cap.
    expect_data_error(lzma_compress(std::string(8 << 20, 'z')), "Decompressed data is larger than allowed", 1 << 20);
}

// Only the first bytes asked for are inflated, from no more of the input
// than they need, given piece by piece: a head of 64 KiB of a 4 MiB stream
// of half noise reads about as many compressed bytes. A head past the end
// gives all there is; input that ends in the middle of a stream, or is no
// xz, fails as a whole decoding does.
TEST(Lzma, OnlyTheFirstBytesAskedForAreInflated)
{
    const std::string data = sample(4 << 20);
    const std::string packed = lzma_compress(data);
    const auto from = [](const std::string& input) {
        return [input, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
            const std::size_t n = std::min(size, input.size() - at);
            std::copy_n(input.data() + at, n, buffer);
            at += n;
            return n;
        };
    };
    for (const std::uint64_t head :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{65536}, std::uint64_t{1000001}}) {
        SCOPED_TRACE(head);
        std::string out;
        const std::uint64_t read = lzma_decompress_head(from(packed), head, out);
        EXPECT_EQ(out, data.substr(0, head));
        EXPECT_LE(read, head + (64 << 10));
    }
    std::string all;
    EXPECT_EQ(lzma_decompress_head(from(packed), data.size() + 100, all), packed.size());
    EXPECT_EQ(all, data);

    std::string out = "untouched";
    EXPECT_THROW(lzma_decompress_head(from(packed.substr(0, packed.size() / 2)), data.size(), out), data_error);
    EXPECT_THROW(lzma_decompress_head(from("plain text, not compressed"), 10, out), data_error);
    EXPECT_EQ(out, "untouched");
    // Cut after its head, the stream still gives the head.
    EXPECT_LE(lzma_decompress_head(from(packed.substr(0, packed.size() / 2)), 4096, out), packed.size() / 2);
    EXPECT_EQ(out, data.substr(0, 4096));
}

TEST(Lzma, DecoderMemoryIsLimited)
{
    // Rewrite the block header so the stream asks for a 1 GiB dictionary.
    std::string packed = lzma_compress("needs a big dictionary");
    auto* header = reinterpret_cast<std::uint8_t*>(packed.data()) + LZMA_STREAM_HEADER_SIZE;
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 0;
    block.check = LZMA_CHECK_CRC64;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(header[0]);
    ASSERT_EQ(lzma_block_header_decode(&block, nullptr, header), LZMA_OK);
    ASSERT_EQ(filters[0].id, LZMA_FILTER_LZMA2);
    static_cast<lzma_options_lzma*>(filters[0].options)->dict_size = 1u << 30;
    ASSERT_EQ(lzma_block_header_encode(&block, header), LZMA_OK);
    for (std::size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i)
        std::free(filters[i].options);

    expect_data_error(packed, "Compressed file needs more memory to decompress than allowed");
}

} // namespace
} // namespace corvane
