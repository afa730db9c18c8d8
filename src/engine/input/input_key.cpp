/*
 * Turns text names into input keys, and input keys back into names or texts for the player. The
 * constructor that reads text tries the joystick form, the mouse form, the scancode form and last
 * an SDL key name; the first match sets the whole key, and without a match the none key stays. The
 * joystick and mouse readers walk the text with a cursor built on parse_leading_int32 and refuse a
 * text with anything left over. The writing methods choose by kind, and the predicates sort keys
 * by kind number alone, without asking SDL.
 */
#include "engine/input/input_key.hpp"

#include "core/log.hpp"
#include "engine/input/int_text.hpp"
#include "engine/input/scancode_names.hpp"

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>

#include <optional>
#include <string_view>

namespace corvane::quorvin {

namespace {

std::int32_t kind_value(input_key_kind kind) { return static_cast<std::int32_t>(kind); }

// A text shorter than the prefix is simply no match: substr cuts the length to what is there, and
// the two strings then differ.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A small cursor for the joystick and mouse rules: each step either consumes its
// piece or leaves the cursor where it was and reports failure.
struct cursor {
    // The part not yet consumed. It is a view, so the text given to the reader must outlive the
    // cursor.
    std::string_view rest;

    bool literal(std::string_view piece)
    {
        if (!starts_with(rest, piece))
            return false;
        rest.remove_prefix(piece.size());
        return true;
    }
    std::optional<std::int32_t> number()
    {
        // The number may carry its own sign and ends at the first character that is no digit: from
        // "2+" it takes 2 and leaves "+" for the direction test.
        const auto found = parse_leading_int32(rest);
        if (!found)
            return std::nullopt;
        rest.remove_prefix(found->length);
        return found->value;
    }
};

// "joy" INT "." then "a" INT ["+" | "-"], "h" INT "." INT or "b" INT, and nothing after.
std::optional<input_key> read_joystick(std::string_view text)
{
    cursor c{text};
    if (!c.literal("joy"))
        return std::nullopt;
    const auto device = c.number();
    if (!device || !c.literal("."))
        return std::nullopt;
    std::optional<input_key> key;
    if (c.literal("a")) {
        if (const auto axis = c.number()) {
            // The analog key is set first and replaced when a direction follows: "joy1.a2" stays
            // the whole axis 2 of device 1, while "joy1.a2-" becomes its direction key with sign
            // -1.
            key = input_key(input_key_kind::joystick_axis, *device, *axis, 0);
            if (c.literal("+"))
                key = input_key(input_key_kind::joystick_axis_direction, *device, *axis, 1);
            else if (c.literal("-"))
                key = input_key(input_key_kind::joystick_axis_direction, *device, *axis, -1);
        }
    } else if (c.literal("h")) {
        const auto hat = c.number();
        if (hat && c.literal(".")) {
            // The mask is kept as read, so "joy0.h0.3" is one key with mask 3, not the two keys
            // with masks 1 and 2.
            if (const auto mask = c.number())
                key = input_key(input_key_kind::joystick_hat, *device, *hat, *mask);
        }
    } else if (c.literal("b")) {
        if (const auto button = c.number())
            key = input_key(input_key_kind::joystick_button, *device, *button, 0);
    }
    // A key already built is still refused when text remains, so "joy0.b3x" does not pass as
    // button 3.
    if (!key || !c.rest.empty())
        return std::nullopt;
    return key;
}

std::optional<input_key> read_mouse(std::string_view text)
{
    cursor c{text};
    if (!c.literal("mouse.b"))
        return std::nullopt;
    const auto button = c.number();
    if (!button || !c.rest.empty())
        return std::nullopt;
    // Device and sign stay 0 because equality compares all four fields; another value there would
    // make a different key.
    return input_key(input_key_kind::mouse_button, 0, *button, 0);
}

// The range is tested before the cast because the code can be any int32. A null name also ends in
// the number, since a std::string must not be built from null.
std::string controller_button_name(std::int32_t code)
{
    // SDL has no name for a button outside its list: the number stands in.
    const char* name = code >= 0 && code < SDL_CONTROLLER_BUTTON_MAX
                           ? SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code))
                           : nullptr;
    return name != nullptr ? std::string(name) : std::to_string(code);
}

} // namespace

input_key::input_key(const std::string& text)
{
    // The member initializers have already made this the none key; returning here keeps the empty
    // text out of the log.
    if (text.empty())
        return;
    if (const auto key = read_joystick(text)) {
        *this = *key;
        return;
    }
    if (const auto key = read_mouse(text)) {
        *this = *key;
        return;
    }
    static constexpr std::string_view raw_prefix = "raw_key.";
    if (starts_with(text, raw_prefix)) {
        // Scancode 0 counts as not found; the text then goes on to the key name attempt below with
        // its prefix still in place.
        if (const std::int32_t scancode = scancode_from_name(qstring(text.substr(raw_prefix.size())))) {
            *this = input_key(input_key_kind::raw_key, 0, scancode, 0);
            return;
        }
    }
    static constexpr std::string_view key_prefix = "key.";
    // The prefix is optional: "key.Space" and "Space" name the same key. Keycode 0 is SDL's
    // unknown key and therefore means failure.
    const std::string name = starts_with(text, key_prefix) ? text.substr(key_prefix.size()) : text;
    if (const SDL_Keycode keycode = SDL_GetKeyFromName(name.c_str())) {
        *this = input_key(input_key_kind::key, 0, keycode, 0);
        return;
    }
    log(log_level::error, "Unable to parse raw input channel: '%s'.", text);
}

