// The caches of what the engine reads from the data (sound clips, songs,
// tilesets, tile maps, minimap pictures, monster descriptions, levels) held to
// one byte budget together, each kind over a small budget: past it the least
// recently used entry that is not in use is let go and read again when next
// asked for; an entry in use stays; a song's file stays after another piece
// plays, until the budget lets it go.

#include "counting_archive.hpp"
#include "game_script_support.hpp"
#include "game_test_support.hpp"
#include "heap_bytes.hpp"
#include "held_bytes.hpp"
#include "held_frames.hpp"
#include "log_capture.hpp"
#include "minimap_test_support.hpp"
#include "movement_test_support.hpp"

#include "../audio/audio_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "audio/sample_clip.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "files.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Hands out each stream it makes once, through `last`, and keeps none: a
// voice sounds while the test holds its stream.
class handing_driver : public audio::device_impl {
public:
    explicit handing_driver(audio::stream_ptr& last) : last_(last) {}
    audio::stream_ptr create_stream(std::unique_ptr<audio::source> played) override
    {
        last_ = new audio::testing::plain_stream(std::move(played));
        return last_;
    }

private:
    audio::stream_ptr& last_;
};

void reset_caches()
{
    reset_level_caches();
    reset_monster_descriptions();
    clear_tile_caches();
    reset_minimap_cache();
    reset_audio_state();
}

class DataCacheBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = boost::filesystem::current_path() / "data";
        boost::filesystem::create_directories(root_);
        fs::resource_archive.clear();
        fs::resource_archive.add_dir_archive(root_.string());
        reset_caches();
        data_budget::reset();
        open_audio();
    }
    void TearDown() override
    {
        game::reset();
        reset_caches();
        data_budget::reset();
        cached_base::reset_budget();
        point_render_contexts_at(mirrorpane::null_target);
        fs::resource_archive.clear();
    }
    void open_audio()
    {
        audio_device().open(std::make_unique<handing_driver>(last_stream_));
        effects_enabled() = true;
        music_enabled() = true;
    }
    void put(const std::string& name, const std::string& bytes) { corvane::test::write_file(root_ / name, bytes); }

    boost::filesystem::path root_;
    audio::stream_ptr last_stream_;
};

// One cached kind: how to write its entry i, ask for it (what is returned
// keeps it in use while held), tell whether the cache keeps it now (without
// asking) and whether what it gives works.
struct cached_kind {
    const char* name;
    std::function<void(int)> put;
    std::function<std::shared_ptr<const void>(int)> use;
    std::function<bool(int)> kept;
    std::function<bool(int)> works;
};

std::string n(const char* prefix, int i) { return prefix + std::to_string(i); }

