#pragma once
// Conversions between the program's UTF-8 text, UTF-16 and file-system paths, the
// normalisation that every text file goes through before it is parsed, and the
// cut that bounds a text quoted in a message.

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The operating system's path; on Linux it holds the UTF-8 bytes of the name unchanged.
using path_t = boost::filesystem::path;

// Validating UTF-8 to UTF-16 conversion; throws utf8::invalid_utf8, utf8::not_enough_room
// or utf8::invalid_code_point.
std::u16string utf8_to_utf16(const std::string& text);

// Validating UTF-16 to UTF-8 conversion; throws utf8::invalid_utf16 on an unpaired surrogate.
std::string utf16_to_utf8(const std::u16string& text);

// The path named by UTF-8 text; invalid UTF-8 throws as utf8_to_utf16 does.
path_t to_path(const std::string& text);

// As to_path, and creates every missing folder above the path (not the path itself).
// Throws boost::filesystem::filesystem_error when a folder cannot be created.
path_t to_path_create_parents(const std::string& text);

// The path's bytes as text; converts only, never normalises.
std::string from_path(const path_t& path);

// Whether the bytes are UTF-8 as utfcpp validates it. Every check of the
// program's text goes through here: ASCII, the most common text, is passed
// over eight bytes at a time, and the validating decoder starts at the first
// word with a byte above 0x7F.
bool is_valid_utf8(std::string_view bytes);

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD: how a name the
// operating system gave (whose bytes need not be UTF-8, and which file access
// keeps as they are) is logged or shown.
std::string readable_text(const std::string& bytes);
// The size of readable_text(bytes), made only when the bytes are no UTF-8.
std::size_t readable_size(const std::string& bytes);

// The code point that starts at `it` (which is not `end`), `it` moved past it:
// what a text is drawn as. A malformed sequence is U+FFFD, passed over as
// readable_text replaces it (a bad lead byte alone, a cut or overlong sequence
// with the continuation bytes after its lead), so that no bytes stop a drawing.
std::uint32_t next_code_point(std::string::const_iterator& it, std::string::const_iterator end);

// Prepares the bytes of a text file: a UTF-8 byte-order mark is removed, UTF-16 text
// (with an FF FE or FE FF mark) is converted to UTF-8, invalid UTF-8 is logged once
// ("Invalid utf8: TEXT", the text quoted by its first 64 bytes; a text read again is
// not told again, only counted, core/told_once.hpp) and kept, and CR LF and lone CR
// become LF. UTF-16 text with an unpaired surrogate
// is a corvane::data_error "Invalid UTF-16 text: unpaired surrogate 0xDC00 at byte 6"
// (the offset counts from the file's start); the caller attaches the file name.
std::string normalize_text(const std::string& bytes);
// As normalize_text, for a text that is only shown (the version line): each
// unpaired surrogate of UTF-16 text becomes U+FFFD, as readable_text mends
// invalid UTF-8, and `mended` tells how many did.
std::string normalize_shown_text(const std::string& bytes, std::size_t& mended);

// What an error message or a log line quotes of a text that may be as long as
// a script's string (a name, a value's text form): its start tells enough.
inline constexpr std::size_t quoted_text_bytes = 64;

// The text when it has at most `max_bytes` bytes; otherwise its first bytes, at
// most `max_bytes` and never part of a UTF-8 sequence, followed by "..." to
// mark the cut. Bytes that are no UTF-8 are kept as they are.
std::string cut_text(std::string_view text, std::size_t max_bytes = quoted_text_bytes);

} // namespace corvane
