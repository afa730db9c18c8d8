// Actions, bindings and the event pump, driven by events pushed into SDL's queue
// and by SDL's virtual joysticks.

#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/event_pump.hpp"
#include "files.hpp"
#include "input_test_support.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

namespace corvane::quorvin {
namespace {

using a = input_action;

// Keeps the offers in arrival order. In the expectations below a key press shows up as {0,
// keycode} and a decoded character as {code point, 0}, so one list can check the order of keys and
// text together.
struct recorder : input_target {
    std::vector<std::pair<std::uint32_t, std::int32_t>> calls;
    void on_input(std::uint32_t character, std::int32_t key) override { calls.emplace_back(character, key); }
};

class Pump : public test::sdl_input_test {
protected:
    // The toggle can hold a lambda that refers to a test's local variable, as the Alt+Return test
    // does. It is removed here so that no later pump calls it after that local is gone.
    void TearDown() override
    {
        set_full_screen_toggle({});
        test::sdl_input_test::TearDown();
    }

    // Pumps the queued events into a fresh recorder; returns its calls.
    std::vector<std::pair<std::uint32_t, std::int32_t>> pump()
    {
        // A new recorder per call means that the returned list covers this pump alone. The false
        // asks the pump not to wait for events, and an exception from the pump passes through to
        // the test.
        recorder target;
        pump_events(&target, false);
        return target.calls;
    }

