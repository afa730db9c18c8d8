#include "util/lzma.hpp"

#include "core/error.hpp"
#include "error_text.hpp"
#include "xz_unshrunk.hpp"

#include <boost/crc.hpp>
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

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

// Walking the headers of an xz stream -------------------------------------------------------------

// Reads of an input in memory, counted: their number and their bytes.
struct counted_input {
    std::string bytes;
    std::uint64_t reads = 0;
    std::uint64_t read_bytes = 0;

    lzma_input_at reader()
    {
        return [this](std::uint64_t offset, char* buffer, std::size_t size) {
            ASSERT_LE(offset + size, bytes.size());
            std::copy_n(bytes.data() + offset, size, buffer);
            ++reads;
            read_bytes += size;
        };
    }
    xz_chunks walk(xz_walk_bounds most = {1000, 1000}) { return lzma_walk_chunks(reader(), bytes.size(), most); }
};

std::uint32_t crc32_of(std::string_view part)
{
    boost::crc_32_type crc;
    crc.process_bytes(part.data(), part.size());
    return std::uint32_t(crc.checksum());
}

std::string le32(std::uint32_t v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

// One stream spelled out from the format's layout, with CRC32s of its own:
//   0   stream header  FD '7zXZ' 00, flags 00 00 (no check), CRC32
//   12  block header   02 (12 bytes), 00 (one filter, no sizes), 21 01 08
//                      (LZMA2, a property byte), 00 00 00, CRC32
//   24  chunks         01 00 02 "abc"           stored, 3 bytes
//   30                 E0 00 63 00 04 5D + 5    coded: gives 100, holds 5,
//                                               new properties (never decoded)
//   41                 02 00 00 "d"             stored, 1 byte
//   45                 00                       the end; 2 bytes of padding
//   48  index          00 01 22 68 (a block: 34 bytes unpadded, 104 given), CRC32
//   56  stream footer  CRC32, 01 00 00 00 (8 bytes of index), 00 00, 'YZ'
//   68  the end
std::string spelled_stream()
{
    const std::string flags(2, '\0');
    std::string xz = std::string("\xFD"
                                 "7zXZ\0",
                                 6) +
                     flags + le32(crc32_of(flags));
    const std::string block_header("\x02\x00\x21\x01\x08\x00\x00\x00", 8);
    xz += block_header + le32(crc32_of(block_header));
    xz += std::string("\x01\x00\x02"
                      "abc",
                      6);
    xz += std::string("\xE0\x00\x63\x00\x04\x5D"
                      "ZZZZZ",
                      11);
    xz += std::string("\x02\x00\x00"
                      "d",
                      4);
    xz += std::string(3, '\0');
    const std::string index("\x00\x01\x22\x68", 4);
    xz += index + le32(crc32_of(index));
    const std::string footer = le32(1) + flags;
    return xz + le32(crc32_of(footer)) + footer + "YZ";
}

// The walk tells the stored chunks (a copy each) from the coded ones by
// their headers, of the spelled stream, of streams one after the other with
// padding between them, and of what the encoder makes at xz's default
// settings: noise stored, text coded, a member of both split between them.
// A coded chunk's stored bytes weigh by how little xz shrank it: the
// spelled one (11 of 100) nothing, noise that xz codes all.
TEST(LzmaWalk, TellsStoredChunksFromCodedOnes)
{
    const std::string spelled = spelled_stream();
    ASSERT_EQ(spelled.size(), 68u);
    std::mt19937 random(5);
    std::string noise(300 << 10, '\0');
    for (char& c : noise)
        c = char(random());
    std::string words;
    for (int i = 0; words.size() < (300u << 10); ++i)
        words += "monster " + std::to_string(i % 97) + " walks to the door;\n";
    // The data: what the chunks hold past their headers (3 + 5 + 1 bytes
    // of the spelled stream; of noise, its bytes).
    const struct {
        const char* label;
        std::string xz;
        std::uint64_t copied, coded, coded_stored, weighed, data, headers;
    } rows[] = {
        {"spelled", spelled, 4, 100, 11, 0, 9, 5},
        {"spelled twice, padded", spelled + std::string(4, '\0') + spelled, 8, 200, 22, 0, 18, 10},
        {"spelled, then 4 KiB of padding", spelled + std::string(4096, '\0'), 4, 100, 11, 0, 9, 5},
        {"noise, stored", test::xz_unshrunk(noise), noise.size(), 0, 0, 0, noise.size(), 2 + 5},
        {"empty", lzma_compress("", lzma_default_preset), 0, 0, 0, 0, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        counted_input input{r.xz};
        const xz_chunks chunks = input.walk();
        EXPECT_TRUE(chunks.complete);
        EXPECT_EQ(chunks.copied, r.copied);
        EXPECT_EQ(chunks.coded, r.coded);
        EXPECT_EQ(chunks.coded_stored, r.coded_stored);
        EXPECT_EQ(chunks.coded_stored_weighed, r.weighed);
        EXPECT_EQ(chunks.data, r.data);
        EXPECT_EQ(chunks.headers, r.headers);
        EXPECT_EQ(chunks.reads, input.reads);
    }

    // The encoder at default settings: what it cannot shrink it stores, as
    // xz_unshrunk does; text it codes; of both, each part as it is.
    const auto walked = [](const std::string& data) {
        const std::string xz = lzma_compress(data, lzma_default_preset);
        EXPECT_EQ(lzma_decompress(xz), data);
        counted_input input{xz};
        return input.walk();
    };
    const xz_chunks of_noise = walked(noise);
    EXPECT_EQ(of_noise.copied, noise.size());
    EXPECT_EQ(of_noise.coded, 0u);
    const xz_chunks of_words = walked(words);
    EXPECT_EQ(of_words.copied, 0u);
    EXPECT_EQ(of_words.coded, words.size());
    EXPECT_LT(of_words.coded_stored, words.size() / 4);
    EXPECT_EQ(of_words.coded_stored_weighed, 0u) << "xz keeps less than 40% of each chunk";
    // Bytes of seven random bits, which xz codes keeping about 88% of them:
    // all they store weighs.
    std::string seven_bits(300 << 10, '\0');
    for (char& c : seven_bits)
        c = char(random() & 0x7F);
    const xz_chunks of_seven_bits = walked(seven_bits);
    EXPECT_EQ(of_seven_bits.copied, 0u);
    EXPECT_GT(of_seven_bits.coded_stored, seven_bits.size() * 8 / 10);
    EXPECT_EQ(of_seven_bits.coded_stored_weighed, of_seven_bits.coded_stored);
    const xz_chunks of_both = walked(words + noise);
    EXPECT_EQ(of_both.copied + of_both.coded, words.size() + noise.size());
    EXPECT_GE(of_both.copied, noise.size() - (128 << 10));
    EXPECT_GE(of_both.coded, words.size());
}

// The walk reads the headers where they stand, never what the chunks hold:
// of 3 MiB of noise stored in 64 KiB chunks, about a read of 4 KiB a chunk.
// Past its bound of headers, or of reads, it stops, told incomplete, having
// read no more: of the noise, after the stream's and the block's headers
// and three chunks, or after five reads; of 1 MiB of padding, after its
// bound of reads.
TEST(LzmaWalk, ReadsOnlyTheHeadersAndStopsAtItsBounds)
{
    std::mt19937 random(9);
    std::string noise(3 << 20, '\0');
    for (char& c : noise)
        c = char(random());
    counted_input input{test::xz_unshrunk(noise)};
    const xz_chunks all = input.walk({1000, 1000});
    EXPECT_TRUE(all.complete);
    EXPECT_EQ(all.copied, noise.size());
    EXPECT_LE(input.reads, 48u + 3);
    EXPECT_LE(input.read_bytes, input.reads * 4096);
    EXPECT_LT(input.read_bytes, noise.size() / 8);

    counted_input by_headers{input.bytes};
    const xz_chunks part = by_headers.walk({5, 1000});
    EXPECT_FALSE(part.complete);
    EXPECT_EQ(part.headers, 5u);
    EXPECT_EQ(part.copied, 3u << 16);
    EXPECT_LE(by_headers.reads, 5u);

    counted_input by_reads{input.bytes};
    const xz_chunks read_part = by_reads.walk({1000, 5});
    EXPECT_FALSE(read_part.complete);
    EXPECT_EQ(by_reads.reads, 5u);
    EXPECT_EQ(read_part.reads, 5u);
    EXPECT_EQ(read_part.copied, 5u << 16) << "a read for the first chunk's header, one for each after";

    counted_input padded{spelled_stream() + std::string(1 << 20, '\0')};
    const xz_chunks through_padding = padded.walk({1000, 16});
    EXPECT_FALSE(through_padding.complete);
    EXPECT_EQ(padded.reads, 16u);
    EXPECT_EQ(through_padding.copied, 4u);
}

// Headers no xz reader takes are a data_error naming the fault and where it
// lies, each made from the spelled stream.
TEST(LzmaWalk, DamagedHeadersAreDataErrors)
{
    const std::string good = spelled_stream();
    const auto with = [&good](std::size_t at, std::string_view bytes) {
        std::string damaged = good;
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    const struct {
        const char* label;
        std::string xz;
        std::string fault;
    } rows[] = {
        {"no xz", "plain text, not compressed", "no stream header at byte 0"},
        {"cut in its header", good.substr(0, 7),
         "cut short: a stream header at byte 0 needs 12 bytes, the input holds 7"},
        {"a block header's CRC32", with(20, "\xFF"), "block header at byte 12"},
        {"a chunk's control byte", with(30, "\x05"), "LZMA2 chunk of control byte 0x05 at byte 30"},
        {"a chunk past the end", with(42, "\xFF\xFF"),
         "cut short: a chunk at byte 41 holds 65536 bytes, the input ends at 68"},
        {"cut in a chunk's header", good.substr(0, 33),
         "cut short: a coded chunk's header at byte 30 needs 6 bytes, the input holds 33"},
        {"cut in a chunk", good.substr(0, 38), "cut short: a chunk at byte 30 holds 5 bytes, the input ends at 38"},
        {"cut in the index", good.substr(0, 52), "cut short: the index at byte 48 needs 8 bytes, the input holds 52"},
        {"the footer's magic", with(66, "ZY"), "no stream footer for its 8 bytes of index at byte 56"},
        {"bytes after the stream", good + "more bytes, no stream", "no stream header at byte 68"},
        {"a few bytes after it", good + "more",
         "cut short: a stream header at byte 68 needs 12 bytes, the input holds 72"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        counted_input input{r.xz};
        try {
            input.walk();
            ADD_FAILURE() << "walked";
        } catch (const data_error& e) {
            EXPECT_EQ(description(e), "Damaged xz stream: " + r.fault);
        }
    }
}

} // namespace
} // namespace corvane
