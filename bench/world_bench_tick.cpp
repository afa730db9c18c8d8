// One game tick (game::update) of a busy level: a 200 × 60 tile map of hills
// with 45-degree slopes and pillars, the player, 200 scripted monsters
// (gravity, walking, turning at walls and ledges, touch damage every eighth
// frame), 500 bouncing particles living 90 ticks each and 50 missiles, both
// topped up as they end, as fights keep making them. A tick must stay well
// inside its 20 ms; the aim is 2 ms on one core.

#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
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

namespace {

using namespace corvane::quorvin;

using world_bench::map_height;
using world_bench::map_width;
constexpr int monster_count = 200;
constexpr int particle_count = 500;
constexpr int missile_count = 50;

// A slime that creeps along the ground, turns at walls and ledges and stings
// what it touches; always active, so that every one of them runs every tick.
const char* const slime = R"(width 24
height 24
x_offset 12
y_offset 12
corner_cutoff 4
always_active
touch_damage 4
damage_all
alignment 2
appearance slime 0 -4 -8
on init:
    hp = 6
    speed = 3
    dir = arg
on update:
    if apply_gravity():
        if at_ledge() or walk_without_falling() == 0:
            reverse_direction()
)";

struct world : world_bench::rolling_terrain {
    boost::filesystem::path folder;
    long launches = 0;
    long spawned = 0;
    int missiles = 0;
    int particles = 0;

    world()
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("tick-%%%%%%%%");
        boost::filesystem::create_directories(folder / "monsters");
        std::ofstream((folder / "particles.txt").string())
            << "particle spark:\n    frames 90\n    gravity 3\n    bounce 6\n"
            << "particle blood:\n    frames 20\n    gravity 3\n";
        std::ofstream((folder / "missiles.txt").string()) << "missile BOLT:\n    width 8\n    height 8\n";
        std::ofstream((folder / "monsters/slime.txt").string()) << slime;
        // The heroine looks up what she wears in the item table.
        std::ofstream((folder / "items.txt").string());
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(folder.string());
        reset_particle_types();
        reset_missile_table();
        reset_monster_descriptions();
        game::reset();

        auto level = std::make_shared<Level>();
        level->primary_map = make_map();
        game::set_current_level(level);
        const auto [px, py] = above(map_width / 2, 2);
        game::create_player(px, py, 2);
        game::state().life = game::state().max_life = 1000000;
        for (int i = 0; i < monster_count; ++i) {
            const auto [x, y] = above(pick(1, map_width - 2), 2);
            game::add_object(create_monster(x, y, "slime", value(pick(0, 1))));
        }
        // Particles come a few a tick, so that their ages spread over the
        // lifetime; the monsters land meanwhile.
        for (int i = 0; i < 150; ++i)
            tick(6);
    }

    ~world()
    {
        game::reset();
        reset_particle_types();
        reset_missile_table();
        reset_monster_descriptions();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
    }

    // A column the camera's active area holds: fights happen around the player.
    int near_player() { return pick(map_width / 2 - 25, map_width / 2 + 25); }

    void spawn_particle()
    {
        const auto [x, y] = above(near_player(), pick(2, 8));
        game::add_object(make_particle("spark", x, y, pick(-40, 40), pick(-40, 0), {}));
        ++spawned;
    }

    void launch_missile()
    {
        const auto [x, y] = above(near_player(), pick(1, 3));
        launches += Missile::launch("BOLT", x, y, pick(0, 1) ? 6 : -6, 0, 0, 0, 0);
    }

    // One game tick; then new particles (at most `most`) and missiles for those that ended.
    void tick(int most = particle_count)
    {
        game::update();
        missiles = particles = 0;
        for (const entity_ref& e : game::state().entities) {
            if (dynamic_cast<Missile*>(e.get()))
                ++missiles;
            else if (view_particle(*e))
                ++particles;
        }
        for (int n = 0; n < most && particles + n < particle_count; ++n)
            spawn_particle();
        for (int n = missiles; n < missile_count; ++n)
            launch_missile();
    }
};

void tick(benchmark::State& state)
{
    world w;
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

} // namespace

BENCHMARK(tick)->Name("game/tick")->Unit(benchmark::kMicrosecond)->Iterations(1000);
