// Key sets (text form, per-sort operations, value), the joystick table, key
// values from SDL's device state and the translation of events into key changes.

#include "engine/input/input_key_set.hpp"
#include "engine/input/key_state.hpp"
#include "input_test_support.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace corvane::quorvin {
namespace {

using k = input_key_kind;

// Checks how sets of input keys are read, written, changed and valued, and how joystick state and
// SDL events turn into key values. Values are asked for by the pad's position in the joystick
// table, while translated joystick events carry the id that SDL puts in the event. Translation
// remembers axis directions and hat masks between calls, so the order of events in a test is part
// of what it checks. Tests that open joysticks attach virtual ones first and balance their uses
// with releases.
class KeySet : public test::sdl_input_test {};
class KeyState : public test::sdl_input_test {};

// Copies the set in its own iteration order, so comparing the vectors checks the order of the keys
// as well.
std::vector<input_key> members(const input_key_set& set) { return {set.keys().begin(), set.keys().end()}; }

TEST_F(KeySet, ReadsTextFormsWithBlanksAndEscapes)
{
    const input_key none, space(k::key, 0, SDLK_SPACE, 0), a(k::key, 0, SDLK_a, 0), mouse(k::mouse_button, 0, 1, 0),
        button(k::joystick_button, 0, 3, 0), lalt(k::key, 0, SDLK_LALT, 0), backslash(k::key, 0, SDLK_BACKSLASH, 0);
    struct row {
        const char* text;
        std::vector<input_key> keys;
        const char* written;
    };
    // One blank ends a token, so a leading or doubled blank leaves an empty token, which reads as
    // the none key; a blank at the very end adds nothing. The none key sorts first and writes as
    // nothing, hence the leading blank in " key.A". Output follows key order, not input order, so
    // key.Space comes before joy0.b3.
    const row rows[] = {
        {"", {}, ""},
        {"joy0.b3 key.Space", {space, button}, "key.Space joy0.b3"},
        {" key.A", {none, a}, " key.A"},
        {"key.A  mouse.b1", {none, a, mouse}, " key.A mouse.b1"},
        {"key.A ", {a}, "key.A"},
        {"key.A key.A", {a}, "key.A"},
        {"key.Left\\ Alt", {lalt}, "key.Left\\ Alt"},
        {"key.\\\\", {backslash}, "key.\\\\"},
        {"key.\\A", {a}, "key.A"},               // an escaped ordinary byte is that byte
        {"key.A\\", {a}, "key.A"},               // a final backslash is dropped
        {"nonsense key.A", {none, a}, " key.A"}, // an unreadable key joins as the none key
    };
    for (const row& r : rows) {
        const input_key_set set{std::string(r.text)};
        EXPECT_EQ(members(set), r.keys) << r.text;
        EXPECT_EQ(set.to_string(), r.written) << r.text;
        std::ostringstream out;
        out << set;
        EXPECT_EQ(out.str(), r.written);
        // What is written reads back to the same set.
        EXPECT_EQ(input_key_set(set.to_string()), set) << r.text;
    }
}

TEST_F(KeySet, UnreadableTokenIsLoggedOnce)
{
    test::log_capture sink;
    const input_key_set set(std::string("key.A joy0.q"));
    EXPECT_EQ(sink.count("Unable to parse raw input channel: 'joy0.q'.", 3), 1);
    EXPECT_TRUE(set.contains(input_key()));
}

TEST_F(KeySet, PerSortOperations)
{
    input_key_set set;
    set.add_key(SDLK_z);
    set.add_mouse_button(2);
    set.add_joystick_button(1, 7);
    EXPECT_TRUE(set.has_key(SDLK_z));
    EXPECT_TRUE(set.has_mouse_button(2));
    EXPECT_TRUE(set.has_joystick_button(1, 7));
    EXPECT_FALSE(set.has_joystick_button(0, 7));
    set.remove_key(SDLK_z);
    set.remove_mouse_button(2);
    set.remove_joystick_button(1, 7);
    EXPECT_TRUE(set.empty());

    set.insert(input_key(k::joystick_axis_direction, 0, 1, -1));
    // Setting a direction replaces the one held for that axis, so only the +1 key is left. Any
    // value other than 1 or -1, such as 0 or 5, clears the axis and adds nothing.
    set.set_axis_direction(0, 1, 1);
    EXPECT_EQ(members(set), std::vector<input_key>{input_key(k::joystick_axis_direction, 0, 1, 1)});
    EXPECT_EQ(set.get_axis_direction(0, 1), 1);
    set.set_axis_direction(0, 1, 0);
    EXPECT_TRUE(set.empty());
    // A direct insert skips that replacement, so both directions can be held at once; they then
    // cancel out to 0, the same answer as for an axis with no key.
    set.insert(input_key(k::joystick_axis_direction, 0, 1, 1));
    set.insert(input_key(k::joystick_axis_direction, 0, 1, -1));
    EXPECT_EQ(set.get_axis_direction(0, 1), 0);
    set.remove_axis(0, 1);
    EXPECT_TRUE(set.empty());
    set.set_axis_direction(2, 3, -1);
    EXPECT_EQ(set.get_axis_direction(2, 3), -1);
    set.set_axis_direction(2, 3, 5);
    EXPECT_TRUE(set.empty());

    // A diagonal is one key of its own; only single directions are looked at.
    set.add_hat_direction(0, 1, 3);
    EXPECT_EQ(members(set), std::vector<input_key>{input_key(k::joystick_hat, 0, 1, 3)});
    EXPECT_EQ(set.hat_directions(0, 1), 0);
    EXPECT_FALSE(set.has_any_hat_direction(0, 1, 3));
    set.add_hat_direction(0, 1, 8);
    set.add_hat_direction(0, 1, 0x102); // the low eight bits: 2
    // The two single keys combine as 8 + 2 = 10; the diagonal key 3 is still in the set and adds
    // nothing.
    EXPECT_EQ(set.hat_directions(0, 1), 10);
    EXPECT_TRUE(set.has_any_hat_direction(0, 1, 3));
    EXPECT_FALSE(set.has_any_hat_direction(0, 1, 5));
    set.remove_hat_direction(0, 1, 8);
    EXPECT_EQ(set.hat_directions(0, 1), 2);
}

TEST_F(KeySet, UnionAndDifference)
{
    input_key_set set(std::string("key.B mouse.b1"));
    const input_key keys[] = {input_key(k::key, 0, SDLK_a, 0), input_key(k::key, 0, SDLK_a, 0),
                              input_key(k::mouse_button, 0, 1, 0)};
    set.insert(std::begin(keys), std::end(keys));
    EXPECT_EQ(set.to_string(), "key.A key.B mouse.b1");
    set |= input_key_set(std::string("joy0.b1"));
    EXPECT_EQ(set.size(), 4u);
    set -= input_key_set(std::string("key.B joy0.b1 joy5.b5"));
    EXPECT_EQ(set.to_string(), "key.A mouse.b1");
}

TEST_F(KeyState, JoystickTableFollowsTheUseCount)
{
    ASSERT_GE(attach_joystick("Pad"), 0);
    ASSERT_GE(attach_joystick("Pad"), 0);
    acquire_joysticks();
    // The second acquire only adds a use: the table still has two entries, and it takes two
    // releases to empty it.
    acquire_joysticks();
    ASSERT_EQ(joystick_table().size(), 2u);
    EXPECT_NE(joystick_table()[0], nullptr);
    release_joysticks();
    EXPECT_EQ(joystick_table().size(), 2u);
    release_joysticks();
    EXPECT_TRUE(joystick_table().empty());
    retain_joysticks(); // a use without opening anything
    EXPECT_TRUE(joystick_table().empty());
    release_joysticks();
    // The release just before drops the use that retain counted; with none left, this acquire
    // opens the devices again.
    acquire_joysticks();
    EXPECT_EQ(joystick_table().size(), 2u);
    release_joysticks();
    EXPECT_TRUE(joystick_table().empty());
}

TEST_F(KeyState, KeyValuesFromJoystickState)
{
    ASSERT_GE(attach_joystick("Pad"), 0);
    acquire_joysticks();
    SDL_Joystick* pad = joystick_table().at(0);
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 3, 1), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 1, 20000), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 2, 16384), 0);
    // SDL applies the values set on a virtual joystick at the next update; without this call the
    // reads below would still see the resting state.
    SDL_JoystickUpdate();

    struct row {
        input_key key;
        std::int32_t value;
    };
    // A hat key reads 1 when its direction is part of the hat's position: right up is 1 + 2, so
    // masks 1 and 2 read 1 and 4 reads 0. A plain axis returns the raw position, an axis direction
    // only 1 or 0. SDL's mouse state has 32 button bits starting at button 1, so buttons 0 and 33
    // have none and read 0.
    const row rows[] = {
        {{k::joystick_button, 0, 3, 0}, 1},
        {{k::joystick_button, 0, 4, 0}, 0},
        {{k::joystick_hat, 0, 0, 1}, 1},
        {{k::joystick_hat, 0, 0, 2}, 1},
        {{k::joystick_hat, 0, 0, 4}, 0},
        {{k::joystick_hat, 0, 0, 12}, 0},
        {{k::joystick_axis_direction, 0, 1, 1}, 1},
        {{k::joystick_axis_direction, 0, 1, -1}, 0},
        {{k::joystick_axis_direction, 0, 1, 0}, 0}, // sign 0 always reads 0
        {{k::joystick_axis_direction, 0, 2, 1}, 0}, // exactly at the threshold
        {{k::joystick_axis, 0, 1, 0}, 20000},
        {{k::joystick_axis, 0, 2, 0}, 16384},
        {{k::joystick_button, 1, 3, 0}, 0},  // no such device
        {{k::joystick_button, -1, 3, 0}, 0}, // a negative device
        {{k::mouse_button, 0, 0, 0}, 0},
        {{k::mouse_button, 0, 33, 0}, 0},
        {{k::raw_key, 0, 4, 0}, 0},
        {{k::controller_button, 0, 0, 0}, 0},
        {{k::joystick_axis, 0, 1, 0}, 20000},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.key.value(), r.value) << r.key.to_string() << " kind " << r.key.kind;

    // A set's value is the largest of 0 and its members' values.
    input_key_set set(std::string("key.A joy0.a3"));
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 3, -20000), 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(set.value(), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 3, 20000), 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(set.value(), 20000);
    // Button 3 is still held from above and counts as 1, so the axis at 300 wins the maximum, and
    // the button shows only once the axis is back at 0.
    set.insert(input_key(k::joystick_button, 0, 3, 0));
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 3, 300), 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(set.value(), 300);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 3, 0), 0);
    SDL_JoystickUpdate();
    EXPECT_EQ(set.value(), 1);
    EXPECT_EQ(input_key_set().value(), 0);
    release_joysticks();
    // The virtual button is still down, but with no use left the table is empty and the key reads
    // 0.
    EXPECT_EQ(input_key(k::joystick_button, 0, 3, 0).value(), 0);
}

