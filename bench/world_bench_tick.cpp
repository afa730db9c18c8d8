// One game tick (game::update) of a busy level (world_bench_tick.hpp): 200
// scripted monsters, 500 particles and 50 missiles on a map of hills. A tick
// must stay well inside its 20 ms; the aim is 2 ms on one core.

#include "world_bench_tick.hpp"

#include "bench_size.hpp"

#include <benchmark/benchmark.h>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_tick {

using namespace corvane::quorvin;

void tick(benchmark::State& state)
{
    world_bench::tick_world w;
    const long launched = w.launches;
    const long spawned = w.spawned;
    for (auto _ : state)
        w.tick();
    // What a tick does, to show the work is real.
    int monsters = 0;
    int moved = 0;
    for (const entity_ref& e : game::state().entities)
        if (view_monster(*e)) {
            ++monsters;
            moved += e->x() != e->prev_x() || e->y() != e->prev_y();
        }
    state.counters["monsters"] = monsters;
    state.counters["monsters_moving"] = moved;
    state.counters["entities"] = double(game::state().entities.size());
    state.counters["missiles_new_per_tick"] = double(w.launches - launched) / double(state.iterations());
    state.counters["particles_new_per_tick"] = double(w.spawned - spawned) / double(state.iterations());
}

} // namespace world_bench_tick

BENCHMARK(world_bench_tick::tick)
    ->Name("game/tick")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(corvane::bench::sized(1000, 5));
