// The runner's overhead per tick with nothing happening: each benchmark iteration
// is one tick of run_interaction on a clock that makes every tick due (8 updates
// per frame, then a frame: the show_fps lookup, the draw and the present without
// a display). The peer is the least any SDL main loop does per tick: drain the
// event queue and call a screen's update. "idle_tick" runs with SDL's video and
// joystick subsystems, as the game does (SDL's joystick polling is most of a
// tick); "idle_tick_video_only" without joysticks, which leaves the runner's own
// work.

#include "engine/input/user_data_dir.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/runner.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>

namespace {

using namespace corvane::quorvin;

// Starts SDL's video with its dummy driver once, and keeps the settings file out
// of the user's folder; then starts or stops the joystick subsystem.
void start_sdl(bool joysticks)
{
    static const bool started = [] {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            std::abort();
        const boost::filesystem::path folder =
            boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("input-bench-%%%%%%%%");
        boost::filesystem::create_directories(folder);
        set_user_data_dir(folder);
        return true;
    }();
    (void)started;
    if (joysticks && SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        std::abort();
    if (!joysticks && SDL_WasInit(SDL_INIT_JOYSTICK) != 0)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// One benchmark iteration per update.
struct idle_screen : Interaction {
    using Interaction::draw;
    explicit idle_screen(benchmark::State& s) : state(s) {}
    void draw(std::int32_t fraction) override { benchmark::DoNotOptimize(fraction); }
    std::int32_t update() override { return state.KeepRunning() ? 0 : 1; }
    benchmark::State& state;
};

void idle_tick_ours(benchmark::State& state, bool joysticks)
{
    start_sdl(joysticks);
    static std::uint32_t clock = 0;
    set_runner_environment({[] { return clock += tick_milliseconds; }, [] { return 1 | 8; }});
    idle_screen screen(state);
    run_interaction(screen);
    reset_runner();
}

struct bare_screen {
    virtual ~bare_screen() = default;
    virtual std::int32_t update() { return 0; }
};

void idle_tick_sdl(benchmark::State& state, bool joysticks)
{
    start_sdl(joysticks);
    bare_screen screen;
    bare_screen* volatile target = &screen;
    SDL_Event event;
    for (auto _ : state) {
        while (SDL_PollEvent(&event) != 0)
            benchmark::DoNotOptimize(event);
        benchmark::DoNotOptimize(target->update());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("runner/idle_tick/ours", idle_tick_ours, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("runner/idle_tick/sdl", idle_tick_sdl, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("runner/idle_tick_video_only/ours", idle_tick_ours, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("runner/idle_tick_video_only/sdl", idle_tick_sdl, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