SDL_Event axis_event(int which, int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = which;
    e.jaxis.axis = static_cast<Uint8>(axis);
    e.jaxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event hat_event(int which, int hat, int mask)
{
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = which;
    e.jhat.hat = static_cast<Uint8>(hat);
    e.jhat.value = static_cast<Uint8>(mask);
    return e;
}

TEST_F(KeyState, TranslatesKeyMouseAndButtonEvents)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    EXPECT_EQ(translate_event(e), (std::vector<input_key_event>{{{k::key, 0, 97, 0}, 1}, {{k::raw_key, 0, 4, 0}, 1}}));
    e.type = SDL_KEYUP;
    EXPECT_EQ(translate_event(e), (std::vector<input_key_event>{{{k::key, 0, 97, 0}, 0}, {{k::raw_key, 0, 4, 0}, 0}}));

    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = 3;
    // The mouse id is set to 7 to show that it is dropped: mouse keys come out with device 0.
    m.button.which = 7;
    EXPECT_EQ(translate_event(m), (std::vector<input_key_event>{{{k::mouse_button, 0, 3, 0}, 1}}));
    m.type = SDL_MOUSEBUTTONUP;
    EXPECT_EQ(translate_event(m), (std::vector<input_key_event>{{{k::mouse_button, 0, 3, 0}, 0}}));

    SDL_Event b{};
    b.type = SDL_JOYBUTTONDOWN;
    b.jbutton.which = 4;
    b.jbutton.button = 9;
    EXPECT_EQ(translate_event(b), (std::vector<input_key_event>{{{k::joystick_button, 4, 9, 0}, 1}}));
    b.type = SDL_JOYBUTTONUP;
    EXPECT_EQ(translate_event(b), (std::vector<input_key_event>{{{k::joystick_button, 4, 9, 0}, 0}}));

    SDL_Event other{};
    other.type = SDL_WINDOWEVENT;
    EXPECT_TRUE(translate_event(other).empty());
}