TEST_F(DataCacheBudget, EachKindPastTheBudgetLetsGoTheLeastRecentlyUsedNotInUseAndReadsItAgain)
{
    const std::string opus = audio::testing::fixture("tone_24000.opus");
    const std::string module = audio::testing::fixture("loop.it");
    // Weak handles of what each ask gave, by name: let go when they expire.
    std::map<std::string, std::weak_ptr<const void>> given;
    const auto remember = [&given](const std::string& name, std::shared_ptr<const void> value) {
        given[name] = value;
        return value;
    };
    const auto alive = [&given](const std::string& name) { return !given[name].expired(); };
    const auto tileset_file = corvane::test::tileset_bytes(4, 32, 32, false);
    const auto map_file = [](const std::string& tileset) {
        return corvane::test::map_bytes(tileset, 20, 15, [](int c, int r) {
            return corvane::test::cell_of({std::uint16_t(1 + (c + r) % 4), 0, 0, 0});
        });
    };

    const std::vector<cached_kind> kinds = {
        {"sound effect", [&](int i) { put("sounds/" + n("s", i) + ".opus", opus); },
         [&](int i) -> std::shared_ptr<const void> {
             update_audio();
             get_sound(n("s", i))->play(255, 255);
             // The voice sounds while its stream is held.
             auto voice = std::make_shared<audio::stream_ptr>(std::move(last_stream_));
             last_stream_.reset();
             return voice;
         },
         [&](int i) { return get_sound(n("s", i))->clip() != nullptr; },
         [&](int i) {
             const auto& clip = get_sound(n("s", i))->clip();
             const auto* decoded = dynamic_cast<const audio::sample_clip*>(clip.get());
             return decoded && decoded->values().size() == 48000;
         }},
        {"tileset", [&](int i) { put("tilesets/" + n("t", i) + ".quorvin_tileset", tileset_file); },
         [&](int i) { return remember(n("t", i), get_tileset(n("t", i))); }, [&](int i) { return alive(n("t", i)); },
         [&](int i) { return get_tileset(n("t", i))->size() == 4 && get_tileset(n("t", i))->tile(3) != nullptr; }},
        {"tile map",
         [&](int i) {
             put("tilesets/" + n("t", i) + ".quorvin_tileset", tileset_file);
             put("maps/" + n("m", i) + ".quorvin_map", map_file(n("t", i)));
         },
         [&](int i) {
             // A map in use has its tileset, which it holds.
             const auto map = get_tile_map(n("m", i));
             map->width_px();
             return remember(n("m", i), map);
         },
         [&](int i) { return alive(n("m", i)); },
         [&](int i) {
             const auto map = get_tile_map(n("m", i));
             return map->width() == 20 && map->tileset() && map->tileset()->size() == 4;
         }},
        {"minimap picture",
         [&](int i) {
             put("minimaps/" + n("mm", i) + ".bmp", bmp_file(20, two_rooms()));
             put("minimaps/" + n("mm", i) + ".txt", "0 0 9 9\n10 0 19 9\n");
         },
         [&](int i) {
             // Each shown in a frame of its own, the one before unshown for
             // two frames: what the screen shows now stays whatever the budget.
             data_budget::new_frame();
             data_budget::new_frame();
             return remember(n("mm", i), cached_minimap(n("mm", i)));
         },
         [&](int i) { return alive(n("mm", i)); },
         [&](int i) { return cached_minimap(n("mm", i))->rooms.size() == 2; }},
        {"monster description",
         [&](int i) {
             put("monsters/" + n("d", i) + ".txt",
                 "width 8\nheight 8\non init:\n    hp = 50\non update:\n    if hp < 10:\n        hp = hp + 1\n");
         },
         [&](int i) { return remember(n("d", i), get_monster_desc(n("d", i))); },
         [&](int i) { return alive(n("d", i)); },
         [&](int i) { return get_monster_desc(n("d", i))->states[0]->has(monster_event_update); }},
        {"level",
         [&](int i) {
             put("tilesets/" + n("t", i) + ".quorvin_tileset", tileset_file);
             put("maps/" + n("m", i) + ".quorvin_map", map_file(n("t", i)));
             put("areas/" + n("a", i) + ".txt", "room r:\n    layer " + n("m", i) + " primary\n    music wind\n");
         },
         [&](int i) { return remember(n("a", i), get_level(n("a", i) + "/r")); },
         [&](int i) { return alive(n("a", i)); },
         [&](int i) {
             const auto level = get_level(n("a", i) + "/r");
             return level && level->music == "wind" && level->primary_map && level->primary_map->width() == 20;
         }},
    };

    for (const cached_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int i = 0; i < 6; ++i)
            kind.put(i);

        // What one entry keeps (for a level, its area, map and tileset too).
        reset_caches();
        open_audio();
        given.clear();
        ASSERT_EQ(cached_base::total_bytes(), 0u);
        kind.use(0);
        const std::size_t one = cached_base::total_bytes();
        ASSERT_GT(one, 0u);

        // Room for three and a half: the fourth lets the first go, and so on.
        reset_caches();
        open_audio();
        given.clear();
        const std::size_t budget = one * 7 / 2;
        cached_base::set_budget(budget);
        for (int i = 0; i < 6; ++i) {
            kind.use(i);
            EXPECT_LE(cached_base::total_bytes(), budget) << i;
        }
        EXPECT_FALSE(kind.kept(0));
        EXPECT_FALSE(kind.kept(1));
        EXPECT_FALSE(kind.kept(2));
        EXPECT_TRUE(kind.kept(4));
        EXPECT_TRUE(kind.kept(5));
        // Asked again, an entry let go is read again and works.
        kind.use(0);
        EXPECT_TRUE(kind.kept(0));
        EXPECT_TRUE(kind.works(0));
        EXPECT_LE(cached_base::total_bytes(), budget);

        // An entry in use is kept however long ago it was asked for; the
        // total passes the budget by no more than what is in use.
        reset_caches();
        open_audio();
        given.clear();
        const std::shared_ptr<const void> held = kind.use(0);
        for (int i = 1; i < 6; ++i) {
            kind.use(i);
            EXPECT_LE(cached_base::total_bytes(), budget + one) << i;
        }
        EXPECT_TRUE(kind.kept(0));
        EXPECT_TRUE(kind.works(0));
        EXPECT_FALSE(kind.kept(1));
        EXPECT_TRUE(kind.kept(5));
        cached_base::reset_budget();
    }
}

