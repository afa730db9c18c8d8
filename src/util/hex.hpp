#pragma once
// Hexadecimal text of byte strings.

#include <string>

namespace corvane {

// The value of an ASCII hex digit (0-9, a-f, A-F), or -1 for any other character.
constexpr int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lowercase hex, two characters per byte, high nibble first.
std::string hex_encode(const std::string& bytes);

// Reads UTF-8 text two digits per byte. Besides 0-9, a-f and A-F it accepts
// characters that look like a hex digit (superscript and subscript digits, circled
// and parenthesised letters, Greek and Cyrillic look-alikes). Throws
// corvane::data_error: "Illegal hex digit" for any other character, "Odd number
// of hex digits" when the last byte has only its high digit, and "Invalid UTF-8
// in hex text at byte N" (N counted from 0) for bytes that are no UTF-8. A bad
// first digit of a pair is reported before the pair's end is looked at.
std::string hex_decode(const std::string& text);

} // namespace corvane
