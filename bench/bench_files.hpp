#pragma once
// Reading a benchmark's input files: in large pieces, as a check (bench/check
// --small) runs the binaries unoptimised, where a character at a time takes
// seconds for a few megabytes.

#include <istream>
#include <string>

namespace corvane::bench {

// What is left of the stream.
inline std::string read_all(std::istream& in)
{
    std::string bytes;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace corvane::bench
