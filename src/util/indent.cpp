/*
 * Copies the text byte by byte, adding the spaces after a line feed that has text behind it; a
 * negative n adds none.
 */
#include "util/indent.hpp"

namespace corvane {

std::string indent(const std::string& text, int n)
{
    const std::string spaces(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
    std::string out = spaces;
    out.reserve(text.size() + spaces.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n' && i + 1 < text.size())
            out += spaces;
    }
    return out;
}

} // namespace corvane
