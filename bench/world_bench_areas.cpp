// Loading a level from empty caches (the area file of 50 rooms, a tileset of
// 500 images of 32 × 32 and a 500 × 100 map) and drawing one 640 × 480 frame
// of a map with four full layers into a software target.

#include "core/log.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_areas {

using namespace corvane::quorvin;

constexpr int tile_count = 500;
constexpr int map_width = 500;
constexpr int map_height = 100;

void put_u32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
}

void put_u16(std::string& s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

void write_file(const boost::filesystem::path& path, const std::string& bytes)
{
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Tileset "big": 500 images of 32 × 32, image k a gradient with a see-through
// corner; tile k shows image k + 1.
std::string tileset_file()
{
    std::string s;
    for (std::uint32_t v : {1u, 32u, 32u, std::uint32_t(tile_count)})
        put_u32(s, v);
    for (int k = 0; k < tile_count; ++k)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                put_u32(s, x + y < 8 ? 0xFF000000u : std::uint32_t(k * 0x10203 + x * 0x40000 + y * 0x400));
    put_u32(s, tile_count);
    for (int k = 0; k < tile_count; ++k) {
        put_u16(s, std::uint16_t(k));
        put_u32(s, 1);
        put_u16(s, std::uint16_t(k + 1));
        s.push_back(0);
    }
    return s;
}

// Map "big": every cell has four layers; a few cells carry entry codes and
// scripted codes.
std::string map_file()
{
    std::string s;
    put_u32(s, 0);
    put_u32(s, 3);
    s += "big";
    put_u32(s, map_width);
    put_u32(s, map_height);
    for (int r = 0; r < map_height; ++r)
        for (int c = 0; c < map_width; ++c) {
            for (int layer = 0; layer < 4; ++layer)
                put_u16(s, std::uint16_t(1 + (c * 7 + r * 13 + layer * 101) % tile_count));
            const int code = (c * 31 + r * 17) % 97 == 0 ? 16 + (c + r) % 16 : (c + r) % 53 == 0 ? 32 + c % 8 : 0;
            s.push_back(char(code));
            s.push_back(char(r > 90 ? 15 : 0));
            s.push_back(0);
            s.push_back(2);
        }
    return s;
}

// Area "bench": eight map-code scripts and 50 rooms over the map.
std::string area_file()
{
    std::string s = "name \"The Bench\"\n";
    for (int code = 32; code < 40; ++code)
        s += "on map_code " + std::to_string(code) +
             ":\n    if $seen == 0:\n        create_item(x, y, flag_id, \"GOLD_COIN\", 3)\n";
    for (int room = 0; room < 50; ++room) {
        const std::string n = std::to_string(room);
        s += "room room" + n + ":\n";
        s += "    layer big primary\n";
        s += "    music tunnels\n";
        s += "    exit left room" + std::to_string((room + 49) % 50) + " 1\n";
        s += "    exit right room" + std::to_string((room + 1) % 50) + " 0\n";
        for (int d = 0; d < 4; ++d)
            s += "    door " + std::to_string(d) + " room" + n + " " + std::to_string(d) + " pic 2 key rusty_key\n";
        s += "    entry 5 left\n";
        s += "    on entry:\n        if $visited_" + n + " == 0:\n            $visited_" + n + " = 1\n";
    }
    return s;
}

// A folder archive holding the three files, mounted for the benchmark's run.
class bench_archive {
public:
    bench_archive()
        : root_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("world-bench-%%%%-%%%%"))
    {
        write_file(root_ / "tilesets/big.quorvin_tileset", tileset_file());
        write_file(root_ / "maps/big.quorvin_map", map_file());
        write_file(root_ / "areas/bench.txt", area_file());
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(root_.string());
    }
    ~bench_archive()
    {
        reset_level_caches();
        clear_tile_caches();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(root_, ignored);
    }
    bench_archive(const bench_archive&) = delete;
    bench_archive& operator=(const bench_archive&) = delete;

private:
    boost::filesystem::path root_;
};

void level_load_cold(benchmark::State& state)
{
    const bench_archive archive;
    const auto previous = corvane::set_console_level(corvane::log_level::warning);
    for (auto _ : state) {
        state.PauseTiming();
        reset_level_caches();
        clear_tile_caches();
        // Each load is a tick's reading of its own.
        corvane::data_budget::reset();
        corvane::data_budget::new_frame();
        state.ResumeTiming();
        const auto level = get_level("bench/room25");
        if (!level || level->primary_map->width() != map_width || level->primary_map->tileset()->image_count() != 500)
            throw std::logic_error("the benchmark level did not load");
        benchmark::DoNotOptimize(level.get());
    }
    corvane::set_console_level(previous);
}
BENCHMARK(level_load_cold)->Name("level/load_cold")->Unit(benchmark::kMillisecond);

void map_draw_4_layers(benchmark::State& state)
{
    const bench_archive archive;
    const auto previous = corvane::set_console_level(corvane::log_level::warning);
    corvane::mirrorpane::bitmap target(640, 480);
    point_render_contexts_at(target);
    const auto map = get_tile_map("big");
    int frame = 0;
    for (auto _ : state) {
        // A view between cells, moving each frame.
        map->draw(((frame * 3) % 2000) * 256 + 77, ((frame * 2) % 1000) * 256 + 130, frame, 0);
        ++frame;
        benchmark::DoNotOptimize(target.pixel({320, 240}));
    }
    point_render_contexts_at(corvane::mirrorpane::null_target);
    corvane::set_console_level(previous);
}
BENCHMARK(map_draw_4_layers)->Name("map/draw_4_layers")->Unit(benchmark::kMillisecond);

} // namespace world_bench_areas
