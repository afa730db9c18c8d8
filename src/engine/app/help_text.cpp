/*
 * Turns a page text into the markup its text block takes, in two passes: "$" placeholders become
 * key names in braces, then each brace gets its colour. The order matters, as the braces added by
 * the first pass need the second.
 */
#include "engine/app/help_text.hpp"

#include "engine/input/actions.hpp"

#include <array>

namespace corvane::quorvin {

namespace {

// The placeholder letters and the actions whose keys they name.
struct placeholder {
    char letter;
    const char* word;
    input_action action;
};
constexpr std::array<placeholder, 8> placeholders = {{
    {'l', "left", input_action::left},
    {'r', "right", input_action::right},
    {'u', "up", input_action::up},
    {'d', "down", input_action::down},
    {'f', "fire", input_action::fire},
    {'j', "jump", input_action::jump},
    {'s', "status", input_action::inventory},
    {'m', "menu", input_action::menu},
}};

} // namespace

std::string prepare_help_text(const std::string& text)
{
    std::string expanded;
    std::size_t at = 0;
    while (true) {
        const std::size_t dollar = text.find('$', at);
        // After a final placeholder such as "$f", at equals the text's size; append accepts that
        // and adds nothing.
        expanded.append(text, at, dollar == std::string::npos ? std::string::npos : dollar - at);
        if (dollar == std::string::npos || dollar + 1 >= text.size())
            break;
        const char letter = text[dollar + 1];
        for (const placeholder& p : placeholders)
            if (p.letter == letter)
                expanded += std::string("{") + p.word + " key (" + key_name_for_action(p.action) + ")}";
        // Skips the "$" and its letter even when no placeholder matched, which is how an unknown
        // one vanishes.
        at = dollar + 2;
    }
    std::string coloured;
    coloured.reserve(expanded.size() + 16);
    for (const char c : expanded) {
        coloured += c;
        if (c == '{')
            coloured += "00ffff:";
    }
    return coloured;
}

} // namespace corvane::quorvin
