// "game.txt" and a monster's description over arbitrary text: the bytes up to a
// line "---" are the game script of a folder archive, those after it the
// description of the monster "keeper" (without the line, it is a plain one).
// The archive also holds a small room "cave/room" (with a spawn, a map code
// that leaves an item and an entry that makes a keeper), an item file and the
// font. A new game is started from
// it (its "new_game" event under a step limit), and when it entered a level
// the world runs a few ticks and draws a frame. Modal windows that scripts open
// (story boxes, shops) end after a few ticks of a scripted clock. Nothing may
// escape but the errors scripts and data raise: the language's own errors, the
// project's errors, std::runtime_error and std::out_of_range. Whatever the
// script made, the game then saves, and its own load takes back: a save that
// the writer or the reader refuses is a fault.
//
// And what the run keeps is bounded by the scripts' memory account, to which
// every object a script value can reach is charged at its size: the heap that
// the run keeps once it is over (in builds with the address sanitizer, the
// allocator's count of bytes held, which the game's end gives back) and the
// size of its save are each at most a few times what the account holds for
// it, beside the world's own (what the game keeps for its entities, flags and
// lines told, bounded by their caps). An object that escapes the account
// shows at a small size.
//
// Scripts can build reference cycles, which counted references never free, by
// design: allocations made while they run are kept out of the leak checker.

#include "engine/entities/monster.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/level.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/object.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/token_stream.hpp"
#include "engine/ui/runner.hpp"
#include "fuzz_folder.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "mirrorpane/display.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_SCRIPT_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GAME_SCRIPT_LSAN 1
#endif
#ifdef GAME_SCRIPT_LSAN
#include <sanitizer/lsan_interface.h>
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace fuzz_game_script {

using fuzz_folder::put_u32;
using fuzz_folder::write_file;

// A folder archive of its own, set up once per process and removed at its end.
boost::filesystem::path make_archive()
{
    const boost::filesystem::path root = fuzz_folder::make("fuzz-game-%%%%-%%%%");
    // Tileset "cave": one 8 × 8 grey image, tile 0.
    std::string tileset;
    for (std::uint32_t v : {1u, 8u, 8u, 1u})
        put_u32(tileset, v);
    for (int i = 0; i < 64; ++i)
        put_u32(tileset, 0x00808080u);
    put_u32(tileset, 1);
    tileset += std::string{0, 0};
    put_u32(tileset, 1);
    tileset += std::string{1, 0, 0};
    write_file(root / "tilesets/cave.quorvin_tileset", tileset);
    // Map "room": 30 × 20 cells, entry 0 at (2, 2), map code 40 at (5, 3).
    std::string map;
    put_u32(map, 0);
    put_u32(map, 4);
    map += "cave";
    put_u32(map, 30);
    put_u32(map, 20);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 30; ++c) {
            const char code = c == 2 && r == 2 ? 16 : c == 5 && r == 3 ? 40 : 0;
            map += std::string{1, 0, 0, 0, 0, 0, 0, 0, code, 0, 0, 0};
        }
    write_file(root / "maps/room.quorvin_map", map);
    write_file(root / "areas/cave.txt", "name \"Cave\"\non map_code 40:\n    create_item(x, y, flag_id, \"COIN\")\n"
                                        "room room:\n    layer room primary\n    door 1 room 0 pic 0\n"
                                        "    on entry:\n        create_monster(120, 96, \"keeper\")\n");
    write_file(root / "items.txt", "item COIN:\n    appearance cave 0\n    text \"A coin.\"\n");
    std::ifstream vera("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf", std::ios::binary);
    write_file(root / "fonts/VeraSeBd.ttf", std::string(std::istreambuf_iterator<char>(vera), {}));
    return root;
}

// The runner's clock for windows that scripts open: each reading moves 7 ms,
// and a window still open after a few ticks is ended as the player closing
// the program would.
std::uint32_t clock_now = 0;
int clock_readings = 0;

std::uint32_t scripted_clock()
{
    if (++clock_readings > 200)
        throw corvane::quorvin::quit_exception{};
    return clock_now += 7;
}

