/*
 * Drains SDL's event queue once per pump and turns the events into action sources, unbound keys
 * and calls to an optional input target. Keys are looked up in the binding tables, joystick axes
 * and buttons feed source 0, and typed text goes to the target alone. The state itself lives in
 * the actions module, whose begin and end calls enclose the event loop. A request to quit leaves
 * the pump as a quit_exception.
 */
#include "engine/input/event_pump.hpp"

#include "core/log.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/key_state.hpp"

#include <SDL_events.h>
#include <utf8.h>

#include <cstring>

namespace corvane::quorvin {

// A call carries either a code point with key 0 (typed text) or code point 0 with a keycode (a key
// press). This default ignores both.
void input_target::on_input(std::uint32_t, std::int32_t) {}

namespace {

// Empty until set_full_screen_toggle is called, so it is tested before use: calling an empty
// std::function throws.
std::function<void()>& full_screen_toggle()
{
    static std::function<void()> toggle;
    return toggle;
}

constexpr SDL_Keycode key_f4 = 0x4000003D, key_q = 0x71, key_return = 0x0D;

bool alt(Uint16 mod) { return (mod & (KMOD_LALT | KMOD_RALT)) != 0; }
bool gui(Uint16 mod) { return (mod & (KMOD_LGUI | KMOD_RGUI)) != 0; }

// Sets the one source that the key drives: the first action with it as primary
// key, else the first alternative-key entry equal to it. False when none does.
bool set_key_source(std::int32_t keycode, bool held)
{
    // Primary keys win over alternative ones. With x (0x78) made the primary key of jump, it
    // drives jump and no longer fire, whose alternative it is.
    const auto& primary = key_bindings();
    for (int a = 0; a < bound_action_count; ++a) {
        if (primary[static_cast<std::size_t>(a)] == keycode) {
            set_action_source(static_cast<input_action>(a), 1, held);
            return true;
        }
    }
    // A default primary key is also column 0 of its row, so the left arrow still moves left, as
    // source 2, after left gets another primary key. The a key (0x61) sits in column 2 and drives
    // source 4.
    for (int a = 0; a < bound_action_count; ++a) {
        const auto& row = alternative_keys[static_cast<std::size_t>(a)];
        for (int c = 0; c < alternative_key_columns && row[static_cast<std::size_t>(c)] != -1; ++c) {
            if (row[static_cast<std::size_t>(c)] == keycode) {
                set_action_source(static_cast<input_action>(a), 2 + c, held);
                return true;
            }
        }
    }
    return false;
}

void handle_key_down(const SDL_KeyboardEvent& key, input_target* target)
{
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    if ((sym == key_f4 && alt(mod)) || (sym == key_q && gui(mod)))
        throw quit_exception();
    // The toggle does not use up the key: Return goes on to its binding and to the target like any
    // other press.
    if (sym == key_return && alt(mod) && full_screen_toggle())
        full_screen_toggle()();
    if (!set_key_source(sym, true))
        queue_unbound_key(sym);
    // The target gets each key press that reaches this point, whether a binding claimed it or not.
    if (target != nullptr)
        target->on_input(0, sym);
}

void handle_axis(const SDL_JoyAxisEvent& axis)
{
    if (axis.axis > 1)
        return;
    const input_action negative = axis.axis == 0 ? input_action::left : input_action::up;
    const input_action positive = axis.axis == 0 ? input_action::right : input_action::down;
    // Both directions are set on each event, so a stick thrown from left to right releases left
    // without passing the centre. A value exactly at the threshold counts as neither.
    set_action_source(negative, 0, axis.value < -axis_direction_threshold);
    set_action_source(positive, 0, axis.value > axis_direction_threshold);
}

void handle_button(const SDL_JoyButtonEvent& button, bool held)
{
    const auto& buttons = joystick_button_bindings();
    for (int j = 0; j < joystick_button_actions; ++j) {
        // SDL's button number is unsigned, so a binding of -1 matches nothing. If two actions
        // share a button, the first in order gets it.
        if (buttons[static_cast<std::size_t>(j)] == button.button) {
            set_action_source(static_cast<input_action>(action_index(input_action::fire) + j), 0, held);
            return;
        }
    }
}

// Offers each code point of the text in order. The text comes from the platform's
// input method; malformed UTF-8 ends the text with a warning instead of ending the
// program, after the code points before it have been offered.
void handle_text(const SDL_TextInputEvent& text, input_target& target)
{
    const char* const begin = text.text;
    const char* const end = begin + strnlen(text.text, sizeof text.text);
    // Each code point takes at least one byte, so the array cannot overflow.
    std::uint32_t code_points[sizeof text.text];
    std::size_t count = 0;
    const char* at = begin;
    std::string fault;
    try {
        // The right side of the assignment is evaluated first, so when decoding throws, count is
        // not advanced and covers only the good code points.
        while (at != end)
            code_points[count++] = utf8::next(at, end);
    } catch (const utf8::exception& e) {
        fault = e.what();
    }
    // Runs outside the try block, so an exception from the target is not taken for malformed text.
    for (std::size_t i = 0; i < count; ++i)
        target.on_input(code_points[i], 0);
    if (!fault.empty())
        log(log_level::warning, "Ignoring malformed text input after byte %s: %s", static_cast<int>(at - begin), fault);
}

} // namespace

void set_full_screen_toggle(std::function<void()> toggle) { full_screen_toggle() = std::move(toggle); }

void pump_events(input_target* target, bool wait)
{
    // Checked before begin_input_pump, so the action state stays as the last pump left it.
    if (take_held_quit())
        throw quit_exception();
    begin_input_pump();
    SDL_Event event;
    // Only the first fetch may block; the rest are polled until the queue is empty. If waiting
    // fails, the result is 0 and the pump ends with no events.
    int fetched = wait ? SDL_WaitEvent(&event) : SDL_PollEvent(&event);
    while (fetched != 0) {
        switch (event.type) {
        case SDL_QUIT: throw quit_exception();
        case SDL_KEYDOWN: handle_key_down(event.key, target); break;
        // The result is ignored because the unbound queue takes presses only.
        case SDL_KEYUP: set_key_source(event.key.keysym.sym, false); break;
        case SDL_JOYAXISMOTION: handle_axis(event.jaxis); break;
        case SDL_JOYBUTTONDOWN: handle_button(event.jbutton, true); break;
        case SDL_JOYBUTTONUP: handle_button(event.jbutton, false); break;
        case SDL_TEXTINPUT:
            if (target != nullptr)
                handle_text(event.text, *target);
            break;
        default: break;
        }
        fetched = SDL_PollEvent(&event);
    }
    // Reached only when no quit was thrown; after a quit, accept, cancel and any are not
    // recomputed.
    end_input_pump();
}

} // namespace corvane::quorvin
