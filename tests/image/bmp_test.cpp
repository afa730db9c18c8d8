#include "image_test_support.hpp"

#include "util/image/bmp.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

using test::make_pixels;
using test::parse_failure;
using test::pixels;
using test::put_u16;
using test::put_u32;

// "BM", file size, reserved, pixel offset.
std::string file_header(std::uint32_t pixel_offset)
{
    std::string s = "BM";
    put_u32(s, 0);
    put_u32(s, 0);
    put_u32(s, pixel_offset);
    return s;
}

// The 40-byte information header.
std::string info_header(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression = 0,
                        std::uint32_t colours_used = 0)
{
    std::string s;
    put_u32(s, 40);
    put_u32(s, static_cast<std::uint32_t>(width));
    put_u32(s, static_cast<std::uint32_t>(height));
    put_u16(s, 1);
    put_u16(s, static_cast<std::uint32_t>(bits));
    put_u32(s, compression);
    put_u32(s, 0);
    put_u32(s, 2835);
    put_u32(s, 2835);
    put_u32(s, colours_used);
    put_u32(s, 0);
    return s;
}

// A file whose pixel rows follow the header (and `between`) directly.
std::string bmp(const std::string& header, const std::string& rows, const std::string& between = "")
{
    return file_header(static_cast<std::uint32_t>(14 + header.size() + between.size())) + header + between + rows;
}

// The 2 × 2, 24-bit file: stored rows of 6 pixel bytes and 2 padding bytes.
const std::string rows_2x2 = test::bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE,   // first stored row
                                          0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xEE, 0xEE}); // second

TEST(Bmp, RowsAreStoredBottomFirstUnlessTheHeightIsNegative)
{
    const pixels first_row_last = make_pixels(2, 2, {0x00131211, 0x00161514, 0x00030201, 0x00060504});
    EXPECT_EQ(decode_bmp(bmp(info_header(2, 2, 24), rows_2x2)), first_row_last);
    const pixels first_row_first = make_pixels(2, 2, {0x00030201, 0x00060504, 0x00131211, 0x00161514});
    EXPECT_EQ(decode_bmp(bmp(info_header(2, -2, 24), rows_2x2)), first_row_first);
}

class BmpFixture : public ::testing::TestWithParam<const char*> {};

// Files made byte by byte by tests/data/images/make_fixtures.py, with the pixels
// that script computed for them.
TEST_P(BmpFixture, DecodesToTheExpectedPixels)
{
    const std::string name = GetParam();
    const pixels image = decode_bmp(test::read_fixture(name + ".bmp"));
    EXPECT_EQ(image, test::read_expected(name));
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpFixture,
                         ::testing::Values("bmp1", "bmp4", "bmp8", "bmp8_top_first", "bmp8_stray_index", "bmp8_core",
                                           "bmp8_v5", "bmp15", "bmp16_555", "bmp16_565", "bmp16_444", "bmp24",
                                           "bmp24_top_first", "bmp24_core", "bmp32", "bmp32_reversed",
                                           "bmp32_high_bits", "bmp32_v4", "bmp8_rle", "bmp4_rle"));

// ---- Run-length data

// The picture SDL's own BMP loader reads from the bytes, as 0x00RRGGBB pixels:
// the independent reader to compare with.
pixels sdl_decode(const std::string& file)
{
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (!loaded) {
        ADD_FAILURE() << "SDL cannot read it: " << SDL_GetError();
        return {};
    }
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    SDL_FreeSurface(loaded);
    pixels image(surface->w, surface->h);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(surface->pixels) +
                                                                 std::ptrdiff_t(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            image(x, y) = row[x] & 0x00FFFFFF;
    }
    return image;
}

// A run-length file over a 16-entry table of entry i = 0x00i0i0i0 + 1 (so that
// index 0 is not black), whose stream follows the table.
std::string run_length_file(int bits, std::int32_t width, std::int32_t height, const std::string& stream)
{
    std::string table;
    for (std::uint32_t i = 0; i < 16; ++i)
        put_u32(table, i * 0x101010 + 1);
    return bmp(info_header(width, height, bits, bits == 8 ? 1 : 2, 16), stream, table);
}

constexpr unsigned colour_of(unsigned index) { return index * 0x101010 + 1; }

