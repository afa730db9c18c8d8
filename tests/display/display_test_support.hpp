#pragma once
// SDL started for the length of a display test.

#include <SDL.h>

namespace corvane::test {

// SDL's video subsystem (ok: it started); only video is shut down after it.
struct sdl_video {
    sdl_video() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~sdl_video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    sdl_video(const sdl_video&) = delete;
    sdl_video& operator=(const sdl_video&) = delete;
    bool ok = false;
};

// SDL started with its video subsystem (ok: it started); all of SDL is shut
// down after it (SDL_Quit, which also forgets the hints).
struct sdl_session {
    sdl_session() { ok = SDL_Init(SDL_INIT_VIDEO) == 0; }
    ~sdl_session() { SDL_Quit(); }
    sdl_session(const sdl_session&) = delete;
    sdl_session& operator=(const sdl_session&) = delete;
    bool ok = false;
};

} // namespace corvane::test
