#pragma once
// Base64 with the standard alphabet, 64-character lines and "=" padding.

#include <string>

namespace corvane {

// Every 64 characters and at the end of non-empty output a line feed; empty
// input gives empty text.
std::string base64_encode(const std::string& bytes);

// Accepts the standard and the URL-safe alphabet ("-" and "_") and skips line
// feeds; "=" ends the data. Leftover bits are dropped. Throws corvane::data_error
// "Illegal base64 character" for any other character, and for anything but "="
// or a line feed after the padding.
std::string base64_decode(const std::string& text);

} // namespace corvane
