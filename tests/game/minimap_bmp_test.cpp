// The minimap's pictures, read as SDL's BMP loader reads them: the codec's BMP
// and run-length data besides, compared with SDL_LoadBMP_RW itself; what
// run-length data may do outside the picture, and damaged run-length data.

#include "bmp_test_files.hpp"
#include "image_test_support.hpp"

#include "engine/game/minimap_bmp.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace corvane {
namespace {

using quorvin::decode_minimap_bmp;
using test::bmp_info_header;
using test::bmp_with_rows;
using test::make_pixels;
using test::parse_failure;
using test::pixels;
using test::put_u32;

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
    return bmp_with_rows(bmp_info_header(width, height, bits, bits == 8 ? 1 : 2, 16), stream, table);
}

constexpr unsigned colour_of(unsigned index) { return index * 0x101010 + 1; }

// Whether two pictures of one size differ by at most one step in any channel.
::testing::AssertionResult within_a_step(const pixels& a, const pixels& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = int(a(x, y) >> shift & 0xFF) - int(b(x, y) >> shift & 0xFF);
                if (d < -1 || d > 1)
                    return ::testing::AssertionFailure()
                           << std::hex << a(x, y) << " and " << b(x, y) << " at " << std::dec << x << ", " << y;
            }
    return ::testing::AssertionSuccess();
}

// The codec's fixtures of every depth (1 and 4 bits among them) and the
// run-length ones, made byte by byte by tests/data/images/make_fixtures.py:
// the pixels that script computed, and SDL's. A channel narrower than 8 bits
// is scaled with its remainder dropped, as the codec does; SDL widens it its
// own way, a step apart at most (a 6-bit green of 63 is 255 here, 254 there).
TEST(MinimapBmp, PicturesOfEveryDepthReadAsSdlReadsThem)
{
    for (const char* name : {"bmp1", "bmp4", "bmp8", "bmp8_top_first", "bmp8_core", "bmp8_v5", "bmp15", "bmp16_555",
                             "bmp16_565", "bmp24", "bmp24_top_first", "bmp24_core", "bmp32", "bmp8_rle", "bmp4_rle"}) {
        SCOPED_TRACE(name);
        const std::string file = test::read_fixture(std::string(name) + ".bmp");
        const pixels image = decode_minimap_bmp(file);
        EXPECT_EQ(image, test::read_expected(name));
        EXPECT_TRUE(within_a_step(image, sdl_decode(file)));
    }
}

TEST(MinimapBmp, RunLengthPicturesReadAsSdlReadsThem)
{
    const std::string streams[][2] = {
        // A run of 255 split over rows of 200: the rest of the row is dropped.
        {"8", test::byte_string({0xFF, 0x03, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01})},
        // Rows above the top and moves past them write nothing.
        {"8", test::byte_string({0x00, 0x02, 0x05, 0x02, 0x01, 0x07, 0x00, 0x02, 0x00, 0x09, 0x04, 0x01, 0x00, 0x01})},
        // Bytes after the end of the picture are not read.
        {"8", test::byte_string({0x01, 0x05, 0x00, 0x01, 0x07, 0x07})},
        // An odd count at 4 bits ends on a high nibble.
        {"4", test::byte_string({0x03, 0x9A, 0x00, 0x03, 0xBC, 0xD0, 0x00, 0x00, 0x00, 0x01})},
    };
    for (const auto& [depth, stream] : streams) {
        const std::string file = run_length_file(std::stoi(depth), depth == "8" ? 200 : 5, 3, stream);
        SCOPED_TRACE(::testing::PrintToString(stream));
        EXPECT_EQ(decode_minimap_bmp(file), sdl_decode(file));
    }
    for (const char* name : {"bmp8_rle", "bmp4_rle"}) {
        const std::string file = test::read_fixture(std::string(name) + ".bmp");
        EXPECT_EQ(decode_minimap_bmp(file), sdl_decode(file)) << name;
    }
    // A negative height is no top-down run-length picture: SDL fills it bottom first too.
    const std::string upside_down =
        run_length_file(8, 1, -2, test::byte_string({0x01, 0x02, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01}));
    EXPECT_EQ(decode_minimap_bmp(upside_down), make_pixels(1, 2, {colour_of(3), colour_of(2)}));
    EXPECT_EQ(decode_minimap_bmp(upside_down), sdl_decode(upside_down));
}

