// Levels in play and level entry: activation (entry event, chapter record,
// player spawns, overland spawns), map codes revealed near the view, the step
// event, door sounds, the layers' positions, entering a level and the camera.

#include "held_frames.hpp"
#include "play_test_support.hpp"

#include "core/text_errors.hpp"
#include "engine/entities/overland.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class LevelPlay : public play_test {
protected:
    // Area "cave": map code 40 and 0x85 and 0xC5 scripts that leave a trace,
    // and the rooms below.
    void SetUp() override
    {
        area("cave", R"(name "The Cave"
on map_code 40:
    log("trace 40 at %d %d flag %d", x, y, flag_id)
on map_code 133:
    log("trace 0x85")
on map_code 197:
    log("trace 0xC5")
room two_spawns:
    layer spawns primary
    entry 3 left
    on entry:
        log("trace entry %d", arg)
room plain:
    layer plain primary
)");
        // Entry 3 twice (code 19 at (1, 1) and (4, 2)), entry 0 once at (2, 2).
        map("spawns", coded_map("t", 6, 4, {{1, 1, 19}, {4, 2, 19}, {2, 2, 16}}));
        map("plain", coded_map("t", 8, 6, {{5, 2, 40}, {1, 1, 20}, {2, 1, 0xC5}}));
    }

    std::shared_ptr<Level> enter(const std::string& name)
    {
        std::shared_ptr<Level> level = get_level(name);
        game::state().current_level_name = name;
        game::set_current_level(level);
        return level;
    }
};

TEST_F(LevelPlay, ActivationPlacesThePlayerAtTheLastSpawnCell)
{
    const auto level = enter("cave/two_spawns");
    level->activate(3);
    EXPECT_THAT(traces(), ElementsAre("entry 3"));
    EXPECT_THAT(errors(), ElementsAre("During level activation: multiple player spawns"));
    ASSERT_TRUE(game::player());
    EXPECT_EQ(game::player()->px(), 4 * 32 + 16);
    EXPECT_EQ(game::player()->py(), 2 * 32 + 16);
    EXPECT_EQ(game::heroine()->facing, 6) << "entry 3 faces left";
    EXPECT_EQ(game::all_objects().size(), 1U) << "the first player was replaced, not kept";
    EXPECT_EQ(game::state().overlay_text, "The Cave");
    EXPECT_EQ(game::state().overlay_countdown, 100);
}

TEST_F(LevelPlay, ActivationWithoutSpawnLogsAndStillSetsTheCollisionMap)
{
    const auto level = enter("cave/two_spawns");
    game::state().collision_map = nullptr;
    for (const int entry : {5, 16, -16}) {
        log.clear();
        level->activate(entry);
        EXPECT_THAT(errors(), ElementsAre("Level activation error: no player spawn")) << entry;
        EXPECT_FALSE(game::player()) << entry;
        EXPECT_EQ(game::state().collision_map, level->primary_map.get());
    }
}

TEST_F(LevelPlay, TheEntryEventRecordsTheChapterReached)
{
    area("book", "room r:\n    layer spawns primary\n    on entry:\n        $chapter = 3\n");
    const struct {
        int reached;
        std::string written;
    } cases[] = {{2, "3"}, {3, ""}, {5, ""}};
    for (const auto& c : cases) {
        config::reset();
        boost::filesystem::remove("config");
        set_shell_hooks({{}, {}, [&c] { return c.reached; }});
        enter("book/r")->activate(0);
        EXPECT_EQ(config::get(config::section("general"), "max_chapter"), c.written) << c.reached;
    }
}

