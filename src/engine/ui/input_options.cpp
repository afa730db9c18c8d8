/*
 * Lets the player choose a controller and rebind keys and joystick buttons from pull-down menus. A
 * binding screen draws one row per action and moves the highlight; accept calls capture_binding,
 * which blocks in wait_for_press, drawing frames until a usable event arrives, and then settles
 * conflicts with other rows. An accepted change goes both to the live binding array and, through
 * store, to the settings under the action's name, so the two must be changed together.
 */
#include "engine/ui/input_options.hpp"

#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/text_block.hpp"
#include "engine/ui/ui_tiles.hpp"

#include <SDL_events.h>
#include <SDL_joystick.h>
#include <SDL_keyboard.h>

#include <string>

namespace corvane::quorvin {

namespace {

constexpr std::int32_t row_pitch = 18, screen_width = 512;

void store(const char* section, std::size_t action, const std::string& value)
{
    config::set(config::section(section), action_names[action], value);
}

} // namespace

void InputSetupInteraction::draw(std::int32_t x, std::int32_t y)
{
    const std::shared_ptr<font> f = get_font("VeraSeBd.ttf", 16);
    static ui_tile_ref cursor("misc16x16", 1, 0);
    cursor.draw(x, y + row_pitch * selected_row + 1, int(runner_ticks() / 20), 0, 255);
    for (std::int32_t r = 0; r < row_count(); ++r) {
        const std::int32_t top = y + row_pitch * r;
        const std::uint32_t colour = r == selected_row ? (capturing ? 0x00ffffffu : 0xffffffffu) : 0xffc000ffu;
        text_block(row_name(r), screen_width, f).draw(x + 16, top, colour);
        // Laid out before it is placed, since right alignment needs its width: 40 pixels wide, it
        // starts at x + 472.
        const text_block binding(binding_text(r), screen_width, f);
        binding.draw(x + screen_width - binding.width(), top, colour);
    }
}

std::int32_t InputSetupInteraction::update()
{
    if (action_pressed(input_action::accept))
        capture_binding(selected_row);
    if (action_pressed(input_action::cancel))
        return -1;
    const std::int32_t v = vertical_input(), n = row_count();
    // Adding n before the second remainder keeps the row from going negative: from row 0 of 9, -1
    // becomes 8.
    if (v == -1 && action_pressed_repeat(input_action::up, false))
        selected_row = ((selected_row - 1) % n + n) % n;
    if (v == 1 && action_pressed_repeat(input_action::down, false))
        selected_row = (selected_row + 1) % n;
    return 0;
}

void InputSetupInteraction::operator()() { run_pulldown_window(*this, screen_width, row_pitch * row_count()); }

InputSetupInteraction::captured InputSetupInteraction::wait_for_press(bool buttons)
{
    clear_all_input();
    for (;;) {
        capturing = true;
        // Resets the flag even if render_frame throws, so that the screen is not left in its
        // capture colour.
        struct reset {
            bool& flag;
            ~reset() { flag = false; }
        } guard{capturing};
        render_frame();
        capturing = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_KEYDOWN)
                return {false, e.key.keysym.sym};
            if (buttons && e.type == SDL_JOYBUTTONDOWN)
                return {true, e.jbutton.button};
        }
    }
}

