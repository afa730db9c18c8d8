/*
 * Turns an image into a 28-byte header followed by its raw 32-bit pixels, and back. Both
 * directions move the pixels as one block on little-endian machines and word by word on others, so
 * the file's bytes do not depend on the machine. The decoder takes magic, version, sides and
 * pixels in file order through one byte_reader, checking each before it goes on.
 */
#include "util/image/duskwing_bitmap.hpp"

#include "util/image/byte_reader.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace corvane {

namespace {

// The magic with its terminating zero byte.
constexpr char magic[] = "Duskwing bitmap";
constexpr std::size_t magic_size = sizeof magic; // 16, the zero included
constexpr std::uint32_t max_side = 0x1FFFF;

// Shifting picks the bytes by value, so 0x01020304 is appended as 04 03 02 01 whatever the
// machine's byte order.
void put_u32(std::string& out, std::uint32_t v)
{
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

} // namespace

std::string encode_duskwing_bitmap(const multi_array<unsigned int, 2>& image)
{
    std::string out;
    // 28 is the 16 bytes of magic plus three 4-byte words.
    out.reserve(28 + image.size() * 4);
    out.append(magic, magic_size);
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>(image.width()));
    put_u32(out, static_cast<std::uint32_t>(image.height()));
    if constexpr (std::endian::native == std::endian::little) {
        if (image.size() > 0)
            out.append(reinterpret_cast<const char*>(image.data()), image.size() * 4);
    } else {
        for (unsigned int pixel : image.elements())
            put_u32(out, pixel);
    }
    return out;
}

multi_array<unsigned int, 2> decode_duskwing_bitmap(const std::string& bytes)
{
    image_detail::byte_reader in(bytes);
    if (!in.starts_with(magic, magic_size))
        in.fail("Not a duskwing bitmap.");
    in.skip(magic_size, "Not a duskwing bitmap.");

    const std::string truncated_header = "Truncated bitmap header.";
    if (in.u32le(truncated_header) != 0)
        in.fail("Unsupported bitmap version.");
    const std::uint32_t width = in.u32le(truncated_header);
    const std::uint32_t height = in.u32le(truncated_header);
    // Negative sizes are huge as unsigned numbers and fail here too.
    if (width > max_side || height > max_side)
        in.fail("Unreasonably large bitmap.");
    // The 64-bit product matters: two sides of 131071 ask for 68718428164 bytes, which 32 bits
    // cannot hold.
    in.need(std::uint64_t(width) * height * 4, "Truncated bitmap pixel data.");

    multi_array<unsigned int, 2> image(static_cast<int>(width), static_cast<int>(height));
    const std::size_t count = image.size();
    if constexpr (std::endian::native == std::endian::little) {
        // An image without pixels may have a null data pointer, which memcpy must not be given
        // even for zero bytes.
        if (count > 0)
            std::memcpy(image.data(), in.here(), count * 4);
        in.skip(count * 4, "Truncated bitmap pixel data.");
    } else {
        for (std::size_t i = 0; i < count; ++i)
            image.data()[i] = in.u32le("Truncated bitmap pixel data.");
    }
    if (in.remaining() > 0)
        in.fail("Extra data past end of bitmap.");
    return image;
}

} // namespace corvane
