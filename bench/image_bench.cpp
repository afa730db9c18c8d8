// Image codec throughput. A 1024 × 1024 RGBA PNG decoded through the codec table
// (straight alpha to premultiplied pixels), through libpng's simplified API
// directly (straight RGBA bytes) and through stb_image; the same image encoded
// through the table and through libpng's simplified writer, both at libpng's
// default compression; and a 640 × 480 24-bit BMP decoded through the table.

#include "util/image/image_codec.hpp"
#include "util/image/multi_array.hpp"

#include <benchmark/benchmark.h>
#include <png.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Width and height of the PNG test picture; the input arrays, libpng's image headers and the byte
// counts all use it. One decoded RGBA picture is 1024 × 1024 × 4 = 4194304 bytes.
constexpr int side = 1024;

// Linear congruential generator whose 64-bit state wraps on overflow. The shift by 33 keeps the
// upper 31 bits, so results stay below 2^31, and a fixed seed gives the same test data on each
// run.
struct rng {
    std::uint64_t state;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// Straight RGBA bytes of a sprite-sheet-like picture: smooth shaded shapes with
// soft edges and a little grain over a transparent background, some of it opaque
// sky.
std::vector<unsigned char> make_rgba()
{
    std::vector<unsigned char> rgba(std::size_t(side) * side * 4);
    rng r{5};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            unsigned char* p = &rgba[(std::size_t(y) * side + x) * 4];
            // Offset from the centre of a 128 × 128 cell, from −64 to 63: x = 200 gives 200 % 128
            // − 64 = 8.
            const int cell_x = x % 128 - 64, cell_y = y % 128 - 64;
            const double d = std::sqrt(double(cell_x * cell_x + cell_y * cell_y));
            const int grain = int(r.next() % 9) - 4;
            // The top 256 rows are opaque. Below them each cell holds a disc: alpha is 0 from
            // distance 52 outwards, 64 at distance 50, and reaches 255 at about 44, so the soft
            // edge is some 8 pixels wide.
            double alpha = y < 256 ? 255.0 : std::clamp((52.0 - d) * 32.0, 0.0, 255.0);
            const int shade = int(160 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03));
            // shade lies between 100 and 220, so the clamp matters: in the last column of cells
            // 220 + 4 + 56 = 280 would wrap around in a byte.
            p[0] = static_cast<unsigned char>(std::clamp(shade + grain + (x / 128) * 8, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(shade / 2 + grain + (y / 128) * 12, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(255 - shade + grain, 0, 255));
            p[3] = static_cast<unsigned char>(alpha);
            if (alpha == 0)
                p[0] = p[1] = p[2] = 0;
        }
    }
    return rgba;
}

// Room for the worst case of libpng's simplified writer.
std::size_t encode_buffer_size()
{
    // The size macro works from the header fields alone, so no pixels are needed here. The fields
    // must match those in libpng_encode, or the bound would be for another picture.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    return PNG_IMAGE_PNG_SIZE_MAX(image);
}