// A room whose pictures alone pass the caches' budget (an entry in use
// stands for its painted layers and bosses) still keeps the budget's worth
// of what is not in use: monsters made in turn, each gone before the next
// is made, then all made again, read each description once.
TEST_F(DataCacheBudget, PastTheCachesBudgetInUseAMonsterMadeAgainReadsNothingAgain)
{
    const auto data = std::make_shared<corvane::test::counting_archive>(root_.string());
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(data);
    for (int i = 0; i < 6; ++i)
        put("monsters/" + n("d", i) + ".txt", "width 8\nheight 8\non init:\n    hp = 50\n");
    enter_rows({"....", "...."});
    const corvane::test::held_bytes pictures(cached_base::budget() + 1);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(std::to_string(round) + ": " + n("d", i));
            data_budget::new_frame();
            const std::size_t before = game::all_objects().size();
            run_game_script_guarded("create_monster(40, 10, \"" + n("d", i) + "\")\n", "update");
            EXPECT_EQ(game::all_objects().size(), before + 1);
            game::clear_entities();
        }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data->reads("monsters/" + n("d", i) + ".txt"), 1) << n("d", i);
}

// What scripts need at once, many of a kind at once, past the budgets of
// what the data costs (util/data_budget.hpp). Past the work a tick may spend
// on what can wait, all are made when asked; past the frame's hang guard
// too, the world held for a frame before each that would pass it; past the
// data's memory guard too, the caches letting go first so that the data
// keeps within the hard bound. Only past that bound while what was made is
// in use does what is asked wait (with no game to end, as here): the asker
// goes without it this time (the script's error), nothing is remembered as
// failed, and a later ask makes it. What is not in use stays within the
// caches' budget.
struct needed_kind {
    const char* name;
    // How many are asked for, each of its own files.
    int count;
    std::function<void(int)> put;
    // Asks for entry i as its asker does; true when it was made. What was
    // made stays in use until release.
    std::function<bool(int)> ask;
    std::function<void()> release;
    // What all of them share, read and held beforehand (none).
    std::function<void()> prepare = [] {};
};

