// The monster description reader and monsters at run time over arbitrary text:
// the bytes are "monsters/fuzz.txt" of a folder archive that also holds the
// particle and missile kinds, the items and a second monster the sample
// monsters name. A monster of the description is made in a small walled level
// with water, a ledge and the player, and every entity of the game is updated
// for 50 ticks under a step limit. Script errors are the monster's to log;
// from a tick only the errors game::update passes on may escape (a kind or
// tileset the fixture lacks), and the tick after it goes on.
//
// Texts naming the built-ins that open modal windows or end the game
// (story boxes, cutscenes, shops) are skipped: they wait for a player at the
// keyboard. Scripts can build reference cycles (a monster holding itself in
// aux0), which counted references never free, by design: allocations made
// while the monster lives are kept out of the leak checker.

#include "engine/entities/monster.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/limits.hpp"
#include "fuzz_folder.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MONSTER_DESC_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MONSTER_DESC_LSAN 1
#endif
#ifdef MONSTER_DESC_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace fuzz_monster_desc {

using fuzz_folder::write_file;

using namespace corvane::quorvin;

std::string kinds(const char* keyword, std::initializer_list<const char*> names, const char* properties)
{
    std::string text;
    for (const char* name : names)
        text += std::string(keyword) + " " + name + ":\n" + properties;
    return text;
}

// A folder archive of its own, set up once per process and removed at its end.
boost::filesystem::path make_archive()
{
    const boost::filesystem::path root = fuzz_folder::make("fuzz-monster-%%%%-%%%%");
    write_file(root / "particles.txt",
               kinds("particle",
                     {"blood", "gib", "acid_gib", "frozen_shard", "white_gib", "ash", "black_gib", "ember", "smoke",
                      "slime_drop", "sparkle", "shadow_spell_charge"},
                     "    frames 20\n    gravity 1\n    bounce 4\n"));
    write_file(root / "missiles.txt", kinds("missile", {"EMBER", "LIGHT_SPARK"},
                                            "    width 4\n    height 4\n"
                                            "    gravity\n    damage 2 fire\n"));
    write_file(root / "items.txt",
               kinds("item", {"OLD_KEY", "GOLD_COIN"}, "    value 1\n") + "item RING_REAPER:\n    equip_pos RING\n");
    write_file(root / "monsters/other.txt", "width 16\nheight 16\non init:\n    hp = arg\non update:\n"
                                            "    if apply_gravity():\n        walk_without_falling()\n");
    return root;
}

// 12 × 8 cells: walls left and right, a floor, a ledge, a pool and a ceiling strip.
std::shared_ptr<Level> make_level()
{
    static const char* const rows[] = {
        "############", "#..........#", "#...####...#", "#..........#",
        "#.......####", "#~~~.......#", "#~~~..#....#", "############",
    };
    tile_map_contents m;
    m.tileset = "cells";
    m.width = 12;
    m.height = 8;
    for (const char* row : rows)
        for (const char* c = row; *c != 0; ++c) {
            tile_map_cell cell;
            if (*c == '#')
                cell.solidity = 15;
            if (*c == '~')
                cell.tile_flags = 1;
            m.cells.push_back(cell);
        }
    tileset_contents t;
    t.tile_width = 32;
    t.tile_height = 32;
    auto level = std::make_shared<Level>();
    level->primary_map = std::make_shared<TileMap>("cells", std::move(m), TileSet::make("cells", t));
    return level;
}

bool opens_windows(const std::string& text)
{
    for (const char* name : {"story_box", "play_cutscene", "end_game", "buy_menu", "sell_menu"})
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace fuzz_monster_desc

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_monster_desc;
    static const boost::filesystem::path root = [] {
        corvane::set_console_level(corvane::log_level::none);
        auto r = make_archive();
        corvane::fs::resource_archive.clear();
        corvane::fs::resource_archive.add_dir_archive(r.string());
        return r;
    }();
    static const std::shared_ptr<Level> level = make_level();
    // Each input is read in a frame of its own: what one frame may read is
    // the budget's, not the sum of every input before it.
    corvane::data_budget::reset();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (opens_windows(text))
        return 0;
    // Each input reads as in a tick of its own.
    corvane::data_budget::reset();
    write_file(root / "monsters/fuzz.txt", text);
    reset_monster_descriptions();
    game::reset();
    game::set_current_level(level);
    {
#ifdef MONSTER_DESC_LSAN
        __lsan::ScopedDisabler no_leak_checks;
#endif
        step_limit limit(20000);
        game::create_player(200, 160, 2);
        try {
            game::add_object(create_monster(100, 100, "fuzz", value(3)));
        } catch (const std::exception&) {
            // The init event failed beyond the monster (a missing kind it emits).
        }
        for (int t = 1; t <= 50; ++t) {
            game::state().frame = t;
            game::for_each_entity(game::state().entities, [](entity& e) {
                if (!e.alive())
                    return;
                e.preupdate();
                try {
                    e.update();
                } catch (const std::exception&) {
                }
            });
            game::state().entities.erase_dead();
            game::state().spatial.erase_dead();
        }
        game::reset();
    }
    reset_monster_descriptions();
    return 0;
}
