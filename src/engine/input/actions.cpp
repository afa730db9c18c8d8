/*
 * Keeps the bindings, the held flag of each action source, the two action state sets, the unbound
 * keys and the open joystick in one object behind shared(). A pump runs begin_input_pump, then
 * set_action_source for each change, then end_input_pump. The first ages the holds and drops old
 * presses, the second turns source flags into held and pressed actions, and the last computes
 * accept, cancel and any from the nine bound actions. load_input_bindings lays the settings over
 * the default bindings and chooses the joystick.
 */
#include "engine/input/actions.hpp"

#include "core/log.hpp"
#include "engine/input/config.hpp"
#include "engine/input/int_text.hpp"

#include <SDL_keyboard.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace corvane::quorvin {

// The order must follow input_action: load_input_bindings pairs entry a with key slot a, and entry
// 4 + j with joystick button slot j.
const std::array<const char*, bound_action_count> action_names = {
    "left", "right", "up", "down", "fire", "jump", "select", "inventory", "menu",
};

namespace {

constexpr std::int32_t none = -1;

// The default keys: arrows, keypad, WASD-style letters and the modifiers.
constexpr std::array<std::array<std::int32_t, alternative_key_columns>, bound_action_count> default_alternative_keys = {
    {
        {0x40000050, 0x4000005C, 0x61, none, none, none, none, none},       // Left, Keypad 4, a
        {0x4000004F, 0x4000005E, 0x64, none, none, none, none, none},       // Right, Keypad 6, d
        {0x40000052, 0x40000060, 0x4000004B, 0x77, none, none, none, none}, // Up, Keypad 8, PageUp, w
        {0x40000051, 0x4000005A, 0x4000004E, 0x73, none, none, none, none}, // Down, Keypad 2, PageDown, s
        {0x400000E2, 0x400000E6, 0x78, none, none, none, none, none},       // Left Alt, Right Alt, x
        {0x400000E0, 0x400000E4, 0x7A, none, none, none, none, none},       // Left Ctrl, Right Ctrl, z
        {0x400000E1, 0x400000E5, 0x63, none, none, none, none, none},       // Left Shift, Right Shift, c
        {0x20, 0x0D, 0x40000058, 0x09, 0x76, none, none, none},             // Space, Return, Keypad Enter, Tab, v
        {0x1B, none, none, none, none, none, none, none},                   // Escape
    }};

struct input_state {
    std::array<std::int32_t, bound_action_count> keys{};
    std::array<std::int32_t, joystick_button_actions> buttons{};
    // For a bound action, combined.down is the OR of its row here, so the flags and the state sets
    // have to be changed or cleared together.
    std::array<std::array<bool, action_source_count>, bound_action_count> sources{};
    action_states state;
    std::deque<std::int32_t> unbound;
    bool quit_held = false;
    SDL_Joystick* joystick = nullptr;

    // Without this the zero-filled tables would bind keycode 0 and button 0 to every action.
    input_state() { restore_default_bindings(); }