TEST_F(DataCacheBudget, WhatScriptsNeedAtOnceIsMadePastTheTicksBudgetAndWaitsOnlyPastTheHangGuardOrMemoryBound)
{
    const auto tileset_file = corvane::test::tileset_bytes(4, 32, 32, false);
    const auto map_file = [](const std::string& tileset) {
        return corvane::test::map_bytes(tileset, 20, 15, [](int c, int r) {
            return corvane::test::cell_of({std::uint16_t(1 + (c + r) % 4), 0, 0, 0}, c == 2 && r == 2 ? 16 : 0);
        });
    };
    std::vector<std::shared_ptr<Level>> levels;
    std::shared_ptr<TileSet> shared_tileset;
    const std::vector<needed_kind> kinds = {
        // Fifty monsters made by scripts in one update, each of its own
        // description; a made monster holds its description.
        {"monster description", 50,
         [&](int i) {
             std::string text = "width 8\nheight 8\non update:\n";
             for (int k = 0; k < 40; ++k)
                 text += "    if hp < " + std::to_string(k) + ":\n        hp = hp + aux0 * 2 - 1\n";
             put("monsters/" + n("d", i) + ".txt", text);
         },
         [](int i) {
             const std::size_t before = game::all_objects().size();
             run_game_script_guarded("create_monster(" + std::to_string(40 * i) + ", 10, \"" + n("d", i) + "\")\n",
                                     "update");
             return game::all_objects().size() == before + 1;
         },
         [] { game::clear_entities(); }},
        // Levels of their own area and maps, asked for as a door asks; a
        // level had is held while it is played.
        {"level", 12,
         [&](int i) {
             // The tileset is one for all, read beforehand: the tilesets'
             // own costs are theirs.
             put("tilesets/t.quorvin_tileset", tileset_file);
             put("maps/" + n("m", i) + ".quorvin_map", map_file("t"));
             put("maps/" + n("b", i) + ".quorvin_map", map_file("t"));
             put("areas/" + n("a", i) + ".txt",
                 "room r:\n    layer " + n("b", i) + " normal\n    layer " + n("m", i) + " primary\n");
         },
         [&](int i) {
             try {
                 levels.push_back(get_level(n("a", i) + "/r"));
                 return levels.back() && levels.back()->primary_map->width_px() == 640;
             } catch (const data_waits&) {
                 return false;
             }
         },
         [&] { levels.clear(); }, [&] { shared_tileset = get_tileset("t"); }},
    };

    for (const needed_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int i = 0; i < kind.count; ++i)
            kind.put(i);
        const auto fresh = [&] {
            kind.release();
            reset_caches();
            data_budget::reset();
            cached_base::reset_budget();
            enter_rows({"....", "...."});
            kind.prepare();
        };

        // What one costs a frame, and what the first and each next keep.
        fresh();
        data_budget::new_frame();
        ASSERT_TRUE(kind.ask(0));
        const load_cost one_cost = data_budget::spent();
        const std::size_t first_bytes = cached_base::total_bytes();
        ASSERT_TRUE(kind.ask(1));
        const std::size_t next_bytes = cached_base::total_bytes() - first_bytes;
        ASSERT_GT(one_cost, 0u);

        // Many in one frame, three and a half a tick's budget: all made at
        // once, charged, and nothing carried to the next frame.
        fresh();
        data_budget::set_tick_budget(one_cost * 7 / 2);
        data_budget::new_frame();
        for (int i = 0; i < kind.count; ++i)
            EXPECT_TRUE(kind.ask(i)) << i;
        EXPECT_GE(data_budget::spent(), one_cost * load_cost(kind.count) * 3 / 4) << "charged";
        data_budget::new_frame();
        EXPECT_EQ(data_budget::spent(), 0u);

        // Many in one frame, three and a half what one frame may read at
        // all: all are made at once, the world held for a frame wherever the
        // next would pass the guard, every frame within it.
        fresh();
        data_budget::set_hang_guard(one_cost * 7 / 2);
        {
            std::vector<load_cost> frames_read;
            const corvane::test::held_frames frames(
                [&frames_read] { frames_read.push_back(data_budget::spent_last_frame()); });
            data_budget::new_frame();
            for (int i = 0; i < kind.count; ++i)
                EXPECT_TRUE(kind.ask(i)) << i;
            frames_read.push_back(data_budget::spent());
            EXPECT_GE(frames.frames(), (kind.count - 1) / 4);
            for (const load_cost read : frames_read)
                EXPECT_LE(read, data_budget::hang_guard());
        }

        // More in use than the data's memory guard: room for three and a
        // half, beside a caches' budget smaller still, and a hard bound with
        // room for two more: they are made past the guard, and the caches
        // let go so that the data keeps within the bound.
        fresh();
        const std::size_t room = first_bytes + next_bytes * 5 / 2;
        const std::size_t bound = room + next_bytes * 2;
        data_budget::set_memory_guard(room);
        data_budget::set_memory_hard_bound(bound);
        cached_base::set_budget(room / 2);
        int kept = 0;
        for (int i = 0; i < kind.count; ++i) {
            data_budget::new_frame();
            kept += kind.ask(i);
            EXPECT_LE(cached_base::total_bytes(), bound) << i;
        }
        EXPECT_GT(cached_base::bytes_in_use(), room) << "made past the guard";
        // Five at least (a level's area, not in use, is let go for the
        // next), not all.
        EXPECT_GE(kept, 5);
        EXPECT_LT(kept, kind.count);
        // Once what was made is let go, the rest are made, not remembered
        // as failed, and what is not in use stays within the caches' budget.
        kind.release();
        for (int i = kept; i < kind.count; ++i) {
            data_budget::new_frame();
            EXPECT_TRUE(kind.ask(i)) << i;
            kind.release();
            // What the release let go of is found at the next read (the
            // levels' tileset stays in use).
            EXPECT_TRUE(data_budget::make_room(0));
            EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget()) << i;
        }
        fresh();
        shared_tileset.reset();
    }
}

