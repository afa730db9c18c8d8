/*
 * Answers what a key's value is now and turns SDL events into changes of input keys. Joysticks are
 * opened once for all users and counted; the table they fill serves input_key::value, which asks
 * SDL for the present state. translate_event works from the event and from the last hat mask and
 * axis direction it remembered, so that it reports presses and releases instead of raw positions.
 * All this state is static and has no locking.
 */
#include "engine/input/key_state.hpp"

#include <SDL_keyboard.h>
#include <SDL_mouse.h>

#include <algorithm>
#include <map>
#include <utility>

namespace corvane::quorvin {

namespace {

struct joysticks {
    std::vector<SDL_Joystick*> table;
    // The joysticks are open while this is above 0; the first acquire opens them and the last
    // release closes them.
    std::int32_t uses = 0;
};

joysticks& shared_joysticks()
{
    static joysticks state;
    return state;
}

// (joystick instance id, axis or hat number) -> last direction or mask.
using remembered = std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t>;

remembered& axis_directions()
{
    // A pair not seen before starts at 0, which is the centered state, because the map creates
    // missing entries with value 0.
    static remembered state;
    return state;
}

remembered& hat_masks()
{
    static remembered state;
    return state;
}

SDL_Joystick* joystick_at(std::int32_t device)
{
    const std::vector<SDL_Joystick*>& table = shared_joysticks().table;
    // The sign is tested before the cast, which would turn -1 into a huge index. A null result
    // covers both an unknown device and one that could not be opened.
    if (device < 0 || static_cast<std::size_t>(device) >= table.size())
        return nullptr;
    return table[static_cast<std::size_t>(device)];
}

std::int32_t direction_of(std::int32_t position)
{
    // The threshold itself still counts as centered; only positions strictly beyond it have a
    // direction.
    if (position > axis_direction_threshold)
        return 1;
    if (position < -axis_direction_threshold)
        return -1;
    return 0;
}

} // namespace

void acquire_joysticks()
{
    joysticks& j = shared_joysticks();
    if (j.uses++ != 0)
        return;
    // With event state enabled, SDL updates the joysticks while it handles events, so the program
    // need not call SDL_JoystickUpdate itself.
    SDL_JoystickEventState(SDL_ENABLE);
    // A negative count is an SDL error: no joysticks.
    const int count = std::max(SDL_NumJoysticks(), 0);
    j.table.assign(static_cast<std::size_t>(count), nullptr);
    // A failed open leaves null in its place, so that the other joysticks keep their device index
    // as table position.
    for (int i = 0; i < count; ++i)
        j.table[static_cast<std::size_t>(i)] = SDL_JoystickOpen(i);
}

// Only counts and opens nothing, so the caller must know that the joysticks are already held.
// Called at count 0, it would make the next acquire skip the opening.
void retain_joysticks() { ++shared_joysticks().uses; }

void release_joysticks()
{
    joysticks& j = shared_joysticks();
    if (j.uses-- != 1)
        return;
    for (SDL_Joystick*& joystick : j.table) {
        if (joystick != nullptr)
            SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    j.table.clear();
}

const std::vector<SDL_Joystick*>& joystick_table() { return shared_joysticks().table; }

std::int32_t input_key::value() const
{
    switch (static_cast<input_key_kind>(kind)) {
    case input_key_kind::key: {
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        // SDL's keyboard array is indexed by scancode, so the keycode is first mapped through the
        // current layout. Scancode 0 means that no key produces the keycode.
        const SDL_Scancode scancode = SDL_GetScancodeFromKey(code);
        return scancode > 0 && scancode < count && keys[scancode] != 0 ? 1 : 0;
    }
    case input_key_kind::mouse_button:
        if (code < 1 || code > 32)
            return 0;
        // Button n is bit n - 1 of SDL's mask, so button 3 tests bit 2. The range check above
        // keeps the shift within the mask's 32 bits.
        return (SDL_GetMouseState(nullptr, nullptr) >> (code - 1)) & 1u ? 1 : 0;
    case input_key_kind::joystick_button: {
        SDL_Joystick* joystick = joystick_at(device);
        return joystick != nullptr && code >= 0 && SDL_JoystickGetButton(joystick, code) != 0 ? 1 : 0;
    }
    case input_key_kind::joystick_hat: {
        SDL_Joystick* joystick = joystick_at(device);
        // One shared bit is enough: a key with mask 1 (up) is pressed at position 1 and also at
        // position 3, up and right.
        return joystick != nullptr && code >= 0 && (SDL_JoystickGetHat(joystick, code) & sign) != 0 ? 1 : 0;
    }
    case input_key_kind::joystick_axis_direction: {
        SDL_Joystick* joystick = joystick_at(device);
        // Sign 0 is refused here because the comparison below would otherwise treat it as the
        // negative direction.
        if (joystick == nullptr || code < 0 || sign == 0)
            return 0;
        return direction_of(SDL_JoystickGetAxis(joystick, code)) == (sign > 0 ? 1 : -1) ? 1 : 0;
    }
    case input_key_kind::joystick_axis: {
        SDL_Joystick* joystick = joystick_at(device);
        return joystick != nullptr && code >= 0 ? SDL_JoystickGetAxis(joystick, code) : 0;
    }
    default: return 0;
    }
}

std::vector<input_key_event> translate_event(const SDL_Event& event)
{
    std::vector<input_key_event> changes;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const std::int32_t value = event.type == SDL_KEYDOWN ? 1 : 0;
        // One key event changes two keys, by keycode and by scancode, so a binding of either sort
        // can match it.
        changes.push_back({input_key(input_key_kind::key, 0, event.key.keysym.sym, 0), value});
        changes.push_back({input_key(input_key_kind::raw_key, 0, event.key.keysym.scancode, 0), value});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        changes.push_back({input_key(input_key_kind::mouse_button, 0, event.button.button, 0),
                           event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0});
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        changes.push_back({input_key(input_key_kind::joystick_button, event.jbutton.which, event.jbutton.button, 0),
                           event.type == SDL_JOYBUTTONDOWN ? 1 : 0});
        break;
    case SDL_JOYHATMOTION: {
        // Only bits that differ from the remembered mask are reported: from 1 to 3 gives a press
        // of 2 alone, from 3 to 8 gives releases of 1 and 2 and a press of 8.
        std::int32_t& old = hat_masks()[{event.jhat.which, event.jhat.hat}];
        const std::int32_t now = event.jhat.value;
        for (const std::int32_t bit : {1, 2, 4, 8})
            if ((old & bit) != (now & bit))
                changes.push_back({input_key(input_key_kind::joystick_hat, event.jhat.which, event.jhat.hat, bit),
                                   (now & bit) != 0 ? 1 : 0});
        old = now;
        break;
    }
    case SDL_JOYAXISMOTION: {
        const std::int32_t id = event.jaxis.which, axis = event.jaxis.axis, position = event.jaxis.value;
        changes.push_back({input_key(input_key_kind::joystick_axis, id, axis, 0), position});
        std::int32_t& previous = axis_directions()[{id, axis}];
        const std::int32_t now = direction_of(position);
        if (now != previous) {
            // The old direction is released before the new one is pressed. A jump from positive to
            // negative gives the position, then sign 1 with value 0, then sign -1 with value 1;
            // motion within one direction gives the position alone.
            if (previous != 0)
                changes.push_back({input_key(input_key_kind::joystick_axis_direction, id, axis, previous), 0});
            if (now != 0)
                changes.push_back({input_key(input_key_kind::joystick_axis_direction, id, axis, now), 1});
            previous = now;
        }
        break;
    }
    default: break;
    }
    return changes;
}

int poll_event(SDL_Event* event) { return SDL_PollEvent(event); }

} // namespace corvane::quorvin