void KeyboardSetupInteraction::capture_binding(std::int32_t row)
{
    const std::int32_t k = wait_for_press(false).code;
    const std::size_t r = std::size_t(row);
    std::array<std::int32_t, bound_action_count>& keys = key_bindings();
    // Past this test k is not the row's own key, so the loop below finds only other actions
    // holding it.
    if ((k == SDLK_ESCAPE && row != action_index(input_action::menu)) || k == keys[r])
        return;
    const auto is_primary = [&keys](std::int32_t key) {
        for (const std::int32_t bound : keys)
            if (bound == key)
                return true;
        return false;
    };
    // keys[r] still holds the row's old key during this search, so an alternative equal to it
    // counts as taken. An action on key 97 with the alternatives 97, 98 and 99, where 98 belongs
    // to another action, passes over 97 as its own present key and moves to 99.
    for (std::size_t i = 0; i < bound_action_count; ++i) {
        if (keys[i] != k)
            continue;
        std::int32_t replacement = -1;
        for (const std::int32_t alternative : alternative_keys[i]) {
            if (alternative == -1)
                break;
            if (!is_primary(alternative)) {
                replacement = alternative;
                break;
            }
        }
        // The action would be left without a key: the new key is refused.
        if (replacement == -1)
            return;
        keys[i] = replacement;
        store("keyboard", i, std::to_string(replacement));
    }
    keys[r] = k;
    store("keyboard", r, std::to_string(k));
}

std::string KeyboardSetupInteraction::row_name(std::int32_t row) const { return action_names[std::size_t(row)]; }

std::string KeyboardSetupInteraction::binding_text(std::int32_t row) const
{
    return SDL_GetKeyName(key_bindings()[std::size_t(row)]);
}

void JoystickSetupInteraction::capture_binding(std::int32_t row)
{
    const captured press = wait_for_press(true);
    std::array<std::int32_t, joystick_button_actions>& buttons = joystick_button_bindings();
    // Row 0 is action 4. The button array goes by row, the settings by action.
    const std::size_t r = std::size_t(row), action = r + 4;
    if (!press.button) {
        // A key clears the row.
        if (buttons[r] == -1)
            return;
        buttons[r] = -1;
        store("joystick", action, "-1");
        return;
    }
    const std::int32_t b = press.code;
    if (b == buttons[r])
        return;
    for (std::size_t j = 0; j < joystick_button_actions; ++j) {
        if (buttons[j] == b) {
            store("joystick", j + 4, "none");
            buttons[j] = -1;
        }
    }
    // Assigned after the loop, which would otherwise find b in this row and clear it again.
    buttons[r] = b;
    store("joystick", action, std::to_string(b));
}

std::string JoystickSetupInteraction::row_name(std::int32_t row) const { return action_names[std::size_t(row) + 4]; }

std::string JoystickSetupInteraction::binding_text(std::int32_t row) const
{
    const std::int32_t b = joystick_button_bindings()[std::size_t(row)];
    return b < 0 ? "None" : std::to_string(b);
}

bool joystick_is_open() { return current_joystick() != nullptr; }

void select_controller()
{
    // Entry 0 is the keyboard, so joystick i is entry i + 1.
    std::vector<std::string> labels = make_string_list("Keyboard");
    const int joysticks = SDL_NumJoysticks();
    for (int i = 0; i < joysticks; ++i)
        labels.push_back(controller_name(i));
    const std::int32_t r = run_pulldown_menu(labels, 0);
    if (r < 0)
        return;
    close_joystick();
    // The joysticks are counted again because one may have gone while the menu was open; a choice
    // beyond the new count is stored as the keyboard.
    if (r >= 1 && r - 1 < SDL_NumJoysticks()) {
        current_joystick() = SDL_JoystickOpen(r - 1);
        config::set(config::section("general"), "controller", controller_name(r - 1));
    } else {
        config::set(config::section("general"), "controller", "keyboard");
    }
}

// An item with an action runs it and lets the menu go on, so this menu ends only on cancel.
// joystick_is_open is handed over as a function, not as its result, since "Select controller" can
// change the answer while the menu is open.
void input_options_menu()
{
    menu options;
    options.add_action("Select controller", select_controller);
    options.add_action("Keyboard setup", KeyboardSetupInteraction());
    options.add_item(std::make_shared<dynamic_text_menu_item>(constant_function<std::string>("Joystick setup"),
                                                              joystick_is_open, 0, JoystickSetupInteraction()));
    run_pulldown_menu(options);
}

} // namespace corvane::quorvin