// An event that gives gold, makes a helper of a description not read yet and
// sets a flag, run when the frame has read a large description: the helper's
// is read then (what the game's state needs is never put off), so the event
// does all it says once: the gold given once, the helper made at once, the
// flag set, nothing told. Past the frame's hang guard the world is held for
// a frame, and the event does all it says all the same. Only in a draw,
// where no frame can be held, does the description wait: the event's error,
// told once for its place however often it runs, and not remembered, so
// that a later frame makes the helper.
TEST_F(DataCacheBudget, AnEventDoesAllItSaysOnceWhateverTheFrameHasRead)
{
    put("items.txt", "item GOLD_COIN:\n    value 1\n");
    std::string helper = "width 8\nheight 8\non update:\n";
    for (int k = 0; k < 40; ++k)
        helper += "    if hp < " + std::to_string(k) + ":\n        hp = hp + aux0 * 2 - 1\n";
    put("monsters/helper.txt", helper);
    put("monsters/far.txt", helper);
    put("monsters/near.txt", helper);
    std::string large = helper;
    while (large.size() < data_text_file_bytes.most - helper.size())
        large += helper.substr(helper.find("    if"));
    put("monsters/large.txt", large);
    reset_item_data();
    enter_rows({"....", "...."});
    const int gold = item_index("GOLD_COIN");
    const auto helpers = [](const char* name) {
        int n = 0;
        for (const entity_ref& e : game::all_objects())
            if (const auto m = view_monster(*e); m && m->name == name)
                ++n;
        return n;
    };
    const std::string event = "player_receive(\"GOLD_COIN\", 5)\ncreate_monster(40, 10, \"helper\")\n$helped = 1\n";
    corvane::test::log_capture sink{int(log_level::warning)};

    // A description at its bound read first in the frame, well past a tick's
    // budget: the event after it does all it says.
    data_budget::new_frame();
    run_game_script_guarded("create_monster(10, 10, \"large\")\n", "update");
    ASSERT_EQ(helpers("large"), 1);
    ASSERT_GT(data_budget::spent(), data_budget::tick_budget());
    run_game_script_guarded(event, "interact");
    EXPECT_EQ(game::player_inventory()[gold].count, 5);
    EXPECT_EQ(helpers("helper"), 1);
    EXPECT_EQ(game::game_flag("helped"), 1);
    EXPECT_THAT(sink.texts(), IsEmpty());

    // Past the hang guard: the world is held for a frame, and the event does
    // all it says.
    const std::string far = "create_monster(80, 10, \"far\")\n$far = 1\n";
    data_budget::reset();
    data_budget::new_frame();
    data_budget::charge(1);
    data_budget::set_hang_guard(2);
    const std::uint64_t held = held_frames();
    run_game_script_guarded(far, "update");
    EXPECT_EQ(held_frames() - held, 1u);
    EXPECT_EQ(helpers("far"), 1);
    EXPECT_EQ(game::game_flag("far"), 1);
    EXPECT_THAT(sink.texts(), IsEmpty());

    // In a draw, where no frame can be held, past the hang guard: the
    // event's error, told once for its place however often it runs, and not
    // remembered: the next frame makes it.
    const std::string near = "create_monster(80, 10, \"near\")\n$near = 1\n";
    data_budget::reset();
    data_budget::new_frame();
    data_budget::charge(1);
    data_budget::set_hang_guard(2);
    {
        const frame_drawing drawing;
        for (int run = 0; run < 3; ++run)
            run_game_script_guarded(near, "update");
    }
    EXPECT_EQ(helpers("near"), 0);
    EXPECT_EQ(game::game_flag("near"), 0) << "the event ended at its error";
    EXPECT_THAT(sink.texts(), ElementsAre("Script error (t.txt line 1, event 'update'): corvane::data_waits: "
                                          "monsters/near.txt waits: this frame has read as much as one frame may "
                                          "(file 'monsters/near.txt')"));
    data_budget::reset();
    data_budget::new_frame();
    run_game_script_guarded(near, "update");
    EXPECT_EQ(helpers("near"), 1);
    EXPECT_EQ(game::game_flag("near"), 1);
    EXPECT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(game::player_inventory()[gold].count, 5) << "nothing given twice";
    EXPECT_EQ(helpers("helper"), 1) << "nothing made twice";
    reset_item_data();
}

