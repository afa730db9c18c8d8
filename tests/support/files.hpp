#pragma once
// Whole-file reads and writes for tests, straight through the operating system
// (never through the code under test).

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <fstream>
#include <istream>
#include <string>

namespace corvane::test {

// What is left of the stream, read in large pieces (a character at a time, an
// unoptimised build takes seconds for a few megabytes).
inline std::string read_all(std::istream& in)
{
    std::string bytes;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const boost::filesystem::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    return read_all(in);
}

// Replaces the file with the bytes, creating missing folders above it.
inline void write_file(const boost::filesystem::path& p, const std::string& bytes)
{
    if (p.has_parent_path())
        boost::filesystem::create_directories(p.parent_path());
    std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace corvane::test