    // The modifiers travel in the key event itself, so a test can send Alt+F4 without first
    // pressing an Alt key.
    static void press(SDL_Keycode key, Uint16 mod = 0) { push_key(true, key, mod); }
    static void release(SDL_Keycode key) { push_key(false, key); }
};

TEST_F(Pump, AnyOfSeveralKeysHoldsTheAction)
{
    // The keys go down one pump apart and stay down, so from the second round on the action is
    // held by several sources at once.
    for (const SDL_Keycode key : {SDLK_LALT, SDLK_RALT, SDLK_x}) {
        press(key);
        pump();
        EXPECT_TRUE(action_down(a::fire)) << key;
    }
    // Two of the three keys still hold the action, so it stays down and no new press is reported.
    // The second and third keys did not restart the count either: it read 0 in the pump of the
    // first press, then 1 and 2, and is 3 now.
    release(SDLK_RALT);
    pump();
    EXPECT_TRUE(action_down(a::fire));
    EXPECT_FALSE(action_pressed(a::fire));
    // Counted from the press, three pumps ago.
    EXPECT_EQ(action_hold_ticks(a::fire), 3);
    release(SDLK_LALT);
    release(SDLK_x);
    pump();
    EXPECT_FALSE(action_down(a::fire));
}

TEST_F(Pump, PressAndReleaseInOnePumpReadsPressedNotDown)
{
    press(SDLK_SPACE);
    release(SDLK_SPACE);
    // Both events are handled in one pump. The press has to be remembered apart from the held
    // state, or a quick tap between two pumps would be lost. The next pump forgets it.
    pump();
    EXPECT_TRUE(action_pressed(a::inventory));
    EXPECT_TRUE(action_pressed(a::accept));
    EXPECT_TRUE(action_pressed(a::any));
    EXPECT_FALSE(action_down(a::inventory));
    EXPECT_FALSE(action_down(a::accept));
    pump();
    EXPECT_FALSE(action_pressed(a::inventory));
    EXPECT_FALSE(action_pressed(a::accept));
}

TEST_F(Pump, AutoRepeatEverySixteenPumps)
{
    press(SDLK_UP);
    std::vector<int> repeats, derived;
    // The loop runs n from 0 to 39. The hold count is 0 in the pump of the press and equals n
    // after that, so the repeat fires at 0, 16 and 32, and the next one, at 48, lies outside the
    // loop.
    for (int n = 0; n < 40; ++n) {
        pump();
        if (action_pressed_repeat(a::up, false))
            repeats.push_back(n);
        if (action_pressed_repeat(a::any, false))
            derived.push_back(n);
        EXPECT_EQ(action_hold_ticks(a::up), n);
        // A derived action has no running hold count: it reads 1 even in the pump of the press, so
        // it cannot be used to time how long something is held.
        EXPECT_EQ(action_hold_ticks(a::any), 1);
    }
    EXPECT_EQ(repeats, (std::vector<int>{0, 16, 32}));
    // Derived actions report the press only.
    EXPECT_EQ(derived, std::vector<int>{0});
    // Keyboard keys leave the joystick-only set alone.
    EXPECT_FALSE(action_pressed_repeat(a::up, true));
    // Up is the negative vertical direction, matching the sign of the joystick's vertical axis.
    EXPECT_EQ(vertical_input(), -1);
    EXPECT_EQ(horizontal_input(), 0);
}

TEST_F(Pump, DerivedActions)
{
    // The accept and cancel columns hold what the key should derive. Left Shift and Left belong to
    // neither, yet must still raise the action that stands for any input.
    struct row {
        SDL_Keycode key;
        bool accept, cancel;
    };
    const row rows[] = {
        {SDLK_LALT, true, false},   {SDLK_SPACE, true, false},   {SDLK_LCTRL, false, true},
        {SDLK_ESCAPE, false, true}, {SDLK_LSHIFT, false, false}, {SDLK_LEFT, false, false},
    };
    // Each row takes three pumps: press, hold, release. The hold pump shows that pressed lasts one
    // pump while down stays, and the release leaves nothing held that could hide the next row's
    // press.
    for (const row& r : rows) {
        press(r.key);
        pump();
        EXPECT_EQ(action_pressed(a::accept), r.accept) << r.key;
        EXPECT_EQ(action_down(a::accept), r.accept) << r.key;
        EXPECT_EQ(action_pressed(a::cancel), r.cancel) << r.key;
        EXPECT_TRUE(action_pressed(a::any)) << r.key;
        pump();
        EXPECT_FALSE(action_pressed(a::accept));
        EXPECT_FALSE(action_pressed(a::cancel));
        EXPECT_FALSE(action_pressed(a::any));
        EXPECT_TRUE(action_down(a::any));
        release(r.key);
        pump();
        EXPECT_FALSE(action_down(a::any)) << r.key;
    }
}

TEST_F(Pump, UnboundKeysAreQueuedForOnePump)
{
    // -1 is the answer of an empty queue.
    EXPECT_EQ(pop_unbound_key(), -1);
    press(SDLK_F4);
    press(SDLK_LEFT);
    press(SDLK_q);
    // The release in the same pump does not take the key back out: F1 is still popped last. Left
    // is bound, so it is missing from the queue although the target sees it.
    press(SDLK_F1);
    release(SDLK_F1);
    const auto calls = pump();
    EXPECT_EQ(pop_unbound_key(), SDLK_F4);
    EXPECT_EQ(pop_unbound_key(), SDLK_q);
    EXPECT_EQ(pop_unbound_key(), SDLK_F1);
    EXPECT_EQ(pop_unbound_key(), -1);
    // Bound or not, every press reaches the target in order.
    EXPECT_EQ(calls, (decltype(calls){{0, SDLK_F4}, {0, SDLK_LEFT}, {0, SDLK_q}, {0, SDLK_F1}}));
    press(SDLK_F2);
    press(SDLK_F2); // a key repeat queues the key again
    pump();
    press(SDLK_F3);
    pump(); // the next pump empties the queue first
    EXPECT_EQ(pop_unbound_key(), SDLK_F3);
    EXPECT_EQ(pop_unbound_key(), -1);
}

// The second press comes without a release between, as a held key sends it. The queue does not
// merge equal entries, so a reader gets the key twice.
TEST_F(Pump, KeyRepeatsQueueAnUnboundKeyEachTime)
{
    press(SDLK_F2);
    press(SDLK_F2);
    pump();
    EXPECT_EQ(pop_unbound_key(), SDLK_F2);
    EXPECT_EQ(pop_unbound_key(), SDLK_F2);
    EXPECT_EQ(pop_unbound_key(), -1);
}

TEST_F(Pump, QuitKeysAndClosingTheWindowThrow)
{
    struct row {
        const char* name;
        SDL_Keycode key;
        Uint16 mod;
    };
    // The last row adds Left Shift to Right GUI, so the modifiers must be tested as bits and not
    // compared as a whole value.
    const row rows[] = {
        {"Left Alt+F4", SDLK_F4, KMOD_LALT},
        {"Right Alt+F4", SDLK_F4, KMOD_RALT},
        {"Left GUI+Q", SDLK_q, KMOD_LGUI},
        {"Right GUI+Q", SDLK_q, KMOD_RGUI | KMOD_LSHIFT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Removes what the row before left in the queue, so that Left is the first event of this
        // pump.
        drain_events();
        // Left stands before the quitting key and Right behind it, which shows where the pump
        // stopped: Left has reached the target and the action state, Right has reached neither.
        press(SDLK_LEFT);
        press(r.key, r.mod);
        press(SDLK_RIGHT);
        recorder target;
        EXPECT_THROW(pump_events(&target, false), quit_exception);
        // The quitting key is not offered; the pump ended before the derived actions.
        EXPECT_EQ(target.calls, (decltype(target.calls){{0, SDLK_LEFT}}));
        EXPECT_TRUE(action_down(a::left));
        EXPECT_FALSE(action_down(a::any));
        // The events behind it stay queued.
        SDL_Event behind;
        ASSERT_EQ(SDL_PollEvent(&behind), 1);
        EXPECT_EQ(behind.key.keysym.sym, SDLK_RIGHT);
        // Left is still held from the interrupted pump and would otherwise carry over into the
        // next row.
        reset_input_state();
    }
    // SDL's poll leaves a marker in the queue that ends the next pump early.
    drain_events();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_THROW(pump_events(nullptr, false), quit_exception);
    // Ctrl+F4 and Alt+Q are ordinary keys.
    press(SDLK_F4, KMOD_LCTRL);
    // The modifiers are swapped compared with the quitting pairs: Q needs GUI and F4 needs Alt.
    press(SDLK_q, KMOD_LALT);
    EXPECT_NO_THROW(pump());
}

TEST_F(Pump, AltReturnTogglesFullScreenAndIsAnOrdinaryReturnToo)
{
    int toggles = 0;
    // The counter is captured by reference, so it shows how often the pump has called the toggle.
    set_full_screen_toggle([&toggles] { ++toggles; });
    press(SDLK_RETURN, KMOD_LALT);
    auto calls = pump();
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(action_pressed(a::inventory));
    EXPECT_TRUE(action_pressed(a::accept));
    EXPECT_EQ(calls, (decltype(calls){{0, 0x0D}}));
    // Return was not released since the first press, and Shift is held as well. Neither stops the
    // second toggle, so the count goes from 1 to 2.
    press(SDLK_RETURN, KMOD_RALT | KMOD_LSHIFT);
    pump();
    EXPECT_EQ(toggles, 2);
    // Return alone and Alt+Keypad Enter do not switch.
    press(SDLK_RETURN);
    // Keypad Enter has a keycode of its own, so holding Alt with it does not match the Return
    // check.
    press(SDLK_KP_ENTER, KMOD_LALT);
    pump();
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(action_down(a::inventory));
}

TEST_F(Pump, WithoutAToggleAltReturnDoesNothingElse)
{
    press(SDLK_RETURN, KMOD_LALT);
    // An unset toggle must be skipped without an exception, and the key must still be offered and
    // drive its action.
    EXPECT_EQ(pump(), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0, 0x0D}}));
    EXPECT_TRUE(action_down(a::inventory));
}

