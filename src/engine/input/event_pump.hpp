#pragma once
// The one place where SDL events enter the game: keyboard and joystick events
// become action sources, the global keys end the program or switch full screen,
// unclaimed key presses are queued, and key presses and typed text are offered to
// the running screen. Main thread only.

#include "core/quit_request.hpp"

#include <cstdint>
#include <functional>

namespace corvane::quorvin {

// The engine's signal to end the program in order: thrown by the pump for a quit
// request (window closed, Alt+F4, GUI+Q), passed on by every run of a screen, and
// caught by the game's main function. No std::exception, so that the handlers
// of errors let it pass; the others pass every quit_request.
struct quit_exception : quit_request {};

// What the pump offers key presses and typed characters to; every screen is one.
class input_target {
public:
    // (0, SDL keycode) for a key press, (code point, 0) for a typed character.
    virtual void on_input(std::uint32_t character, std::int32_t key);

protected:
    input_target() = default;
    input_target(const input_target&) = default;
    input_target& operator=(const input_target&) = default;
    ~input_target() = default;
};

// Handles every waiting event; with `wait`, first blocks until one arrives. The
// target may be null: the action state and the unbound-key queue change all the
// same. Throws quit_exception for a quit request, leaving the events behind it
// queued, and first of all for a quit held for it (hold_quit_for_next_pump);
// exceptions of the target or of the full-screen toggle pass through.
void pump_events(input_target* target, bool wait);

// The action of Alt+Return, filled by the shell; by default it does nothing.
void set_full_screen_toggle(std::function<void()> toggle);

} // namespace corvane::quorvin