// A song's file stays after another piece plays, and only the budget lets
// it go: never the current music's, whose player counts besides while it
// plays. What let a file go reads it again at the song's next play.
TEST_F(DataCacheBudget, ASongsFileStaysAfterAnotherPlaysUntilTheBudgetLetsItGo)
{
    const std::string module = audio::testing::fixture("loop.it");
    for (const char* name : {"main", "cave", "deep"})
        put(std::string("music/") + name + ".it", module);
    // One song a tick starts.
    const auto play_song = [](const char* name) {
        update_audio();
        play_music(get_music(name));
    };

    play_song("main");
    EXPECT_GT(get_music("main")->cached_bytes(), module.size()) << "the player counts while it plays";
    play_song("cave");
    EXPECT_EQ(get_music("main")->module_data(), module);
    EXPECT_EQ(get_music("main")->cached_bytes(), module.size());
    EXPECT_EQ(get_music("cave")->module_data(), module);
    EXPECT_EQ(cached_base::total_bytes(), module.size() + get_music("cave")->cached_bytes());

    // Past the budget (less than one file beside what is in use) the
    // current music stays; the others' files go.
    cached_base::set_budget(module.size() - 1);
    EXPECT_EQ(get_music("cave")->module_data(), module);
    EXPECT_TRUE(get_music("main")->module_data().empty());
    play_song("deep");
    EXPECT_EQ(get_music("deep")->module_data(), module);
    EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget());
    EXPECT_TRUE(get_music("cave")->module_data().empty());

    // Stopped, a song is no longer in use: the budget lets it go, and it is
    // read again when it plays.
    stop_music();
    cached_base::set_budget(0);
    EXPECT_TRUE(get_music("deep")->module_data().empty());
    EXPECT_EQ(cached_base::total_bytes(), 0u);
    cached_base::reset_budget();
    play_song("deep");
    EXPECT_EQ(get_music("deep")->module_data(), module);
    ASSERT_TRUE(music_stream());
    EXPECT_FALSE(music_stream()->is_finished());
}

