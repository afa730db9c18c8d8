#pragma once
// The framework's counted start and stop of SDL: the first start initialises SDL,
// routes SDL's own log messages into corvane::log and watches for the operating
// system's low-memory warning (which purges the cached objects); later starts only
// add subsystems. The game's shell starts SDL itself and does not use this.
// Main thread only (the log output may be called from any thread SDL logs on).

#include <SDL_events.h>
#include <SDL_log.h>

#include <cstdint>

namespace corvane {

// Counted start with SDL_Init flags. The first start: SDL_Init, the log output
// routed to corvane::log with SDL's priority at warning for every category, and
// the low-memory event watch with `owner` as its user data. Later starts:
// SDL_InitSubSystem. A failure raises corvane::error with SDL's error text and
// leaves the count unchanged.
void sdl_system_init(void* owner, std::uint32_t flags);
// Lowers the count; the last stop calls SDL_Quit, which stops every subsystem.
void sdl_system_quit();
// Successful starts not yet matched by a stop.
int sdl_init_count();

// Throws corvane::error whose description is SDL_GetError's text.
[[noreturn]] void raise_sdl_error();

// SDL's log output function: logs the message unchanged at the level of its
// priority (verbose, debug: debug; info; warning; error; critical; other: debug).
void SDLCALL sdl_log_output(void* user_data, int category, SDL_LogPriority priority, const char* message);
// SDL's event watch: purges the cached objects once for SDL_APP_LOWMEMORY; always 1.
int SDLCALL sdl_event_watch(void* user_data, SDL_Event* event);

} // namespace corvane
