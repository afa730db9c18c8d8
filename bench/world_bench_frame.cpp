// One whole game picture: game::draw of a level whose playfield has four full
// layers of 32 × 32 tiles (drawn behind and in front of the entities), water
// in its lower rows, 200 sprites and the status display, into a 640 × 480
// software target.

#include "core/log.hpp"
#include "engine/entities/entity.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "files.hpp"
#include "util/fs/compound_archive.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_frame {

using namespace corvane::quorvin;

// Shared by the tileset, the map and the sprites: map cells hold 1 to tile_count and sprites use
// tiles 0 to tile_count - 1, so the three stay in step when it changes.
constexpr int tile_count = 64;

void put_u32(std::string& s, std::uint32_t v)
{
    // Lowest byte first, whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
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

// A tileset of n images of size × size, each a gradient with a see-through
// corner; tile k shows image k + 1.
std::string tileset_file(int n, int size)
{
    std::string s;
    // After the leading 1 come width, height and the image count, which must match the pixels
    // written below.
    for (std::uint32_t v : {1u, std::uint32_t(size), std::uint32_t(size), std::uint32_t(n)})
        put_u32(s, v);
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                put_u32(s, x + y < size / 4 ? 0xFF000000u : std::uint32_t(k * 0x30507 + x * 0x40000 + y * 0x400));
    put_u32(s, std::uint32_t(n));
    // Nine bytes per tile. With n = 64 and size = 32 the file has 16 + 262,144 + 4 + 576 = 262,740
    // bytes.
    for (int k = 0; k < n; ++k) {
        put_u16(s, std::uint16_t(k));
        put_u32(s, 1);
        put_u16(s, std::uint16_t(k + 1));
        s.push_back(0);
    }
    return s;
}

// Map "field": 80 × 40 cells, four layers in every cell, the front split at
// layer 2, water from row 25 down, the spawn of entry 0 at (20, 20).
std::string map_file()
{
    std::string s;
    put_u32(s, 0);
    // The byte length of the name that follows; it changes with the name.
    put_u32(s, 5);
    s += "tiles";
    put_u32(s, 80);
    put_u32(s, 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 80; ++c) {
            // The remainder plus 1 keeps values in 1 to 64, never 0. Cell (20, 20) gets 1 + 400 %
            // 64 = 17 in layer 0 and 1 + 417 % 64 = 34 in layer 1, so neighbouring layers differ.
            for (int layer = 0; layer < 4; ++layer)
                put_u16(s, std::uint16_t(1 + (c * 7 + r * 13 + layer * 17) % tile_count));
            s.push_back(char(c == 20 && r == 20 ? 16 : 0));
            s.push_back(0);
            s.push_back(char(r >= 25 ? 1 : 0));
            s.push_back(2);
        }
    return s;
}

class sprite : public entity {
public:
    sprite(int x, int y, int tile) : entity(x, y, -1), look_("tiles", tile, 0) {}
    void draw(const draw_context& dc, int x, int y) override
    {
        dc.draw_appearance(look_, x, y, dc.frame, 0, 255);
        ++draws;
    }
    // Shared by all sprites and counted per call, so it shows how many sprites game::draw really
    // reached. It outlives the world, and draw_frame reads it after the sprites are gone.
    static inline std::int64_t draws = 0;

private:
    appearance look_;
};

// Writes a tiny game into a temporary folder, makes that folder the only resource archive and
// enters its level. The destructor undoes this, so the object must live as long as frames are
// drawn.
class bench_world {
public:
    bench_world()
        : root_(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("frame-bench-%%%%-%%%%"))
    {
        write_file(root_ / "tilesets/tiles.quorvin_tileset", tileset_file(tile_count, 32));
        write_file(root_ / "tilesets/status_bars.quorvin_tileset", tileset_file(12, 16));
        write_file(root_ / "tilesets/items.quorvin_tileset", tileset_file(1, 16));
        write_file(root_ / "maps/field.quorvin_map", map_file());
        write_file(root_ / "areas/bench.txt", "room field:\n    layer field primary\n");
        write_file(root_ / "items.txt",
                   "item FROST:\n    appearance items 0\n    text \"A spell.\"\n    equip_pos SPELL\n");
        std::ifstream vera("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf", std::ios::binary);
        write_file(root_ / "fonts/VeraSeBd.ttf", corvane::test::read_all(vera));
        // Clearing first leaves only the files above to be found; this must precede enter_level
        // and item_index, which need them.
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(root_.string());

        game::reset();
        game::enter_level("bench/field", 0);
        // A level that failed to load shows up here as a missing player, instead of a benchmark of
        // an empty picture.
        if (!game::player())
            throw std::logic_error("the benchmark level did not load");
        game::state().max_life = game::state().life = 100;
        game::state().max_mana = 40;
        game::state().mana = 25;
        game::player_inventory().add("FROST", 1);
        game::player_inventory().equip(item_index("FROST"));
        // 200 sprites over the screen, some half under water.
        const int vx = game::state().view_x;
        const int vy = game::state().view_y;
        // Offsets from the view set by enter_level, so the sprites land on the screen: x from 16
        // to 615, y from 16 to 455. Sprite 20 stands at (156, 196).
        for (int i = 0; i < 200; ++i)
            game::add_object(
                object_ref<sprite>(new sprite(vx + 16 + (i * 37) % 600, vy + 16 + (i * 53) % 440, i % tile_count)));
    }
    ~bench_world()
    {
        game::reset();
        reset_item_data();
        reset_level_caches();
        clear_tile_caches();
        clear_font_cache();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        // The error code keeps a failed removal from throwing out of the destructor.
        boost::filesystem::remove_all(root_, ignored);
    }
    // A copy would remove the same folder and reset the game a second time.
    bench_world(const bench_world&) = delete;
    bench_world& operator=(const bench_world&) = delete;

private:
    boost::filesystem::path root_;
};

void draw_frame(benchmark::State& state)
{
    const auto previous = corvane::set_console_level(corvane::log_level::warning);
    corvane::mirrorpane::bitmap target(640, 480);
    point_render_contexts_at(target);
    {
        // Built outside the timed loop, so loading is not measured, and destroyed while the target
        // still exists.
        const bench_world world;
        int frame = 0;
        for (auto _ : state) {
            // No game update runs here, so the frame number is advanced by hand.
            game::state().frame = frame;
            game::draw(draw_context::of_game(frame * 37 % 256));
            ++frame;
            benchmark::DoNotOptimize(target.pixel({320, 240}));
        }
    }
    // The contexts must let go of target before it is destroyed on return.
    point_render_contexts_at(corvane::mirrorpane::null_target);
    corvane::set_console_level(previous);
    state.counters["sprites"] = benchmark::Counter(double(sprite::draws), benchmark::Counter::kAvgIterations);
    // The library may call this function several times with different iteration counts; draws left
    // over would inflate the next average.
    sprite::draws = 0;
}
BENCHMARK(draw_frame)->Name("game/draw_frame")->Unit(benchmark::kMillisecond);

} // namespace world_bench_frame