// A clip is kept while a voice of it sounds, whatever the budget, and the
// voice plays whole; an effect that would need room beside it past the data's
// memory guard waits, and is heard once the voice has ended, the clip let go
// for it.
TEST_F(DataCacheBudget, AVoiceSoundingKeepsItsClipUntilItEndsAndWhatWaitsForItsRoomIsHeardAfter)
{
    put("sounds/chime.opus", audio::testing::fixture("tone_24000.opus"));
    put("sounds/step.opus", audio::testing::fixture("square_4800.opus"));
    get_sound("chime")->play(255, 255);
    audio::stream_ptr voice = std::move(last_stream_);
    last_stream_.reset();
    ASSERT_TRUE(voice);
    cached_base::set_budget(get_sound("chime")->cached_bytes());
    data_budget::set_memory_guard(get_sound("chime")->cached_bytes());
    update_audio();
    get_sound("step")->play(255, 255);
    EXPECT_FALSE(last_stream_) << "heard past the memory guard";
    update_audio();
    EXPECT_FALSE(last_stream_) << "heard past the memory guard";
    EXPECT_TRUE(get_sound("chime")->clip() != nullptr);
    std::vector<std::int16_t> out(60000);
    std::size_t read = 0;
    while (const std::size_t got = voice->played_source().read(out.data() + read, out.size() - read))
        read += got;
    EXPECT_EQ(read, 48000u);
    EXPECT_GT(audio::testing::energy(out, 0, read), 0.0);

    voice.reset();
    data_budget::new_frame();
    update_audio();
    EXPECT_TRUE(last_stream_) << "the step waited, and is heard";
    last_stream_.reset();
    EXPECT_TRUE(get_sound("chime")->clip() == nullptr);
    cached_base::reset_budget();
    data_budget::reset();
    update_audio();
    get_sound("chime")->play(255, 255);
    EXPECT_TRUE(last_stream_);
    EXPECT_TRUE(dynamic_cast<const audio::sample_clip*>(get_sound("chime")->clip().get()));
}

