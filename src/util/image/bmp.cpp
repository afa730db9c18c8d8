/*
 * Decodes a BMP in two steps that share one byte reader. The first reads the headers, masks and
 * colour table into a layout and leaves the reader at the pixel data; the second takes the rows
 * from there and turns each pixel into 0x00RRGGBB. The order matters, as the second step relies on
 * the limits the first has checked and on the reader's position.
 */
#include "util/image/bmp.hpp"

#include "util/image/bmp_layout.hpp"
#include "util/image/byte_reader.hpp"

#include <bit>
#include <cstdint>
#include <limits>

namespace corvane {

namespace {

constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t core_header_size = 12;
constexpr std::uint32_t max_colours = 256;

// One colour channel described by a bit mask.
struct channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0; // mask >> shift

    // Relies on shift being declared before max, which is computed from it. A zero mask is kept
    // apart because its count of trailing zeros is 32, too far to shift a 32-bit value. Mask
    // 0x7C00 gives shift 10 and max 31.
    explicit channel(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0) {}

    // The channel scaled to 0..255, remainder dropped; 0 for a zero mask.
    std::uint32_t operator()(std::uint32_t q) const
    {
        if (max == 0)
            return 0;
        // Multiplied in 64 bits, since a wide mask times 255 would overflow 32. With a max of 31,
        // a value of 16 becomes 4080 / 31 = 131.
        return static_cast<std::uint32_t>(std::uint64_t((q & mask) >> shift) * 255 / max);
    }
};

// Bits a pixel takes in a row.
int storage_bits(int bits_per_pixel) { return bits_per_pixel == 15 ? 16 : bits_per_pixel; }

// Each depth accepted here needs a case in the switch of read_bmp_rows, which has no default.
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

} // namespace

bmp_layout read_bmp_layout(image_detail::byte_reader& in, bmp_run_length run_length)
{
    const std::string marker = "Missing bmp file marker.";
    // The marker text also serves as the error for a file too short to hold both letters.
    if (in.u8(marker) != 'B' || in.u8(marker) != 'M')
        in.fail(marker);

    const std::string truncated_header = "Truncated bmp header.";
    in.u32le(truncated_header); // file size
    in.u32le(truncated_header); // reserved
    const std::uint32_t pixel_offset = in.u32le(truncated_header);
    const std::uint32_t header_size = in.u32le(truncated_header);

    bmp_layout layout;
    std::int64_t height = 0;
    std::uint32_t colours_used = 0;
    if (header_size == core_header_size) {
        // Core sizes are unsigned 16-bit numbers, so such an image is never negative in size and
        // never stored top row first.
        layout.width = in.u16le(truncated_header);
        height = in.u16le(truncated_header);
        in.u16le(truncated_header); // planes
        layout.bits = in.u16le(truncated_header);
    } else {
        layout.width = static_cast<std::int32_t>(in.u32le(truncated_header));
        height = static_cast<std::int32_t>(in.u32le(truncated_header));
        in.u16le(truncated_header); // planes
        layout.bits = in.u16le(truncated_header);
        layout.compression = in.u32le(truncated_header);
        in.skip(12, truncated_header); // image size, resolutions
        colours_used = in.u32le(truncated_header);
        in.u32le(truncated_header); // important colours
        // Each run-length kind counts only at its own depth, and only for a caller that accepts
        // it.
        const bool run_length_data =
            run_length == bmp_run_length::accepted && ((layout.compression == bmp_run_length_8 && layout.bits == 8) ||
                                                       (layout.compression == bmp_run_length_4 && layout.bits == 4));
        if (layout.compression != bmp_uncompressed && layout.compression != bmp_bit_fields && !run_length_data)
            in.fail("Compressed BMP files not supported.");
    }
    if (!supported_depth(layout.bits))
        in.fail("Unsupported bmp bit depth.");
    // The lowest height would make 2147483648 rows, which fit no int. With a width of zero the
    // pixel count check further down would let it through, so it is refused here.
    if (layout.width < 0 || height == std::numeric_limits<std::int32_t>::min())
        in.fail("Invalid bmp size.");
    layout.top_first = height < 0;
    layout.rows = layout.top_first ? -height : height;

    // Masks: read after the header fields for bit-field data, and for uncompressed
    // data whose pixels do not follow the header directly; 5-5-5 for 16-bit
    // uncompressed data that does.
    const int bits = layout.bits;
    // Added in 64 bits so that a huge header size cannot wrap round to a match. For the 40-byte
    // header the sum is 54.
    const bool pixels_follow_header = std::uint64_t(pixel_offset) == std::uint64_t(file_header_size) + header_size;
    const bool masks_in_file = layout.compression == bmp_bit_fields || !pixels_follow_header;
    if (masks_in_file) {
        // At other depths no mask is read even when the condition holds, so the reader stays where
        // the header fields ended.
        if (bits == 15 || bits == 16 || bits == 32) {
            layout.red_mask = in.u32le(truncated_header);
            layout.green_mask = in.u32le(truncated_header);
            layout.blue_mask = in.u32le(truncated_header);
        }
    } else if (bits == 15 || bits == 16) {
        layout.red_mask = 0x7C00;
        layout.green_mask = 0x03E0;
        layout.blue_mask = 0x001F;
    }

    // The colour table begins after the header (and after masks stored behind it).
    std::uint64_t colours = colours_used;
    // Zero means a full table at palette depths, such as 16 colours at 4 bits; at greater depths
    // it means no table.
    if (bits <= 8 && colours == 0)
        colours = std::uint64_t(1) << bits;
    if (colours > max_colours)
        in.fail("Too many colours in bmp colour table.");
    if (colours > 0) {
        const std::string truncated_table = "Truncated bmp colour table.";
        const std::uint64_t table_start = std::uint64_t(file_header_size) + header_size;
        // Moves forward only. A 124-byte header puts the table at 138, past the fields read so
        // far. After a 40-byte header with masks the reader is already at 66, and going back to 54
        // would take the masks for colours.
        if (table_start > in.position())
            in.seek(table_start, truncated_table);
        const bool core = header_size == core_header_size;
        in.need(colours * (core ? 3 : 4), truncated_table);
        for (std::uint64_t i = 0; i < colours; ++i) {
            if (core) {
                // The three declarators are evaluated left to right, so the bytes are taken in
                // file order: blue, green, red.
                const std::uint32_t b = in.u8(truncated_table), g = in.u8(truncated_table), r = in.u8(truncated_table);
                layout.colours[i] = b | g << 8 | r << 16;
            } else {
                layout.colours[i] = in.u32le(truncated_table);
            }
        }
    }

    // Keeps the pixel count within an int before any image is made; a width or height of zero
    // passes.
    if (layout.width * layout.rows > std::numeric_limits<std::int32_t>::max())
        in.fail("Invalid bmp size.");
    // The offset counts from the start of the file, and this leaves the reader at the first stored
    // row.
    in.seek(pixel_offset, "Bmp pixel data offset past the end of the file.");
    return layout;
}

