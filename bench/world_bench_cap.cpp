// One game tick with the world at its entity cap, for each kind of entity
// that scripts make: a monster's update makes them in a loop, all at one
// place, as often as the world takes them (until the cap refuses them, or
// until the game refuses more at that place). The tick that follows is then
// timed and set against the tick of the busy level of world_bench_tick.hpp,
// measured in the same run: counter "ratio" is the cap tick's time over that
// tick's, and should stay at 20 or less.

#include "world_bench_tick.hpp"

#include "bench_size.hpp"

#include "engine/entities/monster.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/spatial_index.hpp"
#include "engine/script/limits.hpp"
#include "util/fs/compound_archive.hpp"
#include "world_bench_terrain.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <tuple>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_cap {

using namespace corvane::quorvin;

using world_bench::map_width;
using clock_type = std::chrono::steady_clock;

// The mean time of one tick of the busy level, measured once per run.
double busy_tick_seconds()
{
    static const double seconds = [] {
        world_bench::tick_world w;
        for (int i = 0; i < 100; ++i)
            w.tick();
        const int ticks = corvane::bench::sized(1000, 5);
        const auto start = clock_type::now();
        for (int i = 0; i < ticks; ++i)
            w.tick();
        return std::chrono::duration<double>(clock_type::now() - start).count() / ticks;
    }();
    return seconds;
}

