#pragma once
// Shared fixtures of the archive tests: archives built in memory with the
// packer's writer, captured log lines, file helpers and error texts.

#include "archive_writer.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "util/fs/res_archive.hpp"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

// An archive built by the writer; `fill` adds the members.
inline std::string build_archive(int version, const std::function<void(mkres::archive_writer&)>& fill,
                                 std::uint32_t base = 0)
{
    std::ostringstream os;
    mkres::archive_writer writer(os, version, base);
    fill(writer);
    writer.finish();
    return os.str();
}

// A res_archive reading the bytes from memory.
inline std::unique_ptr<fs::res_archive> open_bytes(const std::string& bytes)
{
    return std::make_unique<fs::res_archive>(std::make_unique<std::stringbuf>(bytes, std::ios::in));
}

// Text that xz shrinks well.
inline std::string compressible(std::size_t size, char seed = 'a')
{
    std::string text;
    while (text.size() < size)
        text += std::string("line ") + seed + " of the quick brown fox " + std::to_string(text.size() % 97) + "\n";
    text.resize(size);
    return text;
}

// Bytes that xz cannot shrink.
inline std::string incompressible(std::size_t size, std::uint32_t seed = 12345)
{
    std::string bytes(size, '\0');
    for (auto& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Little-endian u32 stored at a position of the bytes.
inline void poke_u32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t peek_u32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// Position of the index (base + index offset) from the trailer.
inline std::size_t index_position(const std::string& bytes)
{
    return std::size_t{peek_u32(bytes, bytes.size() - 8)} + peek_u32(bytes, bytes.size() - 4);
}

} // namespace corvane::test