std::string input_key::to_string() const
{
    const std::string d = std::to_string(device), c = std::to_string(code);
    // The kind is a plain integer that a caller may set to a value outside the enumeration; such
    // kinds end in the default case with an empty text.
    switch (static_cast<input_key_kind>(kind)) {
    case input_key_kind::key: return "key." + std::string(SDL_GetKeyName(code));
    case input_key_kind::raw_key: return "raw_key." + scancode_name(code).str();
    case input_key_kind::mouse_button: return "mouse.b" + c;
    case input_key_kind::joystick_button: return "joy" + d + ".b" + c;
    case input_key_kind::joystick_hat: return "joy" + d + ".h" + c + "." + std::to_string(sign);
    // Only sign 1 is written as "+"; every other sign gives "-".
    case input_key_kind::joystick_axis_direction: return "joy" + d + ".a" + c + (sign == 1 ? "+" : "-");
    case input_key_kind::controller_button: return "controller" + d + ".b." + controller_button_name(code);
    case input_key_kind::joystick_axis: return "joy" + d + ".a" + c;
    default: return {};
    }
}

std::string input_key::display_text(bool arrows) const
{
    const std::string d = std::to_string(device), c = std::to_string(code);
    switch (static_cast<input_key_kind>(kind)) {
    case input_key_kind::key: return SDL_GetKeyName(code);
    case input_key_kind::raw_key:
        // A code outside SDL's scancode range gets the name of the unknown key and is never cast
        // to SDL_Scancode.
        if (code < 0 || code >= SDL_NUM_SCANCODES)
            return SDL_GetKeyName(SDLK_UNKNOWN);
        return SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)));
    case input_key_kind::mouse_button:
        switch (code) {
        case 1: return "left mouse";
        case 2: return "middle mouse";
        case 3: return "right mouse";
        default: return "mouse button " + c;
        }
    case input_key_kind::joystick_button: return "joystick " + d + " button " + c;
    case input_key_kind::joystick_hat:
        return "joystick " + d + " hat " + c + " " + hat_direction_name(static_cast<std::uint32_t>(sign), arrows);
    case input_key_kind::joystick_axis_direction:
        // "postive" is the text players have always been shown.
        return "joystick " + d + " axis " + c + (sign == 1 ? " postive" : " negative");
    case input_key_kind::controller_button: return "controller " + d + " " + controller_button_name(code);
    case input_key_kind::joystick_axis: return "joystick " + d + " axis " + c;
    default: return {};
    }
}

// Relies on the numbering of input_key_kind: the digital kinds must stay one unbroken run from 1
// to 8.
bool is_digital(const input_key& key) { return key.kind >= 1 && key.kind <= 8; }

bool is_joystick(const input_key& key)
{
    return key.kind == kind_value(input_key_kind::joystick_button) ||
           key.kind == kind_value(input_key_kind::joystick_hat) ||
           key.kind == kind_value(input_key_kind::joystick_axis_direction) ||
           key.kind == kind_value(input_key_kind::joystick_axis);
}

bool is_controller(const input_key& key)
{
    return key.kind == kind_value(input_key_kind::controller_button) ||
           key.kind == kind_value(input_key_kind::controller_axis_direction) ||
           key.kind == kind_value(input_key_kind::controller_axis);
}

bool is_analog(const input_key& key)
{
    return key.kind == kind_value(input_key_kind::joystick_axis) ||
           key.kind == kind_value(input_key_kind::controller_axis);
}

const char* hat_direction_name(std::uint32_t mask, bool arrows)
{
    // Diagonals are the or of two neighbouring directions, so 9 is 8 | 1, left and up. Opposite
    // pairs such as 5 (up and down) have no name and reach the default case.
    switch (mask) {
    case 0: return "centered";
    case 1: return arrows ? "\u2191" : "up";
    case 2: return arrows ? "\u2192" : "right";
    case 3: return arrows ? "\u2197" : "right up";
    case 4: return arrows ? "\u2193" : "down";
    case 6: return arrows ? "\u2198" : "right down";
    case 8: return arrows ? "\u2190" : "left";
    case 9: return arrows ? "\u2196" : "left up";
    case 12: return arrows ? "\u2199" : "left down";
    default: return arrows ? "?" : "undefined";
    }
}

} // namespace corvane::quorvin
