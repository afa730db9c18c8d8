#pragma once
// What xz makes of bytes it cannot shrink, made without compressing them:
// one .xz stream of one block whose LZMA2 chunks all hold their bytes as they
// are, as an encoder stores noise (3 bytes of header for each 64 KiB, a few
// dozen for the stream). liblzma reads it as any stream; making it costs a
// copy, where compressing 32 MiB of noise takes half a minute, so that a test
// gets a large member that another packer stored as xz in a moment.
//
// Layout (integers little-endian, CRC32 as zlib's):
//   stream header  FD '7zXZ' 00, flags 00 00 (no check), CRC32 of the flags
//   block header   02 (12 bytes), 00 (one filter, no sizes), 21 01 00
//                  (LZMA2, one property byte: a 4 KiB dictionary), zeros to
//                  8 bytes, CRC32 of them
//   LZMA2 chunks   01 (stored, dictionary reset) or 02 (stored), u16
//                  big-endian bytes - 1, the bytes; then 00 (the end)
//   block padding  zeros to a multiple of 4
//   index          00, records 1 (a varint), the block's unpadded size and
//                  the bytes it gives (varints), zeros to a multiple of 4,
//                  CRC32 of it
//   stream footer  CRC32 of the next 6 bytes, u32 index bytes / 4 - 1,
//                  flags 00 00, 'YZ'

#include <boost/crc.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::test {

inline std::string xz_unshrunk(const std::string& bytes)
{
    const auto u32 = [](std::string& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out += char(value >> (8 * i) & 0xFF);
    };
    const auto crc32 = [](std::string_view part) {
        boost::crc_32_type crc;
        crc.process_bytes(part.data(), part.size());
        return std::uint32_t(crc.checksum());
    };
    const auto varint = [](std::string& out, std::uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            out += char(0x80 | (value & 0x7F));
        out += char(value);
    };
    const auto pad4 = [](std::string& part) { part.resize((part.size() + 3) / 4 * 4, '\0'); };
    const std::string flags(2, '\0');

    std::string xz("\xFD"
                   "7zXZ\0",
                   6);
    xz += flags;
    u32(xz, crc32(flags));

    std::string block("\x02\x00\x21\x01\x00", 5);
    block.resize(8, '\0');
    u32(block, crc32(block));
    for (std::size_t at = 0; at < bytes.size(); at += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
        block += char(at == 0 ? 0x01 : 0x02);
        block += char((n - 1) >> 8);
        block += char((n - 1) & 0xFF);
        block.append(bytes, at, n);
    }
    block += '\0';
    const std::uint64_t unpadded = block.size();
    pad4(block);
    xz += block;

    std::string index(1, '\0');
    varint(index, 1);
    varint(index, unpadded);
    varint(index, bytes.size());
    pad4(index);
    u32(index, crc32(index));
    xz += index;

    std::string footer;
    u32(footer, std::uint32_t(index.size() / 4 - 1));
    footer += flags;
    u32(xz, crc32(footer));
    return xz + footer + "YZ";
}

} // namespace corvane::test
