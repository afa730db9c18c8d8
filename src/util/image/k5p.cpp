/*
 * Decodes k5p images from a stream, expanding 15-bit pixels to the 32-bit form the other codecs
 * use. read_k5p checks the header, gathers the pixel bytes in chunks and only then builds the
 * image, so it can also read an image embedded in a longer stream. decode_k5p wraps a byte string
 * in a stream buffer, runs the same reader and then insists that nothing follows.
 */
#include "util/image/k5p.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <streambuf>

namespace corvane {

namespace {

// Bytes of pixel data taken from the stream at a time: a header announcing more
// than the stream holds costs at most one chunk beyond what is there.
constexpr std::size_t read_chunk = 256 * 1024;

// A read-only stream buffer over bytes owned by someone else, with positions.
class span_streambuf : public std::streambuf {
public:
    // setg wants non-const pointers, hence the cast; the class sets up no put area, and the bytes
    // must outlive the buffer.
    span_streambuf(const char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(data);
        setg(begin, begin, begin + size);
    }

protected:
    // tellg and seekg arrive here; the base class version would just report -1. With 10 bytes, an
    // offset of -3 from the end lands on 7. Position 10, the end itself, is allowed, and a target
    // outside the data returns -1 without moving.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        const off_type target = base + off;
        if (target < 0 || target > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Reads exactly `count` bytes, failing with `truncated` at the end of the data.
void read_exact(bin_istream& stream, char* out, std::streamsize count, const char* truncated)
{
    std::istream& is = stream.stream();
    is.read(out, count);
    if (is.gcount() != count) {
        // A short read sets eofbit and failbit, and tellg returns -1 on a failed stream, so the
        // flags are cleared before the error is raised.
        is.clear();
        stream.fail(truncated);
    }
}

std::uint32_t u32le(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// floor(c × 255 / 31) for each 5-bit channel value c.
constexpr std::array<std::uint32_t, 32> expand5 = [] {
    // Multiplying before dividing keeps the precision: 16 becomes 4080 / 31 = 131, and 31 becomes
    // exactly 255.
    std::array<std::uint32_t, 32> table{};
    for (std::uint32_t c = 0; c < 32; ++c)
        table[c] = c * 255 / 31;
    return table;
}();

} // namespace

multi_array<unsigned int, 2> read_k5p(bin_istream& stream)
{
    std::istream& is = stream.stream();
    unsigned char head[4] = {};
    is.read(reinterpret_cast<char*>(head), 4);
    const bool whole = is.gcount() == 4;
    // Only the flags of a short read are dropped; badbit, a real stream error, stays set.
    is.clear(is.rdstate() & ~std::ios_base::failbit & ~std::ios_base::eofbit);
    if (!whole || head[0] != 'k' || head[1] != '5' || head[2] != 'p' || head[3] != 0)
        stream.fail("Not an k5p image file.");

    unsigned char word[4];
    for (int i = 0; i < 2; ++i) {
        read_exact(stream, reinterpret_cast<char*>(word), 4, "Truncated k5p header.");
        if (u32le(word) != 0)
            stream.fail("Invalid k5p header.");
    }
    unsigned char size[4];
    read_exact(stream, reinterpret_cast<char*>(size), 4, "Truncated k5p header.");
    // The sides are big-endian, unlike the header words and pixels: bytes 01 40 give 320. Neither
    // can exceed 65535.
    const int width = size[0] << 8 | size[1];
    const int height = size[2] << 8 | size[3];

    // The pixel bytes first, growing only as the stream delivers them.
    const std::uint64_t wanted = std::uint64_t(width) * std::uint64_t(height) * 2;
    std::string pixels;
    while (pixels.size() < wanted) {
        const std::size_t old_size = pixels.size();
        // A 640 × 480 image wants 614400 bytes, read as 262144, 262144 and 90112.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - old_size, read_chunk));
        pixels.resize(old_size + chunk);
        is.read(pixels.data() + old_size, static_cast<std::streamsize>(chunk));
        if (static_cast<std::size_t>(is.gcount()) != chunk) {
            is.clear();
            stream.fail("Truncated k5p pixel data.");
        }
    }

    multi_array<unsigned int, 2> image(width, height);
    const auto* p = reinterpret_cast<const unsigned char*>(pixels.data());
    unsigned int* out = image.data();
    const std::size_t count = image.size();
    for (std::size_t i = 0; i < count; ++i, p += 2) {
        const std::uint32_t v = p[0] | std::uint32_t(p[1]) << 8;
        // The top byte holds 255 - alpha, so leaving it 0 makes a pixel opaque, and 0xFF000000 is
        // fully transparent with its colour bits discarded. For example 0x4210 has 16 in each
        // channel and becomes 0x00838383.
        out[i] =
            v & 0x8000 ? 0xFF000000u : expand5[(v >> 10) & 31] << 16 | expand5[(v >> 5) & 31] << 8 | expand5[v & 31];
    }
    return image;
}

multi_array<unsigned int, 2> decode_k5p(const std::string& bytes)
{
    span_streambuf buffer(bytes.data(), bytes.size());
    std::istream is(&buffer);
    bin_istream stream(is);
    multi_array<unsigned int, 2> image = read_k5p(stream);
    // peek consumes nothing, so on extra data the stream still stands just after the last pixel.
    if (is.peek() != std::istream::traits_type::eof())
        stream.fail("Extra data past end of k5p file.");
    return image;
}

} // namespace corvane