// Expects the reader as read_bmp_layout left it. The compression field is not looked at here, so
// run-length data must have been refused or handled by the caller.
multi_array<unsigned int, 2> read_bmp_rows(image_detail::byte_reader& in, const bmp_layout& layout)
{
    // Every row must be there before the image is made; the last row may lack its padding.
    const std::int64_t rows = layout.rows;
    const int bits = layout.bits;
    const int pixel_bits = storage_bits(bits);
    const std::uint64_t row_data = (std::uint64_t(layout.width) * pixel_bits + 7) / 8;
    // Rounded up to whole 32-bit words: three pixels at 24 bits fill 9 bytes of a 12-byte row.
    const std::uint64_t row_stride = (std::uint64_t(layout.width) * pixel_bits + 31) / 32 * 4;
    // With no rows, rows - 1 would wrap to a huge unsigned number.
    if (rows > 0)
        in.need(row_stride * std::uint64_t(rows - 1) + row_data, "Truncated bmp pixel data.");

    multi_array<unsigned int, 2> image(static_cast<int>(layout.width), static_cast<int>(rows));
    const channel r(layout.red_mask), g(layout.green_mask), b(layout.blue_mask);
    // With these masks scaling would return each channel unchanged, so the pixel loops can just
    // drop the top byte.
    const bool plain_masks =
        layout.red_mask == 0x00FF0000 && layout.green_mask == 0x0000FF00 && layout.blue_mask == 0x000000FF;
    const auto& table = layout.colours;
    const unsigned char* data = in.here();
    const int w = static_cast<int>(layout.width);
    for (std::int64_t i = 0; w > 0 && i < rows; ++i) {
        const unsigned char* p = data + i * row_stride;
        // Of three rows stored bottom first, the first in the file goes to image row 2.
        unsigned int* out = image.row(static_cast<int>(layout.top_first ? i : rows - 1 - i));
        switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const unsigned per_byte = 8 / bits, index_mask = (1u << bits) - 1;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const unsigned shift = 8 - bits * (x % per_byte + 1);
                const std::uint32_t q = table[(p[x / per_byte] >> shift) & index_mask];
                // Palette entries pass through the masks just as direct 32-bit pixels do.
                out[x] = plain_masks ? q & 0x00FFFFFF : r(q) << 16 | g(q) << 8 | b(q);
            }
            break;
        }
        case 15:
        case 16:
            for (int x = 0; x < w; ++x, p += 2) {
                // With 5-5-5 masks, 0x7C00 is full red and comes out as 0xFF0000.
                const std::uint32_t q = p[0] | std::uint32_t(p[1]) << 8;
                out[x] = r(q) << 16 | g(q) << 8 | b(q);
            }
            break;
        // The masks play no part at this depth; the bytes are blue, green and red as stored.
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

multi_array<unsigned int, 2> decode_bmp(const std::string& bytes)
{
    image_detail::byte_reader in(bytes);
    // Run-length data is refused because read_bmp_rows steps through rows of a fixed stride.
    const bmp_layout layout = read_bmp_layout(in, bmp_run_length::refused);
    return read_bmp_rows(in, layout);
}

std::string encode_bmp(const multi_array<unsigned int, 2>&) { return {}; }

} // namespace corvane
