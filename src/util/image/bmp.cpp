#include "util/image/bmp.hpp"

#include "util/image/byte_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace corvane {

namespace {

constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t core_header_size = 12;
constexpr std::uint32_t max_colours = 256;
constexpr std::uint32_t uncompressed = 0, run_length_8 = 1, run_length_4 = 2, bit_fields = 3;

// One colour channel described by a bit mask.
struct channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0; // mask >> shift

    explicit channel(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0) {}

    // The channel scaled to 0..255, remainder dropped; 0 for a zero mask.
    std::uint32_t operator()(std::uint32_t q) const
    {
        if (max == 0)
            return 0;
        return static_cast<std::uint32_t>(std::uint64_t((q & mask) >> shift) * 255 / max);
    }
};

// Bits a pixel takes in a row.
int storage_bits(int bits_per_pixel) { return bits_per_pixel == 15 ? 16 : bits_per_pixel; }

bool supported_depth(int bits)
{
    switch (bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32: return true;
    default: return false;
    }
}

// Run-length pixel data (4 or 8 bits an index): a count byte n > 0 and a value
// repeat the value n times (at 4 bits its two nibbles alternate, high first);
// a zero byte escapes: 0 ends the row, 1 ends the picture, 2 moves the pen dx
// right and dy rows up (two bytes), and n >= 3 gives n indices as they are,
// padded to an even number of bytes. Rows go bottom first whatever the sign of
// the height, as SDL reads them. Pixels are written only inside the picture:
// a run past the row's end, a row above the top or a move beyond either loses
// what falls outside; pixels never written keep index 0. Data that ends before
// the end-of-picture escape is truncated.
void decode_run_length(image_detail::byte_reader& in, int bits, multi_array<unsigned int, 2>& image,
                       const std::array<std::uint32_t, max_colours>& table)
{
    const auto colour = [&table](unsigned index) { return table[index] & 0x00FFFFFF; };
    const std::string truncated = "Truncated bmp pixel data.";
    const std::int64_t width = image.width();
    const std::int64_t rows = image.height();
    const unsigned int background = colour(0);
    for (std::int64_t y = 0; y < rows; ++y)
        std::fill_n(image.row(static_cast<int>(y)), width, background);
    // Rows counted from the bottom; past the top once row >= rows.
    std::int64_t row = 0, x = 0;
    const auto put = [&](unsigned index) {
        if (row < rows && x < width)
            image.row(static_cast<int>(rows - 1 - row))[x] = colour(index);
        ++x;
    };
    for (;;) {
        const unsigned count = in.u8(truncated);
        if (count > 0) {
            const unsigned value = in.u8(truncated);
            for (unsigned i = 0; i < count; ++i)
                put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
        } else {
            const unsigned escape = in.u8(truncated);
            if (escape == 0) {
                ++row;
                x = 0;
            } else if (escape == 1) {
                return;
            } else if (escape == 2) {
                x += in.u8(truncated);
                row += in.u8(truncated);
            } else {
                const unsigned data_bytes = bits == 8 ? escape : (escape + 1) / 2;
                in.need(data_bytes + data_bytes % 2, truncated);
                const unsigned char* p = in.here();
                for (unsigned i = 0; i < escape; ++i)
                    put(bits == 8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F));
                in.skip(data_bytes + data_bytes % 2, truncated);
            }
        }
        // Past the edge is past the edge: the pen never runs away with the data.
        x = std::min<std::int64_t>(x, width);
        row = std::min<std::int64_t>(row, rows);
    }
}

} // namespace

