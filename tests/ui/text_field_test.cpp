// The single-line text field: editing keys, limits, the character filter, the
// joystick's confirm and cancel, and its colours and blinking cursor.

#include "engine/ui/text_field.hpp"
#include "ui_run_support.hpp"

#include <SDL_keycode.h>

namespace corvane::quorvin {
namespace {

// The tests type into one field and compare its text, its cursor and its result after each step.
// The two arguments of on_key are a character and a key code, and a step leaves the unused one at
// 0. Both on_key and update answer 1 to finish, -1 to cancel and 0 to go on editing. Drawing is
// checked by reading single pixels and glyph markers back from the canvas.
class TextField : public test::ui_run_test {
protected:
    static text_field field(std::int32_t max, std::string text)
    {
        // The first callback judges one typed character, the second the whole text. The second
        // decides whether the field may finish and which colour it is drawn in, so "bad" can be
        // typed or preset but not confirmed.
        return text_field(
            max, std::move(text), [](std::uint32_t c) { return c != '/'; },
            [](const std::string& t) { return !t.empty() && t != "bad"; });
    }
};

TEST_F(TextField, KeysEditTheTextAroundTheCursor)
{
    struct step {
        std::uint32_t character;
        std::int32_t key;
        const char* text;
        int cursor;
        int result;
    };
    text_field f = field(8, "name");
    EXPECT_EQ(f.cursor(), 4);
    // The steps run on one field, so each expectation builds on the step before. Backspace at 0
    // and Delete or Right at the end change nothing. The callback refuses '/' alone; 0xE9 and the
    // tab pass it, so the field itself turns them away.
    const std::vector<step> steps = {
        {0, SDLK_LEFT, "name", 3, 0},     {'X', 0, "namXe", 4, 0},
        {0, SDLK_HOME, "namXe", 0, 0},    {0, SDLK_BACKSPACE, "namXe", 0, 0},
        {0, SDLK_DELETE, "amXe", 0, 0},   {0, SDLK_END, "amXe", 4, 0},
        {0, SDLK_DELETE, "amXe", 4, 0},   {0, SDLK_RIGHT, "amXe", 4, 0},
        {0, SDLK_BACKSPACE, "amX", 3, 0}, {'/', 0, "amX", 3, 0},
        {0xE9, 0, "amX", 3, 0},           {'\t', 0, "amX", 3, 0},
        {0, SDLK_a, "amX", 3, 0},         {0, SDLK_RETURN, "amX", 3, 1},
        {0, SDLK_KP_ENTER, "amX", 3, 1},  {0, SDLK_ESCAPE, "amX", 3, -1},
        {'~', 0, "amX~", 4, 0},           {' ', 0, "amX~ ", 5, 0},
    };
    for (const step& s : steps) {
        EXPECT_EQ(f.on_key(s.character, s.key), s.result) << s.text;
        EXPECT_EQ(f.text(), s.text);
        EXPECT_EQ(f.cursor(), s.cursor) << s.text;
    }
}

TEST_F(TextField, AFullFieldDropsItsLastCharacter)
{
    text_field end = field(5, "abcde");
    end.on_key('x', 0);
    EXPECT_EQ(end.text(), "abcde");
    EXPECT_EQ(end.cursor(), 5);

    text_field middle = field(5, "abcde");
    middle.on_key(0, SDLK_LEFT);
    middle.on_key(0, SDLK_LEFT);
    middle.on_key(0, SDLK_LEFT);
    // The insertion gives "abxcde", which is cut at five characters to "abxcd". The cursor stays
    // at 2, in front of the new character.
    middle.on_key('x', 0);
    EXPECT_EQ(middle.text(), "abxcd");
    EXPECT_EQ(middle.cursor(), 2);

    // An initial text beyond the maximum is kept until something is typed.
    text_field over = field(3, "abcdef");
    EXPECT_EQ(over.text(), "abcdef");
    EXPECT_EQ(over.cursor(), 6);
    // The x lands at 6, giving "abcdefx"; the cut to three characters takes it away again and
    // pulls the cursor back from 6 to 3.
    over.on_key('x', 0);
    EXPECT_EQ(over.text(), "abc");
    EXPECT_EQ(over.cursor(), 3);
    over.on_key(0, SDLK_DELETE);
    EXPECT_EQ(over.text(), "abc");

    text_field bad = field(5, "bad");
    EXPECT_EQ(bad.on_key(0, SDLK_RETURN), 0) << "an invalid text does not finish";
}

TEST_F(TextField, TheJoystickConfirmsAndCancels)
{
    text_field f = field(8, "name");
    const auto joystick = [](input_action action, bool held) {
        begin_input_pump();
        set_action_source(action, 0, held);
        end_input_pump();
    };
    joystick(input_action::fire, true);
    EXPECT_EQ(f.update(), 1);
    joystick(input_action::fire, false);
    EXPECT_EQ(f.update(), 0);
    joystick(input_action::menu, true);
    EXPECT_EQ(f.update(), -1);
    // The menu action is let go first, or it could still answer -1 in the next check.
    joystick(input_action::menu, false);
    // The keyboard's accept is for typing.
    pump_with({input_action::inventory});
    EXPECT_EQ(f.update(), 0);
    text_field bad = field(8, "bad");
    joystick(input_action::fire, true);
    EXPECT_EQ(bad.update(), 0);
}

TEST_F(TextField, ValidTextIsCyanInvalidRedAndTheCursorBlinks)
{
    text_field good = field(8, "ok");
    good.on_key(0, SDLK_LEFT);
    good.draw(100, 100, 100);
    EXPECT_EQ(test::marker_at(canvas, 100, 100, 2), 'o');
    EXPECT_EQ(pixel(100, 100), 0x0000FFFFu);
    // The cursor covers the second character's cell.
    EXPECT_EQ(pixel(116, 100), 0x00FFFFFFu);
    EXPECT_EQ(pixel(131, 115), 0x00FFFFFFu);
    EXPECT_NE(pixel(132, 100), 0x00FFFFFFu);

    text_field bad = field(8, "bad");
    bad.draw(100, 200, 200);
    EXPECT_EQ(test::marker_at(canvas, 100, 200, 2), 'b');
    EXPECT_EQ(pixel(100, 200), 0x00FF0000u);
    // The cursor at index 3 would start at 100 + 3 * 16 = 148. The last argument of draw is the
    // time: 100 shows the cursor, 200 hides it.
    EXPECT_NE(pixel(148, 200), 0x00FFFFFFu) << "no cursor in an even tenth of a second";
}

} // namespace
} // namespace corvane::quorvin