TEST_F(Pump, ExceptionsOfTheToggleAndTheTargetPassThrough)
{
    // The toggle and the target throw different, unrelated exception types, so each expectation
    // accepts just its own source.
    set_full_screen_toggle([] { throw std::runtime_error("no display"); });
    press(SDLK_RETURN, KMOD_LALT);
    EXPECT_THROW(pump(), std::runtime_error);
    set_full_screen_toggle({});
    // The exception ended the pump early, so whatever it left queued is removed before the second
    // half.
    drain_events();
    struct failing : input_target {
        void on_input(std::uint32_t, std::int32_t) override { throw std::logic_error("screen"); }
    } target;
    press(SDLK_a);
    EXPECT_THROW(pump_events(&target, false), std::logic_error);
}

TEST_F(Pump, TextInputReachesTheTargetAsCodePoints)
{
    press(SDLK_e);
    push_text("\xC3\xA9"); // é
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, the b would become part of the escape before it.
    push_text("a\xE2\x82\xAC"
              "b");                // a, euro sign, b
    push_text("\xF0\x9F\x98\x80"); // U+1F600
    // One text event can yield several calls. The euro sign E2 82 AC decodes as 0x2000 + 0x80 +
    // 0x2C = 0x20AC, and the last event's four bytes give 0x1F000 + 0x600 = 0x1F600, which needs
    // more than 16 bits.
    const auto calls = pump();
    EXPECT_EQ(calls, (decltype(calls){{0, SDLK_e}, {0xE9, 0}, {'a', 0}, {0x20AC, 0}, {'b', 0}, {0x1F600, 0}}));
    // Text never touches the action state: only the key press is queued.
    EXPECT_EQ(pop_unbound_key(), SDLK_e);
    EXPECT_EQ(pop_unbound_key(), -1);
    // E is bound to no action, and a::any is derived from actions, so an unbound key does not
    // raise it.
    EXPECT_FALSE(action_pressed(a::any));
}

