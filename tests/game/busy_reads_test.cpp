// The game comes out as it would with no budget of what the data costs,
// only later, where large files meet: an arena makes its large boss however
// much of the door's frame its room costs; a song waiting as she takes a door
// starts after her entry, not in the frame before it; beside a neighbour that
// reads a large description at every update, what is seen and heard is read
// within a few frames, a door opens and a saved game loads with the heroine
// and her bars; a room whose pictures pass the caches' bound draws every
// monster, each picture read once; an entry, or an update beside a
// neighbour's large read, whose reads pass a frame's guard holds the world
// and does what it does once and whole; forty talkers whose states share
// their dialogue trees are counted as the heap holds them, and an entry
// makes them all within the data's memory guard.

#include "heap_bytes.hpp"
#include "held_frames.hpp"
#include "play_test_support.hpp"
#include "player_test_support.hpp"

#include "../audio/audio_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/savegame.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/render_context.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::quorvin::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

// Keeps every stream it makes, never played: the test reads what starts.
class keeping_driver : public audio::device_impl {
public:
    audio::stream_ptr create_stream(std::unique_ptr<audio::source> played) override
    {
        streams.push_back(new audio::testing::plain_stream(std::move(played)));
        return streams.back();
    }
    std::vector<audio::stream_ptr> streams;
};

// What one file costs, read alone with the caches empty (its descriptions,
// levels and tiles forgotten before and after).
load_cost read_alone(const std::function<void()>& read)
{
    reset_level_caches();
    clear_tile_caches();
    reset_monster_descriptions();
    data_budget::new_frame();
    read();
    const load_cost cost = data_budget::spent();
    reset_level_caches();
    clear_tile_caches();
    reset_monster_descriptions();
    return cost;
}

class BusyReads : public play_test {
protected:
    void SetUp() override
    {
        game.put("items.txt", "");
        map("arena", coded_map("t", 40, 30, {{5, 5, 16}, {7, 5, 80}}));
        // An open room, its cells empty, the heroine in sight.
        map("room", room_map("t", 40, 30, [](int c, int r) { return room_cell{-1, c == 5 && r == 5 ? 16 : 0}; }));
        map("hall", coded_map("t", 40, 30, {{5, 5, 16}}));
    }
    void TearDown() override { point_render_contexts_at(mirrorpane::null_target); }

    // A frame as the runner makes it on a machine too slow for the game: a
    // draw, then eight updates, each with the audio's tick first.
    static void slow_frame()
    {
        data_budget::new_frame();
        game::draw(draw_context{});
        for (int update = 0; update < 8; ++update) {
            data_budget::new_tick();
            update_audio();
            game::update();
        }
    }
};

// An arena with a boss of a large description of its own (540 KB), made by
// a map code at her entry or by the entry event, each also after setting
// the flag that keeps it from being made again. An arena read within a
// tick's budget is entered in the door's frame; one whose read costs more
// (438 ms of a frame's guard of a second, under half of it), so that the
// boss would not fit what is left of that frame, is entered at the next
// frame, its entry with the frame's guard whole (the boss then its first
// file, read whole). The boss is made every way,
// in the tick she enters, and nothing is told.
TEST_F(BusyReads, AnArenaMakesItsLargeBossByMapCodeAndByItsEntryEventWhateverItsReadCost)
{
    game.put("monsters/boss.txt", large_description(540'000, "    aux0 = aux0 + 1\n"));
    const std::string hall = "room hall:\n    layer hall primary\n";
    const struct {
        const char* how;
        std::string area;
    } cases[] = {
        {"by map code", "on map_code 80:\n    create_monster(300, 160, \"boss\")\nroom r:\n    layer arena primary\n"},
        {"by map code after its flag",
         "on map_code 80:\n    if $boss_met == 0:\n        $boss_met = 1\n"
         "        create_monster(300, 160, \"boss\")\nroom r:\n    layer arena primary\n"},
        {"by the entry event",
         "room r:\n    layer room primary\n    on entry:\n        create_monster(300, 160, \"boss\")\n"},
        {"by the entry event after its flag",
         "room r:\n    layer room primary\n    on entry:\n        if $boss_met == 0:\n            $boss_met = 1\n"
         "            create_monster(300, 160, \"boss\")\n"},
    };
    const load_cost boss = read_alone([] { ASSERT_TRUE(get_monster_desc("boss")); });
    // The door's frame reads the arena within a tick's budget, in a frame's
    // guard of a second; or at 438 thousandths of the frame's guard (a
    // tick's budget its fifth), so that the boss's read would pass what is
    // left of the frame; and the frames passed before she enters.
    const struct {
        const char* what;
        bool within_tick_budget;
        int frames;
    } reads[] = {{"within a tick's budget", true, 0}, {"at 438 ms of a second", false, 1}};
    for (const auto& read : reads)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.how) + ", the arena read " + read.what);
            reset_all();
            set_user_data_dir(boost::filesystem::current_path());
            area("arena", c.area + hall);
            game::state().game_name = "Arena";
            game::enter_level("arena/hall", 0);
            game::state().life = game::state().max_life = 10;
            const load_cost arena = read_alone([] { ASSERT_TRUE(get_level("arena/r")); });
            if (read.within_tick_budget) {
                data_budget::set_tick_budget(2 * arena);
                ASSERT_LE(arena + boss, data_budget::hang_guard() * 4 / 5);
            } else {
                const load_cost guard = arena * 1000 / 438;
                data_budget::set_hang_guard(guard);
                data_budget::set_tick_budget(guard / 5);
                ASSERT_GT(arena + boss, guard) << "the boss fits the door's frame";
            }
            log.clear();

            const corvane::test::held_frames frames;
            game::request_level_change("arena/r", 0);
            data_budget::new_frame();
            game::update();
            EXPECT_EQ(game::state().current_level_name, "arena/r");
            EXPECT_EQ(frames.frames(), read.frames);
            EXPECT_EQ(monsters_named("boss"), 1);
            EXPECT_THAT(errors(), IsEmpty());
        }
}

