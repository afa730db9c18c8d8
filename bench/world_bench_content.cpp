// Entering every room of the packed sample game (res/res00) from empty caches,
// as a player first walks in: the area read and its scripts compiled, the maps
// and tilesets loaded, the entry event run, the heroine placed and the cells
// around the view revealed (monsters and items made, their descriptions read),
// and the first frame drawn into a software target (the sprites' tilesets
// loaded). The aim is 100 ms a room on one core; the counters give each
// room's time and the slowest.

#include "core/log.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "world_bench_forget.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_content {

using namespace corvane::quorvin;

// Every room of every area of the archive, as "area/room".
std::vector<std::string> every_room()
{
    std::vector<std::string> rooms;
    for (const std::string& file : corvane::fs::resource_archive.list("areas")) {
        const std::string area = file.substr(0, file.size() - 4);
        for (const std::string& room : area_room_names(area))
            rooms.push_back(area + "/" + room);
    }
    return rooms;
}

void content_rooms(benchmark::State& state)
{
    corvane::fs::resource_archive.clear();
    if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
        throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
    const auto previous = corvane::set_console_level(corvane::log_level::warning);
    const std::vector<std::string> rooms = every_room();
    if (rooms.size() < 6)
        throw std::logic_error("the sample game has fewer rooms than it should");
    std::vector<double> seconds(rooms.size());
    // The most a room's entry charged the tick's reading budget: the sample's
    // heaviest tick, against util/data_budget.hpp's budget a tick.
    double most_charged_ms = 0;
    corvane::mirrorpane::bitmap target(640, 480);
    point_render_contexts_at(target);
    // What the data's caches keep with every room entered in turn and none let
    // go: the sample's data read at once.
    for (const std::string& room : rooms) {
        corvane::data_budget::new_frame();
        game::enter_level(room, 0);
        game::draw(draw_context::of_game(0));
    }
    state.counters["every_room_kept_MB"] = double(corvane::cached_base::total_bytes()) / (1 << 20);
    for (auto _ : state) {
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            state.PauseTiming();
            world_bench::forget_the_games_data();
            // Each room is walked into at a tick of its own.
            corvane::data_budget::reset();
            corvane::data_budget::new_frame();
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            game::enter_level(rooms[i], 0);
            game::draw(draw_context::of_game(0));
            seconds[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            most_charged_ms = std::max(most_charged_ms, double(corvane::data_budget::spent()) / 1e6);
            if (game::state().current_level_name != rooms[i] || !game::current_level())
                throw std::logic_error("the room " + rooms[i] + " was not entered");
        }
    }
    double slowest = 0;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const double ms = 1000 * seconds[i] / double(state.iterations());
        state.counters[rooms[i] + "_ms"] = ms;
        slowest = std::max(slowest, ms);
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["most_charged_ms"] = most_charged_ms;
    state.counters["rooms"] = double(rooms.size());
    world_bench::forget_the_games_data();
    point_render_contexts_at(corvane::mirrorpane::null_target);
    corvane::fs::resource_archive.clear();
    corvane::set_console_level(previous);
}
BENCHMARK(content_rooms)->Name("content/rooms")->Unit(benchmark::kMillisecond);

} // namespace world_bench_content
