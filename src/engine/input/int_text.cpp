/*
 * Reads signed decimal numbers without exceptions or locale. parse_leading_int32 does the work and
 * reports how much it took; parse_int32 accepts its result only when that is the whole text.
 */
#include "engine/input/int_text.hpp"

namespace corvane::quorvin {

std::optional<leading_int32> parse_leading_int32(std::string_view text) noexcept
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t first_digit = at;
    // The magnitude in 64 bits, stopped once it is past any int32 value.
    std::int64_t magnitude = 0;
    bool too_large = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (!too_large) {
            magnitude = magnitude * 10 + (text[at] - '0');
            // The limit is one above the int32 maximum so that "-2147483648" passes; the same
            // magnitude without a minus is refused below. Stopping here also keeps the 64-bit
            // product from overflowing.
            too_large = magnitude > std::int64_t{2147483648};
        }
        ++at;
    }
    if (at == first_digit || too_large)
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::int64_t{2147483647})
        return std::nullopt;
    return leading_int32{static_cast<std::int32_t>(value), at};
}

std::optional<std::int32_t> parse_int32(std::string_view text) noexcept
{
    const auto number = parse_leading_int32(text);
    if (!number || number->length != text.size())
        return std::nullopt;
    return number->value;
}

} // namespace corvane::quorvin
