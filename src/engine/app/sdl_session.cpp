/*
 * Keeps SDL running for the life of one object and publishes that object through a file-level
 * pointer.
 */
#include "engine/app/sdl_session.hpp"

#include "core/log.hpp"
#include "engine/ui/shutdown_hooks.hpp"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace corvane::quorvin {

namespace {

sdl_session* live_session = nullptr;

} // namespace

sdl_session::sdl_session()
{
    // A throw here leaves the object unbuilt, so its destructor does not run and the live pointer
    // stays as it was.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) != 0)
        throw std::runtime_error(std::string("Error initializing SDL: ") + SDL_GetError());
    live_session = this;
}

sdl_session::~sdl_session()
{
    // Cleared before the hooks run, so a hook that asks for current() gets null.
    live_session = nullptr;
    run_shutdown_hooks();
    log(log_level::info, "Shutting down SDL...");
    SDL_Quit();
    log(log_level::info, "SDL successfully shut down.");
}

sdl_session* sdl_session::current() { return live_session; }

} // namespace corvane::quorvin
