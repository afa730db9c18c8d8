#pragma once
// The busy level of the tick benchmark: a 200 × 60 tile map of hills with
// 45-degree slopes and pillars, the player, 200 scripted monsters (gravity,
// walking, turning at walls and ledges, touch damage every eighth frame), 500
// bouncing particles living 90 ticks each and 50 missiles, both topped up as
// they end, as fights keep making them. Other benchmarks measure their ticks
// against this one's.

#include "bench_size.hpp"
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

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

namespace world_bench {

// A slime that creeps along the ground, turns at walls and ledges and stings
// what it touches; always active, so that every one of them runs every tick.
inline const char* const slime = R"(width 24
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

struct tick_world : rolling_terrain {
    static constexpr int monster_count = 200;
    static constexpr int particle_count = 500;
    static constexpr int missile_count = 50;

    boost::filesystem::path folder;
    long launches = 0;
    long spawned = 0;
    int missiles = 0;
    int particles = 0;

    tick_world()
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
        for (int i = 0; i < corvane::bench::sized(150, 10); ++i)
            tick(6);
    }

    ~tick_world()
    {
        game::reset();
        reset_particle_types();
        reset_missile_table();
        reset_monster_descriptions();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
    }

    tick_world(const tick_world&) = delete;
    tick_world& operator=(const tick_world&) = delete;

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

} // namespace world_bench
