/*
 * Checks the BMP reader by building small files in memory, decoding them and comparing either the
 * pixels or the error message. A built file is a 14-byte file header, a 40-byte information
 * header, an optional block of masks or colours, and then the rows. Fixture files cover the
 * remaining depths and header kinds, each paired with stored expected pixels. Some cases also go
 * through decode_image, to show that the lookup by extension gives the same refusal. The damaged
 * files pin down which check catches each fault, so reordering the reader's checks can change the
 * expected messages.
 */
#include "bmp_test_files.hpp"
#include "image_test_support.hpp"

#include "util/image/bmp.hpp"
#include "util/image/image_codec.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::bmp_file_header;
using test::bmp_info_header;
using test::bmp_with_rows;
using test::make_pixels;
using test::parse_failure;
using test::pixels;
using test::put_u16;
using test::put_u32;

// The 2 × 2, 24-bit file: stored rows of 6 pixel bytes and 2 padding bytes.
const std::string rows_2x2 = test::byte_string({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE,   // first stored row
                                                0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xEE, 0xEE}); // second

// Pixel bytes run blue, green, red, so 01 02 03 becomes 0x00030201. With height 2 the first stored
// row is the bottom one and its pixels come last in the array; with height -2 the same bytes give
// the rows in stored order. The 0xEE padding must not turn up in any pixel.
TEST(Bmp, RowsAreStoredBottomFirstUnlessTheHeightIsNegative)
{
    const pixels first_row_last = make_pixels(2, 2, {0x00131211, 0x00161514, 0x00030201, 0x00060504});
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, 2, 24), rows_2x2)), first_row_last);
    const pixels first_row_first = make_pixels(2, 2, {0x00030201, 0x00060504, 0x00131211, 0x00161514});
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, -2, 24), rows_2x2)), first_row_first);
}

// The parameter is a fixture's base name, without folder or extension.
class BmpFixture : public ::testing::TestWithParam<const char*> {};

// Files made byte by byte by tests/data/images/make_fixtures.py, with the pixels
// that script computed for them.
TEST_P(BmpFixture, DecodesToTheExpectedPixels)
{
    // One name leads to two files: the BMP itself, and the expected pixels looked up without the
    // extension.
    const std::string name = GetParam();
    const pixels image = decode_bmp(test::read_fixture(name + ".bmp"));
    EXPECT_EQ(image, test::read_expected(name));
}

// A name added here needs both its .bmp file and its expected pixels, since the test reads the
// two.
INSTANTIATE_TEST_SUITE_P(Depths, BmpFixture,
                         ::testing::Values("bmp1", "bmp4", "bmp8", "bmp8_top_first", "bmp8_stray_index", "bmp8_core",
                                           "bmp8_v5", "bmp15", "bmp16_555", "bmp16_565", "bmp16_444", "bmp24",
                                           "bmp24_top_first", "bmp24_core", "bmp32", "bmp32_reversed",
                                           "bmp32_high_bits", "bmp32_v4"));

// Run-length data is refused where the information header ends, through the
// codec table too, whatever its depth; the minimap reads it (as SDL does), not
// this reader.
TEST(Bmp, RunLengthDataIsRefused)
{
    // The last two cases pair a run-length kind with the wrong depth. They get the same message as
    // the matching pairs, so the refusal cannot depend on the depth.
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        {"8 bits", test::read_fixture("bmp8_rle.bmp")},
        {"4 bits", test::read_fixture("bmp4_rle.bmp")},
        {"4-bit run-length at 8 bits",
         bmp_with_rows(bmp_info_header(1, 1, 8, 2, 1), test::byte_string({0x01, 0x00, 0x00, 0x01}),
                       std::string(4, '\0'))},
        {"8-bit run-length at 4 bits",
         bmp_with_rows(bmp_info_header(1, 1, 4, 1, 1), test::byte_string({0x01, 0x00, 0x00, 0x01}),
                       std::string(4, '\0'))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_failure([&] { decode_bmp(c.file); }), "Compressed BMP files not supported.") << c.label;
        // File header plus information header, position 54: the reader stops before it touches the
        // colour table or the rows.
        EXPECT_EQ(test::failure_position([&] { decode_bmp(c.file); }), 14 + 40) << c.label;
        EXPECT_EQ(parse_failure([&] { decode_image(c.file, "bmp"); }), "Compressed BMP files not supported.")
            << c.label;
    }
}