TEST(Bmp, RunLengthPicturesReadAsSdlReadsThem)
{
    const std::string streams[][2] = {
        // A run of 255 split over rows of 200: the rest of the row is dropped.
        {"8", test::bytes({0xFF, 0x03, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01})},
        // Rows above the top and moves past them write nothing.
        {"8", test::bytes({0x00, 0x02, 0x05, 0x02, 0x01, 0x07, 0x00, 0x02, 0x00, 0x09, 0x04, 0x01, 0x00, 0x01})},
        // Bytes after the end of the picture are not read.
        {"8", test::bytes({0x01, 0x05, 0x00, 0x01, 0x07, 0x07})},
        // An odd count at 4 bits ends on a high nibble.
        {"4", test::bytes({0x03, 0x9A, 0x00, 0x03, 0xBC, 0xD0, 0x00, 0x00, 0x00, 0x01})},
    };
    for (const auto& [depth, stream] : streams) {
        const std::string file = run_length_file(std::stoi(depth), depth == "8" ? 200 : 5, 3, stream);
        SCOPED_TRACE(::testing::PrintToString(stream));
        EXPECT_EQ(decode_bmp(file), sdl_decode(file));
    }
    for (const char* name : {"bmp8_rle", "bmp4_rle"}) {
        const std::string file = test::read_fixture(std::string(name) + ".bmp");
        EXPECT_EQ(decode_bmp(file), sdl_decode(file)) << name;
    }
    // A negative height is no top-down run-length picture: SDL fills it bottom first too.
    const std::string upside_down =
        run_length_file(8, 1, -2, test::bytes({0x01, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01}));
    EXPECT_EQ(decode_bmp(upside_down), make_pixels(1, 2, {colour_of(3), colour_of(2)}));
    EXPECT_EQ(decode_bmp(upside_down), sdl_decode(upside_down));
}

// Whatever the stream says, nothing is written outside the picture (the address
// sanitizer watches the array's edges): what falls outside is dropped.
TEST(Bmp, RunLengthDataStaysInsideThePicture)
{
    const struct {
        const char* label;
        int bits;
        std::string stream;
        std::initializer_list<unsigned> indices; // 3 × 2, top row first
    } cases[] = {
        {"a run past the row's end", 8, test::bytes({0x05, 0x01, 0x00, 0x01}), {0, 0, 0, 1, 1, 1}},
        {"plain indices past the row's end",
         8,
         test::bytes({0x00, 0x05, 1, 2, 3, 4, 5, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00, 0x01}),
         {6, 0, 0, 1, 2, 3}},
        {"a move past the right edge",
         8,
         test::bytes({0x00, 0x02, 0xFF, 0x00, 0x02, 0x07, 0x00, 0x00, 0x01, 0x08, 0x00, 0x01}),
         {8, 0, 0, 0, 0, 0}},
        {"a move above the top",
         8,
         test::bytes({0x00, 0x02, 0x01, 0xFF, 0x03, 0x07, 0x00, 0x00, 0x03, 0x07, 0x00, 0x01}),
         {0, 0, 0, 0, 0, 0}},
        {"rows ended above the top",
         4,
         test::bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x55, 0x00, 0x01}),
         {0, 0, 0, 0, 0, 0}},
        {"many moves",
         8,
         test::bytes({0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x01}),
         {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        pixels expected(3, 2);
        auto index = c.indices.begin();
        for (auto& v : expected.elements())
            v = colour_of(*index++);
        EXPECT_EQ(decode_bmp(run_length_file(c.bits, 3, 2, c.stream)), expected) << c.label;
    }
}

TEST(Bmp, SixteenBitMasks)
{
    // Data right after the header: 5-5-5.
    EXPECT_EQ(decode_bmp(bmp(info_header(2, 1, 16), test::bytes({0xFF, 0x7F, 0x10, 0x42}))),
              make_pixels(2, 1, {0x00FFFFFF, 0x00838383}));
    // Uncompressed, but 12 bytes between header and data: those are the masks (5-6-5).
    std::string masks;
    put_u32(masks, 0xF800);
    put_u32(masks, 0x07E0);
    put_u32(masks, 0x001F);
    EXPECT_EQ(decode_bmp(bmp(info_header(2, 1, 16), test::bytes({0xFF, 0xFF, 0x20, 0x00}), masks)),
              make_pixels(2, 1, {0x00FFFFFF, 0x00000400}));
}

TEST(Bmp, ThirtyTwoBitsIgnoreTheFourthByte)
{
    EXPECT_EQ(decode_bmp(bmp(info_header(1, 1, 32), test::bytes({0x10, 0x20, 0x30, 0x80}))),
              make_pixels(1, 1, {0x00302010}));
}

TEST(Bmp, ColourTableSize)
{
    // Colours used 0 at 8 bits: 256 entries, so index 200 has its own colour.
    std::string table;
    for (std::uint32_t i = 0; i < 256; ++i)
        put_u32(table, i * 0x010101);
    EXPECT_EQ(decode_bmp(bmp(info_header(2, 1, 8), test::bytes({200, 1, 0, 0}), table)),
              make_pixels(2, 1, {0x00C8C8C8, 0x00010101}));
    // Colours used 2: two entries, and the rows follow them.
    std::string two;
    put_u32(two, 0x00AABBCC);
    put_u32(two, 0x00DDEEFF);
    EXPECT_EQ(decode_bmp(bmp(info_header(2, 1, 8, 0, 2), test::bytes({1, 0, 0, 0}), two)),
              make_pixels(2, 1, {0x00DDEEFF, 0x00AABBCC}));
}