// The game as a save point writes it, read back as "Try again" reads it; the
// size of the save.
std::size_t save_and_load_back()
{
    using namespace corvane::quorvin;
    std::string bytes;
    try {
        write_stream(bytes, "state_snapshot", game::serialize_state);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The game that the script made cannot be saved: %s\n", e.what());
        std::abort();
    }
    try {
        deserializer in(bytes, "state_snapshot");
        game::deserialize_state(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The game's own load refuses its save: %s\n", e.what());
        std::abort();
    }
    return bytes.size();
}

// What the world keeps of its own beside the account: its entities' places in
// the world's lists and index, its level and game flags, the lines told once,
// a few speech bubbles and windows. Bounded by their caps, it is far smaller
// than what the account holds at its limit.
std::int64_t worlds_own_bytes()
{
    using namespace corvane::quorvin;
    const game::game_state& s = game::state();
    std::int64_t level_flags = 0;
    for (const auto& [name, flags] : s.level_flags)
        level_flags += static_cast<std::int64_t>(name.size() + 64 * flags.size());
    std::int64_t game_flags = 0;
    for (const auto& [name, v] : s.game_flags)
        game_flags += static_cast<std::int64_t>(name.size() + 96);
    return (64 << 10) + 256 * static_cast<std::int64_t>(s.entities.size()) + level_flags + game_flags;
}

// The bytes the process holds from the allocator; 0 in builds without the
// address sanitizer.
std::int64_t heap_now()
{
#ifdef GAME_SCRIPT_LSAN
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return 0;
#endif
}

// The run keeps what the account holds, a few times over at most, beside the
// world's own; so does its save.
constexpr std::int64_t heap_per_account_byte = 4;

void check_held(std::int64_t heap, std::int64_t account, std::int64_t world, const char* what)
{
    if (heap > heap_per_account_byte * std::max<std::int64_t>(account, 0) + world) {
        std::fprintf(stderr,
                     "%s: %lld bytes, more than %lld times the %lld bytes that the scripts' memory account gained, "
                     "beside the world's own %lld\n",
                     what, static_cast<long long>(heap), static_cast<long long>(heap_per_account_byte),
                     static_cast<long long>(account), static_cast<long long>(world));
        std::abort();
    }
}

} // namespace fuzz_game_script

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_game_script;
    using namespace corvane::quorvin;
    static const boost::filesystem::path root = [] {
        corvane::set_console_level(corvane::log_level::none);
        SDL_Init(SDL_INIT_EVENTS);
        auto r = make_archive();
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(r.string());
        set_user_data_dir(r);
        set_runner_environment({scripted_clock, [] {
                                    return corvane::mirrorpane::window_shown | corvane::mirrorpane::window_input_focus;
                                }});
        // The level with its tiles, the items and the font, read once as
        // every later run finds them.
        write_file(r / "game.txt", "on new_game:\n    enter_level(\"cave/room\", 0)\n");
        write_file(r / "monsters/keeper.txt", "width 16\n");
        try {
            game::reset();
            game::reset_game_script();
            game::start_new_game(1, 0);
            GameInteraction running;
            for (int tick = 0; tick < 3 && running.update() == 0; ++tick)
                running.draw(128);
            save_and_load_back();
        } catch (...) {
        }
        game::reset();
        return r;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find("\n---\n");
    write_file(root / "game.txt", text.substr(0, cut));
    write_file(root / "monsters/keeper.txt", cut == std::string::npos ? "width 16\n" : text.substr(cut + 5));
    game::reset();
    game::reset_game_script();
    reset_monster_descriptions();
    clock_readings = 0;
    // Each input is read in a frame of its own: what one frame may read is
    // the budget's, not the sum of every input before it.
    corvane::data_budget::reset();
    {
#ifdef GAME_SCRIPT_LSAN
        __lsan::ScopedDisabler no_leak_checks;
#endif
        try {
            step_limit limit(20000);
            game::start_new_game(1, 0);
            if (game::game_in_progress()) {
                GameInteraction running;
                for (int tick = 0; tick < 3 && running.update() == 0; ++tick)
                    running.draw(128);
            }
        } catch (const parse_error&) {
        } catch (const scripting_error&) {
        } catch (const corvane::exception&) {
        } catch (const quit_exception&) {
        } catch (const std::out_of_range&) {
        } catch (const std::runtime_error&) {
        }
        // What the run keeps is what the game's end gives back: the caches
        // that the run filled for the first time (a font's glyphs, a table
        // of the library) stay, as cycles that scripts left behind do.
        const std::int64_t heap_kept = heap_now();
        const std::int64_t account_kept = script_memory_used();
        const std::int64_t world = worlds_own_bytes();
        // The game saves and loads outside the scripts' budgets, as the game does.
        const std::int64_t saved = game::game_in_progress() ? static_cast<std::int64_t>(save_and_load_back()) : 0;
        game::reset();
        const std::int64_t account = account_kept - script_memory_used();
        if (heap_kept != 0)
            check_held(heap_kept - heap_now(), account, world, "The heap the run kept");
        check_held(saved, account, world, "Its save");
    }
    return 0;
}
