#include "engine/game/minimap_bmp.hpp"

#include "engine/game/data_file.hpp"
#include "util/image/bmp_layout.hpp"
#include "util/image/byte_reader.hpp"

#include <algorithm>
#include <array>
#include <climits>

namespace corvane::quorvin {

namespace {

// Decodes run-length data at the reader's position into the picture. Pixels
// are written only inside the picture: a run past the row's end, a row above
// the top or a move beyond either loses what falls outside; pixels never
// written keep index 0. Data that ends before the end-of-picture escape is
// truncated.
void decode_run_length(image_detail::byte_reader& in, int bits, multi_array<unsigned int, 2>& image,
                       const std::array<std::uint32_t, 256>& table)
{
    const auto colour = [&table](unsigned index) { return table[index] & 0x00FFFFFF; };
    const std::string truncated = "Truncated bmp pixel data.";
    const std::int64_t width = image.width();
    const std::int64_t rows = image.height();
    const unsigned int background = colour(0);
    // A picture of no width has no pixels, however many rows it announces.
    for (std::int64_t y = 0; width > 0 && y < rows; ++y)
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

// The headers, their picture held to the bound of its pixels.
bmp_layout read_layout(image_detail::byte_reader& in)
{
    const bmp_layout layout = read_bmp_layout(in, bmp_run_length::accepted);
    // Bounded before the pixels: run-length data of a few bytes stands for
    // any size, and plain rows for what the file's bytes hold.
    const std::uint64_t pixels = std::uint64_t(layout.width) * std::uint64_t(layout.rows);
    if (!minimap_picture_pixels.holds(pixels))
        in.fail(past_bound_text(minimap_picture_pixels, pixels, "pixels"));
    return layout;
}

} // namespace

minimap_bmp_size read_minimap_bmp_size(const std::string& bytes)
{
    image_detail::byte_reader in(bytes);
    const bmp_layout layout = read_layout(in);
    // A picture of no pixels may have any side.
    const auto side = [](std::int64_t n) { return static_cast<int>(std::min<std::int64_t>(n, INT_MAX)); };
    return {side(layout.width), side(layout.rows)};
}

multi_array<unsigned int, 2> decode_minimap_bmp(const std::string& bytes)
{
    image_detail::byte_reader in(bytes);
    const bmp_layout layout = read_layout(in);
    if (layout.compression != bmp_run_length_8 && layout.compression != bmp_run_length_4)
        return read_bmp_rows(in, layout);
    multi_array<unsigned int, 2> image(static_cast<int>(layout.width), static_cast<int>(layout.rows));
    decode_run_length(in, layout.bits, image, layout.colours);
    return image;
}

} // namespace corvane::quorvin
