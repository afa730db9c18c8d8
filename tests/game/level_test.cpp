// Areas and levels: the area and room languages read from "areas/NAME.txt",
// their errors and recovery, the level and area caches, the refusal of names
// that would leave the archive's folder, and the shutdown hook of the tile caches.

#include "error_text.hpp"
#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "heap_bytes.hpp"
#include "log_capture.hpp"

#include "core/told_once.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/map_code_table.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/shutdown_hooks.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace corvane::quorvin {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Map codes of the 4 × 3 map "room": entry 2 twice (the later cell at (3, 2)
// wins), entry 0 at (0, 1), entry 15 at (2, 2); 15 and 32 are no entries.
int room_code(int c, int r)
{
    static const int codes[3][4] = {{15, 18, 0, 0}, {16, 0, 32, 0}, {0, 0, 31, 18}};
    return codes[r][c];
}

class LevelTest : public ::testing::Test {
protected:
    LevelTest()
    {
        game.put("tilesets/t.quorvin_tileset", corvane::test::tileset_bytes(3, 32, 32, false));
        game.put(
            "maps/room.quorvin_map", corvane::test::map_bytes("t", 4, 3, [](int c, int r) {
                return corvane::test::cell_of({std::uint16_t(1 + (c + r) % 3), 0, 0, 0}, std::uint8_t(room_code(c, r)));
            }));
        for (const char* name : {"back", "front", "far"})
            game.put(std::string("maps/") + name + ".quorvin_map", corvane::test::map_bytes("t", 1, 1, [](int, int) {
                         return corvane::test::cell_of({1, 0, 0, 0});
                     }));
    }
    ~LevelTest() override { reset_level_caches(); }

    // The level "forest/r" of an area file holding `text`, from empty caches,
    // as the file's first reading (its faults are told once in the program's
    // life).
    std::shared_ptr<Level> forest(const std::string& text)
    {
        reset_level_caches();
        forget_all_told_places();
        game.put("areas/forest.txt", text);
        return get_level("forest/r");
    }

    corvane::test::game_archive game;
};

