// The game-state record of a world as full as the world cap lets it be with
// its heroine in it (max_entities - 1 entities, the cap's last place kept for
// her), written and read as a savegame and every snapshot does: the heroine,
// 3,000 corpses, 2,000 missiles, 1,000 dropped items and 2,190 particles, each
// particle owned by a corpse (a back-reference), with level and game flags and
// triggered cells beside them. The game saves only while its heroine plays in
// a level, and a load refuses a record without them: she stands in the first
// room of the packed sample game. And the tick that makes a save point of a
// game whose scripts hold all their memory: its snapshot, and its savegame
// written; the memory held as strings, or as things a monster keeps out of
// the world (transfer points to levels of 254-byte names, dead monsters,
// corpses of 230-byte tileset names), as many as the account takes.

#include "bench_size.hpp"

#include "engine/entities/corpse.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/savegame.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"
#include "util/fs/compound_archive.hpp"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Named apart from the other files of world_bench, which a unity build
// compiles as one translation unit.
namespace world_bench_savegame {

using namespace corvane::quorvin;

struct saved_world {
    static constexpr const char* room = "cavern/hollow";
    boost::filesystem::path folder;

    saved_world()
    {
        folder = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("savegame-%%%%%%%%");
        boost::filesystem::create_directories(folder / "tilesets");
        std::ofstream((folder / "particles.txt").string()) << "particle spark:\n    frames 90\n";
        std::ofstream((folder / "missiles.txt").string()) << "missile BOLT:\n    width 8\n    height 8\n";
        std::ofstream((folder / "items.txt").string()) << "item PEBBLE:\n    text \"A pebble.\"\n";
        boost::filesystem::create_directories(folder / "monsters");
        std::ofstream((folder / "monsters/hoard.txt").string()) << "always_active\n";
        corvane::fs::resource_archive.clear();
        // Added first, so that its tables are read before the sample game's.
        corvane::fs::resource_archive.add_dir_archive(folder.string());
        if (!corvane::fs::resource_archive.add_res_archive(CORVANE_RES00))
            throw std::runtime_error("no sample game at " + std::string(CORVANE_RES00));
        reset_particle_types();
        reset_missile_table();
        reset_item_data();
        reset_level_caches();
        game::reset();
        game::state().current_level_name = room;
        game::set_current_level(get_level(room));
        game::create_player(320, 240, 2);

        std::vector<entity_ref> corpses;
        for (int i = 0; i < 3000; ++i) {
            entity_ref c(new Corpse(i * 7 % 6400, i * 13 % 1920, i % 5 - 2, -i % 7, appearance("gore", i % 12, 0), -1));
            corpses.push_back(c);
            game::add_object(c);
        }
        for (int i = 0; i < 2000; ++i)
            game::add_object(entity_ref(new Missile("BOLT", i * 3 % 6400, i * 11 % 1920, 6, -2, i % 3)));
        for (int i = 0; i < 1000; ++i)
            game::add_object(
                entity_ref(new InventoryObject(i * 17 % 6400, i * 5 % 1920, -1, "PEBBLE", 1 + i % 9, 0, 4)));
        for (int i = 0; i < int(max_entities) - 2 - 6000; ++i)
            game::add_object(make_particle("spark", i % 6400, i * 3 % 1920, i % 80 - 40, -(i % 40),
                                           corpses[std::size_t(i) % corpses.size()]));
        game::game_state& s = game::state();
        for (int i = 0; i < 200; ++i) {
            s.game_flags["flag_" + std::to_string(i)] = i;
            s.level_flags.set("area/room_" + std::to_string(i % 40), i);
        }
        for (int c = 0; c < 40; ++c)
            for (int r = 0; r < 30; ++r)
                s.triggered_cells.emplace(c, r);
    }

    ~saved_world()
    {
        game::reset();
        reset_particle_types();
        reset_missile_table();
        reset_item_data();
        reset_level_caches();
        corvane::fs::resource_archive.clear();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
    }
};

void write_full_world(benchmark::State& state)
{
    saved_world world;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string record;
        serializer out(record, "savegame");
        game::serialize_state(out);
        bytes = record.size();
        benchmark::DoNotOptimize(record.data());
    }
    state.counters["bytes"] = double(bytes);
    state.counters["entities"] = double(game::state().entities.size());
}
BENCHMARK(write_full_world)->Name("savegame/write_full_world")->Unit(benchmark::kMillisecond);

