/*
 * Checks the duskwing bitmap format in both directions: exact bytes, round trips, the size limit
 * and refused files. A file is a 16-byte magic, three 32-bit fields for version, width and height,
 * and then four bytes per pixel, with nothing allowed after them. The header helper writes the
 * first 28 bytes, and the tests append pixel data to it or cut it short.
 */
#include "image_test_support.hpp"

#include "util/image/duskwing_bitmap.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::make_pixels;
using test::parse_failure;
using test::pixels;
using test::put_u32;

// A header spelled out field by field.
std::string header(std::uint32_t version, std::uint32_t width, std::uint32_t height)
{
    // The text has 15 characters and the magic includes one zero byte. The explicit 16 keeps that
    // zero, which a plain literal would drop.
    std::string s("Duskwing bitmap\0", 16);
    put_u32(s, version);
    put_u32(s, width);
    put_u32(s, height);
    return s;
}

TEST(DuskwingBitmap, ByteLayout)
{
    // 2 × 1: every field little-endian, pixels as held in memory.
    const std::string file = test::byte_string({'D', 'u', 's', 'k', 'w',  'i',  'n',  'g',  ' ',  'b',  'i',  't',
                                                'm', 'a', 'p', 0,   0,    0,    0,    0,    2,    0,    0,    0,
                                                1,   0,   0,   0,   0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0xFF});
    // 0x11223344 is stored as 44 33 22 11, lowest byte first, and the top byte 0xFF of the second
    // pixel ends the file.
    const pixels image = make_pixels(2, 1, {0x11223344, 0xFF000000});
    EXPECT_EQ(encode_duskwing_bitmap(image), file);
    EXPECT_EQ(decode_duskwing_bitmap(file), image);

    // The empty array is the 28-byte header alone.
    EXPECT_EQ(encode_duskwing_bitmap(pixels()), header(0, 0, 0));
    EXPECT_EQ(decode_duskwing_bitmap(header(0, 0, 0)), pixels());
}

TEST(DuskwingBitmap, RoundTripsEveryPixelExactly)
{
    // A fixed start value, so a failure can be repeated. The unsigned arithmetic wraps by
    // definition, and the sequence runs on from one size to the next.
    std::uint32_t state = 99;
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {17, 5}, {0, 4}, {4, 0}}) {
        pixels image(w, h);
        for (auto& p : image.elements()) {
            state = state * 1664525 + 1013904223;
            p = state; // any bits, half-transparent and fully transparent included
        }
        // The guard keeps the 1 × 1 and empty arrays out, where element 1 does not exist.
        if (image.size() > 1) {
            image.data()[0] = 0xFF000000;
            image.data()[1] = 0x80402010;
        }
        EXPECT_EQ(decode_duskwing_bitmap(encode_duskwing_bitmap(image)), image) << w << " x " << h;
    }
    // An array based elsewhere comes back the same size, based at (0, 0).
    pixels based(-4, 7, -1, 9);
    based.fill(0x12345678);
    // The header has no field for where an array is based, so the expected value is a copy moved
    // to the origin.
    pixels at_origin = based;
    at_origin.rebase(0, 0);
    EXPECT_EQ(decode_duskwing_bitmap(encode_duskwing_bitmap(based)), at_origin);
}

TEST(DuskwingBitmap, LargestSideIsAccepted)
{
    // 131071 is 2^17 - 1, the largest side let through; 131072 is refused below. Reading the last
    // pixel shows that the whole row was filled.
    const pixels image = decode_duskwing_bitmap(header(0, 131071, 1) + std::string(131071 * 4, '\x01'));
    EXPECT_EQ(image.width(), 131071);
    EXPECT_EQ(image.height(), 1);
    EXPECT_EQ(image(131070, 0), 0x01010101u);
}

TEST(DuskwingBitmap, DamagedFilesAreRefused)
{
    const std::string one_pixel = header(0, 1, 1) + std::string(4, '\0');
    std::string bad_zero = one_pixel;
    // Byte 15 is the zero that closes the magic, so all 15 letters still match and only that byte
    // is wrong.
    bad_zero[15] = 'x';
    const struct {
        const char* label;
        std::string file;
        const char* expected;
    } cases[] = {
        {"empty", "", "Not a duskwing bitmap."},
        {"short magic", "Duskwing", "Not a duskwing bitmap."},
        {"other magic", "Duskwing bitmaq" + one_pixel.substr(15), "Not a duskwing bitmap."},
        {"magic without its zero", bad_zero, "Not a duskwing bitmap."},
        {"version 1", header(1, 1, 1) + std::string(4, '\0'), "Unsupported bitmap version."},
        {"cut in the header", one_pixel.substr(0, 22), "Truncated bitmap header."},
        {"width 131072", header(0, 131072, 1), "Unreasonably large bitmap."},
        {"height 131072", header(0, 1, 131072), "Unreasonably large bitmap."},
        {"width -1", header(0, 0xFFFFFFFF, 1), "Unreasonably large bitmap."},
        {"height -1", header(0, 1, 0xFFFFFFFF), "Unreasonably large bitmap."},
        {"one pixel short", one_pixel.substr(0, 31), "Truncated bitmap pixel data."},
        // Checked before anything is allocated: 64 GB announced, none there.
        {"largest announced, nothing there", header(0, 131071, 131071), "Truncated bitmap pixel data."},
        // 65536 × 65536 × 4 wraps to 0 in 32 bits; counted in 64 bits it is far too much.
        {"size wrapping in 32 bits", header(0, 65536, 65536), "Truncated bitmap pixel data."},
        {"extra byte", one_pixel + "x", "Extra data past end of bitmap."},
    };
    // From the 32-byte file, 22 bytes end inside the width field at 20 to 23, and 31 bytes lack
    // just the last byte of the pixel.
    for (const auto& c : cases)
        EXPECT_EQ(parse_failure([&] { decode_duskwing_bitmap(c.file); }), c.expected) << c.label;
    // The error points at the first byte past the pixels.
    EXPECT_EQ(test::failure_position([&] { decode_duskwing_bitmap(one_pixel + "x"); }), 32);
}

} // namespace
} // namespace corvane