multi_array<unsigned int, 2> decode_bmp(const std::string& bytes)
{
    image_detail::byte_reader in(bytes);
    const std::string marker = "Missing bmp file marker.";
    if (in.u8(marker) != 'B' || in.u8(marker) != 'M')
        in.fail(marker);

    const std::string truncated_header = "Truncated bmp header.";
    in.u32le(truncated_header); // file size
    in.u32le(truncated_header); // reserved
    const std::uint32_t pixel_offset = in.u32le(truncated_header);
    const std::uint32_t header_size = in.u32le(truncated_header);

    std::int64_t width = 0, height = 0;
    int bits = 0;
    std::uint32_t compression = 0, colours_used = 0;
    if (header_size == core_header_size) {
        width = in.u16le(truncated_header);
        height = in.u16le(truncated_header);
        in.u16le(truncated_header); // planes
        bits = in.u16le(truncated_header);
    } else {
        width = static_cast<std::int32_t>(in.u32le(truncated_header));
        height = static_cast<std::int32_t>(in.u32le(truncated_header));
        in.u16le(truncated_header); // planes
        bits = in.u16le(truncated_header);
        compression = in.u32le(truncated_header);
        in.skip(12, truncated_header); // image size, resolutions
        colours_used = in.u32le(truncated_header);
        in.u32le(truncated_header); // important colours
        const bool run_length_depth =
            (compression == run_length_8 && bits == 8) || (compression == run_length_4 && bits == 4);
        if (compression != uncompressed && compression != bit_fields && !run_length_depth)
            in.fail("Compressed BMP files not supported.");
    }
    if (!supported_depth(bits))
        in.fail("Unsupported bmp bit depth.");
    if (width < 0 || height == std::numeric_limits<std::int32_t>::min())
        in.fail("Invalid bmp size.");

    // Masks: read after the header fields for bit-field data, and for uncompressed
    // data whose pixels do not follow the header directly; 5-5-5 for 16-bit
    // uncompressed data that does.
    std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
    const bool pixels_follow_header = std::uint64_t(pixel_offset) == std::uint64_t(file_header_size) + header_size;
    const bool masks_in_file = compression == bit_fields || !pixels_follow_header;
    if (masks_in_file) {
        if (bits == 15 || bits == 16 || bits == 32) {
            red = in.u32le(truncated_header);
            green = in.u32le(truncated_header);
            blue = in.u32le(truncated_header);
        }
    } else if (bits == 15 || bits == 16) {
        red = 0x7C00;
        green = 0x03E0;
        blue = 0x001F;
    }

    // The colour table begins after the header (and after masks stored behind it).
    std::uint64_t colours = colours_used;
    if (bits <= 8 && colours == 0)
        colours = std::uint64_t(1) << bits;
    if (colours > max_colours)
        in.fail("Too many colours in bmp colour table.");
    std::array<std::uint32_t, max_colours> table{};
    if (colours > 0) {
        const std::string truncated_table = "Truncated bmp colour table.";
        const std::uint64_t table_start = std::uint64_t(file_header_size) + header_size;
        if (table_start > in.position())
            in.seek(table_start, truncated_table);
        const bool core = header_size == core_header_size;
        in.need(colours * (core ? 3 : 4), truncated_table);
        for (std::uint64_t i = 0; i < colours; ++i) {
            if (core) {
                const std::uint32_t b = in.u8(truncated_table), g = in.u8(truncated_table), r = in.u8(truncated_table);
                table[i] = b | g << 8 | r << 16;
            } else {
                table[i] = in.u32le(truncated_table);
            }
        }
    }

    const bool top_first = height < 0;
    const std::int64_t rows = top_first ? -height : height;
    if (width * rows > std::numeric_limits<std::int32_t>::max())
        in.fail("Invalid bmp size.");
    in.seek(pixel_offset, "Bmp pixel data offset past the end of the file.");
    if (compression == run_length_8 || compression == run_length_4) {
        // A few bytes can stand for any size: the size is bounded instead.
        if (width * rows > std::int64_t{bmp_max_run_length_pixels})
            in.fail("Invalid bmp size.");
        multi_array<unsigned int, 2> image(static_cast<int>(width), static_cast<int>(rows));
        decode_run_length(in, bits, image, table);
        return image;
    }

    // Every row must be there before the image is made; the last row may lack its padding.
    const int pixel_bits = storage_bits(bits);
    const std::uint64_t row_data = (std::uint64_t(width) * pixel_bits + 7) / 8;
    const std::uint64_t row_stride = (std::uint64_t(width) * pixel_bits + 31) / 32 * 4;
    if (rows > 0)
        in.need(row_stride * std::uint64_t(rows - 1) + row_data, "Truncated bmp pixel data.");

    multi_array<unsigned int, 2> image(static_cast<int>(width), static_cast<int>(rows));
    const channel r(red), g(green), b(blue);
    const bool plain_masks = red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF;
    const unsigned char* data = in.here();
    const int w = static_cast<int>(width);
    for (std::int64_t i = 0; w > 0 && i < rows; ++i) {
        const unsigned char* p = data + i * row_stride;
        unsigned int* out = image.row(static_cast<int>(top_first ? i : rows - 1 - i));
        switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const unsigned per_byte = 8 / bits, index_mask = (1u << bits) - 1;
            for (int x = 0; x < w; ++x) {
                const unsigned shift = 8 - bits * (x % per_byte + 1);
                const std::uint32_t q = table[(p[x / per_byte] >> shift) & index_mask];
                out[x] = plain_masks ? q & 0x00FFFFFF : r(q) << 16 | g(q) << 8 | b(q);
            }
            break;
        }
        case 15:
        case 16:
            for (int x = 0; x < w; ++x, p += 2) {
                const std::uint32_t q = p[0] | std::uint32_t(p[1]) << 8;
                out[x] = r(q) << 16 | g(q) << 8 | b(q);
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x, p += 3)
                out[x] = p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
            break;
        case 32:
            for (int x = 0; x < w; ++x, p += 4) {
                const std::uint32_t q =
                    p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
                out[x] = plain_masks ? q & 0x00FFFFFF : r(q) << 16 | g(q) << 8 | b(q);
            }
            break;
        }
    }
    return image;
}

std::string encode_bmp(const multi_array<unsigned int, 2>&) { return {}; }

} // namespace corvane