TEST_F(LevelPlay, OverlandSpawnPoints)
{
    map("land", coded_map("t", 8, 8, {{2, 3, 0x21}, {5, 5, 0x21}, {6, 1, 0x22}}));
    area("world", "room map:\n    layer land primary\n    overland\n");
    const auto level = enter("world/map");
    game::game_flag("overland_player_x") = 4;
    game::game_flag("overland_player_y") = 6;
    game::game_flag("overland_player_dir") = 2;
    using p = overland_spawn_point;
    EXPECT_THAT(overland_spawn_points(*level, 0), ElementsAre(p{4 * 32 + 16, 6 * 32 + 16, 2, 0}));
    // Entry 1: turned round (6, left) and one cell further that way.
    EXPECT_THAT(overland_spawn_points(*level, 1), ElementsAre(p{3 * 32 + 16, 6 * 32 + 16, 6, 0}));
    // 0x21 with direction 4 (down, bits 7..9 = 4 << 7), the step bit and the flag bit.
    EXPECT_THAT(overland_spawn_points(*level, 0x21 | (4 << 7) | 0x400 | 0x800),
                ElementsAre(p{2 * 32 + 16, 4 * 32 + 16, 4, 1}, p{5 * 32 + 16, 6 * 32 + 16, 4, 1}));
    // Without the step bit the token stands on the cell itself.
    EXPECT_THAT(overland_spawn_points(*level, 0x22 | (6 << 7)), ElementsAre(p{6 * 32 + 16, 1 * 32 + 16, 6, 0}));

    level->activate(0x21);
    EXPECT_THAT(errors(), ElementsAre("During level activation: multiple player spawns"));
    log.clear();
    level->activate(0x23);
    EXPECT_THAT(errors(), ElementsAre("Level activation error: no player spawn"));
    log.clear();
    level->activate(0);
    EXPECT_THAT(errors(), IsEmpty());
    // The token the activation made is the player.
    ASSERT_TRUE(game::player());
    EXPECT_EQ(overland_kind_of(*game::player()), overland_kind::token);
    EXPECT_EQ(game::player()->px(), 4 * 32 + 16);
}

