/*
 * Turns bytes into hex text through a sixteen-character array, and hex text back into bytes
 * through a lookup table keyed by Unicode code point. Decoding takes two code points per byte, so
 * its digits may be several bytes long in UTF-8. As look-alikes share a value, encoding a decoded
 * text gives lowercase ASCII and not always the text that came in.
 */
#include "util/hex.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>
#include <utf8.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace corvane {

namespace {

using digit_table = std::unordered_map<std::uint32_t, std::uint8_t>;

// Capital O reads as 0, and small l, the vertical bar and the exclamation mark as 1. A code point
// listed twice would keep its first value, since emplace does not overwrite.
digit_table make_digit_table()
{
    digit_table t;
    const auto add = [&t](std::uint8_t value, std::initializer_list<std::uint32_t> code_points) {
        for (const auto cp : code_points)
            t.emplace(cp, value);
    };
    add(0,
        {0x30, 0x4F, 0x6F, 0xD8, 0xF8, 0x398, 0x39F, 0x3A6, 0x41E, 0x43E, 0x424, 0x444, 0x4E8, 0x4E9, 0x2070, 0x2080});
    add(1, {0x31, 0x21, 0x7C, 0x4C, 0x6C, 0xB9, 0x399, 0x3B9, 0x406, 0x456, 0x2081, 0x2097});
    add(2, {0x32, 0xB2, 0x2082});
    add(3, {0x33, 0xB3, 0x2083});
    // The regular run starts at 4 because superscripts one to three are Latin-1 characters (0xB9,
    // 0xB2, 0xB3) outside the 0x2070 block.
    for (std::uint8_t d = 4; d <= 9; ++d)
        add(d, {0x30u + d, 0x2070u + d, 0x2080u + d});
    add(10, {0x41, 0x61, 0x391, 0x3B1, 0x410, 0x430, 0x2090, 0x249C, 0x24B6, 0x24D0});
    add(11, {0x42, 0x62, 0x392, 0x3B2, 0x411, 0x431, 0x412, 0x432, 0x249D, 0x24B7, 0x24D1});
    add(12, {0x43, 0x63, 0x3C2, 0x3F2, 0x421, 0x249E, 0x24B8, 0x24D2});
    add(13, {0x44, 0x64, 0x249F, 0x24B9, 0x24D3});
    add(14, {0x45, 0x65, 0x395, 0x3B5, 0x415, 0x435, 0x2091, 0x24A0, 0x24BA, 0x24D4});
    add(15, {0x46, 0x66, 0x24A1, 0x24BB, 0x24D5});
    // Roman numerals are left out on purpose: numeral one reading as 0 would be
    // a trap, and no consistent mapping of them to hex digits exists.
    return t;
}

std::uint8_t decode_hex_digit(std::uint32_t code_point)
{
    // Built once, on the first digit decoded; later calls only look it up.
    static const digit_table table = make_digit_table();
    const auto found = table.find(code_point);
    if (found == table.end())
        BOOST_THROW_EXCEPTION(data_error("Illegal hex digit"));
    return found->second;
}

} // namespace

std::string hex_encode(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast a byte from 0x80 up could be negative and index before the array. 0xAF
        // gives 10 and 15, so "af".
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = digits[b >> 4];
        text[2 * i + 1] = digits[b & 0x0F];
    }
    return text;
}

std::string hex_decode(const std::string& text)
{
    std::string bytes;
    auto it = text.begin();
    const auto end = text.end();
    // utfcpp's errors stay inside: callers see the codec's own error type.
    const auto next_digit = [&] {
        // Taken before the read moves the iterator, so the error names the byte where the
        // character begins.
        const auto at = it - text.begin();
        std::uint32_t code_point = 0;
        try {
            code_point = utf8::next(it, end);
        } catch (const utf8::exception&) {
            BOOST_THROW_EXCEPTION(data_error("Invalid UTF-8 in hex text at byte " + std::to_string(at)));
        }
        return decode_hex_digit(code_point);
    };
    while (it != end) {
        const std::uint8_t high = next_digit();
        if (it == end)
            BOOST_THROW_EXCEPTION(data_error("Odd number of hex digits"));
        const std::uint8_t low = next_digit();
        // "A3" gives 10 * 16 + 3 = 163.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

} // namespace corvane
