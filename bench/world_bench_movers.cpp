// One tick of movers on a 200 × 60 tile map of hills with 45-degree slopes and
// pillars: 200 solid walkers (walking along the ground, falling, turning at
// walls and ledges), 500 bouncing particles living 90 ticks each and 50
// missiles, both topped up as they end, as fights keep making them. The tick
// is what the game does for them: the previous positions, every update,
// dropping the dead, and the new ones.

#include "engine/entities/entity.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "util/fs/compound_archive.hpp"
#include "world_bench_terrain.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_movers {

using namespace corvane::quorvin;

using world_bench::map_height;
using world_bench::map_width;
constexpr int walker_count = 200;
constexpr int particle_count = 500;
constexpr int missile_count = 50;

class walker : public entity {
public:
    walker(int px, int py, int dir) : entity(px, py, -1), dir_(dir) {}
    void draw(const draw_context&, int, int) override {}
    void update() override
    {
        if (can_fall(false) && move(4, 24) > 0)
            return;
        if (walk_without_falling(dir_, 16) == 0)
            dir_ ^= 4;
    }
    bool is_solid() override { return true; }
    int width() override { return 24; }
    int height() override { return 32; }
    int corner_cutoff() override { return 4; }
    bool fixed_box() override { return true; }

private:
    int dir_;
};

struct world : world_bench::rolling_terrain {
    boost::filesystem::path folder;

    void launch_missile()
    {
        const int c = pick(1, map_width - 2);
        const auto [x, y] = above(c, pick(1, 3));
        launches += Missile::launch("BOLT", x, y, pick(0, 1) ? 6 : -6, 0, 0, 0, 0);
    }

    long launches = 0;
    long spawned = 0;

    world()
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("movers-%%%%%%%%");
        boost::filesystem::create_directories(folder);
        std::ofstream((folder / "particles.txt").string())
            << "particle spark:\n    frames 90\n    gravity 3\n    bounce 6\n";
        std::ofstream((folder / "missiles.txt").string()) << "missile BOLT:\n    width 8\n    height 8\n";
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(folder.string());
        reset_particle_types();
        reset_missile_table();
        game::reset();

        auto level = std::make_shared<Level>();
        level->primary_map = make_map();
        game::set_current_level(level);
        for (int i = 0; i < walker_count; ++i) {
            const auto [x, y] = above(pick(1, map_width - 2), 2);
            game::add_object(entity_ref(new walker(x, y, pick(0, 1) ? 2 : 6)));
        }
        // Particles come a few a tick, so that their ages spread over the
        // lifetime; the walkers land meanwhile.
        for (int i = 0; i < 150; ++i)
            tick(6);
    }

    ~world()
    {
        game::reset();
        reset_particle_types();
        reset_missile_table();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
    }

    void spawn_particle()
    {
        const auto [x, y] = above(pick(1, map_width - 2), pick(2, 8));
        game::add_object(make_particle("spark", x, y, pick(-40, 40), pick(-40, 0), {}));
        ++particles;
        ++spawned;
    }

    // One tick; then new particles (at most `most`) and missiles for those that ended.
    void tick(int most = particle_count)
    {
        game::state().frame++;
        game::for_each_entity(game::state().entities, [](entity& e) { e.preupdate(); });
        game::for_each_entity(game::state().entities, [](entity& e) {
            if (e.alive())
                e.update();
        });
        missiles = particles = 0;
        for (const entity_ref& e : game::state().entities)
            if (e->alive() && !dynamic_cast<walker*>(e.get()))
                ++(dynamic_cast<Missile*>(e.get()) ? missiles : particles);
        game::state().entities.erase_dead();
        game::state().spatial.erase_dead();
        for (int n = 0; n < most && particles < particle_count; ++n)
            spawn_particle();
        for (int n = missiles; n < missile_count; ++n)
            launch_missile();
    }

    int missiles = 0;
    int particles = 0;
};

// How far walkers and particles moved in the last tick (1/8 pixel).
std::pair<double, double> motion()
{
    double walkers = 0, particles = 0;
    for (const entity_ref& e : game::state().entities) {
        const double d = std::abs(e->x() - e->prev_x()) + std::abs(e->y() - e->prev_y());
        (dynamic_cast<walker*>(e.get()) ? walkers : particles) += d;
    }
    return {walkers, particles};
}

void movers(benchmark::State& state)
{
    world w;
    const long launched = w.launches;
    const long spawned = w.spawned;
    for (auto _ : state)
        w.tick();
    // What a tick does, to show the work is real: entities, particles and
    // missiles replaced, and the mean distance walkers and the rest moved.
    const auto [walkers, others] = motion();
    state.counters["entities"] = double(game::state().entities.size());
    state.counters["missiles_new_per_tick"] = double(w.launches - launched) / double(state.iterations());
    state.counters["particles_new_per_tick"] = double(w.spawned - spawned) / double(state.iterations());
    state.counters["walker_motion"] = walkers / walker_count;
    state.counters["other_motion"] = others / (particle_count + missile_count);
}

} // namespace world_bench_movers

BENCHMARK(world_bench_movers::movers)->Name("world/movers")->Unit(benchmark::kMicrosecond);