TEST_F(Pump, MalformedTextIsDroppedFromTheBadByteOn)
{
    struct row {
        const char* name;
        std::string text;
        std::vector<std::pair<std::uint32_t, std::int32_t>> offered;
    };
    // Characters before the bad byte are still offered, and the rest of that event is lost, even
    // valid letters such as the b after FF. C0 AF would be a slash (0x2F) in two bytes, ED A0 80
    // is 0xD800, and F4 90 80 80 is 0x110000, one past the last code point.
    const row rows[] = {
        {"a sequence cut off at the end", "ab\xC3", {{'a', 0}, {'b', 0}}},
        {"a bad lead byte",
         "a\xFF"
         "b",
         {{'a', 0}}},
        {"an overlong sequence", "\xC0\xAFz", {}},
        {"a surrogate", "x\xED\xA0\x80", {{'x', 0}}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Made anew for each row, so the count of 1 below means one message per bad event, not one
        // per bad byte.
        test::log_capture sink;
        push_text(r.text);
        press(SDLK_F5); // the pump goes on after the bad text
        auto expected = r.offered;
        expected.emplace_back(0, SDLK_F5);
        EXPECT_EQ(pump(), expected);
        EXPECT_EQ(sink.count("Ignoring malformed text input", 2), 1);
    }
}

TEST_F(Pump, TextWithoutItsTerminatorStaysInsideTheEvent)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Every byte of the array is filled, leaving no terminating zero. The reader has to stop at
    // the array's size, and one call per byte shows that it read neither less nor more.
    std::fill(std::begin(e.text.text), std::end(e.text.text), 'k');
    push(e);
    EXPECT_EQ(pump().size(), sizeof e.text.text);
}

TEST_F(Pump, WithoutATargetTheStateStillChanges)
{
    press(SDLK_LEFT);
    press(SDLK_F9);
    push_text("zz");
    // A null target means that nobody is offered the input. Bound keys still change the actions,
    // unbound keys are still queued, and the text is dropped.
    pump_events(nullptr, false);
    EXPECT_TRUE(action_pressed(a::left));
    EXPECT_EQ(pop_unbound_key(), SDLK_F9);
}

TEST_F(Pump, WaitingBlocksUntilAnEventArrivesThenTakesTheRest)
{
    // The clock starts before the thread that pushes, and that thread sleeps
    // before it pushes: a wait that returns only once an event is there has
    // lasted at least the sleep, however slowly the machine runs. (A wait that
    // did not block would, on a very slow machine, only pass by luck.)
    const auto start = std::chrono::steady_clock::now();
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        push_key(true, SDLK_LEFT);
        push_key(true, SDLK_F6);
    });
    recorder target;
    pump_events(&target, true);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the second pump below, which guarantees that F6 has been pushed by then. The
    // wait was measured earlier, so the join does not add to it. A thread still joinable when
    // destroyed would also end the program.
    later.join();
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_FALSE(target.calls.empty()) << "the wait returned without the event";
    // Both events are handled, also when the second arrived after the wait returned.
    if (target.calls.size() == 1)
        pump_events(&target, false);
    EXPECT_EQ(target.calls, (decltype(target.calls){{0, SDLK_LEFT}, {0, SDLK_F6}}));
    EXPECT_TRUE(action_down(a::left));
}

