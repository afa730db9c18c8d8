#pragma once
// The game's input actions. Nine are bound to inputs (left to menu), each driven
// by up to ten sources at once: its joystick input, its primary key and a fixed
// row of alternative keys. Three more (accept, cancel, any) are derived from them
// at the end of every event pump. Screens ask about actions once per tick: held,
// pressed during the last pump, or due for an auto-repeat. Everything here is
// process-wide state of the main thread.

#include <SDL_joystick.h>

#include <array>
#include <cstdint>
#include <string>

namespace corvane::quorvin {

enum class input_action : std::int32_t {
    left,
    right,
    up,
    down,
    fire,
    jump,
    select,
    inventory,
    menu,
    accept, // fire or inventory
    cancel, // jump or menu
    any,    // any of left to menu
};

inline constexpr int bound_action_count = 9;
inline constexpr int action_count = 12;
inline constexpr int alternative_key_columns = 8;
inline constexpr int joystick_button_actions = 5; // fire to menu
// Source 0 is the joystick, 1 the primary key, 2 + c the alternative key of column c.
inline constexpr int action_source_count = 10;

constexpr int action_index(input_action action) { return static_cast<int>(action); }

// Bindings
// "left" ... "menu": the keys of the settings sections "keyboard" and "joystick".
extern const std::array<const char*, bound_action_count> action_names;
// Per action, the alternative keys (SDL keycodes) up to the first -1; column 0 is
// the action's default primary key. Never changed.
extern const std::array<std::array<std::int32_t, alternative_key_columns>, bound_action_count> alternative_keys;
// The primary key (SDL keycode) of each bound action.
std::array<std::int32_t, bound_action_count>& key_bindings();
// The joystick button of fire, jump, select, inventory and menu; -1 for none.
std::array<std::int32_t, joystick_button_actions>& joystick_button_bindings();

// Action state: `combined` follows all ten sources of an action, `joystick_only`
// the joystick source alone (for screens whose keyboard types text).
struct action_state_set {
    std::array<bool, action_count> down{};
    std::array<bool, action_count> pressed{};
    // Pumps begun since the action last went down, while it is down; 0 while up.
    std::array<std::int32_t, action_count> hold_count{};
};
struct action_states {
    action_state_set combined;
    action_state_set joystick_only;
};
const action_states& action_state();

// Queries (of the combined set unless stated)
bool action_down(input_action action);
bool action_pressed(input_action action);
// Pressed, or held with the low four bits of its hold count zero: a repeat every
// 16 pumps. Derived actions report the press only.
bool action_pressed_repeat(input_action action, bool joystick_only);
std::int32_t action_hold_ticks(input_action action);
// right - left: -1, 0 or +1.
std::int32_t horizontal_input();
// down - up: -1 (up), 0 or +1 (down).
std::int32_t vertical_input();
// The first key press of the last pump that no binding claimed, removed from the
// queue; -1 when there is none.
std::int32_t pop_unbound_key();
// SDL's name of the action's primary key.
std::string key_name_for_action(input_action action);

// Feeding the state (the event pump and the binding screens)
// Sets one source of a bound action and updates both state sets at once.
void set_action_source(input_action action, int source, bool held);
// Empties the unbound-key queue, advances the hold counts, clears every press.
void begin_input_pump();
// Recomputes accept, cancel and any in both sets.
void end_input_pump();
void queue_unbound_key(std::int32_t keycode);
// Every source flag and both state sets to zero; the queue stays.
void clear_all_input();
// A quit taken where the program could not end at once (in the frames a
// level's read holds the game for: ui/read_over_ticks.hpp) waits here, and
// the next event pump raises it before it reads any event.
void hold_quit_for_next_pump();
// Whether a quit waits so; it waits no more.
bool take_held_quit();
// Whether a quit waits so, leaving it waiting.
bool quit_is_held();

// The joystick
// The one open joystick, or null; joystick events come from it alone.
SDL_Joystick*& current_joystick();
// Chooses and opens the joystick named by "general" "controller" and reads both
// binding tables from the "keyboard" and "joystick" sections. An empty or
// missing value keeps the default. A keyboard value that is no number is
// logged and keeps the default; a joystick value that is no number ("none",
// or anything else, which is logged) means no button (-1). Nothing is written
// back.
void load_input_bindings();
// Closes the open joystick, if any.
void close_joystick();
// The settings text that names joystick i: its name cut to 28 bytes, " #" and its
// number among the joysticks of that name (from 1).
std::string controller_name(std::int32_t joystick_index);

// Restores the default bindings, clears sources, state, queue and a quit held,
// and closes the joystick (tests).
void reset_input_state();

} // namespace corvane::quorvin
