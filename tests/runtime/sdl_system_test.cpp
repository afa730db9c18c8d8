// The counted SDL start: one SDL_Init, further subsystems on later starts, SDL_Quit
// at the last stop, SDL's log routed by priority, and the low-memory purge.

#include "runtime/sdl_system.hpp"

#include "core/error.hpp"
#include "log_capture.hpp"
#include "util/cached.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using corvane::test::log_capture;

class purge_counter : public corvane::cached_base {
public:
    purge_counter() { set_cached(true); }
    int releases = 0;

private:
    bool release_cache() override
    {
        ++releases;
        return true;
    }
    bool in_use() const override { return false; }
};

void push(std::uint32_t type)
{
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(SdlSystem, CountedStartAndStop)
{
    corvane::sdl_system_init(nullptr, SDL_INIT_EVENTS);
    EXPECT_EQ(corvane::sdl_init_count(), 1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER), 0u);
    corvane::sdl_system_init(nullptr, SDL_INIT_TIMER);
    EXPECT_EQ(corvane::sdl_init_count(), 2);
    EXPECT_NE(SDL_WasInit(SDL_INIT_TIMER), 0u);
    corvane::sdl_system_quit();
    EXPECT_EQ(corvane::sdl_init_count(), 1);
    // The first stop stops nothing: the subsystems of later starts stay too.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS | SDL_INIT_TIMER), SDL_INIT_EVENTS | SDL_INIT_TIMER);
    corvane::sdl_system_quit();
    EXPECT_EQ(corvane::sdl_init_count(), 0);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    // An unmatched stop leaves the count at zero.
    corvane::sdl_system_quit();
    EXPECT_EQ(corvane::sdl_init_count(), 0);
}

TEST(SdlSystem, AFailedStartRaisesSdlsErrorAndCountsNothing)
{
    // A stand-in for SDL's log output, which an earlier start in this process may
    // have replaced: the failed start must leave it in place.
    SDL_LogOutputFunction earlier = nullptr;
    void* earlier_data = nullptr;
    SDL_LogGetOutputFunction(&earlier, &earlier_data);
    const SDL_LogOutputFunction stand_in = [](void*, int, SDL_LogPriority, const char*) {};
    SDL_LogSetOutputFunction(stand_in, nullptr);
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    try {
        corvane::sdl_system_init(nullptr, SDL_INIT_VIDEO);
        FAIL() << "no error";
    } catch (const corvane::error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-driver not available"), std::string::npos) << e.what();
    }
    EXPECT_EQ(corvane::sdl_init_count(), 0);
    // Nothing of the first start happened beyond the failed call.
    SDL_LogOutputFunction output = nullptr;
    void* user_data = nullptr;
    SDL_LogGetOutputFunction(&output, &user_data);
    EXPECT_EQ(output, stand_in);

    // A later start that fails leaves the count as it was.
    corvane::sdl_system_init(nullptr, SDL_INIT_EVENTS);
    EXPECT_THROW(corvane::sdl_system_init(nullptr, SDL_INIT_VIDEO), corvane::error);
    EXPECT_EQ(corvane::sdl_init_count(), 1);
    corvane::sdl_system_quit();
    EXPECT_EQ(SDL_WasInit(0), 0u);
    SDL_LogSetOutputFunction(earlier, earlier_data);
}

TEST(SdlSystem, RaiseSdlErrorCarriesSdlsText)
{
    SDL_SetError("the %s failed", "widget");
    try {
        corvane::raise_sdl_error();
    } catch (const corvane::error& e) {
        EXPECT_NE(std::string(e.what()).find("the widget failed"), std::string::npos) << e.what();
    }
}

TEST(SdlSystem, SdlLogMessagesAreRoutedFromWarningUp)
{
    corvane::sdl_system_init(nullptr, SDL_INIT_EVENTS);
    {
        log_capture sink;
        SDL_LogVerbose(SDL_LOG_CATEGORY_APPLICATION, "verbose");
        SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "debug");
        SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "info");
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "warning %d", 2);
        SDL_LogError(SDL_LOG_CATEGORY_AUDIO, "error");
        SDL_LogCritical(SDL_LOG_CATEGORY_RENDER, "critical");
        EXPECT_EQ(sink.entries(),
                  (std::vector<std::pair<int, std::string>>{{2, "warning 2"}, {3, "error"}, {4, "critical"}}));
    }
    corvane::sdl_system_quit();
}

TEST(SdlSystem, LogOutputLevelsByPriority)
{
    log_capture sink;
    const std::pair<int, int> rows[] = {{SDL_LOG_PRIORITY_VERBOSE, 0},
                                        {SDL_LOG_PRIORITY_DEBUG, 0},
                                        {SDL_LOG_PRIORITY_INFO, 1},
                                        {SDL_LOG_PRIORITY_WARN, 2},
                                        {SDL_LOG_PRIORITY_ERROR, 3},
                                        {SDL_LOG_PRIORITY_CRITICAL, 4},
                                        {0, 0},
                                        {99, 0}};
    for (const auto& [priority, level] : rows) {
        sink.clear();
        corvane::sdl_log_output(nullptr, 0, static_cast<SDL_LogPriority>(priority), "100% sure");
        EXPECT_EQ(sink.entries(), (std::vector<std::pair<int, std::string>>{{level, "100% sure"}})) << priority;
    }
}

TEST(SdlSystem, ALowMemoryEventPurgesOnce)
{
    purge_counter cache;
    purge_counter newer; // the older half (one of two) is asked
    corvane::sdl_system_init(&cache, SDL_INIT_EVENTS);
    push(SDL_APP_LOWMEMORY);
    EXPECT_EQ(cache.releases, 1);
    EXPECT_EQ(newer.releases, 0);
    push(SDL_USEREVENT);
    push(SDL_APP_WILLENTERBACKGROUND);
    EXPECT_EQ(cache.releases, 1);
    // The watch filters nothing out: all three events are still queued.
    std::vector<std::uint32_t> seen;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_APP_LOWMEMORY || event.type == SDL_USEREVENT || event.type == SDL_APP_WILLENTERBACKGROUND)
            seen.push_back(event.type);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{SDL_APP_LOWMEMORY, SDL_USEREVENT, SDL_APP_WILLENTERBACKGROUND}));
    corvane::sdl_system_quit();
}

TEST(SdlSystem, ARestartStillPurgesOncePerEvent)
{
    purge_counter cache;
    // The timer alone leaves SDL's event watches in place at SDL_Quit.
    corvane::sdl_system_init(nullptr, SDL_INIT_TIMER);
    corvane::sdl_system_quit();
    corvane::sdl_system_init(&cache, SDL_INIT_TIMER);
    corvane::sdl_system_init(nullptr, SDL_INIT_EVENTS);
    push(SDL_APP_LOWMEMORY);
    EXPECT_EQ(cache.releases, 1);
    corvane::sdl_system_quit();
    corvane::sdl_system_quit();
}

} // namespace
