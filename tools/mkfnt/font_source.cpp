/*
 * Converts between the text source of a font and its packed bytes. build_font goes through the
 * source line by line and is either between glyphs or inside one, where every line must be a row;
 * the first error ends the build with its file and line. font_to_source goes the other way and
 * writes headings and rows in the form that build_font accepts.
 */
#include "font_source.hpp"

#include "core/error.hpp"

#include <boost/throw_exception.hpp>

#include <charconv>
#include <cstdio>
#include <sstream>

namespace corvane::mkfnt {

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& text)
{
    BOOST_THROW_EXCEPTION(data_error(file + ":" + std::to_string(line) + ": " + text));
}

// Takes a quoted character, decimal or 0x hex. from_chars knows no 0x prefix, so that is skipped
// by hand; it does accept a minus sign and stops at the first bad character, hence the checks for
// the range and for the token's end.
bool parse_code(const std::string& token, int& code)
{
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
        code = static_cast<unsigned char>(token[1]);
        return true;
    }
    int base = 10;
    std::size_t start = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        start = 2;
    }
    const char* end = token.data() + token.size();
    const auto r = std::from_chars(token.data() + start, end, code, base);
    return r.ec == std::errc() && r.ptr == end && start < token.size() && code >= 0 && code <= 255;
}

} // namespace

std::string build_font(const std::string& text, const std::string& file)
{
    std::string font(2048, '\0');
    // The line on which each code was given; 0 can mean "not yet" because lines count from 1.
    std::vector<int> given(256, 0);
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    int code = -1;
    // The next row to read, 0 to 7, or 8 when no glyph is open.
    int row = 8;
    while (std::getline(lines, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Rows are handled before comments and blank lines, since a row may itself begin with "#".
        if (row < 8) {
            if (raw.size() != 8 || raw.find_first_not_of(".#") != std::string::npos)
                fail(file, line, "a glyph row is eight characters of '.' and '#'");
            unsigned char bits = 0;
            // The leftmost character sets the lowest bit: "..####.." gives 4 + 8 + 16 + 32 = 0x3C.
            for (int b = 0; b < 8; ++b)
                if (raw[std::size_t(b)] == '#')
                    bits = static_cast<unsigned char>(bits | (1 << b));
            font[std::size_t(code) * 8 + std::size_t(row)] = static_cast<char>(bits);
            ++row;
            continue;
        }
        if (raw.empty() || raw[0] == '#')
            continue;
        std::istringstream words(raw);
        std::string command, token, extra;
        words >> command >> token;
        if (command != "glyph" || token.empty() || (words >> extra))
            fail(file, line, "expected 'glyph CODE'");
        if (!parse_code(token, code))
            fail(file, line, "bad glyph code '" + token + "'");
        // A repeated code is refused, so a later glyph can't silently replace an earlier one.
        if (given[std::size_t(code)])
            fail(file, line,
                 "glyph " + std::to_string(code) + " is already given on line " +
                     std::to_string(given[std::size_t(code)]));
        given[std::size_t(code)] = line;
        row = 0;
    }
    // The source ran out before the eighth row.
    if (row < 8)
        fail(file, line, "the file ends inside glyph " + std::to_string(code));
    return font;
}

std::string font_to_source(const std::string& font)
{
    std::string out;
    for (int code = 0; code < 256; ++code) {
        bool blank = true;
        for (int r = 0; r < 8; ++r)
            if (std::size_t(code * 8 + r) < font.size() && font[std::size_t(code * 8 + r)])
                blank = false;
        if (blank)
            continue;
        char head[32];
        // A space has to be written as 0x20: build_font splits the heading at blanks and would see
        // a quoted space as two words.
        if (code > 32 && code < 127 && code != '\'')
            std::snprintf(head, sizeof head, "glyph '%c'\n", code);
        else
            std::snprintf(head, sizeof head, "glyph 0x%02X\n", code);
        out += head;
        for (int r = 0; r < 8; ++r) {
            const auto bits = static_cast<unsigned char>(font[std::size_t(code * 8 + r)]);
            for (int b = 0; b < 8; ++b)
                out += (bits & (1 << b)) ? '#' : '.';
            out += '\n';
        }
    }
    return out;
}

} // namespace corvane::mkfnt
