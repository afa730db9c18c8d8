#include "util/text.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/told_once.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>
#include <utf8.h>

#include <cstdio>
#include <cstring>

namespace corvane {

namespace {

// Walks the text with the validating decoder, throwing its error at the first fault.
void check_utf8(const std::string& text)
{
    if (is_valid_utf8(text))
        return;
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

// The index of the first unit from `from` on that is a surrogate outside a
// lead-trail pair, or npos.
std::size_t first_unpaired_surrogate(const std::u16string& units, std::size_t from = 0)
{
    const auto lead = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto trail = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    for (std::size_t i = from; i < units.size(); ++i) {
        if (lead(units[i]) && i + 1 < units.size() && trail(units[i + 1]))
            ++i;
        else if (lead(units[i]) || trail(units[i]))
            return i;
    }
    return std::u16string::npos;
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

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t ascii = 0;
    for (std::uint64_t word = 0; ascii + sizeof word <= bytes.size(); ascii += sizeof word) {
        std::memcpy(&word, bytes.data() + ascii, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
    }
    return utf8::find_invalid(bytes.begin() + static_cast<std::ptrdiff_t>(ascii), bytes.end()) == bytes.end();
}

std::string readable_text(const std::string& bytes)
{
    if (is_valid_utf8(bytes))
        return bytes;
    std::string text;
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

std::size_t readable_size(const std::string& bytes)
{
    return is_valid_utf8(bytes) ? bytes.size() : readable_text(bytes).size();
}

std::uint32_t next_code_point(std::string::const_iterator& it, std::string::const_iterator end)
{
    std::uint32_t code = 0;
    switch (utf8::internal::validate_next(it, end, code)) {
    case utf8::internal::UTF8_OK: return code;
    case utf8::internal::NOT_ENOUGH_ROOM: it = end; break;
    case utf8::internal::INVALID_LEAD: ++it; break;
    default:
        ++it;
        while (it != end && utf8::internal::is_trail(*it))
            ++it;
        break;
    }
    return 0xFFFD;
}

std::string cut_text(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return std::string(text);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    // The byte after the cut continues a sequence: back to the sequence's lead
    // byte (at most three bytes back), and cut before it when the sequence
    // reaches past the cut. Stray continuation bytes are cut like any byte.
    std::size_t lead = max_bytes;
    while (lead > 0 && max_bytes - lead < 3 && continuation(lead))
        --lead;
    const unsigned char first = byte(lead);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    const std::size_t end = lead < max_bytes && first >= 0xC0 && lead + length > max_bytes ? lead : max_bytes;
    std::string cut(text.substr(0, end));
    cut += "...";
    return cut;
}

namespace {

// normalize_text, with the unpaired surrogates of UTF-16 text refused (no
// `mended`) or mended into U+FFFD and counted.
std::string normalized(const std::string& bytes, std::size_t* mended)
{
    std::string text = bytes;

    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text.erase(0, 3);
    } else if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        std::u16string units = utf16_units(text, byte(0) == 0xFF);
        // Checked here, so that the converter below never throws utfcpp's error.
        for (std::size_t bad = first_unpaired_surrogate(units); bad != std::u16string::npos;
             bad = first_unpaired_surrogate(units, bad + 1)) {
            if (mended) {
                units[bad] = u'\uFFFD';
                ++*mended;
                continue;
            }
            char word[8];
            std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(units[bad]));
            BOOST_THROW_EXCEPTION(data_error(std::string("Invalid UTF-16 text: unpaired surrogate 0x") + word +
                                             " at byte " + std::to_string(2 + 2 * bad)));
        }
        text = utf16_to_utf8(units);
    }

    if (!is_valid_utf8(text)) {
        // A film is read again at each play, which a script may ask for every
        // tick: each text is told once, quoted by its start (a text may be a whole file).
        static told_places told(64, told_data_files());
        if (told.first(text))
            log_error("Invalid utf8: %s", cut_text(text));
    }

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

} // namespace

std::string normalize_text(const std::string& bytes) { return normalized(bytes, nullptr); }

std::string normalize_shown_text(const std::string& bytes, std::size_t& mended)
{
    mended = 0;
    return normalized(bytes, &mended);
}

} // namespace corvane
