#include "runtime/sdl_system.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/cached.hpp"

#include <SDL.h>
#include <boost/throw_exception.hpp>

namespace corvane {

namespace {

int init_count = 0;

// The user data of the watch installed by the last first start. SDL forgets its
// watches when its event subsystem stops, but not when the events were never
// started, so a later first start removes the earlier watch before adding its
// own: the watch is installed once and a low-memory event purges once.
bool watch_installed = false;
void* watch_owner = nullptr;

log_level level_of(SDL_LogPriority priority)
{
    switch (priority) {
    case SDL_LOG_PRIORITY_INFO: return log_level::info;
    case SDL_LOG_PRIORITY_WARN: return log_level::warning;
    case SDL_LOG_PRIORITY_ERROR: return log_level::error;
    case SDL_LOG_PRIORITY_CRITICAL: return log_level::critical;
    default: return log_level::debug;
    }
}

} // namespace

void sdl_system_init(void* owner, std::uint32_t flags)
{
    if (init_count == 0) {
        if (SDL_Init(flags) != 0)
            raise_sdl_error();
        SDL_LogSetOutputFunction(&sdl_log_output, nullptr);
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN);
        if (watch_installed)
            SDL_DelEventWatch(&sdl_event_watch, watch_owner);
        SDL_AddEventWatch(&sdl_event_watch, owner);
        watch_installed = true;
        watch_owner = owner;
    } else if (SDL_InitSubSystem(flags) != 0) {
        raise_sdl_error();
    }
    ++init_count;
}

void sdl_system_quit()
{
    if (init_count <= 0)
        return;
    if (--init_count == 0)
        SDL_Quit();
}

int sdl_init_count() { return init_count; }

void raise_sdl_error() { BOOST_THROW_EXCEPTION(error(SDL_GetError())); }

void SDLCALL sdl_log_output(void*, int, SDL_LogPriority priority, const char* message)
{
    log(level_of(priority), message ? message : "");
}

int SDLCALL sdl_event_watch(void*, SDL_Event* event)
{
    if (event && event->type == SDL_APP_LOWMEMORY) {
        // An exception must not cross back into SDL.
        try {
            cached_base::purge();
        } catch (const std::exception& e) {
            log(log_level::error, "Purging the caches on low memory failed: %s", e.what());
        } catch (...) {
            log(log_level::error, "Purging the caches on low memory failed");
        }
    }
    return 1;
}

} // namespace corvane
