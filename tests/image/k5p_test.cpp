/*
 * Checks the k5p reader on files assembled from a 16-byte header and two bytes per pixel. The
 * header and values helpers build those two parts, and the tests join them, cut them or add to
 * them. Two ways of reading are covered: decode_k5p takes a whole file and refuses trailing bytes,
 * while read_k5p takes one image from a stream and leaves the rest.
 */
#include "image_test_support.hpp"

#include "util/image/k5p.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace corvane {
namespace {

using test::make_pixels;
using test::parse_failure;
using test::pixels;

// "k5p", 0, two zero words, then width and height big-endian.
std::string header(int width, int height, std::uint32_t word1 = 0, std::uint32_t word2 = 0)
{
    std::string s("k5p\0", 4);
    test::put_u32(s, word1);
    test::put_u32(s, word2);
    // The size is written high byte first by hand, since put_u16 writes the low byte first: 258
    // becomes 01 02.
    s += static_cast<char>(width >> 8);
    s += static_cast<char>(width & 0xFF);
    s += static_cast<char>(height >> 8);
    s += static_cast<char>(height & 0xFF);
    return s;
}

std::string values(std::initializer_list<std::uint32_t> pixels)
{
    std::string s;
    for (std::uint32_t v : pixels)
        test::put_u16(s, v);
    return s;
}

// The top bit means transparent and overrides the colour, so 0xFFFF gives the same pixel as
// 0x8000. Otherwise there are five bits per channel, scaled by 255/31 and rounded down: 1 gives 8,
// and 16 gives 131 (0x83).
TEST(K5p, PixelValues)
{
    // 3 × 2, values little-endian: the transparent flag, white, one step per
    // channel, 16 in red and the pure channels.
    const std::string file = header(3, 2) + values({0x8000, 0xFFFF, 0x7FFF, 0x0421, 0x4000, 0x03FF});
    EXPECT_EQ(file.size(), 16u + 12u);
    EXPECT_EQ(decode_k5p(file),
              make_pixels(3, 2, {0xFF000000, 0xFF000000, 0x00FFFFFF, 0x00080808, 0x00830000, 0x0000FFFF}));
}

TEST(K5p, FixtureFile) { EXPECT_EQ(decode_k5p(test::read_fixture("k5p_small.k5p")), test::read_expected("k5p_small")); }

TEST(K5p, SizeFieldsAreBigEndian)
{
    // Width bytes 01 02 mean 258. Read the other way round they would mean 513, and the 258 pixels
    // supplied would be too few.
    const pixels image =
        decode_k5p(test::byte_string({'k', '5', 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x00, 0x01}) +
                   std::string(258 * 2, '\0'));
    EXPECT_EQ(image.width(), 258);
    EXPECT_EQ(image.height(), 1);
    EXPECT_EQ(decode_k5p(header(0, 0)), pixels());
}

TEST(K5p, ReadingFromAStreamStopsAfterTheImage)
{
    std::istringstream in(header(1, 1) + values({0x001F}) + header(2, 1) + values({0x7C00, 0x03E0}) + "tail");
    bin_istream stream(in);
    EXPECT_EQ(read_k5p(stream), make_pixels(1, 1, {0x000000FF}));
    // 16 header bytes and one 2-byte pixel. The second read depends on the stream standing exactly
    // here, at the start of the next header.
    EXPECT_EQ(in.tellg(), 18);
    EXPECT_EQ(read_k5p(stream), make_pixels(2, 1, {0x00FF0000, 0x0000FF00}));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "tail");
}

TEST(K5p, DamagedFilesAreRefused)
{
    // The magic cases replace only the first bytes and keep the rest of a valid file, so nothing
    // but the magic can cause the refusal.
    const struct {
        const char* label;
        std::string file;
        const char* expected;
    } cases[] = {
        {"empty", "", "Not an k5p image file."},
        {"short magic", "k5", "Not an k5p image file."},
        {"other magic", "k5q" + header(1, 1).substr(3) + values({0}), "Not an k5p image file."},
        {"magic without its zero", "k5p!" + header(1, 1).substr(4) + values({0}), "Not an k5p image file."},
        {"first word", header(1, 1, 1) + values({0}), "Invalid k5p header."},
        // The second word is not read when the first is wrong.
        {"first word, rest missing", header(1, 1, 1).substr(0, 8), "Invalid k5p header."},
        {"second word", header(1, 1, 0, 7) + values({0}), "Invalid k5p header."},
        {"cut in the words", header(1, 1).substr(0, 10), "Truncated k5p header."},
        {"cut in the size", header(1, 1).substr(0, 14), "Truncated k5p header."},
        {"one pixel short", header(2, 1) + values({0}), "Truncated k5p pixel data."},
        {"half a pixel", header(1, 1) + "x", "Truncated k5p pixel data."},
        // 8 GB announced, none there: refused without allocating.
        {"largest announced, nothing there", header(65535, 65535), "Truncated k5p pixel data."},
        {"extra byte", header(1, 1) + values({0}) + "x", "Extra data past end of k5p file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_failure([&] { decode_k5p(c.file); }), c.expected) << c.label;
    // The same 18 bytes as in the stream test, but here the byte that follows is an error,
    // reported at its own position.
    EXPECT_EQ(test::failure_position([&] { decode_k5p(header(1, 1) + values({0}) + "x"); }), 18);
}

} // namespace
} // namespace corvane
