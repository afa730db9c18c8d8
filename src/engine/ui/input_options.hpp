#pragma once
// The input options: choosing the controller (the keyboard alone or one of the
// connected joysticks) and rebinding keys and joystick buttons. A binding
// screen highlights a row; accept waits for a new key or button for it,
// drawing the screen until one arrives (no tick runs meanwhile, and closing
// the window then has no effect). Every change is live at once and written
// to the settings file ("general" "controller", the "keyboard" and
// "joystick" sections) when it is made. Main thread only.

#include "engine/ui/window.hpp"

#include <cstdint>
#include <string>

namespace corvane::quorvin {

// The "Input" page of the options: "Select controller", "Keyboard setup" and
// "Joystick setup" (disabled without an open joystick), in a pull-down menu
// that stays open until cancelled.
void input_options_menu();
// A pull-down menu of "Keyboard" and the connected joysticks; the choice
// closes the open joystick, opens the chosen one and stores it. Cancelling
// changes nothing.
void select_controller();
bool joystick_is_open();

// A binding screen: one row per bound action (label at 16, binding right-
// aligned at 512), the cursor at the selected row, which up and down move
// with wrap-around. Accept captures a binding for the row; cancel closes the
// screen (-1). Calling the screen runs it in a pull-down window of 512 × 18
// per row, so a copy kept as a menu action remembers its row.
class InputSetupInteraction : public WindowInteraction {
public:
    void draw(std::int32_t x, std::int32_t y) override;
    std::int32_t update() override;
    void operator()();

    std::int32_t selected_row = 0;
    // True only while capture_binding draws the screen (the row turns cyan).
    bool capturing = false;

    // Waits for the row's new binding and applies it; returns with all input cleared.
    virtual void capture_binding(std::int32_t row) = 0;
    virtual std::int32_t row_count() const = 0;
    virtual std::string row_name(std::int32_t row) const = 0;
    virtual std::string binding_text(std::int32_t row) const = 0;

protected:
    // A key (SDL keycode) or joystick button pressed during a capture.
    struct captured {
        bool button = false;
        std::int32_t code = 0;
    };
    // Clears all input, then draws and presents frames (with capturing set)
    // until SDL's queue holds a key-down event, or a joystick-button-down event
    // when `buttons` is set; every other event is dropped.
    captured wait_for_press(bool buttons);
};

// Rows left to menu: the primary keys, shown by SDL's key names. A key that
// another action holds moves that action to its first alternative key that
// no action holds (refused when there is none); Escape keeps the binding,
// except on the menu row.
class KeyboardSetupInteraction : public InputSetupInteraction {
public:
    void capture_binding(std::int32_t row) override;
    std::int32_t row_count() const override { return 9; }
    std::string row_name(std::int32_t row) const override;
    std::string binding_text(std::int32_t row) const override;
};

// Rows fire to menu: the joystick buttons ("None" for none). A button that
// another row holds is taken from it (stored as "none"); a key clears the
// row (stored as "-1").
class JoystickSetupInteraction : public InputSetupInteraction {
public:
    void capture_binding(std::int32_t row) override;
    std::int32_t row_count() const override { return 5; }
    std::string row_name(std::int32_t row) const override;
    std::string binding_text(std::int32_t row) const override;
};

} // namespace corvane::quorvin
