#pragma once
// The whole-text decimal numbers of the settings file and of input-key names.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::quorvin {

// An optional "+" or "-", then one or more decimal digits and nothing else (no
// blanks), within the int32 range; anything else is no number.
std::optional<std::int32_t> parse_int32(std::string_view text) noexcept;

// The longest number at the start of the text: an optional sign and the digits
// that follow it. Empty when no digit follows the sign or the value leaves the
// int32 range; otherwise the value and the number of bytes it took.
struct leading_int32 {
    std::int32_t value;
    std::size_t length;
};
std::optional<leading_int32> parse_leading_int32(std::string_view text) noexcept;

} // namespace corvane::quorvin
