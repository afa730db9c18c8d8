#pragma once
// PNG files spelled out chunk by chunk with zlib, independent of libpng's writer,
// and a chunk walker for checking what an encoder wrote.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

inline const std::string png_signature = "\x89PNG\r\n\x1a\n";

inline void put_be32(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

inline std::uint32_t get_be32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

inline std::string deflate_bytes(const std::string& raw)
{
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                  9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

inline std::string inflate_bytes(const std::string& packed)
{
    z_stream z{};
    inflateInit(&z);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// One chunk: length, type, data, CRC over type and data.
inline std::string chunk(const std::string& type, const std::string& data)
{
    std::string s;
    put_be32(s, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    s += body;
    put_be32(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    return s;
}

inline std::string ihdr(std::uint32_t width, std::uint32_t height, int depth, int colour_type, int interlace = 0)
{
    std::string d;
    put_be32(d, width);
    put_be32(d, height);
    d += static_cast<char>(depth);
    d += static_cast<char>(colour_type);
    d += '\0'; // compression
    d += '\0'; // filter method
    d += static_cast<char>(interlace);
    return chunk("IHDR", d);
}

inline std::string time_chunk(int year, int month, int day, int hour, int minute, int second)
{
    std::string d;
    d += static_cast<char>(year >> 8);
    d += static_cast<char>(year & 0xFF);
    for (int v : {month, day, hour, minute, second})
        d += static_cast<char>(v);
    return chunk("tIME", d);
}

inline std::string text_chunk(const std::string& key, const std::string& value)
{
    return chunk("tEXt", key + '\0' + value);
}

inline std::string ztxt_chunk(const std::string& key, const std::string& value)
{
    return chunk("zTXt", key + '\0' + '\0' + deflate_bytes(value));
}

inline std::string itxt_chunk(const std::string& key, const std::string& value)
{
    return chunk("iTXt", key + '\0' + '\0' + '\0' + '\0' + '\0' + value);
}

// A whole file: the header, the chunks before the data, the rows (each already
// with its filter byte) deflated into one IDAT, the chunks after, IEND.
inline std::string png_file(const std::string& header, const std::string& scanlines, const std::string& before = {},
                            const std::string& after = {})
{
    return png_signature + header + before + chunk("IDAT", deflate_bytes(scanlines)) + after + chunk("IEND", "");
}

// Rows of raw sample bytes with filter type 0 in front of each.
inline std::string unfiltered(const std::vector<std::string>& rows)
{
    std::string s;
    for (const auto& row : rows)
        s += '\0' + row;
    return s;
}

// The (type, data) of every chunk after the signature.
inline std::vector<std::pair<std::string, std::string>> chunks_of(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = png_signature.size();
    while (at + 12 <= file.size()) {
        const std::uint32_t length = get_be32(file, at);
        out.emplace_back(file.substr(at + 4, 4), file.substr(at + 8, length));
        at += 12 + length;
    }
    return out;
}

} // namespace corvane::test
