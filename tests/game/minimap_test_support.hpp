#pragma once
// A minimap picture for the tests: a 24-bit or a run-length 8-bit BMP file
// spelled out field by field, and two rooms with the colours the room pictures
// treat apart.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin::test {

// A 24-bit BMP file of the pixels (0xRRGGBB, rows top first), spelled out
// field by field: file header, 40-byte information header, bottom row first,
// rows padded to 4 bytes.
inline std::string bmp_file(int width, const std::vector<std::uint32_t>& pixels)
{
    const int height = int(pixels.size()) / width;
    const int row_size = (width * 3 + 3) / 4 * 4;
    std::string b;
    const auto u16 = [&b](int v) { b += char(v), b += char(v >> 8); };
    const auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
    };
    b += "BM";
    u32(54 + std::uint32_t(row_size * height));
    u32(0);
    u32(54);
    u32(40);
    u32(std::uint32_t(width));
    u32(std::uint32_t(height));
    u16(1);
    u16(24);
    for (int i = 0; i < 6; ++i)
        u32(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t(y * width + x)];
            b += char(p), b += char(p >> 8), b += char(p >> 16);
        }
        b.append(std::size_t(row_size - width * 3), '\0');
    }
    return b;
}

// The same picture as a run-length 8-bit BMP file (at most 256 colours): a
// table of the colours in order of appearance, then each row, bottom first, as
// runs of equal pixels and an end of row, and the end of the picture.
inline std::string rle8_bmp_file(int width, const std::vector<std::uint32_t>& pixels)
{
    const int height = int(pixels.size()) / width;
    std::vector<std::uint32_t> table;
    for (const std::uint32_t p : pixels)
        if (std::find(table.begin(), table.end(), p) == table.end())
            table.push_back(p);
    const auto index = [&table](std::uint32_t p) {
        return char(std::find(table.begin(), table.end(), p) - table.begin());
    };
    std::string data;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width;) {
            const std::uint32_t p = pixels[std::size_t(y * width + x)];
            int n = 1;
            while (x + n < width && n < 255 && pixels[std::size_t(y * width + x + n)] == p)
                ++n;
            data += char(n);
            data += index(p);
            x += n;
        }
        data += std::string("\0\0", 2);
    }
    data += std::string("\0\1", 2);
    std::string b;
    const auto u16 = [&b](int v) { b += char(v), b += char(v >> 8); };
    const auto u32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
    };
    const std::uint32_t offset = 54 + 4 * std::uint32_t(table.size());
    b += "BM";
    u32(offset + std::uint32_t(data.size()));
    u32(0);
    u32(offset);
    u32(40);
    u32(std::uint32_t(width));
    u32(std::uint32_t(height));
    u16(1);
    u16(8);
    u32(1); // run-length, 8 bits
    u32(std::uint32_t(data.size()));
    u32(0);
    u32(0);
    u32(std::uint32_t(table.size()));
    u32(0);
    for (const std::uint32_t c : table)
        u32(c);
    return b + data;
}

constexpr std::uint32_t magenta = 0xFF00FF;
constexpr std::uint32_t dark_blue = 0x000080;
constexpr std::uint32_t room0_colour = 0xC08040;
constexpr std::uint32_t room1_colour = 0x40C080;
constexpr std::uint32_t background = 0x404040;

// Two 10 x 10 rooms side by side, each in its colour with a magenta pixel at
// (1, 1), a dark-blue one at (2, 2) and a black one at (3, 3) of the room.
inline std::vector<std::uint32_t> two_rooms()
{
    std::vector<std::uint32_t> pixels(200);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const int rx = x % 10;
            std::uint32_t p = x < 10 ? room0_colour : room1_colour;
            if (rx == 1 && y == 1)
                p = magenta;
            else if (rx == 2 && y == 2)
                p = dark_blue;
            else if (rx == 3 && y == 3)
                p = 0;
            pixels[std::size_t(y * 20 + x)] = p;
        }
    return pixels;
}

} // namespace corvane::quorvin::test