// A song waiting to start (the tick's budget spent when it was asked for)
// as she takes a door into a room whose read passes a tick's budget: the
// frame passed before her entry reads nothing only heard, so that the
// entry's own read (its guest's large description) is that frame's first;
// the song starts at the tick after, late, not dropped.
TEST_F(BusyReads, TheFrameBeforeADoorsEntryReadsNoSongAndTheEntryReadsFirst)
{
    game.put("music/ballad.it", audio::testing::fixture("loop.it"));
    game.put("monsters/guest.txt", large_description(100'000, "    aux0 = aux0 + 1\n"));
    area("arena", "room r:\n    music ballad\n    layer hall primary\n    on entry:\n"
                  "        create_monster(300, 160, \"guest\")\nroom hall:\n    layer room primary\n");
    audio_device().open(std::make_unique<keeping_driver>());
    music_enabled() = true;
    game::state().game_name = "Song";
    game::enter_level("arena/hall", 0);
    game::state().life = game::state().max_life = 10;
    reset_level_caches();
    data_budget::new_frame();
    ASSERT_TRUE(get_level("arena/r"));
    data_budget::set_tick_budget(data_budget::spent() / 4);
    reset_level_caches();

    // Each file read, its cost and what its frame had read with it.
    struct read_file {
        std::string file;
        load_cost cost, frame;
    };
    std::vector<read_file> read;
    data_budget::set_read_observer([&read](std::string_view file, load_cost cost) {
        read.push_back({std::string(file), cost, data_budget::spent()});
    });
    const corvane::test::held_frames frames;
    data_budget::new_frame();
    data_budget::charge(data_budget::tick_budget());
    play_music(get_music("ballad"));
    game::request_level_change("arena/r", 0);
    game::update();
    EXPECT_EQ(game::state().current_level_name, "arena/r");
    EXPECT_EQ(frames.frames(), 1) << "one frame passed before the entry";
    EXPECT_EQ(monsters_named("guest"), 1);
    const auto named = [](const char* file) { return [file](const read_file& r) { return r.file == file; }; };
    EXPECT_TRUE(std::none_of(read.begin(), read.end(), named("music/ballad.it"))) << "the song read before the entry";
    const auto guest = std::find_if(read.begin(), read.end(), named("monsters/guest.txt"));
    ASSERT_NE(guest, read.end());
    EXPECT_EQ(guest->frame, guest->cost) << "the first read of its frame";
    data_budget::set_read_observer(nullptr);

    // The next tick starts it.
    data_budget::new_frame();
    data_budget::new_tick();
    update_audio();
    ASSERT_TRUE(current_music());
    EXPECT_EQ(current_music()->name(), "ballad");
    EXPECT_TRUE(music_stream());
    EXPECT_THAT(errors(), IsEmpty());
}

// Beside a neighbour that makes, at every update, a monster of a large
// description of its own (the descriptions let go again for want of room,
// so that each is read again), on a machine that runs eight updates a frame:
// what only the neighbour's own script needs past the frame's hang guard is
// its error, told once; a bard made beside the heroine is drawn and its song
// heard within a few frames; a door opens; the game saved loads, and the
// heroine and her bars are drawn at its first frame.
TEST_F(BusyReads, BesideANeighbourReadingLargeFilesWhatIsSeenAndHeardComesAndTheGameGoesOn)
{
    put_heroine_tilesets(game);
    game.put("tilesets/status_bars.quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(16, 0x0000C000), 16));
    game.put("tilesets/bard.quorvin_tileset", plain_tileset({0x00C0C000}));
    game.put("music/ballad.it", audio::testing::fixture("loop.it"));
    game.put("monsters/bard.txt", "width 16\nheight 16\nappearance bard 0 0 0\nmusic ballad\n");
    constexpr int kinds = 12;
    for (int k = 0; k < kinds; ++k)
        game.put("monsters/large" + std::to_string(k) + ".txt", large_description(64'000, "    die()\n"));
    std::string names;
    for (int k = 0; k < kinds; ++k)
        names += std::string(k ? ", " : "") + "\"large" + std::to_string(k) + "\"";
    game.put("monsters/neighbour.txt", "width 16\nheight 16\non update:\n    aux0 = aux0 + 1\n"
                                       "    create_monster(600, 100, [" +
                                           names + "][aux0 % " + std::to_string(kinds) + "])\n");
    area("busy", "room r:\n    layer room primary\n    door 0 busy/hall 0\nroom hall:\n    layer hall primary\n");
    mirrorpane::bitmap screen(640, 480);
    point_render_contexts_at(screen);
    // A door taken in a frame of heavy reads is made at the next frame, drawn
    // as the runner draws it.
    const corvane::test::held_frames held;
    auto driver = std::make_unique<keeping_driver>();
    keeping_driver& audio = *driver;
    audio_device().open(std::move(driver));
    music_enabled() = true;

    game::state().game_name = "Busy";
    game::enter_level("busy/r", 0);
    game::state().life = game::state().max_life = 10;
    // What one large description costs; a frame may read three and a half,
    // a tick what one costs; the caches hold two.
    data_budget::new_frame();
    ASSERT_TRUE(get_monster_desc("large0"));
    const load_cost one = data_budget::spent();
    const std::size_t kept = cached_base::total_bytes();
    reset_monster_descriptions();
    data_budget::set_hang_guard(one * 7 / 2);
    data_budget::set_tick_budget(one);
    cached_base::set_budget(kept * 2);
    game::add_object(create_monster(600, 100, "neighbour", value()));
    for (int frame = 0; frame < 3; ++frame)
        slow_frame();
    log.clear();

    // The bard beside her: drawn, and its song heard, within a few frames.
    std::vector<std::string> read;
    data_budget::set_read_observer([&read](std::string_view file, load_cost) { read.emplace_back(file); });
    game::add_object(create_monster(game::player()->px() + 40, game::player()->py(), "bard", value()));
    int frames = 0;
    while (frames < 4 && !(music_stream() && current_music() && current_music()->name() == "ballad" &&
                           std::count(read.begin(), read.end(), "tilesets/bard.quorvin_tileset") > 0)) {
        slow_frame();
        ++frames;
    }
    EXPECT_LE(frames, 3) << "the bard's song or picture never read";
    ASSERT_FALSE(audio.streams.empty());
    EXPECT_GT(monsters_named("neighbour"), 0);
    // The neighbour's reads past the guard are its script's error, told once.
    const std::vector<std::string> told = errors();
    EXPECT_LE(told.size(), 1u) << ::testing::PrintToString(told);
    for (const std::string& line : told)
        EXPECT_THAT(line, ::testing::HasSubstr("this frame has read as much as one frame may"));

    // A door opens.
    game::request_level_change("busy/hall", 0);
    slow_frame();
    EXPECT_EQ(game::state().current_level_name, "busy/hall");
    game::request_level_change("busy/r", 0);
    slow_frame();
    ASSERT_EQ(game::state().current_level_name, "busy/r");
    game::add_object(create_monster(600, 100, "neighbour", value()));
    slow_frame();

    // Saved beside the neighbour, the game loads; her and her bars are drawn
    // at its first frame.
    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();
    data_budget::new_frame();
    game::read_savegame("Busy");
    ASSERT_TRUE(game::game_in_progress());
    EXPECT_EQ(monsters_named("neighbour"), 1);
    data_budget::set_read_observer(nullptr);
    mirrorpane::render_context(screen).fill(0);
    slow_frame();
    EXPECT_EQ(screen.pixel({16, 24}) & 0xFFFFFFu, 0x0000C000u) << "her life's bar";
    bool heroine = false;
    for (int y = 0; y < 480 && !heroine; ++y)
        for (int x = 0; x < 640 && !heroine; ++x)
            heroine = (screen.pixel({x, y}) & 0xFFFFFFu) == 0x00804020u;
    EXPECT_TRUE(heroine) << "the heroine drawn";
}

// A room whose painted layers keep more than the caches hold, with three
// bosses of sheets of their own beside the heroine: what the room draws is
// in use while it draws it (the layers its maps hold, and every picture
// drawn at every frame, the heroine's, the bosses' and the bars', though
// nothing holds them between two draws), so that each is read once however
// many frames pass, and every boss is drawn; and so again once the game
// saved there is loaded.
TEST_F(BusyReads, ARoomWhosePicturesPassTheCachesBoundReadsEachOnceAndDrawsEveryMonster)
{
    put_heroine_tilesets(game);
    game.put("tilesets/status_bars.quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(16, 0x0000C000), 16));
    std::string layers;
    for (int k = 0; k < 5; ++k) {
        const std::string bg = "bg" + std::to_string(k);
        game.put("tilesets/" + bg + ".quorvin_tileset", plain_tileset({0x00101010u * std::uint32_t(k + 1)}, 256));
        map(bg, room_map(bg, 40, 30, [](int, int) { return room_cell{0, 0}; }));
        layers += "    layer " + bg + " normal\n";
    }
    const std::uint32_t boss_colours[] = {0x00E00000u, 0x0000E000u, 0x000000E0u};
    std::string bosses;
    for (int k = 0; k < 3; ++k) {
        const std::string name = "boss" + std::to_string(k);
        game.put("tilesets/" + name + ".quorvin_tileset", plain_tileset({boss_colours[k]}, 64));
        game.put("monsters/" + name + ".txt", "width 16\nheight 16\nappearance " + name + " 0 0 0\n");
        bosses += "        create_monster(" + std::to_string(260 + 90 * k) + ", 170, \"" + name + "\")\n";
    }
    // A floor under her at row 8.
    map("floor", corvane::test::map_bytes("t", 40, 30, [](int c, int r) {
            tile_map_cell cell;
            cell.layers = {std::uint16_t(r == 8 ? 1 : 0), 0, 0, 0};
            cell.solidity = r == 8 ? 15 : 0;
            cell.map_code = c == 5 && r == 5 ? 16 : 0;
            return cell;
        }));
    area("large", "room r:\n" + layers + "    layer floor primary\n    on entry:\n" + bosses);
    mirrorpane::bitmap screen(640, 480);
    point_render_contexts_at(screen);
    std::map<std::string, int> reads;
    data_budget::set_read_observer([&reads](std::string_view file, load_cost) { ++reads[std::string(file)]; });

    // Entered and drawn, the caches hold two thirds of what its layers keep.
    game::state().game_name = "Large";
    game::enter_level("large/r", 0);
    game::state().life = game::state().max_life = 10;
    slow_frame();
    slow_frame();
    ASSERT_EQ(monsters_named("boss0") + monsters_named("boss1") + monsters_named("boss2"), 3);
    std::size_t layers_keep = 0;
    for (int k = 0; k < 5; ++k)
        layers_keep += get_tileset("bg" + std::to_string(k))->kept_bytes();
    cached_base::set_budget(layers_keep * 2 / 3);

    const auto drawn = [&screen](std::uint32_t colour) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if ((screen.pixel({x, y}) & 0xFFFFFFu) == colour)
                    return true;
        return false;
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        reads.clear();
        for (int frame = 0; frame < 12; ++frame)
            slow_frame();
        for (const auto& [file, times] : reads)
            EXPECT_LE(times, 1) << file << " read again and again";
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(drawn(boss_colours[k])) << "boss " << k << " drawn";
        EXPECT_TRUE(drawn(0x00804020u)) << "the heroine drawn";
        EXPECT_EQ(screen.pixel({16, 24}) & 0xFFFFFFu, 0x0000C000u) << "her life's bar";
    };
    check("in the room");
    EXPECT_GT(cached_base::total_bytes(), cached_base::budget());
    EXPECT_THAT(errors(), IsEmpty());

    ASSERT_EQ(game::auto_save(), game::save_result::saved);
    game::reset();
    data_budget::new_frame();
    game::read_savegame("Large");
    ASSERT_TRUE(game::game_in_progress());
    slow_frame();
    check("the game saved there, loaded");
    data_budget::set_read_observer(nullptr);
}

// A door's one-shot entry gives a gift, makes eight talkers whose
// descriptions together cost past three frames' guards, then marks itself
// done. Where a talker's read would pass the frame's guard the world is held
// for a frame instead, and the entry goes on where it was: every talker is
// made, the gift given once, nothing told, and no frame reads past its
// guard. The room entered again gives nothing again.
TEST_F(BusyReads, AnEntryWhoseMonstersPassAFramesGuardMakesEveryOneAndGivesItsGiftOnce)
{
    constexpr int talkers = 8;
    std::string made;
    for (int k = 0; k < talkers; ++k) {
        const std::string name = "sage" + std::to_string(k);
        game.put("monsters/" + name + ".txt", large_description(64'000, "    aux0 = aux0 + 1\n"));
        made += "            create_monster(" + std::to_string(200 + 30 * k) + ", 160, \"" + name + "\")\n";
    }
    area("zz", "room r:\n    layer room primary\n    door 0 zz/hall 0\n    on entry:\n        if $given == 0:\n"
               "            $gift = $gift + 100\n" +
                   made + "            $given = 1\nroom hall:\n    layer hall primary\n");
    game::state().game_name = "Gift";
    game::enter_level("zz/hall", 0);
    game::state().life = game::state().max_life = 10;
    const load_cost one = read_alone([] { ASSERT_TRUE(get_monster_desc("sage0")); });
    const load_cost guard = one * 5 / 2;
    data_budget::set_hang_guard(guard);
    data_budget::set_tick_budget(guard / 5);
    log.clear();

    // What each frame read, as each is shown.
    std::vector<load_cost> frames_read;
    const corvane::test::held_frames frames([&frames_read] { frames_read.push_back(data_budget::spent_last_frame()); });
    const auto enter = [guard](const char* level) {
        game::request_level_change(level, 0);
        data_budget::new_frame();
        game::update();
        ASSERT_EQ(game::state().current_level_name, level);
        EXPECT_LE(data_budget::spent(), guard);
    };
    enter("zz/r");
    for (int k = 0; k < talkers; ++k)
        EXPECT_EQ(monsters_named("sage" + std::to_string(k)), 1) << "talker " << k;
    EXPECT_EQ(game::game_flag("gift"), 100);
    EXPECT_EQ(game::game_flag("given"), 1);
    EXPECT_GE(frames.frames(), 3) << "the world held while the talkers were read";
    for (const load_cost read : frames_read)
        EXPECT_LE(read, guard);
    enter("zz/hall");
    enter("zz/r");
    EXPECT_EQ(game::game_flag("gift"), 100) << "the gift given again";
    EXPECT_THAT(errors(), IsEmpty());
}

// A door's one-shot entry gives 100 gold, makes forty talkers, each of a
// description of its own (a dialogue tree and fifteen short states, every
// state a copy that shares the tree), then marks itself done. The
// descriptions are counted at about what the heap holds for them, not once
// a state, so that all forty are made whole at the one entry, nothing told,
// and the room entered again gives nothing again. A quarter of the scale at
// which the data's memory guard met them (descriptions of 0.5 MiB, the
// guard of 1 GiB), so that the case runs in a few seconds.
TEST_F(BusyReads, FortyTalkersOfManyStatesAreMadeWholeAtOneEntryCountedAsTheHeapHoldsThem)
{
    constexpr int talkers = 40;
    std::string made;
    for (int k = 0; k < talkers; ++k) {
        const std::string name = "tk" + std::to_string(k);
        game.put("monsters/" + name + ".txt", dialogue_description(128 << 10, 15));
        made += "            create_monster(" + std::to_string(100 + 10 * k) + ", 160, \"" + name + "\")\n";
    }
    area("zz", "room r:\n    layer room primary\n    door 0 zz/hall 0\n    on entry:\n        if $given == 0:\n"
               "            $gold = $gold + 100\n" +
                   made + "            $given = 1\nroom hall:\n    layer hall primary\n");
    game::state().game_name = "Gift";
    game::enter_level("zz/hall", 0);
    game::state().life = game::state().max_life = 10;
    data_budget::set_memory_guard(std::size_t{256} << 20);
    log.clear();

    const corvane::test::held_frames frames;
    const auto enter = [](const char* level) {
        game::request_level_change(level, 0);
        data_budget::new_frame();
        game::update();
        ASSERT_EQ(game::state().current_level_name, level);
    };
    const std::size_t counted_before = cached_base::total_bytes();
    const std::size_t heap_before = corvane::test::heap_bytes_in_use();
    enter("zz/r");
    const std::size_t held = corvane::test::heap_bytes_in_use() - heap_before;
    const std::size_t counted = cached_base::total_bytes() - counted_before;
    for (int k = 0; k < talkers; ++k)
        EXPECT_EQ(monsters_named("tk" + std::to_string(k)), 1) << "talker " << k;
    EXPECT_EQ(game::game_flag("gold"), 100);
    EXPECT_EQ(game::game_flag("given"), 1);
    EXPECT_THAT(errors(), IsEmpty());
    // Each description keeps several times its text, as a tree of script
    // nodes; the room's level and monsters besides.
    EXPECT_GE(held, std::size_t{talkers} * (128 << 10) * 3);
    EXPECT_LE(counted, held * 2);
    EXPECT_GE(counted, held / 2);

    enter("zz/hall");
    enter("zz/r");
    EXPECT_EQ(game::game_flag("gold"), 100) << "the gift given again";
    for (int k = 0; k < talkers; ++k)
        EXPECT_EQ(monsters_named("tk" + std::to_string(k)), 0) << "talker " << k << " made again";
    EXPECT_THAT(errors(), IsEmpty());
}

// Beside a neighbour whose update reads a large description of its own, a
// giver in the same update gives a gift and makes a helper, then marks
// itself done: the helper's read past what the neighbour left of the frame
// holds the world for a frame, and the giver's update goes on, so that the
// gift is given once and the helper made.
TEST_F(BusyReads, AnUpdateWhoseNeighboursReadFillsTheFrameGivesItsGiftOnce)
{
    put_heroine_tilesets(game);
    game.put("tilesets/status_bars.quorvin_tileset", plain_tileset(std::vector<std::uint32_t>(16, 0x0000C000), 16));
    game.put("monsters/big.txt", large_description(585'000, "    aux0 = aux0 + 1\n"));
    game.put("monsters/helper.txt", large_description(64'000, "    aux0 = aux0 + 1\n"));
    game.put("monsters/reader.txt", "width 16\nheight 16\non update:\n    if aux1 == 0:\n        aux1 = 1\n"
                                    "        create_monster(600, 100, \"big\")\n");
    game.put("monsters/giver.txt", "width 16\nheight 16\non update:\n    if aux1 == 0:\n"
                                   "        $gift = $gift + 100\n        create_monster(500, 100, \"helper\")\n"
                                   "        aux1 = 1\n");
    area("zz", "room r:\n    layer room primary\n");
    game::state().game_name = "Giver";
    game::enter_level("zz/r", 0);
    game::state().life = game::state().max_life = 10;
    const load_cost big = read_alone([] { ASSERT_TRUE(get_monster_desc("big")); });
    const load_cost helper = read_alone([] { ASSERT_TRUE(get_monster_desc("helper")); });
    data_budget::set_hang_guard(big + helper / 2);
    data_budget::set_tick_budget(helper);
    game::add_object(create_monster(600, 100, "reader", value()));
    game::add_object(create_monster(500, 100, "giver", value()));
    log.clear();

    const corvane::test::held_frames frames;
    for (int frame = 0; frame < 3; ++frame)
        slow_frame();
    EXPECT_EQ(game::game_flag("gift"), 100);
    EXPECT_EQ(monsters_named("big"), 1);
    EXPECT_EQ(monsters_named("helper"), 1);
    EXPECT_THAT(errors(), IsEmpty());
    EXPECT_GE(frames.frames(), 1) << "the world held for the helper";
}

} // namespace
} // namespace corvane::quorvin::test