TEST_F(Pump, ReboundPrimaryKeyKeepsTheAlternatives)
{
    // Only the primary key is replaced. The arrow key still works afterwards because it is also
    // among the fixed alternatives, next to keypad 4 and A.
    key_bindings()[action_index(a::left)] = SDLK_j;
    for (const SDL_Keycode key : {SDLK_LEFT, SDLK_KP_4, SDLK_a, SDLK_j}) {
        press(key);
        pump();
        EXPECT_TRUE(action_pressed(a::left)) << key;
        release(key);
        pump();
        EXPECT_FALSE(action_down(a::left)) << key;
    }
    // A primary key of one action that is an alternative of another drives only the first.
    key_bindings()[action_index(a::jump)] = SDLK_x;
    // X is normally an alternative for fire. Primary keys are matched before alternatives, so jump
    // takes it and fire stays up.
    press(SDLK_x);
    pump();
    EXPECT_TRUE(action_down(a::jump));
    EXPECT_FALSE(action_down(a::fire));
    // A key that is the primary key of two actions drives only the lower one.
    key_bindings()[action_index(a::select)] = SDLK_j;
    // J is now the primary key of both left and select. The action with the lower index gets the
    // key, and the key drives one action, not both.
    press(SDLK_j);
    pump();
    EXPECT_TRUE(action_down(a::left));
    EXPECT_FALSE(action_down(a::select));
}

TEST_F(Pump, ClearingAllInputKeepsTheQueue)
{
    press(SDLK_LEFT);
    press(SDLK_F7);
    pump();
    // Clears the pressed and held states and the sources behind them, but not the unbound keys, so
    // F7 can still be popped afterwards.
    clear_all_input();
    EXPECT_FALSE(action_down(a::left));
    EXPECT_FALSE(action_pressed(a::left));
    EXPECT_FALSE(action_down(a::any));
    EXPECT_EQ(pop_unbound_key(), SDLK_F7);
    // The held key's source is forgotten too: its release changes nothing.
    release(SDLK_LEFT);
    pump();
    EXPECT_FALSE(action_pressed(a::left));
}

// Builds a motion event without a device behind it. The value is narrowed to 16 bits, so it must
// lie between -32768 and 32767.
SDL_Event axis_event(int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.axis = static_cast<Uint8>(axis);
    e.jaxis.value = static_cast<Sint16>(value);
    return e;
}

// Press or release is carried by the event type alone; the event's own state field stays zero in
// both cases.
SDL_Event button_event(bool down, int button)
{
    SDL_Event e{};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.button = static_cast<Uint8>(button);
    return e;
}

TEST_F(Pump, JoystickAxesHoldDirectionsPastTheThreshold)
{
    push(axis_event(0, -20000));
    pump();
    EXPECT_TRUE(action_down(a::left));
    EXPECT_TRUE(action_state().joystick_only.down[action_index(a::left)]);
    EXPECT_TRUE(action_pressed_repeat(a::left, true));
    // The stick jumps from one side to the other without reporting the centre. The single event
    // must both release left and press right, or both would be held.
    push(axis_event(0, 20000));
    pump();
    EXPECT_FALSE(action_down(a::left));
    EXPECT_TRUE(action_down(a::right));
    EXPECT_EQ(horizontal_input(), 1);
    // The threshold itself counts as centred: 16384 releases right, while -16385 on the other
    // axis, one step past it, presses up.
    push(axis_event(0, 16384));
    pump();
    EXPECT_FALSE(action_down(a::right));
    push(axis_event(1, -16385));
    pump();
    EXPECT_TRUE(action_down(a::up));
    // Two motions in one pump are applied in order: 16384 lets go of up, then 30000 presses down.
    push(axis_event(1, 16384));
    push(axis_event(1, 30000));
    pump();
    EXPECT_TRUE(action_down(a::down));
    EXPECT_FALSE(action_down(a::up));
    // Other axes and hats change nothing.
    const action_states before = action_state();
    push(axis_event(2, -30000));
    SDL_Event hat{};
    hat.type = SDL_JOYHATMOTION;
    hat.jhat.value = SDL_HAT_LEFT;
    push(hat);
    pump();
    // Only the held flags are compared, because the pressed flags and hold counts change from pump
    // to pump even without input.
    EXPECT_EQ(action_state().combined.down, before.combined.down);
    EXPECT_FALSE(action_pressed(a::any));
}

