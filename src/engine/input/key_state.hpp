#pragma once
// The live side of input keys: the shared table of open joysticks, the current
// value of a key read from SDL's device state (input_key::value), and the key
// changes that one SDL event carries. Main thread only.

#include "engine/input/input_key.hpp"

#include <SDL_events.h>
#include <SDL_joystick.h>

#include <cstdint>
#include <vector>

namespace corvane::quorvin {

// One key change: 1 pressed or 0 released, or the position of a joystick axis.
struct input_key_event {
    input_key key;
    std::int32_t value = 0;

    friend bool operator==(const input_key_event&, const input_key_event&) = default;
};

// Positions beyond +-16384 are an axis direction; the bounds themselves are not.
inline constexpr std::int32_t axis_direction_threshold = 16384;

// Takes a use of the joystick table; the first use opens every joystick SDL
// counts (an entry stays empty when one cannot be opened).
void acquire_joysticks();
// Adds a use without any other effect.
void retain_joysticks();
// Gives a use back; the last one closes every joystick and empties the table.
void release_joysticks();
// The table, indexed by the device number of joystick keys.
const std::vector<SDL_Joystick*>& joystick_table();

// The key changes carried by one event, in order. Joystick keys made here carry
// SDL's instance id as their device. Hat masks and axis directions are
// remembered per (instance id, number) until the program ends.
std::vector<input_key_event> translate_event(const SDL_Event& event);

// The next event of SDL's queue, exactly as SDL_PollEvent gives it.
int poll_event(SDL_Event* event);

} // namespace corvane::quorvin
