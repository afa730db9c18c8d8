#pragma once
// Fixtures of the running game's tests: plain tilesets and room maps made cell
// by cell, a player whose updates are counted, an audio driver that plays
// nothing (so that loading a sound shows in the debug log as "Loading sound
// file (NAME)..."), and a fixture that mounts a folder archive with the game
// state, the level and item caches, the game script, the shell hooks, the
// settings and the audio reset around each test.

#include "description_text.hpp"
#include "files.hpp"
#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "log_capture.hpp"
#include "world_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/shell_hooks.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/font_cache.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin::test {

// Makes the game's record some `bytes` larger within the game's bounds, in
// what a level change keeps: game flags named as long as the game keeps names
// (about 264 bytes a flag, at most about 4.3 MB in all).
inline void grow_record(std::size_t bytes)
{
    for (std::size_t grown = 0, i = 0; grown < bytes; grown += max_kept_name_bytes + 8, ++i) {
        std::string name = std::to_string(i);
        name.resize(max_kept_name_bytes, 'g');
        game::game_flag(name) = 1;
        EXPECT_EQ(game::state().game_flags.count(name), 1u) << "more than the game's flags";
    }
}

// A version-1 tileset of size × size tiles, tile k all colours[k] (0xTTRRGGBB).
inline std::string plain_tileset(const std::vector<std::uint32_t>& colours, int size = 32)
{
    corvane::test::bytes b;
    b.i32(1).i32(size).i32(size).i32(std::int32_t(colours.size()));
    for (const std::uint32_t c : colours)
        for (int i = 0; i < size * size; ++i)
            b.u32(c);
    b.i32(std::int32_t(colours.size()));
    for (std::size_t k = 0; k < colours.size(); ++k)
        b.u16(std::uint16_t(k)).i32(1).u16(std::uint16_t(k + 1)).u8(0);
    return b;
}

// What one cell of a room map holds: layer 0 shows tile `tile` (-1 none).
struct room_cell {
    int tile = 0;
    int code = 0;
    int flags = 0;
};

// A map file of w × h cells over the tileset.
inline std::string room_map(const std::string& tileset, int w, int h, const std::function<room_cell(int, int)>& cell)
{
    return corvane::test::map_bytes(tileset, w, h, [&](int c, int r) {
        const room_cell x = cell(c, r);
        tile_map_cell out;
        out.layers = {std::uint16_t(x.tile + 1), 0, 0, 0};
        out.map_code = std::uint8_t(x.code);
        out.tile_flags = std::uint8_t(x.flags);
        return out;
    });
}

// A map of tile 0 whose cells at the listed places carry map codes.
struct coded_cell {
    int c, r, code;
};
inline std::string coded_map(const std::string& tileset, int w, int h, const std::vector<coded_cell>& codes)
{
    return room_map(tileset, w, h, [&](int c, int r) {
        room_cell x;
        for (const coded_cell& k : codes)
            if (k.c == c && k.r == r)
                x.code = k.code;
        return x;
    });
}

// The monsters of that name in the world.
inline int monsters_named(const std::string& name)
{
    int n = 0;
    for (const entity_ref& e : game::all_objects())
        if (const auto m = view_monster(*e); m && m->name == name)
            ++n;
    return n;
}

// A heroine whose updates are counted (and may act).
class counted_player : public Player {
public:
    using Player::Player;
    void update() override
    {
        ++updates;
        if (on_update)
            on_update(*this);
    }
    int updates = 0;
    std::function<void(counted_player&)> on_update;
};

// Makes a counted player at pixel (x, y) the game's player.
inline object_ref<counted_player> make_counted_player(int x, int y)
{
    object_ref<counted_player> p(new counted_player(x, y, 2));
    game::state().player = p;
    game::add_object(p);
    return p;
}

// An audio driver that never gets to play: the game's sounds are missing
// from the test archive, so each play stops at reading its file.
class silent_driver : public audio::device_impl {
public:
    audio::stream_ptr create_stream(std::unique_ptr<audio::source>) override
    {
        throw std::logic_error("the silent driver plays nothing");
    }
};

// Opens the silent driver with sound effects on.
inline void open_silent_audio()
{
    audio_device().open(std::make_unique<silent_driver>());
    effects_enabled() = true;
}

// The names of the sounds whose loading the log shows, in order.
inline std::vector<std::string> sounds_loaded(const corvane::test::log_capture& log)
{
    std::vector<std::string> names;
    const std::string mark = "Loading sound file (";
    for (const std::string& text : log.texts())
        if (text.rfind(mark, 0) == 0)
            names.push_back(text.substr(mark.size(), text.find(')') - mark.size()));
    return names;
}

// Writes a case's archive members with put(name, text); its area
// "areas/cave.txt" (or `no_area` when the case has none) gets the room's
// lines after its own.
template <typename Put>
void put_case_files(Put&& put, const std::vector<std::pair<std::string, std::string>>& files,
                    const std::string& room_lines, const std::string& no_area = "")
{
    std::string area = no_area;
    for (const auto& [name, text] : files) {
        if (name == "areas/cave.txt")
            area = text;
        else
            put(name, text);
    }
    put("areas/cave.txt", area + room_lines);
}

// The game state, the budgets of what the data costs, the caches of fonts,
// levels, items, the game script and the films' failures, the shell hooks,
// audio, input and the settings as at program start.
inline void reset_running_game()
{
    data_budget::reset();
    cached_base::reset_budget();
    game::reset();
    clear_font_cache();
    reset_level_caches();
    reset_item_data();
    game::reset_game_script();
    forget_failed_cutscenes();
    reset_shell_hooks();
    reset_audio_state();
    reset_input_state();
    config::reset();
    reset_user_data_dir();
}

// Leaves the actions as an event pump during which these were pressed and
// released again: pressed this tick, no longer held (so that no menu opened
// in the tick sees them repeat).
inline void press(std::initializer_list<input_action> actions)
{
    begin_input_pump();
    for (const input_action a : actions) {
        set_action_source(a, 1, false);
        set_action_source(a, 1, true);
        set_action_source(a, 1, false);
    }
    end_input_pump();
}

// The running game's state and caches fresh around each test, a folder
// archive with tileset "t" (tile 0 grey, 1 green, 2 blue), and the settings
// file in the test's folder.
class play_test : public ::testing::Test {
protected:
    play_test()
    {
        reset_all();
        set_user_data_dir(boost::filesystem::current_path());
        game.put("tilesets/t.quorvin_tileset", plain_tileset({0x00808080, 0x0000C000, 0x000000C0}));
        game.put("fonts/VeraSeBd.ttf",
                 corvane::test::read_file("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf"));
    }
    ~play_test() override { reset_all(); }

    static void reset_all() { reset_running_game(); }

    // Writes area `name` with the text.
    void area(const std::string& name, const std::string& text) { game.put("areas/" + name + ".txt", text); }
    void map(const std::string& name, const std::string& bytes) { game.put("maps/" + name + ".quorvin_map", bytes); }

    // The lines logged at info level that start with "trace ".
    std::vector<std::string> traces() const { return log.after("trace "); }
    // The texts logged at error level.
    std::vector<std::string> errors() const { return log.texts_from(int(log_level::error)); }

    corvane::test::game_archive game;
    corvane::test::log_capture log;
};

} // namespace corvane::quorvin::test
