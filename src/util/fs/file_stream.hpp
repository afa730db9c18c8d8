#pragma once
// Streams opened on a search path; they own their buffer and close the file when
// destroyed (pending output is written first).

#include "util/fs/generic_stream.hpp"
#include "util/fs/path.hpp"

#include <cstdint>
#include <istream>
#include <ostream>

namespace corvane::fs {

// G is generic_stream<std::istream> with Mode open_mode::read, or
// generic_stream<std::ostream> with open_mode::write. A null buffer from the path
// (empty path, or a missing file that was logged) gives a bad stream.
template <typename G, std::uint8_t Mode> class file_stream : public G {
public:
    explicit file_stream(const path& p) { this->set_buffer(p.open_streambuf(Mode)); }
    ~file_stream() override = default;
};

using ifile_stream = file_stream<generic_stream<std::istream>, open_mode::read>;
using ofile_stream = file_stream<generic_stream<std::ostream>, open_mode::write>;

} // namespace corvane::fs