void read_full_world(benchmark::State& state)
{
    saved_world world;
    std::string record;
    {
        serializer out(record, "savegame");
        game::serialize_state(out);
    }
    for (auto _ : state) {
        deserializer in(record, "savegame");
        game::deserialize_state(in);
    }
    state.counters["entities"] = double(game::state().entities.size());
}
BENCHMARK(read_full_world)->Name("savegame/read_full_world")->Unit(benchmark::kMillisecond);

// Times the tick that makes a save point, the spacing of saves set aside each
// time; counts the savegame file's size.
void time_save_points(benchmark::State& state, const boost::filesystem::path& file)
{
    std::size_t written = 0;
    for (auto _ : state) {
        game::state().save_point_frame.reset();
        game::request_auto_save();
        game::update();
        if (game::state().auto_save_requested || game::state().snapshot.empty())
            state.SkipWithError("no save point was made");
        written = boost::filesystem::file_size(file);
    }
    state.counters["file_MB"] = double(written) / 1e6;
}

// A save point asked for in a game whose scripts hold all their memory:
// a monster keeps 1,020 strings of 64 KiB. The time of the tick that makes it.
void save_point_full_memory(benchmark::State& state)
{
    saved_world world;
    game::clear_entities();
    game::create_player(320, 240, 2);
    set_user_data_dir(world.folder);
    game::state().game_name = "Hoard";
    game::state().life = game::state().max_life = 20;
    std::vector<value> strings;
    for (int i = 0; i < 1020; ++i)
        strings.emplace_back(new string_object(std::string(64 << 10, char('a' + i % 26))));
    const entity_ref hoard = create_monster(400, 240, "hoard", value());
    hoard->set_attribute(corvane::qstring("aux0"), value(new list_object(value_vector(std::move(strings)))));
    game::add_object(hoard);
    time_save_points(state, world.folder / game::savegame_file_name("Hoard"));
    reset_user_data_dir();
}
BENCHMARK(save_point_full_memory)
    ->Name("savegame/save_point_full_memory")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A save point of a game whose monster keeps out of the world, in the list in
// its aux0, as many things made by `make` as the scripts' memory account takes.
void save_point_of_kept(benchmark::State& state, const std::function<entity_ref()>& make)
{
    saved_world world;
    std::ofstream((world.folder / "monsters/slime.txt").string()) << "width 16\n";
    game::clear_entities();
    game::create_player(320, 240, 2);
    set_user_data_dir(world.folder);
    game::state().game_name = "Keeper";
    game::state().life = game::state().max_life = 20;
    const entity_ref keeper = create_monster(400, 240, "hoard", value());
    game::add_object(keeper);
    auto* kept = new list_object();
    keeper->set_attribute(corvane::qstring("aux0"), value(kept));
    // A check fills a megabyte.
    const std::int64_t fill =
        corvane::bench::sized<std::int64_t>(script_memory_bytes, script_memory_used() + (1 << 20));
    for (;;) {
        const entity_ref thing = make();
        // What it keeps, as the world counts it when it takes it.
        thing->recount();
        if (script_memory_used() + std::int64_t(sizeof(value)) > fill)
            break;
        const value item(thing);
        kept->append(&item, &item + 1);
    }
    time_save_points(state, world.folder / game::savegame_file_name("Keeper"));
    state.counters["kept"] = double(kept->items().size());
    reset_user_data_dir();
}

void save_point_kept_transfer_points(benchmark::State& state)
{
    const std::string far_level = "a/" + std::string(252, 'b');
    const std::vector<level_ref> targets{{far_level, 0}, {far_level, 1}, {far_level, 2}, {far_level, 3}};
    save_point_of_kept(state, [&] { return make_transfer_point(16, 16, -1, targets, false); });
}
BENCHMARK(save_point_kept_transfer_points)
    ->Name("savegame/save_point_kept_transfer_points")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void save_point_kept_dead_monsters(benchmark::State& state)
{
    int n = 0;
    save_point_of_kept(state, [&] {
        entity_ref m = create_monster(++n % 6400, 64, "slime", value());
        m->die();
        return m;
    });
}
BENCHMARK(save_point_kept_dead_monsters)
    ->Name("savegame/save_point_kept_dead_monsters")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void save_point_kept_corpses(benchmark::State& state)
{
    const std::string tileset(230, 'c');
    int n = 0;
    save_point_of_kept(state, [&] {
        ++n;
        return entity_ref(new Corpse(n % 6400, 64, 0, 0, appearance(tileset, 0, 0), -1));
    });
}
BENCHMARK(save_point_kept_corpses)
    ->Name("savegame/save_point_kept_corpses")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace world_bench_savegame