void put_u16(std::string& s, std::uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void put_u32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A version-1 tileset of one opaque tile of size × size.
std::string tileset_file(int size)
{
    std::string s;
    for (std::uint32_t v : {1u, std::uint32_t(size), std::uint32_t(size), 1u})
        put_u32(s, v);
    for (int i = 0; i < size * size; ++i)
        put_u32(s, 0x00806040u);
    put_u32(s, 1);
    put_u16(s, 0);
    put_u32(s, 1);
    put_u16(s, 1);
    s.push_back(0);
    return s;
}

// The slime of the busy level, and the same slime solid.
std::string solid_slime() { return std::string("solid\n") + world_bench::slime; }

// What the maker's loop makes at the place: a call of the monster's script
// with X and Y standing for the place's pixel position.
struct cap_case {
    const char* name;
    const char* call;
    bool overland = false;
};

const cap_case cases[] = {
    {"create_item", "create_item(X, Y, -1, \"STONE\")"},
    {"drop_item", "drop_item(\"STONE\")"},
    {"create_corpse", "create_corpse(X, Y, -1, 0, 0, \"props\", 0)"},
    {"create_monster/not_solid", "create_monster(X, Y, \"slime\", 1)"},
    {"create_monster/solid", "create_monster(X, Y, \"block\", 1)"},
    // As many monsters as the place takes, and dropped items for the rest of the cap.
    {"create_monster/not_solid+create_item",
     "create_monster(X, Y, \"slime\", 1)\n                create_item(X, Y, -1, \"STONE\")"},
    {"create_monster/solid+create_item",
     "create_monster(X, Y, \"block\", 1)\n                create_item(X, Y, -1, \"STONE\")"},
    {"create_monster_with_id", "create_monster_with_id(X, Y, -1, \"slime\", 1)"},
    {"create_transfer_point", "create_transfer_point(X, Y, -1, \"a\", 0, \"b\", 0, \"c\", 0, \"d\", 0)"},
    {"create_flying_transfer_point", "create_flying_transfer_point(X, Y, -1, \"a\", 0, \"b\", 0, \"c\", 0, \"d\", 0)"},
    {"create_boat", "create_boat(X, Y)"},
    {"create_dragon/overland", "create_dragon(X, Y)", true},
    {"launch_missile", "launch_missile(\"BOLT\", 0, 0, 0, 0)"},
    {"emit_particle", "self.emit_particle(\"spark\", 0, 0, 0, 0)"},
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The maker: while the game flag "filling" is set, each update runs the call
// 4,096 times (a loop over 64 × 64), so that the world fills whatever a run's
// steps allow; on the same side as the missiles it launches and the slimes it
// makes, which leave it be.
std::string maker(const std::string& call)
{
    return "always_active\n"
           "alignment 2\n"
           "width 16\n"
           "height 16\n"
           "on update:\n"
           "    if $filling:\n"
           "        t = [0, 0, 0, 0, 0, 0, 0, 0]\n"
           "        l = []\n"
           "        for a in t:\n"
           "            l.append(*t)\n"
           "        for a in l:\n"
           "            for b in l:\n"
           "                " +
           call + "\n";
}

struct cap_world : world_bench::rolling_terrain {
    boost::filesystem::path folder;
    // The place: eight cells to the player's right, two above the ground.
    int x = 0;
    int y = 0;

    explicit cap_world(bool overland)
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("cap-%%%%%%%%");
        boost::filesystem::create_directories(folder / "monsters");
        boost::filesystem::create_directories(folder / "tilesets");
        // Particles that outlive the measured ticks.
        write("particles.txt", "particle spark:\n    frames 100000\n    gravity 3\n    bounce 6\n"
                               "particle blood:\n    frames 20\n    gravity 3\n");
        write("missiles.txt", "missile BOLT:\n    width 8\n    height 8\n");
        write("items.txt", "item STONE:\n    appearance props 0\n");
        write("tilesets/props.quorvin_tileset", tileset_file(16));
        write("monsters/slime.txt", world_bench::slime);
        write("monsters/block.txt", solid_slime());
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(folder.string());
        reset_particle_types();
        reset_missile_table();
        reset_monster_descriptions();
        reset_item_data();
        game::reset();

        auto level = std::make_shared<Level>();
        level->primary_map = make_map();
        if (overland)
            level->flags |= Level::overland_flag;
        game::set_current_level(level);
        const auto [px, py] = above(map_width / 2, 2);
        if (overland)
            game::on_overland_spawn(px, py, 2, 0);
        else
            game::create_player(px, py, 2);
        game::state().life = game::state().max_life = 1000000;
        // The first tick puts the camera, and so the active area, round the player.
        game::update();
        std::tie(x, y) = above(map_width / 2 + 8, 2);
    }

    ~cap_world()
    {
        game::reset();
        reset_particle_types();
        reset_missile_table();
        reset_monster_descriptions();
        reset_item_data();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
    }

    cap_world(const cap_world&) = delete;
    cap_world& operator=(const cap_world&) = delete;

    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream out((folder / name).string(), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // A monster at the place whose update runs the call in loops until
    // the world is full, as long as the game flag "filling" is set.
    void fill(const std::string& call)
    {
        write("monsters/maker.txt", maker(replaced(replaced(call, "X", std::to_string(x)), "Y", std::to_string(y))));
        game::add_object(create_monster(x, y, "maker", value()));
        game::game_flag("filling") = 1;
        for (int tick = 0; tick < 20 && game::state().entities.size() < max_entities_from_scripts; ++tick)
            game::update();
        game::game_flag("filling") = 0;
        // The made entities settle: items and particles land, slimes start to walk.
        for (int tick = 0; tick < 4; ++tick)
            game::update();
    }
};

void cap_tick(benchmark::State& state, const cap_case& c)
{
    const double busy = busy_tick_seconds();
    cap_world w(c.overland);
    w.fill(c.call);
    const std::uint64_t tests = game::spatial().tests();
    const auto start = clock_type::now();
    for (auto _ : state)
        game::update();
    const double seconds =
        std::chrono::duration<double>(clock_type::now() - start).count() / double(state.iterations());
    const double entities = double(game::state().entities.size());
    state.counters["entities"] = entities;
    state.counters["tests_per_entity"] =
        double(game::spatial().tests() - tests) / double(state.iterations()) / entities;
    state.counters["busy_tick_us"] = busy * 1e6;
    state.counters["ratio"] = seconds / busy;
}

// The charge of the spatial index's queries. A run of a monster's update that
// calls one built-in in a loop until the step limit stops it, in a world of
// 4,096 solid monsters at one place (made by the game, which no crowd rule
// bounds); far from them, so that only the calls that test every record meet
// them. Counter "ratio" is the run's time over that of a run of plain
// additions, which takes the same steps; "ns_per_step" is the time of a step
// (for the plain run: what a plain script step costs), "tests_per_run" the
// index's tests.
const struct charge_case {
    const char* name;
    const char* call;
} charge_cases[] = {
    {"plain_loop", "n = n + 1"},
    {"get_objects_in_empty_strip", "get_objects_in(-100000, 4000, 100000, 4001)"},
    {"at_ledge_longest", "at_ledge(2147483647)"},
    {"move_horiz_longest", "move_horiz(2147483647)"},
    {"walk_without_falling", "walk_without_falling()"},
};

// The time of one run of the case's update, in seconds, and the tests it made.
struct run_cost {
    double seconds = 0;
    double tests = 0;
    double steps = 0;
};

run_cost charge_run(const charge_case& c, int runs)
{
    cap_world w(false);
    while (game::state().entities.size() < max_entities_from_scripts)
        game::add_object(create_monster(w.x, w.y, "block", value(1)));
    w.write("monsters/runner.txt", std::string("on update:\n"
                                               "    t = [0, 0, 0, 0, 0, 0, 0, 0]\n"
                                               "    l = []\n"
                                               "    for a in t:\n"
                                               "        l.append(*t)\n"
                                               "    n = 0\n"
                                               "    for a in l:\n"
                                               "        for b in l:\n"
                                               "            for d in l:\n"
                                               "                ") +
                                       c.call + "\n");
    // The runner stands on the ground (its box is 32 pixels high).
    const entity_ref runner = create_monster(20 * 32 + 16, w.surface[20] * 32 - 16, "runner", value());
    game::add_object(runner);
    // The index built, as the tick leaves it.
    game::objects_in_rect(0, 0, 1, 1);
    const std::uint64_t tests = game::spatial().tests();
    // An outer budget pays for the runs: what they took is what it lost.
    constexpr std::int64_t budget = std::int64_t{1} << 60;
    const step_limit counted(budget);
    const auto start = clock_type::now();
    for (int run = 0; run < runs; ++run)
        runner->update();
    return {std::chrono::duration<double>(clock_type::now() - start).count() / runs,
            double(game::spatial().tests() - tests) / runs, double(budget - steps_left()) / runs};
}

void charge(benchmark::State& state, const charge_case& c)
{
    static const run_cost plain = charge_run(charge_cases[0], corvane::bench::sized(50, 1));
    run_cost cost;
    for (auto _ : state)
        cost = charge_run(c, corvane::bench::sized(20, 1));
    state.counters["ratio"] = cost.seconds / plain.seconds;
    state.counters["steps_per_run"] = cost.steps;
    state.counters["ns_per_step"] = cost.seconds / cost.steps * 1e9;
    state.counters["tests_per_run"] = cost.tests;
    state.counters["ns_per_test"] = cost.tests > 0 ? cost.seconds / cost.tests * 1e9 : 0.0;
}

[[maybe_unused]] const bool registered = [] {
    for (const cap_case& c : cases)
        benchmark::RegisterBenchmark((std::string("cap/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { cap_tick(state, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(corvane::bench::sized(20, 2));
    for (const charge_case& c : charge_cases)
        benchmark::RegisterBenchmark((std::string("charge/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { charge(state, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

} // namespace world_bench_cap
