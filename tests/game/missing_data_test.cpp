// What the data cannot give, asked for by name: each kind (a sound, a song, a
// tileset, a tile map, a monster description, a film, a missile or particle
// kind, an item, the completed game's marker), missing or damaged, asked for
// three times by the engine of its own accord, by a film and by a script.
// Whatever asks, nothing reaches the engine's caller; the failure is told in
// one line (or, where it is the asking script's error, in the script's one
// line); what was asked for is left out and the film or script that asked
// goes on; and a damaged file the data holds is never read again: a good file
// put in its place afterwards is not seen, whatever order the names come in.
// A name the data does not hold is looked up each time and read never.

#include "counting_archive.hpp"
#include "film_test_support.hpp"
#include "game_script_support.hpp"
#include "game_test_support.hpp"
#include "held_bytes.hpp"
#include "log_capture.hpp"
#include "minimap_test_support.hpp"
#include "movement_test_support.hpp"
#include "play_test_support.hpp"

#include "../ui/ui_run_support.hpp"

#include "../audio/audio_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/inventory_menus.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/ui/runner.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Text that cannot be decoded: UTF-16 with an unpaired surrogate.
const std::string undecodable("\xFE\xFF\xDC\x00", 4);

// Asks three times: each ask is left out and throws nothing, and the
// warnings and errors told in all hold `told`, in order.
void expect_left_out_three_times(const std::function<bool()>& ask, const std::vector<std::string>& told)
{
    corvane::test::log_capture sink{int(log_level::warning)};
    for (int i = 0; i < 3; ++i) {
        bool left_out = false;
        EXPECT_NO_THROW(left_out = ask()) << "ask " << i;
        EXPECT_TRUE(left_out) << "ask " << i;
    }
    const std::vector<std::string> lines = sink.texts();
    EXPECT_EQ(lines.size(), told.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < std::min(lines.size(), told.size()); ++i)
        EXPECT_THAT(lines[i], HasSubstr(told[i]));
}

class MissingData : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        root_ = boost::filesystem::current_path();
        reset();
    }

    void TearDown() override
    {
        reset();
        data_budget::reset();
        ui_run_test::TearDown();
    }

    void reset()
    {
        game::reset();
        reset_level_caches();
        reset_item_data();
        reset_monster_descriptions();
        reset_missile_table();
        reset_particle_types();
        forget_failed_cutscenes();
        clear_tile_caches();
        reset_minimap_cache();
        reset_audio_state();
        forget_all_told_places();
    }

    void put(const std::string& name, const std::string& bytes) { corvane::test::write_file(root_ / name, bytes); }
    void remove(const std::string& name) { boost::filesystem::remove(root_ / name); }

    // The world every case asks in: a level, the kind tables, audio open with
    // both kinds on.
    void fresh_world()
    {
        reset();
        put("tilesets/t.quorvin_tileset", corvane::test::tileset_bytes(4, 32, 32, false));
        put("missiles.txt", "missile BOLT:\n    width 4\n    height 4\n");
        put("particles.txt", "particle spark:\n    frames 100\n");
        put("items.txt", "item POTION:\n    value 4\n");
        put("monsters/walker.txt", "width 8\nheight 8\non init:\n    hp = 50\n");
        enter_rows({"..........", "..........", "..........", ".........."});
        started = 0;
        audio_device().open(std::make_unique<audio::testing::counting_driver>(started));
        effects_enabled() = true;
        music_enabled() = true;
    }

    // A monster whose update runs the lines, then sets aux0 to 1; its update
    // is run once. Whether its script went on to the end.
    static bool monster_script(const std::string& lines)
    {
        // One kind for each script: its failure is told once for the kind.
        const std::string name = "asker" + std::to_string(std::hash<std::string>{}(lines) % 100000);
        corvane::test::write_file(boost::filesystem::current_path() / ("monsters/" + name + ".txt"),
                                  "width 8\nheight 8\non update:\n" + lines + "    aux0 = 1\n");
        const entity_ref m = create_monster(100, 64, name, value());
        game::add_object(m);
        m->update();
        return view_monster(*m)->aux0.to_int() == 1;
    }

    static int particles()
    {
        int n = 0;
        for (const entity_ref& e : game::all_objects())
            n += view_particle(*e).has_value();
        return n;
    }

    static int missiles()
    {
        int n = 0;
        for (const entity_ref& e : game::all_objects())
            n += dynamic_cast<Missile*>(e.get()) != nullptr;
        return n;
    }

    boost::filesystem::path root_;
    int started = 0;
};