// Sprites each of its own tileset, shown together: more than one tick may
// read at once, or more in use than the data's memory guard holds. Each
// frame's reads stay within a tick's budget, what the data keeps within the
// guard (by the count and by the heap it takes), and a sprite whose tileset
// waits is drawn from the frame it is read, its file read once.
TEST_F(DataCacheBudget, ManySpritesEachOfItsOwnTilesetStayWithinTheTicksBudgetAndTheMemory)
{
    const auto data = std::make_shared<corvane::test::counting_archive>(root_.string());
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(data);
    mirrorpane::bitmap screen(640, 480);
    point_render_contexts_at(screen);
    const std::string sheet = corvane::test::tileset_bytes(4, 64, 64, false);
    const auto file = [](int k) { return "tilesets/" + n("s", k) + ".quorvin_tileset"; };
    for (int k = 0; k < 25; ++k)
        put(file(k), sheet);
    // What reading one costs, and what it keeps.
    put(file(99), sheet);
    data_budget::reset();
    get_tileset(n("s", 99));
    const load_cost cost = data_budget::spent();
    const std::size_t kept = cached_base::total_bytes();
    ASSERT_GT(cost, 0u);
    // The screen's pixels and light, made at its first draw, are not the data's.
    appearance(n("s", 99), 0, 0).draw(0, 0, 0, 0, 255);

    const struct {
        const char* name;
        int sprites;
        // Tilesets one tick may read, and the data's memory guard hold.
        int a_tick, in_memory;
        // The sprites shown no more from the tick halfway on.
        int hidden;
    } rows[] = {
        {"25 sprites in one tick", 25, 3, 30, 0},
        {"12 sprites in use, memory for 5", 12, 3, 5, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reset_caches();
        data_budget::reset();
        data_budget::set_tick_budget(cost * row.a_tick + cost / 2);
        // The sprites' tilesets are not the view's: the memory guard holds
        // them, and the caches let go of what is not in use well before.
        data_budget::set_memory_guard(kept * std::size_t(row.in_memory) + kept / 2);
        cached_base::set_budget(kept);
        std::vector<int> reads(std::size_t(row.sprites));
        for (int k = 0; k < row.sprites; ++k)
            reads[std::size_t(k)] = data->reads(file(k));
        const std::size_t heap_before = corvane::test::heap_bytes_in_use();
        std::vector<appearance> sprites;
        for (int k = 0; k < row.sprites; ++k)
            sprites.emplace_back(n("s", k), 0, 0);
        // The tick each sprite was first drawn in, -1 while it was not.
        std::vector<int> drawn_in(std::size_t(row.sprites), -1);
        int first = 0;
        for (int tick = 0; tick < 40; ++tick) {
            data_budget::new_frame();
            if (tick == 20 && row.hidden) {
                sprites.erase(sprites.begin(), sprites.begin() + row.hidden);
                first = row.hidden;
            }
            mirrorpane::render_context(screen).fill(0);
            int shown_now = 0;
            for (int k = first; k < row.sprites; ++k) {
                const int x = 72 * (k % 8), y = 72 * (k / 8);
                sprites[std::size_t(k - first)].draw(x, y, 0, 0, 255);
                const bool drew = screen.pixel({x, y}) == corvane::test::colour(0);
                if (drew && drawn_in[std::size_t(k)] < 0)
                    drawn_in[std::size_t(k)] = tick;
                // Once read, shown for as long as it is shown.
                EXPECT_EQ(drew, drawn_in[std::size_t(k)] >= 0) << k << " in tick " << tick;
                shown_now += drew ? 1 : 0;
            }
            EXPECT_LE(data_budget::spent(), data_budget::tick_budget()) << tick;
            EXPECT_LE(cached_base::total_bytes(), data_budget::memory_guard()) << tick;
            EXPECT_LE(corvane::test::heap_bytes_in_use() - heap_before, data_budget::memory_guard() + (64 << 10))
                << tick;
            EXPECT_LE(shown_now, row.in_memory) << tick;
            if (tick == 0) {
                EXPECT_EQ(shown_now, std::min(row.a_tick, row.in_memory));
            }
        }
        // Every sprite shown at the end was drawn, its file read once; those
        // shown no more before their turn were never read.
        for (int k = 0; k < row.sprites; ++k) {
            const int read = data->reads(file(k)) - reads[std::size_t(k)];
            if (k >= first) {
                EXPECT_GE(drawn_in[std::size_t(k)], 0) << k;
            }
            EXPECT_EQ(read, drawn_in[std::size_t(k)] >= 0 ? 1 : 0) << k;
        }
        sprites.clear();
    }
}

// Minimaps at their pictures' full size shown in turn, each for a tick, keep
// what the data holds within its bound: each counted with both its looks and
// the copies the display keeps of them, by the count and by the heap.
TEST_F(DataCacheBudget, MinimapsShownInTurnKeepWhatTheDataHoldsWithinItsBound)
{
    mirrorpane::bitmap screen(640, 480);
    point_render_contexts_at(screen);
    std::vector<std::uint32_t> pixels(std::size_t(200) * 100, 0x00C08040);
    for (int i = 0; i < 20; ++i) {
        put("minimaps/" + n("mm", i) + ".bmp", bmp_file(200, pixels));
        put("minimaps/" + n("mm", i) + ".txt", "0 0 99 99\n100 0 199 99\n");
    }
    minimap_state state;
    // Both rooms visited, the second the current one: both looks drawn.
    const auto show = [&](int i) {
        data_budget::new_frame();
        mirrorpane::render_context(screen).fill(0);
        state.set_room(n("mm", i), 0);
        state.set_room(n("mm", i), 1);
        state.draw();
    };
    show(19);
    const std::size_t one = cached_base::total_bytes();
    reset_caches();
    cached_base::set_budget(one * 9 / 2);
    mirrorpane::render_context(screen).fill(0);
    const std::size_t heap_before = corvane::test::heap_bytes_in_use();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 20; ++i) {
            show(i);
            EXPECT_NE(screen.pixel({623, 16}), 0u) << "drawn";
            // Beside what the caches hold, the minimaps shown in this frame
            // and the one before are in use.
            EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget()) << i;
            EXPECT_LE(cached_base::total_bytes(), cached_base::budget() + 2 * one) << i;
            EXPECT_LE(corvane::test::heap_bytes_in_use() - heap_before, cached_base::budget() + 2 * one + (64 << 10))
                << i;
        }
}

} // namespace
} // namespace corvane::quorvin::test
