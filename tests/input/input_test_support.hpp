#pragma once
// Shared set-up of the input tests: SDL started with its dummy video driver (key
// names need the keyboard's key map; joysticks and the event queue need their
// subsystems), the input state and the settings reset, and the current user folder
// set to the test's own scratch folder.

#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"

#include <SDL.h>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::test {

class sdl_input_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Under the dummy driver the window never has focus; joystick events must
        // flow all the same.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        quorvin::reset_input_state();
        quorvin::config::reset();
        quorvin::set_user_data_dir(boost::filesystem::current_path());
        drain_events();
    }

    void TearDown() override
    {
        quorvin::reset_input_state();
        quorvin::config::reset();
        quorvin::reset_user_data_dir();
        SDL_Quit();
    }

    static void drain_events()
    {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static void push_key(bool down, SDL_Keycode sym, Uint16 mod = 0)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        push(e);
    }

    static void push_text(const std::string& text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        text.copy(e.text.text, sizeof e.text.text);
        push(e);
    }

    // A virtual joystick of that name with 4 axes, 12 buttons and 1 hat; returns its index.
    static int attach_joystick(const char* name)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 4;
        desc.nbuttons = 12;
        desc.nhats = 1;
        desc.name = name;
        return SDL_JoystickAttachVirtualEx(&desc);
    }
};

} // namespace corvane::test