TEST_F(MissingData, EachKindMissingOrDamagedIsLeftOutToldOnceAndNotReadAgainWhoeverAsks)
{
    struct row {
        const char* kind;
        const char* fault;
        const char* asker;
        // The member that is missing or damaged.
        std::string file;
        // Its damaged bytes; none for a missing file.
        std::optional<std::string> damaged;
        // A good file of its kind, put in its place after the asks; none
        // when the rule does not apply (a table read once).
        std::optional<std::string> good;
        // One ask; true when it was left out (and the film or script that
        // asked went on, where it should).
        std::function<bool()> ask;
        // The lines told in all, each holding these texts, in order.
        std::vector<std::string> told;
    };
    const std::string opus = audio::testing::fixture("square_4800.opus");
    const std::string module = audio::testing::fixture("loop.it");
    const std::string tileset = corvane::test::tileset_bytes(1, 32, 32, false);
    const std::string desc = "width 8\nheight 8\n";
    const std::string missing_sound = "Unable to find file 'sounds/boom.opus'.";
    // The decoder tells its own fault first.
    const std::vector<std::string> damaged_sound = {"OP_E", "Not an opus file. (file 'sounds/boom.opus')"};
    const std::string missing_song = "Unable to find file 'music/song.it'.";
    const auto sound_unheard = [this] { return started == 0; };
    // Asks of the engine's own: a positional effect, the room's music, a
    // sprite, the title's map, the heroine's shadow, the intro, a spell's
    // missile, a creature's blood, the end's marker.
    const auto engine_sound = [&] {
        game::play_sound_at(get_sound("boom"), 320, 240, 255);
        return sound_unheard();
    };
    const auto engine_song = [&] {
        // Each in a tick of its own: one song starts a tick.
        update_audio();
        stop_music();
        play_music(get_music("song"));
        return sound_unheard();
    };
    const auto film_sound = [&] {
        return corvane::test::last_film_line("play_sound boom\nset_text [After]\n") == "After" && sound_unheard();
    };
    const auto film_song = [&] {
        return corvane::test::last_film_line("play_music song\nset_text [After]\n") == "After" && sound_unheard();
    };
    const auto script_sound = [&] { return monster_script("    play_sound(\"boom\")\n") && sound_unheard(); };
    const auto engine_tileset = [] {
        appearance look("gone", 0, 0);
        return look.tile() == nullptr;
    };
    const auto film_tileset = [] {
        return corvane::test::last_film_line("create a 10 10 gone 0\nadvance\nset_text [After]\n") == "After";
    };
    const auto script_tileset = [] {
        // A corpse of a tileset that names nothing is made, invisible.
        game::game_flag("after") = 0;
        run_game_script_guarded("create_corpse(10, 10, -1, 0, 0, \"gone\", 0)\n$after = 1\n", "update");
        for (const entity_ref& e : game::all_objects())
            e->draw_subpixel(draw_context::of_game(0));
        game::clear_entities();
        return game::game_flag("after") == 1;
    };
    const auto engine_map = [] { return get_tile_map("gone")->width() == 0; };
    const auto engine_monster = [] {
        game::game_flag("player_shadow") = 100;
        game::create_player(100, 64, 2);
        const bool alone = game::all_objects().size() == 1;
        game::clear_entities();
        return alone;
    };
    const auto script_monster = [] {
        game::game_flag("after") = 0;
        run_game_script_guarded("create_monster(10, 10, \"gone\")\n$after = 1\n", "update");
        return game::all_objects().empty() && game::game_flag("after") == 0;
    };
    const auto engine_film = [] {
        play_own_cutscene("gone");
        return true;
    };
    const auto script_film = [] {
        game::game_flag("after") = 0;
        run_game_script_guarded("play_cutscene(\"gone\")\n$after = 1\n", "update");
        return game::game_flag("after") == 0;
    };
    const auto engine_missile = [] {
        return !Missile::launch("SNOWBALL", 100, 64, 4, 0, 0, 0, 1) && missiles() == 0 &&
               !make_known_missile("SNOWBALL", 100, 64, 4, 0, 0);
    };
    const auto script_missile = [] {
        return !monster_script("    launch_missile(\"SNOWBALL\", 0, 0, 4, 0)\n") && missiles() == 0;
    };
    const auto engine_particle = [] {
        const entity_ref hurt = create_monster(100, 64, "walker", value());
        game::add_object(hurt);
        hurt->take_damage(1, damage_type::physical);
        const bool none = particles() == 0 && hurt->alive();
        game::clear_entities();
        return none;
    };
    const auto script_particle = [] {
        return !monster_script("    self.emit_particle(\"blood\", 0, 0, 0, 0)\n") && particles() == 0;
    };
    const auto script_shop = [] {
        // The shop's coin: the script that opens the shop is told, and no shop opens.
        game::player_inventory().add(item_index("POTION"), 1);
        game::game_flag("after") = 0;
        run_game_script_guarded("n = sell_menu()\n$after = 1\n", "update");
        return game::game_flag("after") == 0;
    };
    const auto script_item = [] {
        game::game_flag("after") = 0;
        run_game_script_guarded("n = player_has(\"NOPE\")\n$after = 1\n", "update");
        return game::game_flag("after") == 0;
    };
    // The room's minimap drawn, and another that names nothing, in turn: the
    // one remembered is not looked up again when the other comes between.
    const auto minimap = [&](const std::function<void(const std::string&)>& show) {
        put("minimaps/gone.txt", "0 0 9 9\n");
        for (const char* name : {"gone", "other"}) {
            show(name);
            game::minimap().draw();
        }
        return cached_minimap_count() == 0;
    };
    const auto engine_minimap = [&] { return minimap([](const std::string& n) { game::minimap().set_room(n, 0); }); };
    const auto script_minimap = [&] {
        return minimap([](const std::string& n) {
            game::game_flag("after") = 0;
            run_game_script_guarded("set_room(\"" + n + "\", 0)\n$after = 1\n", "update");
            EXPECT_EQ(game::game_flag("after"), 1);
        });
    };
    const std::string good_minimap = bmp_file(10, std::vector<std::uint32_t>(100, 0x00ff00));
    const auto engine_marker = [&] {
        game::state().game_over = false;
        run_game_script_guarded("end_game()\n", "update");
        return game::state().game_over && !boost::filesystem::exists(root_ / "completed.txt");
    };
    const std::vector<row> rows = {
        {"sound", "missing", "engine", "sounds/boom.opus", {}, opus, engine_sound, {missing_sound}},
        {"sound", "damaged", "engine", "sounds/boom.opus", "garbage", opus, engine_sound, damaged_sound},
        {"sound", "missing", "film", "sounds/boom.opus", {}, opus, film_sound, {missing_sound}},
        {"sound", "damaged", "film", "sounds/boom.opus", "", opus, film_sound, damaged_sound},
        {"sound", "missing", "script", "sounds/boom.opus", {}, opus, script_sound, {missing_sound}},
        {"sound", "damaged", "script", "sounds/boom.opus", std::string(3000, '\x55'), opus, script_sound,
         damaged_sound},
        {"song", "missing", "engine", "music/song.it", {}, module, engine_song, {missing_song}},
        {"song", "damaged", "engine", "music/song.it", "not a module", module, engine_song, {"(file 'music/song.it')"}},
        {"song", "missing", "film", "music/song.it", {}, module, film_song, {missing_song}},
        {"song",
         "damaged",
         "film",
         "music/song.it",
         std::string(3000, '\x7f'),
         module,
         film_song,
         {"(file 'music/song.it')"}},
        {"tileset",
         "missing",
         "engine",
         "tilesets/gone.quorvin_tileset",
         {},
         tileset,
         engine_tileset,
         {"Unable to find file 'tilesets/gone.quorvin_tileset'."}},
        {"tileset", "damaged", "engine", "tilesets/gone.quorvin_tileset", "XXXX", tileset, engine_tileset, {"'gone'"}},
        {"tileset",
         "missing",
         "film",
         "tilesets/gone.quorvin_tileset",
         {},
         tileset,
         film_tileset,
         {"Unable to find file 'tilesets/gone.quorvin_tileset'."}},
        {"tileset", "damaged", "script", "tilesets/gone.quorvin_tileset", "XXXX", tileset, script_tileset, {"'gone'"}},
        {"tile map",
         "missing",
         "engine",
         "maps/gone.quorvin_map",
         {},
         {},
         engine_map,
         {"Unable to find file 'maps/gone.quorvin_map'."}},
        {"tile map", "damaged", "engine", "maps/gone.quorvin_map", "XXXX", {}, engine_map, {"'gone'"}},
        {"monster description",
         "missing",
         "engine",
         "monsters/cre0704b.txt",
         {},
         desc,
         engine_monster,
         {"Monster 'cre0704b' left out: Unable to find file 'monsters/cre0704b.txt'."}},
        {"monster description",
         "damaged",
         "engine",
         "monsters/cre0704b.txt",
         undecodable,
         desc,
         engine_monster,
         {"Monster 'cre0704b' left out: corvane::data_error: Invalid UTF-16 text"}},
        // The script's own error, as a script naming a kind that does not exist.
        {"monster description",
         "missing",
         "script",
         "monsters/gone.txt",
         {},
         desc,
         script_monster,
         {"monsters/gone.txt"}},
        {"monster description",
         "damaged",
         "script",
         "monsters/gone.txt",
         undecodable,
         desc,
         script_monster,
         {"Invalid UTF-16 text"}},
        {"film",
         "missing",
         "engine",
         "cutscenes/gone.txt",
         {},
         "set_text [Hi]\n",
         engine_film,
         {"Cutscene 'gone' left out: Unable to find file 'cutscenes/gone.txt'."}},
        {"film",
         "damaged",
         "engine",
         "cutscenes/gone.txt",
         undecodable,
         "set_text [Hi]\n",
         engine_film,
         {"Cutscene 'gone' left out: corvane::data_error: Invalid UTF-16 text"}},
        {"film", "missing", "script", "cutscenes/gone.txt", {}, "set_text [Hi]\n", script_film, {"cutscenes/gone.txt"}},
        {"film",
         "damaged",
         "script",
         "cutscenes/gone.txt",
         undecodable,
         "set_text [Hi]\n",
         script_film,
         {"Invalid UTF-16 text"}},
        // Table entries: the table is read once, whatever its file holds.
        {"missile kind",
         "missing",
         "engine",
         "missiles.txt",
         "missile BOLT:\n    width 4\n",
         {},
         engine_missile,
         {"Missile kind 'SNOWBALL' is not in missiles.txt: not launched"}},
        {"missile kind",
         "damaged",
         "engine",
         "missiles.txt",
         undecodable,
         {},
         engine_missile,
         {"(file 'missiles.txt')", "Missile kind 'SNOWBALL' is not in missiles.txt: not launched"}},
        {"missile kind",
         "missing",
         "script",
         "missiles.txt",
         "missile BOLT:\n    width 4\n",
         {},
         script_missile,
         {"Illegal missile name: 'SNOWBALL'"}},
        {"particle kind",
         "missing",
         "engine",
         "particles.txt",
         "particle spark:\n    frames 9\n",
         {},
         engine_particle,
         {"Particle kind 'blood' is not in particles.txt: not made"}},
        {"particle kind",
         "damaged",
         "engine",
         "particles.txt",
         undecodable,
         {},
         engine_particle,
         {"(file 'particles.txt')", "Particle kind 'blood' is not in particles.txt: not made"}},
        {"particle kind",
         "missing",
         "script",
         "particles.txt",
         "particle spark:\n    frames 9\n",
         {},
         script_particle,
         {"Illegal particle type: 'blood'"}},
        {"item",
         "missing",
         "script",
         "items.txt",
         "item POTION:\n    value 4\n",
         {},
         script_item,
         {"Illegal item name: 'NOPE'"}},
        {"marker",
         "missing",
         "engine",
         "completed.txt",
         {},
         {},
         engine_marker,
         {"The completed game's marker is left out: Unable to find file 'completed.txt'."}},
        {"minimap",
         "missing",
         "engine",
         "minimaps/gone.bmp",
         {},
         good_minimap,
         engine_minimap,
         {"Unable to load minimap 'gone': Unable to find file 'minimaps/gone.bmp'.",
          "Unable to load minimap 'other': Unable to find file 'minimaps/other.bmp'."}},
        {"minimap",
         "damaged",
         "script",
         "minimaps/gone.bmp",
         "BMXX",
         good_minimap,
         script_minimap,
         {"Unable to load minimap 'gone'", "Unable to load minimap 'other'"}},
        // Last: on a game without the fix a window would wait here.
        {"item",
         "missing",
         "script's shop",
         "items.txt",
         "item POTION:\n    value 4\n",
         {},
         script_shop,
         {"Illegal item name: 'GOLD_COIN'"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + ", " + r.fault + ", asked by the " + r.asker);
        fresh_world();
        set_user_data_dir(root_);
        if (r.damaged)
            put(r.file, *r.damaged);
        else
            remove(r.file);
        expect_left_out_three_times(r.ask, r.told);
        // A missing file is no failure the data holds: nothing is remembered.
        if (r.good && r.damaged) {
            put(r.file, *r.good);
            corvane::test::log_capture sink{int(log_level::warning)};
            bool left_out = false;
            EXPECT_NO_THROW(left_out = r.ask());
            EXPECT_TRUE(left_out) << "the good file was read: the failure was not remembered";
            EXPECT_THAT(sink.texts(), ::testing::IsEmpty()) << "told again";
        }
        remove(r.file);
        game::clear_world();
        close_audio();
    }
}

// What a script or the engine needs at once, whose read waits (past what one
// frame may read, the hang guard, in a draw, where no frame can hold the
// world: what the game's state needs never waits for the tick's budget, and
// elsewhere holds the world past the guard), asked for three times by the
// engine of its own accord
// or by a script: left out this time, as a missing one is (the script's
// error, told in its one line; the engine goes without it, told once what it
// left out), and nothing remembered: at the next tick the next ask reads it
// and it works, whatever that tick's budget has left. (A film's waits: AFilmsTextWaitsOnlyPastTheHangLine here, and
// the level lines' in cutscene_test.cpp.)
TEST_F(MissingData, EachKindWhoseReadWaitsIsLeftOutThisTimeAndReadAtALaterAsk)
{
    struct row {
        const char* kind;
        const char* asker;
        // The member read.
        std::string file;
        std::string bytes;
        // One ask while the read waits; true when it was left out (and the
        // film or script that asked went on, where it should).
        std::function<bool()> ask;
        // One ask once the budget allows; true when it came.
        std::function<bool()> later;
        // The lines told in all while it waits, each holding this text.
        std::vector<std::string> told;
    };
    const auto shadow_made = [] {
        game::game_flag("player_shadow") = 100;
        game::create_player(100, 64, 2);
        const bool made = game::all_objects().size() == 2;
        game::clear_entities();
        return made;
    };
    const auto script_monster = [](bool waits) {
        game::game_flag("after") = 0;
        run_game_script_guarded("create_monster(10, 10, \"shade\")\n$after = 1\n", "update");
        const bool made = game::all_objects().size() == 1 && game::game_flag("after") == 1;
        game::clear_entities();
        return waits ? game::all_objects().empty() && game::game_flag("after") == 0 : made;
    };
    const std::string vale_map = corvane::test::map_bytes("t", 20, 15, [](int, int) {
        return corvane::test::cell_of({1, 0, 0, 0});
    });
    const auto engine_blood = [] {
        const entity_ref hurt = create_monster(100, 64, "walker", value());
        game::add_object(hurt);
        hurt->take_damage(1, damage_type::physical);
        const bool bled = particles() > 0;
        game::clear_entities();
        return bled;
    };
    const std::vector<row> rows = {
        // The heroine's shadow.
        {"monster description",
         "engine",
         "monsters/cre0704b.txt",
         "width 8\nheight 8\n",
         [&] { return !shadow_made(); },
         shadow_made,
         {"Monster 'cre0704b' left out this time: monsters/cre0704b.txt waits: this frame has read as much as one "
          "frame may"}},
        {"monster description",
         "script",
         "monsters/shade.txt",
         "width 8\nheight 8\n",
         [&] { return script_monster(true); },
         [&] { return script_monster(false); },
         {"Script error (t.txt line 1, event 'update'): corvane::data_waits: monsters/shade.txt waits: this frame "
          "has read as much as one frame may"}},
        {"tile map",
         "engine",
         "maps/vale.quorvin_map",
         vale_map,
         [] { return get_tile_map("vale")->width_px() == 0; },
         [] { return get_tile_map("vale")->width_px() == 20 * 32; },
         {}},
        {"missile kinds",
         "engine",
         "missiles.txt",
         "missile BOLT:\n    width 4\n    height 4\n",
         [] { return !Missile::launch("BOLT", 100, 64, 4, 0, 0, 0, 1) && missiles() == 0; },
         [] { return Missile::launch("BOLT", 100, 64, 4, 0, 0, 0, 1) && missiles() == 1; },
         {"Missile kind 'BOLT' left out this time: missiles.txt waits: this frame has read as much as one frame "
          "may"}},
        {"particle kinds",
         "engine",
         "particles.txt",
         "particle blood:\n    frames 100\n",
         [&] { return !engine_blood(); },
         engine_blood,
         {"Particle kind 'blood' left out this time: particles.txt waits: this frame has read as much as one frame "
          "may"}},
        {"items",
         "script",
         "items.txt",
         "item POTION:\n    value 4\n",
         [] {
             game::game_flag("after") = 0;
             run_game_script_guarded("n = player_has(\"POTION\")\n$after = 1\n", "update");
             return game::game_flag("after") == 0;
         },
         [] { return item_count() == 1; },
         {"Script error (t.txt line 1, event 'update'): corvane::data_waits: items.txt waits"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + ", asked by the " + r.asker);
        fresh_world();
        put("maps/vale.quorvin_map", vale_map);
        put(r.file, r.bytes);
        // What the world needs besides is read; then the frame has read as
        // much as it may.
        get_monster_desc("walker");
        data_budget::new_frame();
        data_budget::charge(1);
        data_budget::set_hang_guard(1);
        {
            const frame_drawing drawing;
            expect_left_out_three_times(r.ask, r.told);
        }
        // At the next frame it is read, however spent the tick's budget is.
        data_budget::reset();
        data_budget::set_tick_budget(1);
        data_budget::new_frame();
        data_budget::charge(1);
        bool came = false;
        EXPECT_NO_THROW(came = r.later());
        EXPECT_TRUE(came) << "not remembered as failed";
        EXPECT_GT(data_budget::spent(), data_budget::tick_budget()) << "read past the tick's budget";
        game::clear_world();
        close_audio();
    }
}

// What is only seen or heard whose read waits for the data's memory (what
// is in use fills the guard, and only what goes out of use frees it, which
// may be never): left out at every ask, three frames in a row, and told once
// by name; once the room in use goes out of use, the next ask reads it.
TEST_F(MissingData, APictureOrASoundWaitingForTheDatasMemoryIsToldOnceByName)
{
    struct row {
        const char* kind;
        std::string file;
        std::string bytes;
        // One ask in a frame of its own; true when what was asked for was
        // left out.
        std::function<bool()> ask;
        // One ask once there is room; true when it came.
        std::function<bool()> later;
        std::string told;
    };
    const std::string full = "the memory of the game's data is full";
    std::shared_ptr<TileSet> shown;
    const auto glow_bytes = [&shown] {
        shown->draw_image_whole(0, 0, 1, glow_colour_mode, 255);
        return shown->kept_bytes();
    };
    std::size_t without_glow = 0;
    const std::vector<row> rows = {
        {"a sprite's sheet drawn", "tilesets/boss.quorvin_tileset", corvane::test::tileset_bytes(4, 32, 32, false),
         [] { return get_tileset("boss", read_need::shown)->waiting(); },
         [] { return get_tileset("boss", read_need::shown)->size() == 4; },
         "Tileset 'boss' waits: " + full + "; it is drawn as nothing until it is read"},
        {"an image's glow", "tilesets/glowing.quorvin_tileset", corvane::test::tileset_bytes(4, 32, 32, false),
         [&] { return glow_bytes() == without_glow; }, [&] { return glow_bytes() > without_glow; },
         "Glow of image 1 of tileset 'glowing' waits: " + full +
             "; drawn with its glow, the image shows nothing until the glow is made"},
        {"a minimap", "minimaps/vale.bmp", bmp_file(20, two_rooms()),
         [] { return cached_minimap("vale")->rooms.empty(); }, [] { return cached_minimap("vale")->rooms.size() == 2; },
         "Minimap 'vale' waits: " + full + "; it is drawn as nothing until it is read"},
        {"a sound effect", "sounds/thud.opus", audio::testing::fixture("square_4800.opus"),
         [this] {
             const int before = started;
             update_audio();
             get_sound("thud")->play(255, 255);
             return started == before;
         },
         [this] {
             const int before = started;
             update_audio();
             return started == before + 3;
         },
         "Sound effect 'thud' waits: " + full + "; it is heard once what is in use leaves it room"},
        {"a song", "music/cave.it", audio::testing::fixture("loop.it"),
         [this] {
             const int before = started;
             update_audio();
             play_music(get_music("cave"));
             return started == before;
         },
         [this] {
             const int before = started;
             update_audio();
             return started == before + 1;
         },
         "Music 'cave' waits: " + full + "; it is played once what is in use leaves it room"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        fresh_world();
        put(r.file, r.bytes);
        put("minimaps/vale.txt", "0 0 9 9\n10 0 19 9\n");
        put("tilesets/glowing.quorvin_tileset", corvane::test::tileset_bytes(4, 32, 32, false));
        shown = get_tileset("glowing");
        without_glow = shown->kept_bytes();
        // The room in use fills the guard.
        corvane::test::held_bytes room(data_budget::memory_guard());
        expect_left_out_three_times(
            [&r] {
                data_budget::new_frame();
                return r.ask();
            },
            {r.told});
        room.busy = false;
        data_budget::new_frame();
        corvane::test::log_capture sink{int(log_level::warning)};
        bool came = false;
        EXPECT_NO_THROW(came = r.later());
        EXPECT_TRUE(came) << "not remembered as failed";
        EXPECT_THAT(sink.texts(), ::testing::IsEmpty());
        shown.reset();
        game::clear_world();
        close_audio();
    }
}

// A film's text is what the game's state needs: read whatever the tick has
// read; past the hang guard a script's film holds the world for a frame and
// plays. It waits only past the data's memory guard, nothing remembered; a
// film the engine starts (the title's, the intro) is read at
// the next frame, the screen below (the title) shown meanwhile; one whose
// wait cannot end (the data's memory guard reached) is told once, left out
// this time and played at a later start.
TEST_F(MissingData, AFilmsTextWaitsOnlyPastTheHangGuard)
{
    fresh_world();
    // A fault of its own shows that it played.
    put("cutscenes/short.txt", "bogus\n");
    const std::string played = "unknown cutscene command 'bogus'";
    corvane::test::log_capture sink{int(log_level::error)};
    const auto told_anew = [&sink] {
        sink.clear();
        forget_all_told_places();
    };
    const auto script_film = [] {
        game::game_flag("after") = 0;
        run_game_script_guarded("play_cutscene(\"short\")\n$after = 1\n", "update");
        return game::game_flag("after") == 1;
    };

    // The tick's budget spent: read all the same.
    data_budget::set_tick_budget(1);
    data_budget::new_frame();
    data_budget::charge(1000);
    EXPECT_TRUE(script_film());
    EXPECT_THAT(sink.texts(), ElementsAre(played));
    data_budget::reset();

    // Past the hang guard: the world is held for a frame, and the film plays.
    told_anew();
    data_budget::new_frame();
    data_budget::charge(data_budget::hang_guard());
    const std::uint64_t held = held_frames();
    EXPECT_TRUE(script_film());
    EXPECT_EQ(held_frames() - held, 1u);
    EXPECT_THAT(sink.texts(), ElementsAre(played));

    // Started by the engine from the title's screen, past the hang guard or
    // not: the title shows while the read waits, never over the film.
    class title : public Interaction {
    public:
        explicit title(bool past_hang_line) : past_hang_line_(past_hang_line) {}
        void draw(std::int32_t) override { ++draws; }
        std::int32_t update() override
        {
            if (past_hang_line_)
                data_budget::charge(data_budget::hang_guard());
            const int before = draws;
            play_own_cutscene("short");
            drawn_during_start = draws - before;
            return 1;
        }
        int draws = 0;
        int drawn_during_start = 0;

    private:
        bool past_hang_line_;
    };
    for (const bool past_hang_line : {false, true}) {
        SCOPED_TRACE(past_hang_line ? "past the hang guard" : "within it");
        told_anew();
        title screen(past_hang_line);
        run_interaction(screen);
        EXPECT_THAT(sink.texts(), ElementsAre(played));
        if (past_hang_line)
            EXPECT_GE(screen.drawn_during_start, 1);
        else
            EXPECT_EQ(screen.drawn_during_start, 0);
    }

    // The data's memory full to its hard bound, with no game to end (past
    // the guard alone the film is read): left out this time, told once.
    told_anew();
    cached_base::set_budget(1);
    data_budget::set_memory_guard(1);
    data_budget::set_memory_hard_bound(1);
    play_own_cutscene("short");
    play_own_cutscene("short");
    cached_base::reset_budget();
    data_budget::reset();
    ASSERT_EQ(sink.texts().size(), 1u) << ::testing::PrintToString(sink.texts());
    EXPECT_THAT(sink.texts()[0], HasSubstr("Cutscene 'short' left out this time: "));
    EXPECT_THAT(sink.texts()[0], HasSubstr("the memory of the game's data is full"));
    sink.clear();
    play_own_cutscene("short");
    EXPECT_THAT(sink.texts(), ElementsAre(played));
}

// More damaged files of each kind than any count of recent failures would
// keep, asked for in turn, round after round: each is read once (whole, or
// its first bytes where they show the damage), whatever order the names come
// in. A name the data does not hold is read never, told
// once and not remembered: once a damaged file of that name is put in the
// data, it is read (once).
TEST_F(MissingData, EveryDamagedFileOfEachKindIsReadOnceWhateverOrderTheNamesComeIn)
{
    struct row {
        const char* kind;
        // The member of a name.
        std::function<std::string(const std::string&)> member;
        std::string damaged;
        // One ask; true when what was asked for was left out.
        std::function<bool(const std::string&)> ask;
        // Whether the ask tells the failure (else its caller does).
        bool tells;
    };
    const auto sound_unheard = [this] { return started == 0; };
    const auto thrown = [](const std::function<void()>& ask) {
        try {
            ask();
        } catch (const std::exception&) {
            return true;
        }
        return false;
    };
    const std::vector<row> rows = {
        {"sound", [](const std::string& n) { return "sounds/" + n + ".opus"; }, "garbage",
         [&](const std::string& n) {
             game::play_sound_at(get_sound(n), 320, 240, 255);
             return sound_unheard();
         },
         true},
        {"song", [](const std::string& n) { return "music/" + n + ".it"; }, "not a module",
         [&](const std::string& n) {
             update_audio();
             stop_music();
             play_music(get_music(n));
             return sound_unheard();
         },
         true},
        {"tileset", [](const std::string& n) { return "tilesets/" + n + ".quorvin_tileset"; }, "XXXX",
         [](const std::string& n) { return appearance(n, 0, 0).tile() == nullptr; }, true},
        {"tile map", [](const std::string& n) { return "maps/" + n + ".quorvin_map"; }, "XXXX",
         [](const std::string& n) { return get_tile_map(n)->width() == 0; }, true},
        {"area", [](const std::string& n) { return "areas/" + n + ".txt"; }, undecodable,
         [&](const std::string& n) { return thrown([&] { get_level(n + "/r"); }); }, false},
        {"monster description", [](const std::string& n) { return "monsters/" + n + ".txt"; }, undecodable,
         [](const std::string& n) { return find_monster_desc(n) == nullptr; }, true},
        {"film", [](const std::string& n) { return "cutscenes/" + n + ".txt"; }, undecodable,
         [](const std::string& n) {
             play_own_cutscene(n);
             return true;
         },
         true},
        {"minimap", [](const std::string& n) { return "minimaps/" + n + ".bmp"; }, "BMXX",
         [](const std::string& n) { return cached_minimap(n)->rooms.empty() && cached_minimap_count() == 0; }, true},
    };
    constexpr int files = 65;
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        fresh_world();
        const auto data = std::make_shared<corvane::test::counting_archive>(root_.string());
        fs::resource_archive.clear();
        fs::resource_archive.add_archive(data);
        corvane::test::log_capture sink{int(log_level::warning)};
        // First a name the data does not hold, while every place is free to tell it.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(r.ask("gone"));
        // Its reads, whole or of its first bytes alone.
        const auto reads = [&](const std::string& n) {
            return data->reads(r.member(n)) + data->head_reads(r.member(n));
        };
        EXPECT_EQ(reads("gone"), 0);
        if (r.tells) {
            EXPECT_EQ(sink.count("gone"), 1) << ::testing::PrintToString(sink.texts());
        }
        put(r.member("gone"), r.damaged);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(r.ask("gone"));
        EXPECT_EQ(reads("gone"), 1) << "the name was remembered while the data did not hold it";

        for (int i = 0; i < files; ++i)
            put(r.member("d" + std::to_string(i)), r.damaged);
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < files; ++i) {
                bool left_out = false;
                EXPECT_NO_THROW(left_out = r.ask("d" + std::to_string(i)));
                EXPECT_TRUE(left_out) << "d" << i << ", round " << round;
            }
        for (int i = 0; i < files; ++i)
            EXPECT_EQ(reads("d" + std::to_string(i)), 1) << "d" << i;
        EXPECT_EQ(reads("gone"), 1);

        fs::resource_archive.clear();
        fs::resource_archive.add_dir_archive(root_.string());
        game::clear_world();
        close_audio();
    }
}

// The files whose faults are told are bounded all kinds together, not each
// kind's: a few faulty files of each kind tell what they always told; 20,000
// descriptions with an error each, asked 200 a tick, tell the first files
// that the bound leaves room for and count the rest, in one summary line; and
// then the failures of every other kind are counted too, not told.
TEST_F(MissingData, TheFilesWhoseFaultsAreToldAreBoundedAllKindsTogether)
{
    struct row {
        const char* kind;
        // Makes the faulty file of a name, or none for a missing one.
        std::function<void(const std::string&)> put;
        // One ask; true when what was asked for was left out.
        std::function<bool(const std::string&)> ask;
        // What the line told of the name holds.
        std::function<std::string(const std::string&)> told;
    };
    const auto nothing = [](const std::string&) {};
    const std::vector<row> rows = {
        {"a description with an error",
         [this](const std::string& n) { put("monsters/" + n + ".txt", "width 8\nheight 8\nwobble\n"); },
         [](const std::string& n) { return find_monster_desc(n) != nullptr; },
         [](const std::string& n) { return "monsters/" + n + ".txt"; }},
        {"a missing description", nothing, [](const std::string& n) { return find_monster_desc(n) == nullptr; },
         [](const std::string& n) { return "Monster '" + n + "' left out"; }},
        {"a missing sound", nothing,
         [this](const std::string& n) {
             game::play_sound_at(get_sound(n), 320, 240, 255);
             return started == 0;
         },
         [](const std::string& n) { return "Unable to find file 'sounds/" + n + ".opus'."; }},
        {"a damaged song", [this](const std::string& n) { put("music/" + n + ".it", "not a module"); },
         [this](const std::string& n) {
             update_audio();
             stop_music();
             play_music(get_music(n));
             return started == 0;
         },
         [](const std::string& n) { return "(file 'music/" + n + ".it')"; }},
        {"a missing tileset", nothing, [](const std::string& n) { return appearance(n, 0, 0).tile() == nullptr; },
         [](const std::string& n) { return "Unable to find file 'tilesets/" + n + ".quorvin_tileset'."; }},
        {"a damaged tile map", [this](const std::string& n) { put("maps/" + n + ".quorvin_map", "XXXX"); },
         [](const std::string& n) { return get_tile_map(n)->width() == 0; },
         [](const std::string& n) { return "'" + n + "'"; }},
        {"a damaged film", [this](const std::string& n) { put("cutscenes/" + n + ".txt", undecodable); },
         [](const std::string& n) {
             play_own_cutscene(n);
             return true;
         },
         [](const std::string& n) { return "Cutscene '" + n + "' left out"; }},
        {"a missing minimap", nothing,
         [](const std::string& n) { return cached_minimap(n)->rooms.empty() && cached_minimap_count() == 0; },
         [](const std::string& n) { return "Unable to load minimap '" + n + "'"; }},
        {"a missile kind missiles.txt lacks", nothing,
         [](const std::string& n) { return !make_known_missile(n, 100, 64, 4, 0, 0); },
         [](const std::string& n) { return "Missile kind '" + n + "' is not in missiles.txt"; }},
        {"a particle kind particles.txt lacks", nothing,
         [](const std::string& n) { return !make_known_particle(n, 100, 64, 0, 0, {}); },
         [](const std::string& n) { return "Particle kind '" + n + "' is not in particles.txt"; }},
    };
    fresh_world();
    // The clock of the lines told once stands still, so that the summary of
    // what was left out comes when the test asks for it; what earlier cases
    // left goes first.
    struct clock_held {
        clock_held()
        {
            set_told_once_environment({.now = [] { return std::chrono::steady_clock::time_point{}; }});
            tell_left_out_lines();
        }
        ~clock_held() { reset_told_once_environment(); }
        clock_held(const clock_held&) = delete;
        clock_held& operator=(const clock_held&) = delete;
    } const held;
    corvane::test::log_capture sink{int(log_level::info)};
    const auto lines_naming = [&](const std::string& text) {
        std::vector<std::string> found;
        for (const std::string& line : sink.texts())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    };

    // A few faulty files of each kind: each tells its line once, as ever.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const row& r = rows[k];
        SCOPED_TRACE(r.kind);
        const std::string name = "first" + std::to_string(k);
        r.put(name);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(r.ask(name)) << "ask " << i;
        EXPECT_EQ(lines_naming(r.told(name)).size(), 1u) << ::testing::PrintToString(sink.texts());
    }
    EXPECT_EQ(untold_left_out_lines(), untold_repeated_lines()) << "a place beyond those told, under the bound";
    const std::size_t told_first = sink.texts_from(int(log_level::error)).size();
    ASSERT_LT(told_first, max_told_data_files);

    // 20,000 descriptions with an error each, asked in turn, 200 a tick.
    constexpr int descriptions = 20000;
    for (int i = 0; i < descriptions; ++i)
        rows[0].put("m" + std::to_string(i));
    sink.clear();
    for (int i = 0; i < descriptions; ++i) {
        if (i % 200 == 0)
            data_budget::new_frame();
        ASSERT_TRUE(rows[0].ask("m" + std::to_string(i))) << "m" << i;
    }
    const std::vector<std::string> errors = sink.texts_from(int(log_level::error));
    EXPECT_EQ(errors.size(), max_told_data_files - told_first) << "the files told, all kinds together";
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_THAT(errors[i], HasSubstr("monsters/m" + std::to_string(i) + ".txt")) << "the first files, in turn";
    EXPECT_EQ(untold_left_out_lines() - untold_repeated_lines(), std::uint64_t(descriptions) - errors.size())
        << "each file beyond those told counted once";

    // Then every other kind's failure is counted, not told.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const row& r = rows[k];
        SCOPED_TRACE(r.kind);
        const std::string name = "later" + std::to_string(k);
        r.put(name);
        EXPECT_TRUE(r.ask(name));
        EXPECT_THAT(lines_naming(r.told(name)), ::testing::IsEmpty());
    }
    tell_left_out_lines();
    const std::vector<std::string> lines = sink.texts();
    EXPECT_LE(lines.size(), 300u) << "lines in the log";
    const std::vector<std::string> summary = lines_naming("log lines of places beyond those told");
    ASSERT_EQ(summary.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_THAT(summary[0], ::testing::MatchesRegex("Left out [0-9]+ repeated log lines and [0-9]+ log lines of "
                                                    "places beyond those told in the last 0 s\\."));
    game::clear_world();
    close_audio();
}

} // namespace
} // namespace corvane::quorvin::test
