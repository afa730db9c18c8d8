#pragma once
// Events put in SDL's queue as a player's keyboard and a closed window make
// them, for the event pump to read.

#include <SDL.h>

namespace corvane::test {

// A key going down or up.
inline void push_key(bool down, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

// The window closed: the event pump raises its quit request.
inline void push_close()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

} // namespace corvane::test