TEST_F(LevelPlay, RevealingCells)
{
    const struct {
        const char* what;
        const char* level;
        int difficulty;
        int column, row;
        std::vector<std::string> traces;
        std::vector<std::string> errors;
    } cases[] = {
        {"code 40 with its script, x, y at the cell's centre", "cave/plain", 1, 5, 2, {"40 at 176 80 flag 65576"}, {}},
        {"0xC5 at Easy", "cave/plain", 0, 2, 1, {}, {}},
        {"0xC5 at Normal", "cave/plain", 1, 2, 1, {}, {}},
        {"0xC5 at Hard runs 0x85", "cave/plain", 2, 2, 1, {"0x85"}, {}},
        {"code 20 without a script", "cave/plain", 1, 1, 1, {}, {}},
        {"codes up to 15 do nothing", "cave/plain", 1, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        enter(c.level);
        game::game_flag("difficulty") = c.difficulty;
        log.clear();
        game::current_level()->reveal_cell(c.column, c.row);
        EXPECT_EQ(traces(), c.traces) << c.what;
        EXPECT_EQ(errors(), c.errors) << c.what;
    }

    map("codes", coded_map("t", 4, 4, {{1, 1, 40}, {2, 1, 0xC5}}));
    area("other", "room r:\n    layer codes primary\nroom land:\n    layer codes primary\n    overland\n");
    log.clear();
    enter("other/r")->reveal_cell(1, 1);
    EXPECT_THAT(errors(), ElementsAre("Unsupported map code: 0x28"));

    // On overland levels 0xC0..0xFF are codes of their own, whatever the difficulty.
    area("other2", "import cave\nroom land:\n    layer codes primary\n    overland\n");
    game::game_flag("difficulty") = 0;
    log.clear();
    enter("other2/land")->reveal_cell(2, 1);
    EXPECT_THAT(traces(), ElementsAre("0xC5"));
}

TEST_F(LevelPlay, ACellWhoseFlagIsSetStaysQuiet)
{
    const auto level = enter("cave/plain");
    game::set_level_flag(65576, true);
    level->reveal_cell(5, 2);
    EXPECT_THAT(traces(), IsEmpty());
    game::set_level_flag(65576, false);
    level->reveal_cell(5, 2);
    EXPECT_THAT(traces(), ElementsAre("40 at 176 80 flag 65576"));
}

TEST_F(LevelPlay, StepEvent)
{
    area("steps", "room with:\n    layer plain primary\n    on step:\n        log(\"trace step %d\", arg)\n"
                  "room without:\n    layer plain primary\n");
    EXPECT_EQ(enter("steps/with")->run_step_event(5, 2), 0);
    EXPECT_EQ(enter("steps/with")->run_step_event(50, 2), 0);
    EXPECT_THAT(traces(), ElementsAre("step 40", "step 0"));
    EXPECT_EQ(enter("steps/without")->run_step_event(5, 2), 40);
    EXPECT_EQ(enter("steps/without")->run_step_event(-1, 2), 0);
}

TEST_F(LevelPlay, DoorSounds)
{
    area("doors", "room r:\n    layer plain primary\n    door 1 r 0 pic 2\n    door 2 r 0 pic 0 no_open\n"
                  "    door 3 r 0\n");
    map("plain", coded_map("t", 8, 6, {{2, 3, 17}, {3, 3, 18}, {4, 3, 19}}));
    const auto level = enter("doors/r");
    open_silent_audio();
    const struct {
        int door, action;
        std::vector<std::string> sounds;
    } cases[] = {
        {1, 0, {"open"}},
        {1, 1, {"close"}},
        {1, 2, {"locked"}},
        {1, 3, {}},
        {2, 0, {"portal_go"}},
        {2, 1, {}},
        {2, 2, {"portal_locked"}},
        {3, 0, {}},
        {3, 2, {}} /* no picture */,
        {0, 0, {}},
        {16, 0, {}},
    };
    for (const auto& c : cases) {
        log.clear();
        try {
            level->play_door_sound(c.door, c.action);
        } catch (const std::exception&) {
            // The sound files are missing: the load shows, the play fails.
        }
        EXPECT_EQ(sounds_loaded(log), c.sounds) << c.door << " " << c.action;
    }
}

// A film whose one tick asks for many levels, each a room of its own map, in
// areas of their own, more than one frame may read: the film is held while
// the level that passes the frame's hang guard is read over frames, and goes
// on with it in the same tick. Each level is the backdrop in turn, every
// frame reads some of them, and nothing is told.
TEST_F(LevelPlay, AFilmThatAsksForManyLevelsInOneTickReadsThemWithTheFilmHeld)
{
    constexpr int levels = 24;
    std::string film;
    std::vector<std::string> names, rooms(4);
    for (int i = 0; i < levels; ++i) {
        const std::string k = std::to_string(i);
        map("set" + k, coded_map("t", 30, 20, {}));
        rooms[std::size_t(i % 4)] += "room r" + k + ":\n    layer set" + k + " primary\n";
        names.push_back("set" + std::to_string(i % 4) + "/r" + k);
        film += "level " + names.back() + "\n";
    }
    for (int a = 0; a < 4; ++a)
        area("set" + std::to_string(a), rooms[std::size_t(a)]);
    film += "advance\nset_text [After]\n";
    // The tileset all share is read beforehand; a frame may read about four
    // rooms.
    const std::shared_ptr<TileSet> shared = get_tileset("t");
    data_budget::new_frame();
    ASSERT_TRUE(get_level(names[0]));
    const load_cost one = data_budget::spent();
    reset_level_caches();
    data_budget::set_hang_guard(one * 4);

    // The index of each held frame's backdrop among the names.
    std::vector<std::size_t> backdrops;
    const corvane::test::held_frames frames([&backdrops] {
        if (const std::shared_ptr<Level> shown = game::current_level(); shown && shown->primary_map)
            backdrops.push_back(std::size_t(std::stoi(shown->primary_map->name().substr(3))));
    });
    CutsceneInteraction cutscene(film, false, "film");
    int ticks = 0;
    for (std::int32_t ended = 0; ended == 0 && ticks < 4 * levels; ++ticks) {
        data_budget::new_frame();
        begin_input_pump();
        end_input_pump();
        ended = cutscene.update();
        ASSERT_TRUE(game::current_level());
        if (ticks == 0) {
            EXPECT_EQ(game::current_level()->primary_map->name(), "set" + std::to_string(levels - 1))
                << "every level line of the tick ran in it";
        }
    }
    EXPECT_EQ(cutscene.text_lines(), std::vector<std::string>{"After"}) << "the film plays to its end";
    EXPECT_EQ(ticks, 2) << "held, the film loses no tick";
    // Frames passed while the film was held, each reading on.
    EXPECT_GE(frames.frames(), 2);
    EXPECT_LE(frames.frames(), 2 * levels);
    EXPECT_TRUE(std::is_sorted(backdrops.begin(), backdrops.end())) << ::testing::PrintToString(backdrops);
    // Every level was had: none reads again in a frame that may read nothing.
    data_budget::new_frame();
    data_budget::charge(data_budget::hang_guard());
    for (const std::string& name : names)
        EXPECT_NO_THROW(EXPECT_TRUE(get_level(name))) << name;
    EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
}

// A film of more level lines whose levels wait than a film may have faults:
// a wait is none of its faults, and the film plays to its end, untold and not
// refused, a file or a room a frame.
TEST_F(LevelPlay, AFilmOfManyLevelsThatWaitIsNeitherToldNorRefused)
{
    const int levels = int(max_text_errors) + 100;
    map("hall", coded_map("t", 20, 15, {}));
    std::string rooms, film;
    for (int i = 0; i < levels; ++i) {
        rooms += "room r" + std::to_string(i) + ":\n    layer hall primary\n";
        film += "level halls/r" + std::to_string(i) + "\n";
    }
    area("halls", rooms);
    film += "set_text [After]\n";
    // Each frame reads one file, or builds one room.
    data_budget::set_hang_guard(1);
    const corvane::test::held_frames frames;
    int ticks = 0;
    {
        CutsceneInteraction cutscene(film, false, "halls");
        for (std::int32_t ended = 0; ended == 0 && ticks < 3 * levels; ++ticks) {
            data_budget::new_frame();
            begin_input_pump();
            end_input_pump();
            ended = cutscene.update();
        }
        EXPECT_EQ(cutscene.text_lines(), std::vector<std::string>{"After"});
        data_budget::new_frame();
        EXPECT_EQ(game::current_level(), get_level("halls/r" + std::to_string(levels - 1)));
    }
    EXPECT_GE(frames.frames(), levels) << "a level a frame";
    EXPECT_THAT(log.texts_from(int(log_level::error)), IsEmpty());
}

// Layer drawing ----------------------------------------------------------------------------

class LayerDrawing : public LevelPlay {
protected:
    void SetUp() override
    {
        LevelPlay::SetUp();
        canvas = mirrorpane::bitmap(640, 480);
        point_render_contexts_at(canvas);
        // A layer 40 tiles wide, grey but for a green column 8.
        map("layer", room_map("t", 40, 20, [](int c, int) { return room_cell{c == 8 ? 1 : 0}; }));
        map("wide", coded_map("t", 100, 20, {}));
        map("narrow", coded_map("t", 20, 15, {}));
        area("sky", "room wide:\n    layer layer normal\n    layer wide primary\n"
                    "room wrapping:\n    layer layer normal\n    layer wide primary\n    wrap_h\n"
                    "room narrow:\n    layer layer normal\n    layer narrow primary\n"
                    "room storm:\n    layer layer storm 0 0\n    layer narrow primary\n"
                    "room scroll:\n    layer layer scroll 2 0\n    layer narrow primary\n");
    }

    // The first screen column from the left that shows the green column's colour on row 100.
    int green_at() const
    {
        for (int x = 0; x < 640; ++x)
            if ((canvas.pixel({x, 100}) & 0xFFFFFF) == 0x00C000)
                return x;
        return -1;
    }

    mirrorpane::bitmap canvas;
};

TEST_F(LayerDrawing, NormalLayersTravelTheirOwnWidth)
{
    const struct {
        const char* room;
        int view_px;
        // Where the layer's left edge lies at that view, in pixels.
        int layer_px;
    } cases[] = {
        // ((1280 - 640) × (256000 / 4)) / (3200 - 640) × 4 = 64000 (250 pixels).
        {"sky/wide", 1000, 250},
        // ((1280 - 640) × (128000 / 4)) / (3200 - 640) × 4 = 32000 (125 pixels).
        {"sky/wide", 500, 125},
        // Wrapping: (1280 × 32000) / 3200 × 4 = 51200 (200 pixels).
        {"sky/wrapping", 500, 200},
        // A playfield of 640 pixels: the layer moves with the view.
        {"sky/narrow", 100, 100},
    };
    for (const auto& c : cases) {
        const auto level = enter(c.room);
        draw_context dc;
        dc.view_x = c.view_px * 256;
        level->draw_layer(level->back_layers.at(0), dc);
        EXPECT_EQ(green_at(), 8 * 32 - c.layer_px) << c.room;
    }
}

TEST_F(LayerDrawing, ScrollLayersMoveWithTime)
{
    const auto level = enter("sky/scroll");
    draw_context dc;
    dc.view_x = 10 * 256;
    dc.frame = 3;
    dc.tick_fraction = 128;
    // T = 3 × 256 + 128 = 896; x = 2560 - 2 × 896 = 768 (3 pixels).
    level->draw_layer(level->back_layers.at(0), dc);
    EXPECT_EQ(green_at(), 8 * 32 - 3);
}

TEST_F(LayerDrawing, StormIsDarkUntilFrame248)
{
    const auto level = enter("sky/storm");
    for (const int frame : {0, 100, 247, 248, 255, 256, 503, 504}) {
        draw_context dc;
        dc.frame = frame;
        level->draw_layer(level->back_layers.at(0), dc);
        const bool bright = (canvas.pixel({0, 100}) & 0xFFFFFF) == 0x808080;
        EXPECT_EQ(bright, frame % 256 >= 248) << frame;
    }
}

// Level entry and the camera ---------------------------------------------------------------

class LevelEntry : public play_test {
protected:
    void SetUp() override
    {
        // A 100 × 60 playfield with the spawn of entry 0 at (10, 10), of entry 5
        // at (50, 20), and map code 40 at (20, 5) and (35, 5); a 640 × 480
        // room and a smaller one; an overland map.
        map("big", coded_map("t", 100, 60, {{10, 10, 16}, {50, 20, 21}, {20, 5, 40}, {35, 5, 40}}));
        map("screen", coded_map("t", 20, 15, {{18, 13, 16}}));
        map("small", coded_map("t", 10, 10, {{9, 9, 16}}));
        // The overland map: 30 x 30 cells, 0x25 at (3, 3), 0x26 at (25, 25), 0x27
        // twice, map code 41 at (24, 24).
        map("land", coded_map("t", 30, 30, {{3, 3, 0x25}, {25, 25, 0x26}, {20, 2, 0x27}, {2, 20, 0x27}, {24, 24, 41}}));
        area("cave", R"(on map_code 40:
    log("trace cell %d %d", x / 32, y / 32)
on map_code 41:
    log("trace player at %d %d", player().x / 32, player().y / 32)
on map_code 0x26:
    0
on map_code 0x27:
    0
room big:
    layer big primary
room screen:
    layer screen primary
room small:
    layer small primary
room land:
    layer land primary
    overland
)");
    }

    // The view at (x, y) with the player in the middle of the screen, then fix_view.
    void look_at(int x, int y)
    {
        game::state().view_x = x;
        game::state().view_y = y;
        game::player()->set_x(x + 320);
        game::player()->set_y(y + 240);
        game::fix_view();
    }
};

TEST_F(LevelEntry, TheCameraFollowsOutsideTheDeadZone)
{
    game::enter_level("cave/big", 0);
    const struct {
        int dx, dy;
        int view_dx, view_dy;
    } cases[] = {
        {80, 0, 0, 0},  {81, 0, 1, 0},  {-80, 0, 0, 0},  {-81, 0, -1, 0},  {200, 0, 120, 0},
        {0, 120, 0, 0}, {0, 121, 0, 1}, {0, -120, 0, 0}, {0, -121, 0, -1}, {-100, 130, -20, 10},
    };
    for (const auto& c : cases) {
        game::state().view_x = 1000;
        game::state().view_y = 500;
        game::player()->set_x(1000 + 320 + c.dx);
        game::player()->set_y(500 + 240 + c.dy);
        game::fix_view();
        EXPECT_EQ(game::state().view_x, 1000 + c.view_dx) << c.dx << " " << c.dy;
        EXPECT_EQ(game::state().view_y, 500 + c.view_dy) << c.dx << " " << c.dy;
    }
    // Clamped to the map: 3200 × 1920 pixels.
    look_at(-500, -500);
    EXPECT_EQ(game::state().view_x, 0);
    EXPECT_EQ(game::state().view_y, 0);
    look_at(5000, 5000);
    EXPECT_EQ(game::state().view_x, 3200 - 640);
    EXPECT_EQ(game::state().view_y, 1920 - 480);
}

TEST_F(LevelEntry, SmallMapsKeepTheViewAtTheOrigin)
{
    for (const char* room : {"cave/screen", "cave/small"}) {
        game::enter_level(room, 0);
        EXPECT_EQ(game::state().view_x, 0) << room;
        EXPECT_EQ(game::state().view_y, 0) << room;
        for (const int p : {-1000, 0, 300, 5000}) {
            game::player()->set_x(p);
            game::player()->set_y(p);
            game::fix_view();
            EXPECT_EQ(game::state().view_x, 0) << room << " " << p;
            EXPECT_EQ(game::state().view_y, 0) << room << " " << p;
        }
    }
}

TEST_F(LevelEntry, TheDoorOfTheEntryStandsOpen)
{
    game::start_door_timer(2);
    game::enter_level("cave/big", 5);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(game::state().door_timers[std::size_t(n)], n == 5 ? 32 : 0) << n;
    game::enter_level("cave/land", 0x25);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(game::state().door_timers[std::size_t(n)], 0) << n;
}

TEST_F(LevelEntry, EnteringRemovesTheOldWorldAndKeepsTheScreenPosition)
{
    game::enter_level("cave/big", 0);
    object_ref<recording_entity> old(new recording_entity(400, 400, 7));
    game::add_object(old);
    const auto old_player = game::player();
    // The player at (390, 300) on the screen.
    game::state().view_x = old_player->px() - 390;
    game::state().view_y = old_player->py() - 300;
    game::state().prev_view_x = 0;

    game::enter_level("cave/big", 5);
    EXPECT_FALSE(old->alive());
    EXPECT_FALSE(old->flag()) << "deactivating clears the entity's flag";
    EXPECT_FALSE(old_player->alive());
    ASSERT_NE(game::player(), old_player);
    EXPECT_EQ(game::player()->px(), 50 * 32 + 16);
    EXPECT_EQ(game::player()->px() - game::state().view_x, 390);
    EXPECT_EQ(game::player()->py() - game::state().view_y, 300);
    EXPECT_EQ(game::state().prev_view_x, game::state().view_x) << "no slide into the first frame";
    EXPECT_EQ(game::state().prev_view_y, game::state().view_y);
    EXPECT_EQ(game::state().current_level_name, "cave/big");
}

// A view at the ends of the range (left by a cutscene, or read from a
// savegame) is far from the player: her place on the screen is out of reach,
// and the camera comes to her as far as its dead zone lets it.
TEST_F(LevelEntry, AViewAtTheEndsOfTheRangeComesBackToThePlayer)
{
    game::enter_level("cave/big", 0);
    game::state().view_x = INT32_MIN;
    game::state().view_y = INT32_MAX;
    game::enter_level("cave/big", 5); // the player at (1616, 656)
    EXPECT_EQ(game::state().view_x, 1616 - 320 - 80);
    EXPECT_EQ(game::state().view_y, 656 - 240 + 120);
    game::state().view_x = INT32_MAX;
    game::state().view_y = INT32_MIN;
    game::enter_level("cave/big", 0); // the player at (336, 336); the view stays on the map
    EXPECT_EQ(game::state().view_x, 336 - 320 + 80);
    EXPECT_EQ(game::state().view_y, 0);
}

TEST_F(LevelEntry, TheOverlayTextGoesOnThroughADoorUntilItsCountdownRunsOut)
{
    // A message said in one room (the healing orb's) is still shown in the
    // next, with the ticks it had left, unless that room shows text of its
    // own on entry: its area's new title or its entry event's text. Only its
    // countdown ends it (GameTick.CountdownsAndThePreviousView).
    area("hall", R"(name "The Hall"
room big:
    layer big primary
room screen:
    layer screen primary
    on entry:
        set_overlay_text("A plaque", 30)
)");
    game::enter_level("cave/big", 0);
    const std::string saved = "You rest by the healing orb. The game is saved.";
    const struct {
        const char* level;
        std::string text;
        int countdown;
    } cases[] = {
        {"cave/small", saved, 150},                                 // the same untitled area
        {"hall/big", "The Hall", 100},                              // a new title
        {"hall/big", saved, 150},                                   // the title already shown
        {"hall/screen", "A plaque", 30}, {"cave/land", saved, 150}, // an overland map of an untitled area
    };
    for (const auto& c : cases) {
        game::set_overlay_text(saved, 150);
        game::enter_level(c.level, 0);
        EXPECT_EQ(game::state().overlay_text, c.text) << c.level;
        EXPECT_EQ(game::state().overlay_countdown, c.countdown) << c.level;
        EXPECT_NE(game::shown_overlay(), nullptr) << c.level;
    }
}

TEST_F(LevelEntry, MapCodesRunOnceWhileInReach)
{
    game::enter_level("cave/big", 0);
    // The view (16, 96): trigger columns 0..29, active 0..39.
    EXPECT_THAT(traces(), ElementsAre("cell 20 5"));
    log.clear();
    look_at(336, 96); // trigger 0..39: (35, 5) comes in
    EXPECT_THAT(traces(), ElementsAre("cell 35 5"));
    look_at(992, 96); // trigger 21..60, active 11..70: (20, 5) left the trigger only
    look_at(336, 96);
    EXPECT_THAT(traces(), ElementsAre("cell 35 5"));
    log.clear();
    look_at(2000, 96); // active 42..99: both leave it
    EXPECT_THAT(game::state().triggered_cells, IsEmpty());
    look_at(16, 96);
    EXPECT_THAT(traces(), ElementsAre("cell 20 5"));
}

TEST_F(LevelEntry, AnUnchangedViewExaminesNoMapCode)
{
    game::enter_level("cave/big", 0);
    log.clear();
    game::state().triggered_cells.clear();
    game::fix_view();
    EXPECT_THAT(traces(), IsEmpty());
}

// On the overland map the token is the player: the tick, the camera and the
// built-ins see it, not the side-view heroine left behind.
TEST_F(LevelEntry, OnTheOverlandMapTheTokenIsThePlayer)
{
    game::enter_level("cave/big", 0);
    game::state().life = game::state().max_life = 10;
    log.clear();
    game::enter_level("cave/land", 0x26);
    ASSERT_TRUE(game::player());
    EXPECT_EQ(overland_kind_of(*game::player()), overland_kind::token);
    EXPECT_EQ(game::player()->px(), 25 * 32 + 16);
    // Its place on the screen kept, (816 - 320, 816 - 240), clamped to the map's 960 x 960 pixels.
    EXPECT_EQ(game::state().view_x, 320);
    EXPECT_EQ(game::state().view_y, 480);
    EXPECT_THAT(traces(), ElementsAre("player at 25 25"));

    // Far up and left (the heroine left behind erased, as the tick that
    // carries out a level change does): the tick's camera follows it.
    game::state().entities.erase_dead();
    game::state().spatial.erase_dead();
    game::player()->set_x(15 * 32 + 16);
    game::player()->set_y(15 * 32 + 16);
    GameInteraction interaction;
    EXPECT_EQ(interaction.update(), 0);
    EXPECT_EQ(game::state().view_x, 496 - 240);
    EXPECT_EQ(game::state().view_y, 496 - 120);
}

// As on a side-view level, the last cell of the entry's code is where the one
// token stands.
TEST_F(LevelEntry, SeveralOverlandSpawnCellsLeaveOneToken)
{
    game::enter_level("cave/land", 0x27);
    EXPECT_THAT(errors(), ElementsAre("During level activation: multiple player spawns"));
    game::update();
    std::vector<entity_ref> tokens;
    for (const entity_ref& e : game::all_objects())
        if (overland_kind_of(*e) == overland_kind::token)
            tokens.push_back(e);
    ASSERT_EQ(tokens.size(), 1U);
    EXPECT_EQ(tokens[0], game::player());
    EXPECT_EQ(tokens[0]->px(), 2 * 32 + 16);
    EXPECT_EQ(tokens[0]->py(), 20 * 32 + 16);
}

TEST_F(LevelEntry, ANameWithoutAreaEndsTheGame)
{
    game::enter_level("cave/big", 0);
    game::enter_level("nowhere", 0);
    EXPECT_THAT(errors(), ElementsAre("Level does not exist: 'nowhere'", "No level 'nowhere' to enter: the game ends"));
    EXPECT_TRUE(game::state().game_over);
    EXPECT_FALSE(game::player());
    EXPECT_FALSE(game::current_level());
    EXPECT_FALSE(game::game_in_progress());
}

} // namespace
} // namespace corvane::quorvin::test