// What get_level throws, as its message.
std::string failure_of(const std::string& name)
{
    try {
        get_level(name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

std::string indented(const std::string& lines)
{
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        const std::string line = lines.substr(start, end - start);
        out += (line.empty() ? "" : "    ") + line + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

TEST_F(LevelTest, RoomCommands)
{
    const level_ref none;
    const struct {
        const char* what;
        // The lines of room r in area forest.
        std::string room;
        // The ends of the error lines, in order.
        std::vector<std::string> errors;
        std::function<void(const Level&)> check;
    } cases[] = {
        {"exits: a bare room is taken in the area, area/room as it stands",
         "layer room primary\nexit left cave 2\nexit right hills/cave 3\nexit up forest/top 0\nexit down deep 15",
         {},
         [](const Level& l) {
             EXPECT_EQ(l.exits[Level::exit_left], (level_ref{"forest/cave", 2}));
             EXPECT_EQ(l.exits[Level::exit_right], (level_ref{"hills/cave", 3}));
             EXPECT_EQ(l.exits[Level::exit_up], (level_ref{"forest/top", 0}));
             EXPECT_EQ(l.exits[Level::exit_down], (level_ref{"forest/deep", 15}));
         }},
        {"an unknown exit side skips its line only",
         "layer room primary\nexit sideways cave 1\nmusic wind",
         {": Invalid exit dir: 'sideways'"},
         [&](const Level& l) {
             EXPECT_EQ(l.exits[Level::exit_left], none);
             EXPECT_EQ(l.music, "wind");
         }},
        {"door numbers outside 0..15",
         "layer room primary\ndoor 16 cave 1\ndoor -1 cave 1 pic 4\nmusic wind",
         {": invalid entry number 16\n", ": invalid entry number -1\n"},
         [](const Level& l) {
             for (const auto& e : l.entries) {
                 EXPECT_EQ(e.target.level_name, "");
                 EXPECT_EQ(e.picture, -1);
             }
             EXPECT_EQ(l.music, "wind");
         }},
        {"door options",
         "layer room primary\ndoor 3 cave 1 pic 5 no_open key rusty_key entry left\ndoor 0 hills/gate 4",
         {},
         [](const Level& l) {
             const room_entry& d = l.entries[3];
             EXPECT_EQ(d.target, (level_ref{"forest/cave", 1}));
             EXPECT_EQ(d.picture, 5);
             EXPECT_TRUE(d.no_open);
             EXPECT_EQ(d.key, "rusty_key");
             EXPECT_EQ(d.direction, 6);
             const room_entry& plain = l.entries[0];
             EXPECT_EQ(plain.target, (level_ref{"hills/gate", 4}));
             EXPECT_EQ(plain.picture, -1);
             EXPECT_FALSE(plain.no_open);
             EXPECT_EQ(plain.key, "");
             EXPECT_EQ(plain.direction, 2);
         }},
        {"an unknown word ends the options and is consumed; the line must end there",
         "layer room primary\ndoor 4 cave 2 pic 7 bogus\ndoor 5 cave 3 bogus no_open\nmusic wind",
         {": expected newline"},
         [](const Level& l) {
             EXPECT_EQ(l.entries[4].target, (level_ref{"forest/cave", 2}));
             EXPECT_EQ(l.entries[4].picture, 7);
             EXPECT_EQ(l.entries[5].target, (level_ref{"forest/cave", 3})) << "stored before the options";
             EXPECT_FALSE(l.entries[5].no_open);
             EXPECT_EQ(l.music, "wind");
         }},
        {"door and entry directions",
         "layer room primary\ndoor 2 cave 1 entry up\nentry 7 left\nentry 8 right\nentry 9 down\nentry 20 left",
         {": door 2: illegal dir 'up'\n", ": door 9: illegal dir 'down'\n", ": invalid entry number 20\n"},
         [](const Level& l) {
             EXPECT_EQ(l.entries[2].target, (level_ref{"forest/cave", 1}));
             EXPECT_EQ(l.entries[2].direction, 2);
             EXPECT_EQ(l.entries[7].direction, 6);
             EXPECT_EQ(l.entries[8].direction, 2);
             EXPECT_EQ(l.entries[9].direction, 2);
         }},
        {"layers before the primary one are behind it, later ones in front, in file order",
         "layer back normal\nlayer far storm 1 2\nlayer room primary\nlayer front scroll 3 -2\n"
         "layer far static_scroll 0 4\nlayer front normal",
         {},
         [](const Level& l) {
             ASSERT_THAT(l.back_layers, SizeIs(2));
             ASSERT_THAT(l.front_layers, SizeIs(3));
             EXPECT_EQ(l.primary_map->name(), "room");
             const auto layer = [](const level_layer& x) {
                 return x.map->name() + " " + std::to_string(x.kind) + " " + std::to_string(x.p1) + " " +
                        std::to_string(x.p2);
             };
             EXPECT_EQ(layer(l.back_layers[0]), "back 0 0 0");
             EXPECT_EQ(layer(l.back_layers[1]), "far 3 1 2");
             EXPECT_EQ(layer(l.front_layers[0]), "front 1 3 -2");
             EXPECT_EQ(layer(l.front_layers[1]), "far 2 0 4");
             EXPECT_EQ(layer(l.front_layers[2]), "front 0 0 0");
         }},
        {"layer errors",
         "layer room primary\nlayer back fancy\nlayer front primary\nlayer far scroll 1",
         {": invalid layer type: 'fancy'\n", ": multiple primary layers", ": expected word"},
         [](const Level& l) {
             EXPECT_EQ(l.primary_map->name(), "room");
             EXPECT_THAT(l.front_layers, IsEmpty());
         }},
        {"sixteen layers besides the primary one at most",
         "layer room primary\n" +
             [] {
                 std::string layers;
                 for (int i = 0; i < 17; ++i)
                     layers += "layer front normal\n";
                 return layers;
             }() +
             "music wind",
         {": more than 16 layers besides the primary one"},
         [](const Level& l) {
             EXPECT_THAT(l.front_layers, SizeIs(16));
             EXPECT_EQ(l.music, "wind");
         }},
        {"music and flags",
         "overland\nlayer room primary\nwrap_v\nmusic tunnels",
         {},
         [](const Level& l) {
             EXPECT_EQ(l.music, "tunnels");
             EXPECT_EQ(l.flags, Level::overland_flag | Level::wrap_v_flag);
             EXPECT_TRUE(l.overland());
             EXPECT_FALSE(l.wraps_h());
             EXPECT_TRUE(l.wraps_v());
         }},
        {"events",
         "layer room primary\nwrap_h\non entry:\n    if arg == 1:\n        $seen = 1\non step: $steps = arg",
         {},
         [](const Level& l) {
             EXPECT_TRUE(l.entry_event.body);
             EXPECT_TRUE(l.step_event.body);
             EXPECT_EQ(l.flags, Level::wrap_h_flag);
         }},
        {"a wrong event name or a faulty event script: reading goes on after the block",
         "layer room primary\non fly:\n    $x = 1\nmusic wind\non entry:\n    $x =\nwrap_h",
         {": Illegal event name: 'fly'", ""},
         [](const Level& l) {
             EXPECT_FALSE(l.entry_event.body);
             EXPECT_EQ(l.music, "wind");
             EXPECT_EQ(l.flags, Level::wrap_h_flag);
         }},
        {"unknown commands and stray lines",
         "layer room primary\ndance wildly\n\"text\"\nmusic wind",
         {": Illegal level command: 'dance'", ": expected word"},
         [](const Level& l) { EXPECT_EQ(l.music, "wind"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        corvane::test::log_capture sink(3);
        const auto level = forest("room r:\n" + indented(c.room));
        ASSERT_TRUE(level);
        // Each of the room's errors on a line of its own.
        const auto errors = sink.texts();
        ASSERT_EQ(errors.size(), c.errors.size()) << ::testing::PrintToString(errors);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_THAT(errors[i], HasSubstr("Parse error on "));
            EXPECT_THAT(errors[i], EndsWith(c.errors[i]));
        }
        c.check(*level);
    }
}

TEST_F(LevelTest, EntriesComeFromTheMapCodes)
{
    const auto level = forest("room r:\n    layer room primary\n");
    std::vector<std::pair<int, int>> places;
    for (const auto& e : level->entries)
        places.emplace_back(e.column, e.row);
    std::vector<std::pair<int, int>> expected(16, {-1, -2});
    expected[0] = {0, 1};
    expected[2] = {3, 2};
    expected[15] = {2, 2};
    EXPECT_EQ(places, expected);
}

TEST_F(LevelTest, AreaCommands)
{
    game.put("areas/base.txt", "on map_code 32: $a = 1\non map_code 33: $b = 1\nroom r:\n    layer room primary\n");
    const auto script = [](const std::shared_ptr<Level>& l, int code) { return l->map_codes->script(code).body; };
    corvane::test::log_capture sink(3);

    // Only the slots the imported area fills are copied, and replace what this
    // one held; a later script replaces an imported one.
    auto level = forest("name \"The Forest\"\n"
                        "on map_code 32: $c = 1\n"
                        "on map_code 34:\n    $d = x + y + flag_id\n"
                        "import base\n"
                        "on map_code 33: $e = 1\n"
                        "room r:\n    music first\n"
                        "room r:\n    layer room primary\n");
    EXPECT_THAT(sink.texts(), IsEmpty());
    // Read through the import, then cached.
    const auto base = get_level("base/r");
    EXPECT_EQ(level->area_display_name, "The Forest");
    EXPECT_EQ(script(level, 32), script(base, 32));
    EXPECT_TRUE(script(level, 33));
    EXPECT_NE(script(level, 33), script(base, 33));
    EXPECT_TRUE(script(level, 34));
    EXPECT_EQ(level->music, "") << "the later room replaces the earlier";
    int filled = 0;
    for (std::size_t code = 0; code < 256; ++code)
        filled += level->map_codes->script(code).body != nullptr;
    EXPECT_EQ(filled, 3);

    // Errors: each skips its own line with the block under it.
    level = forest("on map_code 300:\n    $a = 1\n"
                   "on map_code 35:\n    $a =\n"
                   "name \"Kept\"\n"
                   "on map_code -1: $b = 1\n"
                   "forest trees\n"
                   "room r:\n    layer room primary\n");
    // The file's four errors, each on a line of its own.
    EXPECT_THAT(sink.texts(), ElementsAre(EndsWith("Line: 1 Column: 16]: Illegal map code"),
                                          EndsWith("Line: 5 Column: 1]: expected word"),
                                          EndsWith("Line: 6 Column: 15]: Illegal map code"),
                                          EndsWith("Line: 7 Column: 1]: not an area command")));
    EXPECT_EQ(level->area_display_name, "Kept") << "the command after a faulty script is read";
    for (std::size_t code = 0; code < 256; ++code)
        EXPECT_FALSE(level->map_codes->script(code).body) << code;
}

// An area's map codes are counted once, however many hold them: by the
// area that compiled them, not again by each level built of it nor by an
// area that imports them; and levels kept after their areas were let go
// still count them, as in use. What the caches count stays near what the
// heap holds either way, and goes with the last that holds them.
TEST_F(LevelTest, AnAreasMapCodesAreCountedOnceHoweverManyHoldThem)
{
    std::string big;
    for (int code = 32; code < 36; ++code) {
        big += "on map_code " + std::to_string(code) + ":\n";
        for (int line = 0; line < 300; ++line)
            big += "    $v" + std::to_string(line) + " = x + y * " + std::to_string(line + code) + "\n";
    }
    for (int room = 0; room < 8; ++room)
        big += "room r" + std::to_string(room) + ":\n    layer room primary\n";
    game.put("areas/big.txt", big);
    game.put("areas/user.txt", "import big\nroom r:\n    layer room primary\n");
    reset_level_caches();
    // The symbols every script compiles against are made once, and are none's.
    game::script_symbols();
    const std::size_t counted_before = cached_base::total_bytes();
    const std::size_t heap_before = corvane::test::heap_bytes_in_use();
    const auto near_the_heap = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::size_t held = corvane::test::heap_bytes_in_use() - heap_before;
        const std::size_t counted = cached_base::total_bytes() - counted_before;
        EXPECT_GE(held, big.size() * 4) << "a tree of script nodes keeps several times its text";
        EXPECT_LE(counted, held * 2);
        EXPECT_GE(counted, held / 2);
    };
    std::vector<std::shared_ptr<Level>> levels;
    for (int room = 0; room < 8; ++room)
        levels.push_back(get_level("big/r" + std::to_string(room)));
    levels.push_back(get_level("user/r"));
    for (const auto& level : levels)
        ASSERT_EQ(level->map_codes->script(35).body, levels[0]->map_codes->script(35).body);
    near_the_heap("areas and levels cached");

    // Nothing not in use is kept: the areas go, the levels stay, and what
    // is left, their scripts included, is in use.
    cached_base::set_budget(0);
    cached_base::trim_to_budget();
    near_the_heap("the levels alone");
    EXPECT_EQ(cached_base::bytes_in_use(), cached_base::total_bytes());
    // Let go, the levels take their scripts with them.
    levels.clear();
    cached_base::trim_to_budget();
    cached_base::reset_budget();
    EXPECT_LE(cached_base::total_bytes(), counted_before);
}

TEST_F(LevelTest, ImportCyclesAreRefused)
{
    game.put("areas/hills.txt",
             "on map_code 40: $h = 1\nimport forest\nimport hills\nroom r:\n    layer room primary\n");
    corvane::test::log_capture sink(3);
    const auto level = forest("on map_code 41: $f = 1\nimport forest\nimport hills\nroom r:\n    layer room primary\n");
    // Each file's errors as they are met: forest's own import of itself, then
    // hills', read on forest's next line.
    EXPECT_THAT(sink.texts(),
                ElementsAre(EndsWith("[File: 'areas/forest.txt' Line: 2 Column: 8]: import cycle: 'forest'"),
                            EndsWith("[File: 'areas/hills.txt' Line: 2 Column: 8]: import cycle: 'forest'"),
                            EndsWith("[File: 'areas/hills.txt' Line: 3 Column: 8]: import cycle: 'hills'")));
    EXPECT_TRUE(level->map_codes->script(40).body);
    EXPECT_TRUE(level->map_codes->script(41).body);
    // hills was read while forest was, so it lacks forest's script.
    sink.clear();
    const auto hills = get_level("hills/r");
    EXPECT_THAT(sink.texts(), IsEmpty()) << "read once";
    EXPECT_TRUE(hills->map_codes->script(40).body);
    EXPECT_FALSE(hills->map_codes->script(41).body);
}

TEST_F(LevelTest, LevelNamesAndRefusedRooms)
{
    game.put("areas/forest.txt", "room r:\n    layer room primary\nroom bare:\n    music wind\n");
    corvane::test::log_capture sink(3);
    // Told once for the name, however often asked (a film asks at each play).
    EXPECT_EQ(get_level("forest"), nullptr);
    EXPECT_EQ(get_level("forest"), nullptr);
    EXPECT_THAT(sink.texts(), ElementsAre("Level does not exist: 'forest'"));
    EXPECT_EQ(failure_of("forest/"), "Room not found in area: ''");
    EXPECT_EQ(failure_of("forest/cave"), "Room not found in area: 'cave'");
    EXPECT_EQ(failure_of("forest/r/x"), "Room not found in area: 'r/x'");
    EXPECT_EQ(failure_of("forest/bare"), "Room has no primary layer: 'bare'");
    EXPECT_EQ(failure_of("forest/bare"), "Room has no primary layer: 'bare'") << "not cached";
    try {
        get_level("nowhere/r");
        ADD_FAILURE() << "no area file, no level";
    } catch (const file_not_found& e) {
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "areas/nowhere.txt");
    }
    EXPECT_THAT(area_room_names("forest"), ElementsAre("bare", "r"));
}

TEST(ResourceName, SafeNames)
{
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"forest", true},  {"", true},           {"sub/room", true},     {"a.b", true},
        {".hidden", true}, {"map000102", true},  {"..", false},          {"../x", false},
        {"a/../b", false}, {"x..", false},       {"/etc/passwd", false}, {"a\\b", false},
        {"\\x", false},    {{"a\0b", 3}, false}, {{"\0", 1}, false},     {"a/b/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_safe_resource_name(c.name), c.safe) << ::testing::PrintToString(c.name);
    EXPECT_NO_THROW(require_safe_resource_name("forest", "areas/forest.txt"));
    try {
        require_safe_resource_name("../forest", "areas/../forest.txt");
        ADD_FAILURE() << "refused";
    } catch (const file_not_found& e) {
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "areas/../forest.txt");
    }
}

TEST_F(LevelTest, NamesThatLeaveTheArchiveFolderAreNotRead)
{
    // Beside the archive's folder "game": readable through ".." if nothing stopped it.
    boost::filesystem::create_directories("outside");
    {
        std::ofstream("outside/m.quorvin_map", std::ios::binary)
            << corvane::test::map_bytes("../../outside/t", 1, 1, [](int, int) {
                   return corvane::test::cell_of({1, 0, 0, 0});
               });
        std::ofstream("outside/t.quorvin_tileset", std::ios::binary) << corvane::test::tileset_bytes(1, 8, 8, false);
        std::ofstream("outside/a.txt", std::ios::binary) << "room r:\n    layer room primary\n";
    }
    ASSERT_TRUE(fs::resource_archive.exists("maps/../../outside/m.quorvin_map")) << "the danger is real";
    corvane::test::log_capture sink(3);
    // A map inside the archive naming a tileset outside it.
    game.put("maps/in.quorvin_map", corvane::test::map_bytes("../../outside/t", 1, 1, [](int, int) {
                 return corvane::test::cell_of({1, 0, 0, 0});
             }));
    EXPECT_EQ(get_tile_map("in")->tileset()->image_count(), 0);
    EXPECT_THAT(sink.texts(), ElementsAre("Unable to find file 'tilesets/../../outside/t.quorvin_tileset'."));
    clear_tile_caches();
    sink.clear();
    EXPECT_EQ(get_tile_map("../../outside/m")->width(), 0);
    EXPECT_EQ(get_tileset("../../outside/t")->image_count(), 0);
    EXPECT_THAT(sink.texts(), ElementsAre("Unable to find file 'maps/../../outside/m.quorvin_map'.",
                                          "Unable to find file 'tilesets/../../outside/t.quorvin_tileset'."));
    // Area names: ".." cannot reach outside through get_level's "/", but is refused all the same.
    for (const std::string& name :
         {std::string("../r"), std::string("..\\outside\\a/r"), std::string("forest\0/r", 9)}) {
        try {
            get_level(name);
            ADD_FAILURE() << name;
        } catch (const file_not_found& e) {
            EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "areas/" + name.substr(0, name.find('/')) + ".txt");
        }
    }
}

TEST_F(LevelTest, TheCacheKeepsOneLevelAndAHeldLevelOutlivesIt)
{
    game.put("areas/forest.txt", "room r:\n    layer room primary\n    layer back normal\n");
    corvane::test::log_capture sink;
    const auto level = get_level("forest/r");
    EXPECT_EQ(get_level("forest/r"), level);
    // The room's maps are read first, then their tileset.
    EXPECT_THAT(sink.with(1, "Loading"),
                ElementsAre("Loading tile map room...", "Loading tile map back...", "Loading tileset t..."));

    // Emptied caches: the game's level still draws its map with its tiles.
    std::weak_ptr<TileMap> map = level->primary_map;
    reset_level_caches();
    clear_tile_caches();
    ASSERT_FALSE(map.expired());
    mirrorpane::bitmap target(640, 480);
    point_render_contexts_at(target);
    level->primary_map->draw_px(0, 0, 0, 0);
    // Cell (c, r) shows tile (c + r) % 3.
    EXPECT_EQ(target.pixel({5, 5}), corvane::test::colour(0));
    EXPECT_EQ(target.pixel({40, 5}), corvane::test::colour(1));
    EXPECT_EQ(target.pixel({70, 40}), corvane::test::colour(0));
    EXPECT_EQ(level->front_layers[0].map->name(), "back");

    // Asked again, the level is built anew.
    const auto again = get_level("forest/r");
    EXPECT_NE(again, level);
    EXPECT_NE(again->primary_map, level->primary_map);
}

// A level whose map's tileset cannot be read in this tick (past what one tick
// may read) waits, nothing of it remembered as failed; its map and the level
// built stay, and a later ask reads the tileset alone and finishes the level.
TEST_F(LevelTest, ALevelWhoseTilesetWaitsIsFinishedAtALaterAskNotBuiltAgain)
{
    // An area that costs more to read than the tileset, so that a tick that
    // reads all but the tileset may read the tileset too.
    game.put("areas/forest.txt", "# " + std::string(2000, 'x') + "\nroom r:\n    layer room primary\n");
    // What the level costs a tick in all, and its tileset alone.
    data_budget::new_frame();
    ASSERT_TRUE(get_level("forest/r"));
    const load_cost whole = data_budget::spent();
    reset_level_caches();
    clear_tile_caches();
    data_budget::new_frame();
    get_tileset("t");
    const load_cost tileset = data_budget::spent();
    reset_level_caches();
    clear_tile_caches();
    ASSERT_GT(whole - tileset, tileset);

    // Read as a door reads it, with the game held (read_over_ticks).
    const level_reading reading;
    data_budget::set_hang_guard(whole - tileset);
    data_budget::new_frame();
    corvane::test::log_capture sink;
    try {
        get_level("forest/r");
        ADD_FAILURE() << "the level was had";
    } catch (const data_waits& e) {
        EXPECT_EQ(corvane::test::description(e),
                  "Level 'forest/r' waits for its tileset 't': this frame has read as much as one frame may");
        EXPECT_FALSE(e.memory_full());
        EXPECT_EQ(*boost::get_error_info<file_name_info>(e), "tilesets/t.quorvin_tileset");
    }
    EXPECT_EQ(data_budget::spent(), whole - tileset);
    data_budget::new_frame();
    const auto level = get_level("forest/r");
    ASSERT_TRUE(level);
    EXPECT_EQ(data_budget::spent(), tileset) << "the tileset read, nothing built again";
    EXPECT_EQ(level->primary_map->width_px(), 4 * 32);
    EXPECT_EQ(level->entries[0].column, 0) << "its entries placed";
    // The tileset's loading was told at its first read, above: once a name.
    EXPECT_THAT(sink.with(1, "Loading"), ElementsAre("Loading tile map room..."));
    EXPECT_THAT(sink.texts_from(2), IsEmpty());
}

// An area whose import passes, with the area itself, what one tick may read
// (the hang line) goes on at the import at the next ask, not from its start,
// so that the two are read over two ticks. Its errors, before the import and
// after it, are told and counted as one reading of its file: the first 16
// each on a line, then the count of the rest.
TEST_F(LevelTest, AnAreaAndItsImportAreReadOverTicks)
{
    const std::string comment = "# " + std::string(3000, 'x') + "\n";
    game.put("areas/inner.txt", comment + "on map_code 40:\n    log(\"inner\")\n");
    std::string outer = comment;
    for (int i = 0; i < 10; ++i)
        outer += "bogus" + std::to_string(i) + "\n";
    outer += "import inner\n";
    for (int i = 10; i < 20; ++i)
        outer += "bogus" + std::to_string(i) + "\n";
    game.put("areas/outer.txt", outer + "room r:\n    layer room primary\n");
    data_budget::new_frame();
    area_room_names("inner");
    const load_cost inner = data_budget::spent();
    reset_level_caches();
    data_budget::new_frame();
    area_room_names("outer");
    const load_cost both = data_budget::spent();
    reset_level_caches();
    // The errors are told as at the file's first reading.
    forget_all_told_places();

    // A tick reads either, not both (a level read as a door reads it, with
    // the game held: read_over_ticks).
    const level_reading reading;
    data_budget::set_hang_guard(std::max(inner, both - inner) * 5 / 4);
    ASSERT_GT(both, data_budget::hang_guard());
    corvane::test::log_capture sink{int(log_level::error)};
    data_budget::new_frame();
    EXPECT_THROW(area_room_names("outer"), data_waits);
    EXPECT_THAT(sink.texts(), SizeIs(10)) << "the errors before the import";
    data_budget::new_frame();
    EXPECT_THAT(area_room_names("outer"), ElementsAre("r"));
    EXPECT_EQ(data_budget::spent(), inner) << "the outer area not read again";
    const std::vector<std::string> told = sink.texts();
    ASSERT_THAT(told, SizeIs(17));
    for (int i = 0; i < 16; ++i)
        EXPECT_THAT(told[std::size_t(i)], HasSubstr("'bogus" + std::to_string(i) + "'"));
    EXPECT_EQ(told[16], "areas/outer.txt: 4 more errors not shown");
    data_budget::new_frame();
    const auto level = get_level("outer/r");
    ASSERT_TRUE(level);
    EXPECT_TRUE(level->map_codes->script(40).body) << "the import's script";
    EXPECT_THAT(sink.texts(), SizeIs(17)) << "nothing told again";
}

TEST_F(LevelTest, OneShutdownHookEmptiesTheTileCaches)
{
    // The first tileset read of the process (this test's, or an earlier
    // one's) registers the hook; no read after it does.
    const std::size_t before = shutdown_hook_count();
    game.put("areas/forest.txt", "room r:\n    layer room primary\n");
    std::weak_ptr<TileMap> map = get_level("forest/r")->primary_map;
    std::weak_ptr<TileSet> tileset = get_tileset("t");
    const std::size_t hooks = shutdown_hook_count();
    EXPECT_LE(hooks, before + 1);
    get_tileset("other");
    get_tile_map("back");
    EXPECT_EQ(shutdown_hook_count(), hooks);
    reset_level_caches();
    ASSERT_FALSE(map.expired()) << "held by the tile map cache";
    ASSERT_FALSE(tileset.expired());
    run_shutdown_hooks();
    EXPECT_TRUE(map.expired());
    EXPECT_TRUE(tileset.expired());
    get_tileset("t");
    EXPECT_EQ(shutdown_hook_count(), 0u) << "registered once per process";
}

} // namespace
} // namespace corvane::quorvin
