// The help pages' text preparation: key placeholders and the cyan runs.

#include "engine/app/help_text.hpp"
#include "engine/input/actions.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

// Each row passes a source text to prepare_help_text and compares the whole result, so the text
// around a placeholder is checked too. A known letter after $ becomes a braced cyan key name, an
// unknown letter vanishes together with its $, and a $ at the end is dropped. Text already in
// braces only gains the colour prefix.
TEST(HelpText, PlaceholdersNameTheBoundKeysInCyan)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    reset_input_state();
    const std::string fire = key_name_for_action(input_action::fire);
    const std::string menu = key_name_for_action(input_action::menu);
    ASSERT_FALSE(fire.empty());
    // In "$$m" the second $ is taken as the unknown letter of the first, so the m stays plain text
    // and no menu key appears.
    const std::pair<std::string, std::string> rows[] = {
        {"Press $f now.", "Press {00ffff:fire key (" + fire + ")} now."},
        {"a $x b", "a  b"},
        {"ends in $", "ends in "},
        {"$", ""},
        {"$$m", "m"},
        {"one $f two $m three", "one {00ffff:fire key (" + fire + ")} two {00ffff:menu key (" + menu + ")} three"},
        {"{Esc} - main menu", "{00ffff:Esc} - main menu"},
        {"no braces", "no braces"},
        {"$s", "{00ffff:status key (" + key_name_for_action(input_action::inventory) + ")}"},
        {"$l$r$u$d$j", "{00ffff:left key (" + key_name_for_action(input_action::left) + ")}{00ffff:right key (" +
                           key_name_for_action(input_action::right) + ")}{00ffff:up key (" +
                           key_name_for_action(input_action::up) + ")}{00ffff:down key (" +
                           key_name_for_action(input_action::down) + ")}{00ffff:jump key (" +
                           key_name_for_action(input_action::jump) + ")}"},
    };
    for (const auto& [text, want] : rows)
        EXPECT_EQ(prepare_help_text(text), want) << text;
    SDL_Quit();
}

} // namespace
} // namespace corvane::quorvin
