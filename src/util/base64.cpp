/*
 * Turns bytes into base64 text and back, whole strings at a time, with no state kept between
 * calls. The encoder packs three bytes into 24 bits and looks up four characters; the decoder
 * shifts six bits per character into an accumulator and takes a byte out once eight are pending.
 */
#include "util/base64.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <cstdint>

namespace corvane {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void illegal_character() { BOOST_THROW_EXCEPTION(data_error("Illegal base64 character")); }

std::uint32_t decode_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    illegal_character();
}

} // namespace

std::string base64_encode(const std::string& bytes)
{
    std::string text;
    const std::size_t groups = (bytes.size() + 2) / 3;
    // Sixteen groups fill a line, so this counts one line feed per 16 groups and one for a partial
    // last line.
    text.reserve(groups * 4 + groups / 16 + 1);
    std::size_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        // Absent bytes count as zero, which keeps the shifts below the same: a lone 0x4D gives
        // 0x4D0000, indexes 19 and 16, and so TQ==.
        for (std::size_t k = 0; k < 3; ++k)
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        text += alphabet[(bits >> 18) & 63];
        text += alphabet[(bits >> 12) & 63];
        text += n > 1 ? alphabet[(bits >> 6) & 63] : '=';
        text += n > 2 ? alphabet[bits & 63] : '=';
        line += 4;
        if (line == 64) {
            text += '\n';
            line = 0;
        }
    }
    if (line > 0)
        text += '\n';
    return text;
}

std::string base64_decode(const std::string& text)
{
    std::string bytes;
    std::uint32_t accumulator = 0;
    int pending = 0;
    bool padding = false;
    for (const char c : text) {
        if (c == '\n')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding)
            illegal_character();
        // The mask only discards bits already written out. For TQ, the accumulator is 0x4D0 with
        // 12 bits pending; dropping the low four gives 0x4D.
        accumulator = ((accumulator << 6) | decode_value(c)) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<char>((accumulator >> pending) & 0xFF));
        }
    }
    return bytes;
}

} // namespace corvane