TEST(Bmp, EmptyImages)
{
    EXPECT_EQ(decode_bmp(bmp(info_header(0, 0, 24), "")), pixels());
    EXPECT_EQ(decode_bmp(bmp(info_header(0, 3, 24), "")).height(), 3);
    EXPECT_EQ(decode_bmp(bmp(info_header(3, 0, 24), "")).width(), 3);
}

TEST(Bmp, WriterWritesNothing) { EXPECT_EQ(encode_bmp(make_pixels(1, 1, {0x00FFFFFF})), ""); }

TEST(Bmp, DamagedFilesAreRefused)
{
    const std::string one_pixel = bmp(info_header(1, 1, 24), std::string(4, '\0'));
    std::string many_colours;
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
        {"run-length at 24 bits", bmp(info_header(1, 1, 24, 1), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"4-bit run-length at 8 bits", bmp(info_header(1, 1, 8, 2, 1), test::bytes({0, 1}), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"8-bit run-length at 4 bits", bmp(info_header(1, 1, 4, 1, 1), test::bytes({0, 1}), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"run-length without its end", run_length_file(8, 2, 2, test::bytes({0x02, 0x01, 0x00, 0x00})),
         "Truncated bmp pixel data."},
        {"run-length cut in a run", run_length_file(8, 2, 2, test::bytes({0x02})), "Truncated bmp pixel data."},
        {"run-length cut in an escape", run_length_file(8, 2, 2, test::bytes({0x00})), "Truncated bmp pixel data."},
        {"run-length cut in a move", run_length_file(8, 2, 2, test::bytes({0x00, 0x02, 0x01})),
         "Truncated bmp pixel data."},
        {"run-length cut in plain indices", run_length_file(8, 2, 2, test::bytes({0x00, 0x04, 0x01, 0x02, 0x03})),
         "Truncated bmp pixel data."},
        {"run-length without a padding byte", run_length_file(8, 4, 1, test::bytes({0x00, 0x03, 0x01, 0x02, 0x03})),
         "Truncated bmp pixel data."},
        {"4-bit plain indices without a padding byte",
         run_length_file(4, 6, 1, test::bytes({0x00, 0x05, 0x12, 0x34, 0x50})), "Truncated bmp pixel data."},
        {"run-length picture too large", run_length_file(8, 4097, 4096, test::bytes({0x00, 0x01})),
         "Invalid bmp size."},
        {"png inside", bmp(info_header(1, 1, 0, 5), ""), "Compressed BMP files not supported."},
        {"depth 7", bmp(info_header(1, 1, 7), std::string(4, '\0')), "Unsupported bmp bit depth."},
        {"depth 0", bmp(info_header(1, 1, 0), std::string(4, '\0')), "Unsupported bmp bit depth."},
        {"negative width", bmp(info_header(-1, 1, 24), std::string(4, '\0')), "Invalid bmp size."},
        {"height INT32_MIN", bmp(info_header(1, INT32_MIN, 24), std::string(4, '\0')), "Invalid bmp size."},
        {"cut in the file header", one_pixel.substr(0, 9), "Truncated bmp header."},
        {"cut in the info header", one_pixel.substr(0, 40), "Truncated bmp header."},
        {"cut in the masks", bmp(info_header(1, 1, 16, 3), "", "\xF8\0\0\0"), "Truncated bmp header."},
        {"257 colours", bmp(info_header(1, 1, 8, 0, 257), std::string(4, '\0'), many_colours),
         "Too many colours in bmp colour table."},
        {"huge colour count", bmp(info_header(1, 1, 24, 0, 0xFFFFFFFF), std::string(4, '\0')),
         "Too many colours in bmp colour table."},
        {"cut in the colour table", bmp(info_header(1, 1, 8, 0, 4), "", std::string(10, '\0')),
         "Truncated bmp colour table."},
        {"pixel offset past the end", file_header(1000) + info_header(1, 1, 24) + std::string(4, '\0'),
         "Bmp pixel data offset past the end of the file."},
        {"last row short", bmp(info_header(2, 2, 24), rows_2x2.substr(0, 13)), "Truncated bmp pixel data."},
        // 2^31 - 1 rows of one pixel announced, four bytes there: refused before allocating.
        {"huge height, no rows", bmp(info_header(1, INT32_MAX, 24), std::string(4, '\0')), "Truncated bmp pixel data."},
        {"huge negative height, no rows", bmp(info_header(1, -INT32_MAX, 32), std::string(4, '\0')),
         "Truncated bmp pixel data."},
        {"more pixels than an array holds", bmp(info_header(65536, 65536, 1), "", std::string(8, '\0')),
         "Invalid bmp size."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_failure([&] { decode_bmp(c.file); }), c.expected) << c.label;
}

TEST(Bmp, LastRowMayLackItsPadding)
{
    EXPECT_EQ(decode_bmp(bmp(info_header(2, 2, 24), rows_2x2.substr(0, 14))).height(), 2);
}

} // namespace
} // namespace corvane