std::string libpng_encode(const std::vector<unsigned char>& rgba, std::vector<unsigned char>& buffer)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    // Passed in as the buffer's capacity and overwritten with the number of bytes written. The
    // buffer itself is never resized, so a caller can use it again for the next encode.
    png_alloc_size_t size = buffer.size();
    if (!png_image_write_to_memory(&image, buffer.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

// The straight RGBA bytes as premultiplied pixels.
corvane::multi_array<unsigned int, 2> premultiplied(const std::vector<unsigned char>& rgba)
{
    corvane::multi_array<unsigned int, 2> image(side, side);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const unsigned r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
        // The top byte holds 255 − alpha, so an opaque pixel has 0 there. Colours are scaled by
        // alpha and rounded down: r = 200 with a = 128 gives 25600 / 255 = 100 and a top byte of
        // 127.
        image.data()[i] = (255 - a) << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
    return image;
}

// The members are initialised in the order they are declared, and later ones read earlier ones:
// png needs rgba and encode_buffer, pixels needs rgba. Moving a member up would make it read an
// unbuilt vector.
struct inputs {
    std::vector<unsigned char> rgba = make_rgba();
    std::vector<unsigned char> encode_buffer = std::vector<unsigned char>(encode_buffer_size());
    std::string png = libpng_encode(rgba, encode_buffer);
    corvane::multi_array<unsigned int, 2> pixels = premultiplied(rgba);
    std::string bmp = make_bmp();

    // 640 × 480, 24 bits, bottom row first.
    static std::string make_bmp()
    {
        // A stride of 1920 bytes is a multiple of 4, as BMP rows must be, so no padding is
        // written. Another width might need it.
        const int w = 640, h = 480, stride = w * 3;
        std::string s = "BM";
        // Writes the low byte first, as BMP requires, whatever the byte order of the host: 54
        // becomes 36 00 00 00 in hex.
        const auto put32 = [&s](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                s += static_cast<char>(v >> (8 * i));
        };
        const auto put16 = [&s](std::uint32_t v) {
            s += static_cast<char>(v);
            s += static_cast<char>(v >> 8);
        };
        // File size: a 14-byte file header, a 40-byte info header and 1920 × 480 bytes of pixels,
        // 921654 in all. The second 54 is the offset of the pixels.
        put32(54 + stride * h);
        put32(0);
        put32(54);
        put32(40);
        put32(w);
        put32(h);
        put16(1);
        put16(24);
        for (int i = 0; i < 6; ++i)
            put32(0);
        rng r{9};
        for (int i = 0; i < stride * h; ++i)
            s += static_cast<char>(r.next());
        return s;
    }
};

// Built on the first call and shared by all the benchmarks. They call it before their timing
// loops, so making the inputs is not measured.
const inputs& data()
{
    static const inputs d;
    return d;
}

void png_decode_ours(benchmark::State& state)
{
    const std::string& png = data().png;
    for (auto _ : state) {
        auto image = corvane::decode_image(png, "png");
        benchmark::DoNotOptimize(image.data());
    }
    // Throughput counts decoded bytes, not the size of the PNG file, so the three decoders can be
    // compared directly.
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 4);
}

void png_decode_libpng(benchmark::State& state)
{
    const std::string& png = data().png;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
            state.SkipWithError(image.message);
        // Must be set after the header has been read and before PNG_IMAGE_SIZE, which derives the
        // output size from the format. The array is then allocated without being zeroed, which
        // would add to the time.
        image.format = PNG_FORMAT_RGBA;
        std::unique_ptr<unsigned char[]> out(new unsigned char[PNG_IMAGE_SIZE(image)]);
        if (!png_image_finish_read(&image, nullptr, out.get(), 0, nullptr))
            state.SkipWithError(image.message);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 4);
}

void png_decode_stb(benchmark::State& state)
{
    const std::string& png = data().png;
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        // The final 4 asks for four channels whatever the file holds, so the output has the same
        // layout as libpng's.
        unsigned char* out = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                                   static_cast<int>(png.size()), &w, &h, &channels, 4);
        if (!out)
            state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(out);
        stbi_image_free(out);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 4);
}

void bmp_decode_ours(benchmark::State& state)
{
    const std::string& bmp = data().bmp;
    for (auto _ : state) {
        auto image = corvane::decode_image(bmp, "bmp");
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480 * 3);
}

void png_encode_ours(benchmark::State& state)
{
    const auto& pixels = data().pixels;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string png = corvane::encode_image(pixels, "png");
        size = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    // Size of the last file written, reported beside the speed because a faster encoder may simply
    // compress less.
    state.counters["file_bytes"] = double(size);
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 4);
}

void png_encode_libpng(benchmark::State& state)
{
    const auto& rgba = data().rgba;
    // The shared inputs are const, so the writer gets its own copy, made once before timing
    // starts.
    std::vector<unsigned char> buffer = data().encode_buffer;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string png = libpng_encode(rgba, buffer);
        size = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["file_bytes"] = double(size);
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 4);
}

} // namespace

BENCHMARK(png_decode_ours)->Name("image/png_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(png_decode_libpng)->Name("image/png_decode/libpng")->Unit(benchmark::kMillisecond);
BENCHMARK(png_decode_stb)->Name("image/png_decode/stb")->Unit(benchmark::kMillisecond);
BENCHMARK(bmp_decode_ours)->Name("image/bmp_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(png_encode_ours)->Name("image/png_encode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(png_encode_libpng)->Name("image/png_encode/libpng")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