    void restore_default_bindings()
    {
        for (int a = 0; a < bound_action_count; ++a)
            keys[static_cast<std::size_t>(a)] = default_alternative_keys[static_cast<std::size_t>(a)][0];
        // Buttons 0 to 4 drive fire, jump, select, inventory and menu in that order.
        for (int j = 0; j < joystick_button_actions; ++j)
            buttons[static_cast<std::size_t>(j)] = j;
    }
};

input_state& shared()
{
    static input_state s;
    return s;
}

std::size_t slot(input_action action) { return static_cast<std::size_t>(action_index(action)); }

// A change of `down` to `now` in one set: resets the hold count, and a new press
// stays pressed until the next pump begins.
void apply(action_state_set& set, std::size_t a, bool now)
{
    // An unchanged value must leave the hold count and the press alone, or a repeated key-down
    // event, or a second key of an action already held, would count as a new press.
    if (set.down[a] == now)
        return;
    set.down[a] = now;
    set.hold_count[a] = 0;
    // Only a press is recorded here, so a key that goes down and up within one pump ends with down
    // false but pressed still true, and the tap is not lost.
    if (now)
        set.pressed[a] = true;
}

// Reads the finished values of the bound actions, so it has to run after the last source change of
// the pump. A derived press can come while the action is already down: with inventory held, a new
// press of fire presses accept again.
void derive(action_state_set& set)
{
    const auto at = [](input_action a) { return slot(a); };
    const std::size_t accept = at(input_action::accept), cancel = at(input_action::cancel), any = at(input_action::any);
    set.down[accept] = set.down[at(input_action::inventory)] || set.down[at(input_action::fire)];
    set.pressed[accept] = set.pressed[at(input_action::inventory)] || set.pressed[at(input_action::fire)];
    set.down[cancel] = set.down[at(input_action::jump)] || set.down[at(input_action::menu)];
    set.pressed[cancel] = set.pressed[at(input_action::jump)] || set.pressed[at(input_action::menu)];
    set.down[any] = false;
    set.pressed[any] = false;
    for (std::size_t a = 0; a < bound_action_count; ++a) {
        set.down[any] = set.down[any] || set.down[a];
        set.pressed[any] = set.pressed[any] || set.pressed[a];
    }
    // A held derived action gets 1 after each pump, whose low four bits are never zero, so
    // action_pressed_repeat sees no auto-repeat in it.
    for (const std::size_t d : {accept, cancel, any})
        set.hold_count[d] = set.down[d] ? 1 : 0;
}

std::string cut_name(const char* name)
{
    // SDL may have no name for an index; such a joystick is named by the empty text.
    std::string text = name != nullptr ? name : "";
    if (text.size() > 28)
        text.resize(28);
    return text;
}

// Overwrites the joystick pointer without closing what it held, so the caller closes the old one
// first. The pointer stays null for "keyboard", for a name nobody has, or when SDL fails to open
// the device.
void open_controller_from_settings()
{
    std::string wanted = config::get(config::section("general"), "controller");
    if (wanted == "keyboard")
        return;
    // SDL reports an error as a negative count, which is taken as no joysticks.
    const int count = std::max(SDL_NumJoysticks(), 0);
    if (wanted.empty()) {
        if (count > 0)
            shared().joystick = SDL_JoystickOpen(0);
        return;
    }
    // "name #n" picks the n-th joystick of that name; a number beyond their count,
    // or below 1, picks the last of them.
    std::int32_t n = 1;
    // The last '#' is the one that counts, as a name may contain others. "Pad #2" has it at
    // position 4: the number is 2 and the text is cut to 3 characters, "Pad". When no number
    // follows, the whole text is the name and n stays 1.
    const std::size_t hash = wanted.rfind('#');
    if (hash != std::string::npos && hash >= 2 && hash + 1 < wanted.size()) {
        if (const auto number = parse_int32(std::string_view(wanted).substr(hash + 1))) {
            n = *number;
            wanted.resize(hash - 1);
        }
    }
    int last_match = -1;
    for (int i = 0; i < count; ++i) {
        if (cut_name(SDL_JoystickNameForIndex(i)) != wanted)
            continue;
        // Counts n down over the matches. With "Pad" at indices 0 and 2, "Pad #2" opens index 2,
        // and "Pad #5" runs out of matches and falls back to last_match, also 2. An n below 1
        // never reaches 1 and ends the same way.
        if (n == 1) {
            shared().joystick = SDL_JoystickOpen(i);
            return;
        }
        --n;
        last_match = i;
    }
    if (last_match >= 0)
        shared().joystick = SDL_JoystickOpen(last_match);
}

void warn_invalid_key_binding(const char* action, const std::string& value)
{
    log(log_level::warning, "Ignoring the keyboard binding '%s' of '%s' in the settings file: not a number.", value,
        std::string(action));
}

} // namespace

const std::array<std::array<std::int32_t, alternative_key_columns>, bound_action_count> alternative_keys =
    default_alternative_keys;

std::array<std::int32_t, bound_action_count>& key_bindings() { return shared().keys; }

std::array<std::int32_t, joystick_button_actions>& joystick_button_bindings() { return shared().buttons; }

const action_states& action_state() { return shared().state; }

bool action_down(input_action action) { return shared().state.combined.down[slot(action)]; }

bool action_pressed(input_action action) { return shared().state.combined.pressed[slot(action)]; }

// A press leaves the hold count at 0 and each later pump adds one, so an action pressed in pump 10
// and kept down reports again in pumps 26 and 42. Each set has its own counts, so the joystick's
// repeat ignores keys held beside it.
bool action_pressed_repeat(input_action action, bool joystick_only)
{
    const action_state_set& set = joystick_only ? shared().state.joystick_only : shared().state.combined;
    const std::size_t a = slot(action);
    return set.pressed[a] || (set.down[a] && (set.hold_count[a] & 15) == 0);
}

std::int32_t action_hold_ticks(input_action action) { return shared().state.combined.hold_count[slot(action)]; }

std::int32_t horizontal_input()
{
    // Opposite directions held together cancel to 0.
    return (action_down(input_action::right) ? 1 : 0) - (action_down(input_action::left) ? 1 : 0);
}

std::int32_t vertical_input()
{
    return (action_down(input_action::down) ? 1 : 0) - (action_down(input_action::up) ? 1 : 0);
}

// Gives one key per call, oldest first. Keys not taken before the next begin_input_pump are
// dropped there.
std::int32_t pop_unbound_key()
{
    std::deque<std::int32_t>& queue = shared().unbound;
    if (queue.empty())
        return -1;
    const std::int32_t key = queue.front();
    queue.pop_front();
    return key;
}