// Five-bit channels are scaled by 255/31 and rounded down. In 0x4210 each channel is 16, and 16 ×
// 255 / 31 gives 131, which is 0x83.
TEST(Bmp, SixteenBitMasks)
{
    // Data right after the header: 5-5-5.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, 1, 16), test::byte_string({0xFF, 0x7F, 0x10, 0x42}))),
              make_pixels(2, 1, {0x00FFFFFF, 0x00838383}));
    // Uncompressed, but 12 bytes between header and data: those are the masks (5-6-5).
    std::string masks;
    // The masks are stored in the order red, green, blue.
    put_u32(masks, 0xF800);
    put_u32(masks, 0x07E0);
    put_u32(masks, 0x001F);
    // 0x0020 sets the lowest of six green bits, and 255 / 63 gives 4. Read as 5-5-5 the same value
    // would give green 8, so this pixel tells whether the masks were used.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, 1, 16), test::byte_string({0xFF, 0xFF, 0x20, 0x00}), masks)),
              make_pixels(2, 1, {0x00FFFFFF, 0x00000400}));
}

TEST(Bmp, ThirtyTwoBitsIgnoreTheFourthByte)
{
    // The first three bytes are blue, green and red. The fourth is 0x80 here, and the top byte of
    // the pixel must still be 0.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(1, 1, 32), test::byte_string({0x10, 0x20, 0x30, 0x80}))),
              make_pixels(1, 1, {0x00302010}));
}

TEST(Bmp, ColourTableSize)
{
    // Colours used 0 at 8 bits: 256 entries, so index 200 has its own colour.
    std::string table;
    // A grey ramp in which entry i has the value i in all three channels, so a pixel shows the
    // index it came from: 200 gives 0xC8.
    for (std::uint32_t i = 0; i < 256; ++i)
        put_u32(table, i * 0x010101);
    // Two one-byte indices are followed by two zeros, as rows are padded to a multiple of four
    // bytes.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, 1, 8), test::byte_string({200, 1, 0, 0}), table)),
              make_pixels(2, 1, {0x00C8C8C8, 0x00010101}));
    // Colours used 2: two entries, and the rows follow them.
    std::string two;
    put_u32(two, 0x00AABBCC);
    put_u32(two, 0x00DDEEFF);
    // The indices are 1 then 0, so the colours come out in the reverse of table order. A reader
    // that expected 256 entries regardless of the count would look for the rows far beyond the end
    // of this file.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, 1, 8, 0, 2), test::byte_string({1, 0, 0, 0}), two)),
              make_pixels(2, 1, {0x00DDEEFF, 0x00AABBCC}));
}

TEST(Bmp, EmptyImages)
{
    // A side of zero is valid, and the other side keeps its announced size instead of collapsing
    // to zero.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(0, 0, 24), "")), pixels());
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(0, 3, 24), "")).height(), 3);
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(3, 0, 24), "")).width(), 3);
}

// The encoder returns an empty string even for a valid picture, and does not throw. Callers have
// to treat empty output as "nothing written".
TEST(Bmp, WriterWritesNothing) { EXPECT_EQ(encode_bmp(make_pixels(1, 1, {0x00FFFFFF})), ""); }