TEST_F(KeyState, AxisDirectionsChangeOnlyPastTheThreshold)
{
    const input_key up(k::joystick_axis_direction, 0, 1, 1), down(k::joystick_axis_direction, 0, 1, -1);
    struct row {
        int position;
        std::vector<input_key_event> directions;
    };
    // The rows form one sequence, and each depends on the direction left by the row before. 30000
    // after 20000 brings no new direction change, -20000 releases up before it presses down, and
    // 16384 and -16384 set no direction because only a value beyond the threshold does. Moving a
    // row changes what the others should expect.
    const row rows[] = {
        {0, {}},     {20000, {{up, 1}}}, {30000, {}},           {-20000, {{up, 0}, {down, 1}}}, {0, {{down, 0}}},
        {16384, {}}, {-16384, {}},       {-16385, {{down, 1}}}, {16385, {{down, 0}, {up, 1}}},
    };
    for (const row& r : rows) {
        std::vector<input_key_event> expected{{{k::joystick_axis, 0, 1, 0}, r.position}};
        expected.insert(expected.end(), r.directions.begin(), r.directions.end());
        EXPECT_EQ(translate_event(axis_event(0, 1, r.position)), expected) << r.position;
    }
    // Each (joystick, axis) pair remembers its own direction.
    EXPECT_EQ(translate_event(axis_event(1, 1, 20000)).size(), 2u);
    // Axis 1 of joystick 0 was left in the up direction, so a memory shared between axes would
    // give one change here, not two.
    EXPECT_EQ(translate_event(axis_event(0, 2, 20000)).size(), 2u);
}