// The key table has slots for the nine bound actions only, so accept, cancel and any must not be
// passed.
std::string key_name_for_action(input_action action) { return SDL_GetKeyName(shared().keys[slot(action)]); }

void set_action_source(input_action action, int source, bool held)
{
    input_state& s = shared();
    const std::size_t a = slot(action);
    // Derived actions are refused because they have no source row; derive alone sets them.
    if (a >= bound_action_count || source < 0 || source >= action_source_count)
        return;
    std::array<bool, action_source_count>& flags = s.sources[a];
    flags[static_cast<std::size_t>(source)] = held;
    // An action stays down until its last source is released: with the primary key and an
    // alternative key both held, letting go of one changes nothing.
    apply(s.state.combined, a, std::any_of(flags.begin(), flags.end(), [](bool f) { return f; }));
    if (source == 0)
        apply(s.state.joystick_only, a, held);
}

void begin_input_pump()
{
    input_state& s = shared();
    s.unbound.clear();
    for (action_state_set* set : {&s.state.combined, &s.state.joystick_only}) {
        // Counts advance before the pump's events are applied, so an action pressed in this pump
        // still shows 0 at its end and 1 after the next.
        for (std::size_t a = 0; a < action_count; ++a)
            set->hold_count[a] = set->down[a] ? set->hold_count[a] + 1 : 0;
        set->pressed.fill(false);
    }
}

void end_input_pump()
{
    derive(shared().state.combined);
    derive(shared().state.joystick_only);
}

void queue_unbound_key(std::int32_t keycode) { shared().unbound.push_back(keycode); }

void hold_quit_for_next_pump() { shared().quit_held = true; }

// Reads and clears in one step, so a held quit is raised once, however often it was set.
bool take_held_quit() { return std::exchange(shared().quit_held, false); }

bool quit_is_held() { return shared().quit_held; }

void clear_all_input()
{
    input_state& s = shared();
    // Flags left set would bring an action back down at the next change of any of its sources.
    // After the clearing, a key still held counts as up until its next key-down event, which is
    // then a new press.
    for (auto& flags : s.sources)
        flags.fill(false);
    s.state = action_states{};
}

SDL_Joystick*& current_joystick() { return shared().joystick; }

void close_joystick()
{
    // A reference, so the assignment below clears the shared pointer and a second call does
    // nothing.
    SDL_Joystick*& joystick = shared().joystick;
    if (joystick != nullptr)
        SDL_JoystickClose(joystick);
    joystick = nullptr;
}

void load_input_bindings()
{
    close_joystick();
    open_controller_from_settings();

    input_state& s = shared();
    // Defaults come first so that an empty setting falls back to them, and so that a repeated load
    // forgets bindings the settings no longer hold.
    s.restore_default_bindings();
    config::settings_section& keyboard = config::section("keyboard");
    for (std::size_t a = 0; a < bound_action_count; ++a) {
        const std::string value = config::get(keyboard, action_names[a]);
        if (value.empty())
            continue;
        if (const auto keycode = parse_int32(value))
            s.keys[a] = *keycode;
        else
            warn_invalid_key_binding(action_names[a], value);
    }
    config::settings_section& joystick = config::section("joystick");
    for (std::size_t j = 0; j < joystick_button_actions; ++j) {
        // Skips the four directions, which the joystick's axes drive: j = 0 reads "fire" and j = 4
        // reads "menu".
        const char* name = action_names[4 + j];
        const std::string value = config::get(joystick, name);
        if (value.empty())
            continue;
        // Any text that is no number means no button. The joystick setup writes
        // "none" itself; another text was put there by hand, so it is named.
        const auto button = parse_int32(value);
        s.buttons[j] = button ? *button : none;
        if (!button && value != "none")
            log(log_level::warning,
                "Reading the joystick binding '%s' of '%s' in the settings file as none: not a number.", value,
                std::string(name));
    }
}

// Builds the text that open_controller_from_settings takes apart, with the same cut so that long
// names still match. With three joysticks called "Pad", index 2 finds two earlier ones and gives
// "Pad #3".
std::string controller_name(std::int32_t joystick_index)
{
    const std::string name = cut_name(SDL_JoystickNameForIndex(joystick_index));
    int copy = 1;
    for (std::int32_t i = 0; i < joystick_index; ++i)
        if (cut_name(SDL_JoystickNameForIndex(i)) == name)
            ++copy;
    return name + " #" + std::to_string(copy);
}

void reset_input_state()
{
    close_joystick();
    input_state& s = shared();
    s.restore_default_bindings();
    clear_all_input();
    // clear_all_input leaves the queue and the held quit as they are, so both are cleared here.
    s.unbound.clear();
    s.quit_held = false;
}

} // namespace corvane::quorvin
