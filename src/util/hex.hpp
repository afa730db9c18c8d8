#pragma once
// Hexadecimal text of byte strings.

#include <string>

namespace corvane {

// Lowercase hex, two characters per byte, high nibble first.
std::string hex_encode(const std::string& bytes);

// Reads UTF-8 text two digits per byte. Besides 0-9, a-f and A-F it accepts
// characters that look like a hex digit (superscript and subscript digits, circled
// and parenthesised letters, Greek and Cyrillic look-alikes). Throws
// corvane::data_error "Illegal hex digit" for any other character, and utfcpp's
// errors for invalid UTF-8 or an odd number of digits (utf8::not_enough_room).
std::string hex_decode(const std::string& text);

} // namespace corvane