TEST_F(KeyState, HatChangesBecomeSingleDirections)
{
    const auto hat = [](int bit, int value) { return input_key_event{{k::joystick_hat, 2, 0, bit}, value}; };
    EXPECT_EQ(translate_event(hat_event(2, 0, 3)), (std::vector<input_key_event>{hat(1, 1), hat(2, 1)}));
    EXPECT_EQ(translate_event(hat_event(2, 0, 2)), (std::vector<input_key_event>{hat(1, 0)}));
    // Only bits that differ from the last mask are reported, in ascending order: going from 2 to
    // 12 releases 2, then presses 4 and 8.
    EXPECT_EQ(translate_event(hat_event(2, 0, 12)), (std::vector<input_key_event>{hat(2, 0), hat(4, 1), hat(8, 1)}));
    EXPECT_EQ(translate_event(hat_event(2, 0, 12)), std::vector<input_key_event>{});
    EXPECT_EQ(translate_event(hat_event(2, 0, 0)), (std::vector<input_key_event>{hat(4, 0), hat(8, 0)}));
}

TEST_F(KeyState, VirtualJoystickEventsBecomeKeys)
{
    ASSERT_GE(attach_joystick("Pad"), 0);
    acquire_joysticks();
    SDL_Joystick* pad = joystick_table().at(0);
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    SDL_Event e;
    // Attaching and opening the pad may already have queued events; they are removed so that the
    // final count covers only the changes made below.
    while (poll_event(&e) != 0) {
    }
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 5, 1), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 0, -30000), 0);
    SDL_JoystickUpdate();
    std::vector<input_key_event> changes;
    while (poll_event(&e) != 0)
        for (const input_key_event& c : translate_event(e))
            changes.push_back(c);
    // Three controls give four changes, since the axis yields its position and also a direction,
    // -30000 being beyond the threshold.
    const std::vector<input_key_event> expected = {
        {{k::joystick_axis, id, 0, 0}, -30000},
        {{k::joystick_axis_direction, id, 0, -1}, 1},
        {{k::joystick_button, id, 5, 0}, 1},
        {{k::joystick_hat, id, 0, 8}, 1},
    };
    // Searches instead of comparing in order, so the test does not depend on the sequence in which
    // SDL reports different controls; the size check below then rules out extra changes.
    for (const input_key_event& c : expected)
        EXPECT_NE(std::find(changes.begin(), changes.end(), c), changes.end()) << c.key.to_string();
    EXPECT_EQ(changes.size(), expected.size());
    release_joysticks();
}

} // namespace
} // namespace corvane::quorvin