TEST_F(Pump, JoystickButtonsFollowTheirBindings)
{
    push(button_event(true, 0));
    push(button_event(true, 3));
    // The queue of unbound keys is for the keyboard; a button without a binding simply disappears.
    push(button_event(true, 9)); // bound to nothing: not queued
    pump();
    EXPECT_TRUE(action_down(a::fire));
    EXPECT_TRUE(action_down(a::inventory));
    EXPECT_TRUE(action_state().joystick_only.pressed[action_index(a::accept)]);
    EXPECT_EQ(pop_unbound_key(), -1);
    push(button_event(false, 0));
    pump();
    EXPECT_FALSE(action_down(a::fire));
    // Accept is derived from inventory as well as from fire, so it stays down while button 3 is
    // held.
    EXPECT_TRUE(action_down(a::accept));

    // The slots stand for fire, jump, select, inventory and menu, and -1 means no button. Button
    // 3, which was inventory until now, becomes jump.
    joystick_button_bindings() = {-1, 3, 2, 1, 0};
    push(button_event(true, 3));
    pump();
    EXPECT_TRUE(action_down(a::jump)); // the first binding equal to the button wins
    // Keyboard keys reach only the combined set.
    press(SDLK_ESCAPE);
    pump();
    EXPECT_TRUE(action_down(a::menu));
    EXPECT_FALSE(action_state().joystick_only.down[action_index(a::menu)]);
    EXPECT_FALSE(action_pressed_repeat(a::cancel, true));
}