TEST(Bmp, DamagedFilesAreRefused)
{
    // 14 + 40 + 4 = 58 bytes. The cuts at 9 and 40 below therefore fall inside the file header and
    // the information header.
    const std::string one_pixel = bmp_with_rows(bmp_info_header(1, 1, 24), std::string(4, '\0'));
    std::string many_colours;
    // All 257 entries are really present, so the file is refused for the count and not for being
    // short.
    for (int i = 0; i < 257; ++i)
        put_u32(many_colours, 0);
    const struct {
        const char* label;
        std::string file;
        const char* expected;
    } cases[] = {
        {"empty", "", "Missing bmp file marker."},
        {"BA", "BA" + one_pixel.substr(2), "Missing bmp file marker."},
        {"B alone", "B", "Missing bmp file marker."},
        {"run-length at 24 bits", bmp_with_rows(bmp_info_header(1, 1, 24, 1), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"png inside", bmp_with_rows(bmp_info_header(1, 1, 0, 5), ""), "Compressed BMP files not supported."},
        {"depth 7", bmp_with_rows(bmp_info_header(1, 1, 7), std::string(4, '\0')), "Unsupported bmp bit depth."},
        {"depth 0", bmp_with_rows(bmp_info_header(1, 1, 0), std::string(4, '\0')), "Unsupported bmp bit depth."},
        {"negative width", bmp_with_rows(bmp_info_header(-1, 1, 24), std::string(4, '\0')), "Invalid bmp size."},
        {"height INT32_MIN", bmp_with_rows(bmp_info_header(1, INT32_MIN, 24), std::string(4, '\0')),
         "Invalid bmp size."},
        {"cut in the file header", one_pixel.substr(0, 9), "Truncated bmp header."},
        {"cut in the info header", one_pixel.substr(0, 40), "Truncated bmp header."},
        {"cut in the masks", bmp_with_rows(bmp_info_header(1, 1, 16, 3), "", "\xF8\0\0\0"), "Truncated bmp header."},
        {"257 colours", bmp_with_rows(bmp_info_header(1, 1, 8, 0, 257), std::string(4, '\0'), many_colours),
         "Too many colours in bmp colour table."},
        {"huge colour count", bmp_with_rows(bmp_info_header(1, 1, 24, 0, 0xFFFFFFFF), std::string(4, '\0')),
         "Too many colours in bmp colour table."},
        {"cut in the colour table", bmp_with_rows(bmp_info_header(1, 1, 8, 0, 4), "", std::string(10, '\0')),
         "Truncated bmp colour table."},
        {"pixel offset past the end", bmp_file_header(1000) + bmp_info_header(1, 1, 24) + std::string(4, '\0'),
         "Bmp pixel data offset past the end of the file."},
        {"last row short", bmp_with_rows(bmp_info_header(2, 2, 24), rows_2x2.substr(0, 13)),
         "Truncated bmp pixel data."},
        // 2^31 - 1 rows of one pixel announced, four bytes there: refused before allocating.
        {"huge height, no rows", bmp_with_rows(bmp_info_header(1, INT32_MAX, 24), std::string(4, '\0')),
         "Truncated bmp pixel data."},
        {"huge negative height, no rows", bmp_with_rows(bmp_info_header(1, -INT32_MAX, 32), std::string(4, '\0')),
         "Truncated bmp pixel data."},
        {"more pixels than an array holds", bmp_with_rows(bmp_info_header(65536, 65536, 1), "", std::string(8, '\0')),
         "Invalid bmp size."},
    };
    // Close neighbours show where the limits lie. INT32_MIN has no positive counterpart in 32 bits
    // and is an invalid size, while -INT32_MAX passes that check and fails for lack of data. 65536
    // × 65536 is 2^32 pixels, refused as a size although one bit each would be small. The short
    // last row has 13 bytes, where 8 + 6 = 14 are needed.
    for (const auto& c : cases)
        EXPECT_EQ(parse_failure([&] { decode_bmp(c.file); }), c.expected) << c.label;
}

TEST(Bmp, LastRowMayLackItsPadding)
{
    // 14 of the 16 bytes are there: a full first row of 8 and the 6 pixel bytes of the second. One
    // byte less is refused as truncated.
    EXPECT_EQ(decode_bmp(bmp_with_rows(bmp_info_header(2, 2, 24), rows_2x2.substr(0, 14))).height(), 2);
}

} // namespace
} // namespace corvane
