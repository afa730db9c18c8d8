#pragma once
// Builds a RIFF byte stream in memory. Each chunk's size field is reserved when the
// chunk opens and filled in when it closes, so callers never compute sizes.
//
// Layout (every four-byte value little-endian):
//   RIFF chunk: "RIFF", size (4), form type (4), the chunks it contains
//   list chunk: "LIST", size (4), list type (4), the chunks it contains
//   data chunk: identifier (4), size (4), body, one zero byte when the position
//               after the body is odd
// A size counts the bytes from the end of the size field to the chunk's close,
// never the chunk's own pad byte.
//
// A four-character code is given as an integer (its four little-endian bytes, so
// "RIFF" is 0x46464952) or as a text (its first four bytes; a shorter text is
// filled with zero bytes).

#include "util/qstring.hpp"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {

class riff_writer {
public:
    // Opens the RIFF chunk with the form type.
    explicit riff_writer(std::uint32_t form_type);
    explicit riff_writer(const qstring& form_type);
    riff_writer(const riff_writer&) = delete;
    riff_writer& operator=(const riff_writer&) = delete;

    // Opening chunks; each is closed by one end_chunk, innermost first.
    void begin_riff(std::uint32_t form_type);
    void begin_list(std::uint32_t list_type);
    void begin_list(const qstring& list_type);
    // Opens a data chunk; its body is written through the returned stream.
    std::ostream& begin_chunk(std::uint32_t id);
    std::ostream& begin_chunk(const qstring& id);
    // Closes the innermost open chunk: fills in its size and pads to an even
    // position. Throws corvane::error when no chunk is open, or when the chunk
    // holds 4 GiB or more, which its size field cannot count.
    void end_chunk();

    // The stream every byte goes through.
    std::ostream& stream() { return buffer_; }
    // The bytes written so far (open chunks show size 0).
    std::string data() const { return buffer_.str(); }

private:
    void open(std::uint32_t code);

    // The position of each open chunk's size field; innermost last.
    std::vector<std::uint64_t> chunk_starts_;
    std::ostringstream buffer_;
};

// The code of a text: its first four bytes in order, zero bytes after a shorter text.
std::uint32_t riff_code(const qstring& text);

} // namespace corvane