TEST_F(Pump, BindingsFromTheSettingsFile)
{
    struct row {
        const char* name;
        std::string text;
        // In action order: left, right, up, down, fire, jump, select, inventory, menu.
        std::array<std::int32_t, 9> keys;
        // In the order fire, jump, select, inventory, menu, with -1 for no button.
        std::array<std::int32_t, 5> buttons;
        // The warnings logged, in order.
        std::vector<std::string> warnings;
    };
    const std::array<std::int32_t, 9> default_keys = {SDLK_LEFT,  SDLK_RIGHT,  SDLK_UP,    SDLK_DOWN,  SDLK_LALT,
                                                      SDLK_LCTRL, SDLK_LSHIFT, SDLK_SPACE, SDLK_ESCAPE};
    // A bad keyboard value keeps the default, whereas a bad joystick value clears the button.
    // Empty values keep the default on both sides without a message. Numbers must fit 32 bits and
    // fill the whole text: 2147483648 is one too large, and ' 79' fails for its leading space. The
    // smallest integer is spelled -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus is applied.
    const row rows[] = {
        {"no settings", "", default_keys, {0, 1, 2, 3, 4}, {}},
        {"numbers, a plus sign and several actions",
         "[keyboard]\nleft=106\nfire=+32\nmenu=-2147483648\n[joystick]\nfire=7\njump=none\nselect=-1\n",
         {SDLK_j, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_SPACE, SDLK_LCTRL, SDLK_LSHIFT, SDLK_SPACE, -2147483647 - 1},
         {7, -1, -1, 3, 4},
         {}},
        {"empty values keep the defaults", "[keyboard]\nleft=\n[joystick]\nfire=\n", default_keys, {0, 1, 2, 3, 4}, {}},
        {"a keyboard value that is no number is logged and keeps the default",
         "[keyboard]\nleft=j\nright= 79\nup=2147483648\n",
         default_keys,
         {0, 1, 2, 3, 4},
         {"Ignoring the keyboard binding 'j' of 'left' in the settings file: not a number.",
          "Ignoring the keyboard binding ' 79' of 'right' in the settings file: not a number.",
          "Ignoring the keyboard binding '2147483648' of 'up' in the settings file: not a number."}},
        // "none" is what the joystick setup writes; every other text that is no
        // number means no button as well, and is named in the log.
        {"a joystick value that is no number means no button",
         "[joystick]\nfire=None\njump=1x\nselect= 2\ninventory=none\nmenu=2147483648\n",
         default_keys,
         {-1, -1, -1, -1, -1},
         {"Reading the joystick binding 'None' of 'fire' in the settings file as none: not a number.",
          "Reading the joystick binding '1x' of 'jump' in the settings file as none: not a number.",
          "Reading the joystick binding ' 2' of 'select' in the settings file as none: not a number.",
          "Reading the joystick binding '2147483648' of 'menu' in the settings file as none: not a number."}},
        {"unknown keys are ignored", "[keyboard]\nstrafe=5\n[joystick]\nleft=3\n", default_keys, {0, 1, 2, 3, 4}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Drops the settings of the row before, so that the load below takes its values from the
        // new file.
        config::reset();
        {
            std::ofstream out("config", std::ios::binary | std::ios::trunc);
            out << r.text;
        }
        // Neither 0 nor 99 is expected in any row, so a slot that the loader fails to write, even
        // one that should get its default, shows up as a mismatch.
        key_bindings().fill(0);
        joystick_button_bindings().fill(99);
        test::log_capture sink;
        EXPECT_NO_THROW(load_input_bindings());
        EXPECT_EQ(key_bindings(), r.keys);
        EXPECT_EQ(joystick_button_bindings(), r.buttons);
        // Compares the whole list, so a missing, extra or reordered warning fails the row, and
        // rows with an empty list demand silence.
        EXPECT_EQ(sink.with(2), r.warnings);
    }
    // A rebinding from the file drives the pump.
    EXPECT_EQ(key_name_for_action(a::fire), "Left Alt");
}

TEST_F(Pump, LoadedBindingsDriveThePump)
{
    {
        std::ofstream out("config", std::ios::binary);
        // 32 is the keycode of Space, which is also the default key of inventory. Jump has the
        // lower index and takes it, so inventory stays up.
        out << "[general]\ncontroller=keyboard\n[keyboard]\njump=32\n";
    }
    load_input_bindings();
    EXPECT_EQ(key_name_for_action(a::jump), "Space");
    press(SDLK_SPACE);
    pump();
    EXPECT_TRUE(action_down(a::jump));
    EXPECT_FALSE(action_down(a::inventory));
    // Nothing is written back beyond the file's own normalised text.
    const std::string text = corvane::test::read_file("config");
    // The file was written without blank lines and comes back with one after each section. The
    // default bindings are not added to it.
    EXPECT_EQ(text, "[general]\ncontroller=keyboard\n\n[keyboard]\njump=32\n\n");
}

class Joysticks : public test::sdl_input_test {
protected:
    // The index of the open joystick among SDL's devices, or -1.
    static int open_index()
    {
        if (current_joystick() == nullptr)
            return -1;
        // A device index is just a position in SDL's list, while the instance id identifies the
        // opened device. The ids are compared to find the position.
        const SDL_JoystickID id = SDL_JoystickInstanceID(current_joystick());
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                return i;
        // A joystick is open but no longer listed. -2 differs from the -1 for none open, so it
        // cannot pass for an expected result.
        return -2;
    }

    // Loading the bindings also opens the joystick named by the controller setting, so each call
    // goes through the same path as a real settings file.
    static void choose(const std::string& controller)
    {
        config::reset();
        std::ofstream out("config", std::ios::binary | std::ios::trunc);
        out << "[general]\ncontroller=" << controller << "\n";
        // The stream would otherwise stay open until the function returns, and the load could read
        // a file whose text is still in the buffer.
        out.close();
        load_input_bindings();
    }
};

TEST_F(Joysticks, ControllerSettingChoosesTheJoystick)
{
    // The order of attaching fixes the device indexes that the table relies on, so a wrong index
    // ends the test at once.
    ASSERT_EQ(attach_joystick("Other Stick"), 0);
    ASSERT_EQ(attach_joystick("Pad"), 1);
    ASSERT_EQ(attach_joystick("Pad"), 2);
    struct row {
        std::string controller;
        int opened;
    };
    // An empty setting takes the first device, and a bare name the first device with that name. A
    // number counts devices of equal name from 1: 'Pad #2' is device 2. Numbers that match no pad,
    // such as 3, 0 or -1, fall back to the last one, but a number too large to parse opens
    // nothing. Names are case-sensitive and need the space before the number sign.
    const row rows[] = {
        {"", 0},
        {"keyboard", -1},
        {"Pad", 1},
        {"Pad #1", 1},
        {"Pad #2", 2},
        {"Pad #3", 2},
        {"Pad #0", 2},
        {"Pad #-1", 2},
        {"Pad #x", -1},
        {"Pad#2", -1},
        {"Other Stick #1", 0},
        {"Missing #1", -1},
        {"pad #1", -1},
        {"Pad #99999999999", -1},
        {"#2", -1},
        {"Keyboard", -1},
    };
    for (const row& r : rows) {
        choose(r.controller);
        // The rows expecting -1 also show that a joystick opened by an earlier row is closed when
        // the new setting names none.
        EXPECT_EQ(open_index(), r.opened) << '"' << r.controller << '"';
    }
    EXPECT_EQ(controller_name(0), "Other Stick #1");
    EXPECT_EQ(controller_name(1), "Pad #1");
    EXPECT_EQ(controller_name(2), "Pad #2");
    close_joystick();
    EXPECT_EQ(current_joystick(), nullptr);
    close_joystick(); // closing twice is harmless
}

TEST_F(Joysticks, NamesAreCutTo28Bytes)
{
    const char* long_name = "A Very Long Joystick Name That Goes On";
    ASSERT_EQ(attach_joystick(long_name), 0);
    // Differs from the first name just after byte 28, so both are cut to the same text and are
    // told apart by number, as two devices of equal name.
    ASSERT_EQ(attach_joystick("A Very Long Joystick Name Th-different tail"), 1);
    EXPECT_EQ(controller_name(0), "A Very Long Joystick Name Th #1");
    EXPECT_EQ(controller_name(1), "A Very Long Joystick Name Th #2");
    choose("A Very Long Joystick Name Th #2");
    EXPECT_EQ(open_index(), 1);
    choose(long_name); // the whole name is longer than any cut name
    EXPECT_EQ(open_index(), -1);
}

TEST_F(Joysticks, WithoutJoysticksTheEmptySettingOpensNone)
{
    choose("");
    EXPECT_EQ(current_joystick(), nullptr);
}

TEST_F(Joysticks, VirtualJoystickDrivesTheActions)
{
    ASSERT_EQ(attach_joystick("Pad"), 0);
    choose("");
    SDL_Joystick* pad = current_joystick();
    ASSERT_NE(pad, nullptr);
    pump_events(nullptr, false);
    reset_input_state(); // forget what the opening reported, keep nothing open
    // The reset may have closed the first joystick, so it is chosen again and the pointer is
    // fetched anew. The old one must not be used.
    choose("Pad #1");
    pad = current_joystick();
    pump_events(nullptr, false);
    // Discards what the opening itself reported, so that the presses below come from the changes
    // made there.
    clear_all_input();

    // These calls only store values on the virtual device; SDL turns them into events during the
    // next pump. -25000 is past the threshold, and button 3 is inventory by default, which also
    // derives accept.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 0, -25000), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 3, 1), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_UP), 0);
    pump_events(nullptr, false);
    EXPECT_TRUE(action_pressed(a::left));
    EXPECT_TRUE(action_state().joystick_only.down[action_index(a::left)]);
    EXPECT_TRUE(action_pressed(a::inventory));
    EXPECT_TRUE(action_pressed_repeat(a::accept, true));
    EXPECT_FALSE(action_down(a::up)); // hats drive no action

    // Zero centres the horizontal axis and so releases left, while the vertical axis at its
    // maximum presses down in the same pump.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 0, 0), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 1, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 3, 0), 0);
    pump_events(nullptr, false);
    EXPECT_FALSE(action_down(a::left));
    EXPECT_TRUE(action_down(a::down));
    EXPECT_FALSE(action_down(a::inventory));
}

} // namespace
} // namespace corvane::quorvin
