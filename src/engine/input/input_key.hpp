#pragma once
// An input key names one control of any device: a keyboard key (by keycode or by
// scancode), a mouse button, or a control of a joystick or game controller. Keys
// are plain values, ordered as (kind, device, code, sign), written as short names
// ("key.Space", "joy0.b3", "joy1.a2-") and shown to the player as display texts.

#include <cstdint>
#include <string>

namespace corvane::quorvin {

enum class input_key_kind : std::int32_t {
    none = 0,
    key = 1,                       // code: SDL keycode
    raw_key = 2,                   // code: SDL scancode
    mouse_button = 3,              // code: SDL button number, 1 left, 2 middle, 3 right
    joystick_button = 4,           // device: joystick; code: button
    joystick_hat = 5,              // code: hat; sign: direction mask (1 up, 2 right, 4 down, 8 left)
    joystick_axis_direction = 6,   // code: axis; sign: +1 or -1
    controller_button = 7,         // device: controller; code: SDL controller button
    controller_axis_direction = 8, // no text form, display text or state
    joystick_axis = 9,             // code: axis; analog
    controller_axis = 10,          // no text form, display text or state
};

struct input_key {
    std::int32_t kind = 0;
    std::int32_t device = 0;
    std::int32_t code = 0;
    std::int32_t sign = 0;

    // The none key.
    constexpr input_key() = default;
    constexpr input_key(std::int32_t kind_, std::int32_t device_, std::int32_t code_, std::int32_t sign_)
        : kind(kind_), device(device_), code(code_), sign(sign_)
    {}
    constexpr input_key(input_key_kind kind_, std::int32_t device_, std::int32_t code_, std::int32_t sign_)
        : input_key(static_cast<std::int32_t>(kind_), device_, code_, sign_)
    {}
    // The key that the text names. Never throws: the empty text gives the none key
    // silently, an unreadable text gives it after an error-level log line.
    explicit input_key(const std::string& text);

    // The text form; the empty text for kinds without one.
    std::string to_string() const;
    // The text shown to the player; `arrows` shows hat directions as arrow symbols.
    std::string display_text(bool arrows) const;
    // The current value from SDL's device state: 1 or 0 for digital keys, the
    // position for a joystick axis, 0 for kinds without a state (key_state.cpp).
    std::int32_t value() const;

    friend constexpr bool operator==(const input_key&, const input_key&) = default;
    friend constexpr bool operator<(const input_key& a, const input_key& b)
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.device != b.device)
            return a.device < b.device;
        if (a.code != b.code)
            return a.code < b.code;
        return a.sign < b.sign;
    }
};

// Kinds 1 to 8: controls that are either pressed or not.
bool is_digital(const input_key& key);
// Kinds 4, 5, 6 and 9.
bool is_joystick(const input_key& key);
// Kinds 7, 8 and 10.
bool is_controller(const input_key& key);
// Kinds 9 and 10: controls with a signed value.
bool is_analog(const input_key& key);

// The name of a hat direction mask in words ("left up") or as an arrow; "undefined"
// or "?" for a mask that is not one of the nine directions.
const char* hat_direction_name(std::uint32_t mask, bool arrows);

} // namespace corvane::quorvin
