// The input options: the binding screens' capture of keys and buttons from
// SDL's queue, the settings they write, row navigation, and the controller
// choice with SDL's virtual joysticks.

#include "engine/ui/input_options.hpp"
#include "ui_run_support.hpp"

#include <SDL.h>

namespace corvane::quorvin {
namespace {

using a = input_action;

class BindingScreen : public test::ui_run_test {
protected:
    // Presses accept, queues the event the capture will meet, and runs the
    // screen's update.
    static void capture(InputSetupInteraction& screen, const SDL_Event& event)
    {
        SDL_Event copy = event;
        SDL_PushEvent(&copy);
        pump_with({a::inventory});
        EXPECT_EQ(screen.update(), 0);
        EXPECT_FALSE(action_pressed(a::accept)) << "all input is cleared";
        EXPECT_FALSE(screen.capturing);
    }
    static SDL_Event key(SDL_Keycode k)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k;
        return e;
    }
    static SDL_Event button(int b)
    {
        SDL_Event e{};
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.button = Uint8(b);
        e.jbutton.state = SDL_PRESSED;
        return e;
    }
    static std::string setting(const char* section, const char* key)
    {
        return config::get(config::section(section), key);
    }
    // Whether a binding reached the settings file (reading the settings may
    // create the file empty, which is no binding).
    static bool bindings_written()
    {
        if (!boost::filesystem::exists("config"))
            return false;
        const std::string file = test::read_file("config");
        return file.find("[keyboard]") != std::string::npos || file.find("[joystick]") != std::string::npos;
    }
};

TEST_F(BindingScreen, AKeyHeldByAnotherActionMovesItToAFreeAlternative)
{
    KeyboardSetupInteraction screen;
    screen.selected_row = 5; // jump
    capture(screen, key(SDLK_LALT));
    EXPECT_EQ(key_bindings()[4], SDLK_RALT) << "fire moves to Right Alt";
    EXPECT_EQ(key_bindings()[5], SDLK_LALT);
    EXPECT_EQ(setting("keyboard", "fire"), "1073742054");
    EXPECT_EQ(setting("keyboard", "jump"), "1073742050");
    const std::string file = test::read_file("config");
    EXPECT_NE(file.find("[keyboard]\nfire=1073742054\njump=1073742050\n"), std::string::npos) << file;
    EXPECT_EQ(screen.binding_text(5), "Left Alt");
    EXPECT_EQ(screen.binding_text(4), "Right Alt");
    EXPECT_EQ(screen.row_name(8), "menu");
}

// A keyboard row shows its binding alone, by the key's name; the alternative
// keys that drive the action too are not listed (the drawing's golden is the
// keyboard_setup picture of the UiGolden tests).
TEST_F(BindingScreen, EveryKeyboardRowShowsItsKeysName)
{
    KeyboardSetupInteraction keyboard;
    const auto rows = [&] {
        std::vector<std::string> texts;
        for (std::int32_t r = 0; r < keyboard.row_count(); ++r)
            texts.push_back(keyboard.row_name(r) + ": " + keyboard.binding_text(r));
        return texts;
    };
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"left: Left", "right: Right", "up: Up", "down: Down", "fire: Left Alt",
                                        "jump: Left Ctrl", "select: Left Shift", "inventory: Space", "menu: Escape"}));
    // Left takes D, right's letter: only left's row changes.
    keyboard.selected_row = 0;
    capture(keyboard, key(SDLK_d));
    EXPECT_EQ(rows()[0], "left: D");
    EXPECT_EQ(rows()[1], "right: Right");
}

TEST_F(BindingScreen, EscapeTheSameKeyOrNoFreeAlternativeChangeNothing)
{
    KeyboardSetupInteraction screen;
    screen.selected_row = 0;
    capture(screen, key(SDLK_ESCAPE));
    screen.selected_row = 8;
    capture(screen, key(SDLK_ESCAPE));
    screen.selected_row = 2;
    capture(screen, key(SDLK_UP));
    EXPECT_EQ(key_bindings()[0], SDLK_LEFT);
    EXPECT_EQ(key_bindings()[8], SDLK_ESCAPE);
    EXPECT_FALSE(bindings_written()) << "nothing written";

    // Fire's alternatives Left Alt, Right Alt and x are all someone's key:
    // taking Left Alt for inventory is refused.
    key_bindings()[5] = SDLK_RALT;
    key_bindings()[6] = SDLK_x;
    screen.selected_row = 7;
    capture(screen, key(SDLK_LALT));
    EXPECT_EQ(key_bindings()[4], SDLK_LALT);
    EXPECT_EQ(key_bindings()[7], SDLK_SPACE);
    EXPECT_FALSE(bindings_written());

    // A new key for the menu row: Escape goes, the key comes.
    screen.selected_row = 8;
    capture(screen, key(SDLK_q));
    EXPECT_EQ(key_bindings()[8], SDLK_q);
    EXPECT_EQ(setting("keyboard", "menu"), "113");
}

