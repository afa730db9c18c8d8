#include "util/text.hpp"

#include "core/log.hpp"

#include <boost/filesystem/operations.hpp>
#include <utf8.h>

namespace corvane {

namespace {

// Walks the text with the validating decoder, throwing its error at the first fault.
void check_utf8(const std::string& text)
{
    auto it = text.begin();
    while (it != text.end())
        utf8::next(it, text.end());
}

// The units of UTF-16 bytes after a two-byte mark; a last odd byte is dropped.
std::u16string utf16_units(const std::string& bytes, bool little_endian)
{
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(little_endian ? first | (second << 8) : (first << 8) | second));
    }
    return units;
}

} // namespace

std::u16string utf8_to_utf16(const std::string& text)
{
    std::u16string result;
    result.reserve(text.size());
    utf8::utf8to16(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

std::string utf16_to_utf8(const std::u16string& text)
{
    std::string result;
    result.reserve(text.size());
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(result));
    return result;
}

path_t to_path(const std::string& text)
{
    check_utf8(text);
    return path_t(text);
}

path_t to_path_create_parents(const std::string& text)
{
    path_t path = to_path(text);
    const path_t parent = path.parent_path();
    // A bare file name has no folder above it to create.
    if (!parent.empty())
        boost::filesystem::create_directories(parent);
    return path;
}

std::string from_path(const path_t& path) { return path.string(); }

std::string normalize_text(const std::string& bytes)
{
    std::string text = bytes;

    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text.erase(0, 3);
    } else if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        text = utf16_to_utf8(utf16_units(text, byte(0) == 0xFF));
    }

    if (utf8::find_invalid(text.begin(), text.end()) != text.end())
        log_error("Invalid utf8: %s", text);

    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            result.push_back(text[i]);
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            result.push_back('\n');
    }
    return result;
}

} // namespace corvane