// Whatever the stream says, nothing is written outside the picture (the address
// sanitizer watches the array's edges): what falls outside is dropped.
TEST(MinimapBmp, RunLengthDataStaysInsideThePicture)
{
    const struct {
        const char* label;
        int bits;
        std::string stream;
        std::initializer_list<unsigned> indices; // 3 × 2, top row first
    } cases[] = {
        {"a run past the row's end", 8, test::byte_string({0x05, 0x01, 0x00, 0x01}), {0, 0, 0, 1, 1, 1}},
        {"plain indices past the row's end",
         8,
         test::byte_string({0x00, 0x05, 1, 2, 3, 4, 5, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00, 0x01}),
         {6, 0, 0, 1, 2, 3}},
        {"a move past the right edge",
         8,
         test::byte_string({0x00, 0x02, 0xFF, 0x00, 0x02, 0x07, 0x00, 0x00, 0x01, 0x08, 0x00, 0x01}),
         {8, 0, 0, 0, 0, 0}},
        {"a move above the top",
         8,
         test::byte_string({0x00, 0x02, 0x01, 0xFF, 0x03, 0x07, 0x00, 0x00, 0x03, 0x07, 0x00, 0x01}),
         {0, 0, 0, 0, 0, 0}},
        {"rows ended above the top",
         4,
         test::byte_string({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x55, 0x00, 0x01}),
         {0, 0, 0, 0, 0, 0}},
        {"many moves",
         8,
         test::byte_string({0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x01}),
         {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        pixels expected(3, 2);
        auto index = c.indices.begin();
        for (auto& v : expected.elements())
            v = colour_of(*index++);
        EXPECT_EQ(decode_minimap_bmp(run_length_file(c.bits, 3, 2, c.stream)), expected) << c.label;
    }
    // No width, the most rows a file can announce: nothing to fill, and at once
    // (each of the 2^31 - 1 empty rows was filled in turn, minutes of work).
    const pixels no_width =
        decode_minimap_bmp(run_length_file(8, 0, INT32_MAX, test::byte_string({0x05, 0x01, 0x00, 0x01})));
    EXPECT_EQ(no_width.width(), 0);
    EXPECT_EQ(no_width.height(), INT32_MAX);
}

TEST(MinimapBmp, DamagedRunLengthDataIsRefused)
{
    const struct {
        const char* label;
        std::string file;
        const char* expected;
    } cases[] = {
        {"run-length at 24 bits", bmp_with_rows(bmp_info_header(1, 1, 24, 1), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"4-bit run-length at 8 bits",
         bmp_with_rows(bmp_info_header(1, 1, 8, 2, 1), test::byte_string({0, 1}), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"8-bit run-length at 4 bits",
         bmp_with_rows(bmp_info_header(1, 1, 4, 1, 1), test::byte_string({0, 1}), std::string(4, '\0')),
         "Compressed BMP files not supported."},
        {"without its end", run_length_file(8, 2, 2, test::byte_string({0x02, 0x01, 0x00, 0x00})),
         "Truncated bmp pixel data."},
        {"cut in a run", run_length_file(8, 2, 2, test::byte_string({0x02})), "Truncated bmp pixel data."},
        {"cut in an escape", run_length_file(8, 2, 2, test::byte_string({0x00})), "Truncated bmp pixel data."},
        {"cut in a move", run_length_file(8, 2, 2, test::byte_string({0x00, 0x02, 0x01})), "Truncated bmp pixel data."},
        {"cut in plain indices", run_length_file(8, 2, 2, test::byte_string({0x00, 0x04, 0x01, 0x02, 0x03})),
         "Truncated bmp pixel data."},
        {"plain indices without a padding byte",
         run_length_file(8, 4, 1, test::byte_string({0x00, 0x03, 0x01, 0x02, 0x03})), "Truncated bmp pixel data."},
        {"4-bit plain indices without a padding byte",
         run_length_file(4, 6, 1, test::byte_string({0x00, 0x05, 0x12, 0x34, 0x50})), "Truncated bmp pixel data."},
        {"picture too large", run_length_file(8, 641, 480, test::byte_string({0x00, 0x01})),
         "minimap picture too large (307680 pixels, at most 307200)"},
        {"no pixel data", run_length_file(8, 0, 0, ""), "Truncated bmp pixel data."},
        {"damaged header", "BA" + run_length_file(8, 1, 1, test::byte_string({0x00, 0x01})).substr(2),
         "Missing bmp file marker."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_failure([&] { decode_minimap_bmp(c.file); }), c.expected) << c.label;
}

} // namespace
} // namespace corvane