TEST_F(BindingScreen, TheCaptureDrawsTheScreenAndIgnoresOtherEvents)
{
    KeyboardSetupInteraction screen;
    screen.selected_row = 1;
    int frames = 0;
    struct counting : Interaction {
        using Interaction::draw;
        KeyboardSetupInteraction* screen;
        int* frames;
        void draw() override
        {
            ++*frames;
            EXPECT_TRUE(screen->capturing);
        }
        std::int32_t update() override { return 0; }
    } top;
    top.screen = &screen;
    top.frames = &frames;
    interaction_stack().push_back(&top);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_Event up = key(SDLK_d);
    up.type = SDL_KEYUP;
    SDL_PushEvent(&up);
    capture(screen, key(SDLK_F5));
    interaction_stack().pop_back();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(key_bindings()[1], SDLK_F5);
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0) << "the quit request was dropped";
}

TEST_F(BindingScreen, AButtonIsTakenFromTheRowThatHadIt)
{
    JoystickSetupInteraction screen;
    EXPECT_EQ(screen.row_count(), 5);
    EXPECT_EQ(screen.row_name(0), "fire");
    capture(screen, button(3));
    EXPECT_EQ(joystick_button_bindings()[0], 3);
    EXPECT_EQ(joystick_button_bindings()[3], -1);
    EXPECT_EQ(setting("joystick", "inventory"), "none");
    EXPECT_EQ(setting("joystick", "fire"), "3");
    EXPECT_EQ(screen.binding_text(3), "None");
    EXPECT_EQ(screen.binding_text(0), "3");

    // A key clears a row; on a row without a button it writes nothing.
    screen.selected_row = 1;
    capture(screen, key(SDLK_ESCAPE));
    EXPECT_EQ(joystick_button_bindings()[1], -1);
    EXPECT_EQ(setting("joystick", "jump"), "-1");
    const std::string before = test::read_file("config");
    screen.selected_row = 3;
    capture(screen, key(SDLK_a));
    screen.selected_row = 0;
    capture(screen, button(3));
    EXPECT_EQ(test::read_file("config"), before);
}

TEST_F(BindingScreen, RowsWrapAndCancelCloses)
{
    KeyboardSetupInteraction keyboard;
    JoystickSetupInteraction joystick;
    pump_with({a::up});
    keyboard.update();
    joystick.update();
    EXPECT_EQ(keyboard.selected_row, 8);
    EXPECT_EQ(joystick.selected_row, 4);
    pump_with({});
    pump_with({a::down});
    keyboard.update();
    EXPECT_EQ(keyboard.selected_row, 0);
    pump_with({});
    pump_with({a::jump});
    EXPECT_EQ(keyboard.update(), -1);
}

TEST_F(BindingScreen, RowsShowNamesAndBindings)
{
    KeyboardSetupInteraction screen;
    screen.selected_row = 2;
    screen.draw(64, 100);
    ASSERT_EQ(tiles->draws.size(), 1u);
    EXPECT_EQ(tiles->draws[0].x, 64);
    EXPECT_EQ(tiles->draws[0].y, 100 + 2 * 18 + 1);
    // Labels from x + 16, bindings ending at x + 512.
    const auto ink_in = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((pixel(x, y) & 0x00FFFFFF) != 0)
                    return true;
        return false;
    };
    for (int row = 0; row < 9; ++row) {
        EXPECT_TRUE(ink_in(80, 100 + 18 * row, 140, 118 + 18 * row)) << row;
        EXPECT_TRUE(ink_in(540, 100 + 18 * row, 576, 118 + 18 * row)) << row;
    }
    EXPECT_FALSE(ink_in(580, 100, 640, 262));
}

TEST_F(BindingScreen, TheControllerChoiceOpensAndStoresTheJoystick)
{
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    const std::string name = controller_name(index);
    EXPECT_FALSE(joystick_is_open());

    key_at(1000, SDLK_DOWN);
    key_at(1200, SDLK_RETURN);
    select_controller();
    EXPECT_TRUE(joystick_is_open());
    EXPECT_EQ(setting("general", "controller"), name);

    // Cancelling keeps it; choosing "Keyboard" closes it.
    key_at(elapsed() + 1000, SDLK_ESCAPE);
    select_controller();
    EXPECT_TRUE(joystick_is_open());
    key_at(elapsed() + 1000, SDLK_RETURN);
    select_controller();
    EXPECT_FALSE(joystick_is_open());
    EXPECT_EQ(setting("general", "controller"), "keyboard");
    SDL_JoystickDetachVirtual(index);
}

TEST_F(BindingScreen, TheOptionsMenuRunsTheScreensUntilCancelled)
{
    // Keyboard setup: Down, accept (the screen slides in), accept again to
    // capture F7 for "left", cancel the screen, cancel the menu.
    // The menu rests after about 700 ms, the screen about 850 ms after it
    // opens; each slides out in about as long.
    key_at(800, SDLK_DOWN);
    key_at(1000, SDLK_RETURN);
    at(2150, [] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F7;
        SDL_PushEvent(&e);
    });
    key_at(2000, SDLK_RETURN, 20);
    key_at(2300, SDLK_z);
    key_at(3300, SDLK_z);
    input_options_menu();
    EXPECT_EQ(key_bindings()[0], SDLK_F7);
    EXPECT_EQ(setting("keyboard", "left"), std::to_string(SDLK_F7));
    EXPECT_TRUE(interaction_stack().empty());
}

} // namespace
} // namespace corvane::quorvin
