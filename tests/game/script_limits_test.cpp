// Scripts from the game's data that run away or fail, through the game's own
// paths (a monster's event, an item's script used by its key, new_game, a map
// code that opens windows): too many steps, calls nested too deeply, strings
// and lists without end, entities without end, run-time errors tick after
// tick. Each is stopped with one error line that names its file and event,
// every tick ends promptly, and the game goes on: a monster beside it keeps
// its heartbeat.
// A monster that keeps a list nested as deep as its memory allows saves and
// loads it back; one that makes lists of lists by the thousand runs the
// collector hundreds of times, which the log counts in one line.
//
// Each case runs in a child process with a time limit and an address-space
// bound, so that a script the game does not stop fails the case instead of
// hanging the run or filling the machine's memory.

#include "play_test_support.hpp"

#include "../ui/ui_run_support.hpp"
#include "child_process.hpp"
#include "cpu_time.hpp"

#include "core/auto_init.hpp"
#include "engine/entities/corpse.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/overland.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/savegame.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "serialization/garbage_collector.hpp"
#include "util/qstring.hpp"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <numeric>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace corvane::quorvin::test {
namespace {

using corvane::test::require;

// The room: entry 0 at (5, 5), map code 40 at (8, 5), all within the first view.
std::string room_bytes() { return coded_map("t", 40, 30, {{5, 5, 16}, {8, 5, 40}}); }

// A monster whose update leaves a trace each tick.
const char* const heartbeat = "always_active\non update:\n    log(\"trace beat\")\n";

// One hostile file and the way the game comes to run it.
struct hostile_case {
    const char* what;
    // Archive members besides the room; "areas/cave.txt" gets the heartbeat's room added.
    std::vector<std::pair<std::string, std::string>> files;
    enum { enter_room, quick_item, new_game } start;
    // The one error line.
    std::string line;
    // Ticks played; the heartbeat beats in each (a cutscene gives it back).
    int ticks;
};

// A monster that keeps 16 new strings of 64 KiB in the list in its aux0 each tick.
const char* const hoarder = "always_active\n"
                            "on init:\n"
                            "    s = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                            "    for a in [1, 2, 3, 4, 5, 6, 7, 8, 9]:\n"
                            "        s = s + s\n"
                            "    aux0 = []\n"
                            "    aux1 = s\n"
                            "on update:\n"
                            "    for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]:\n"
                            "        aux0.append(aux1 + aux1)\n";

// A list of 100 items, made without a hundred literals.
const char* const hundred = "    t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
                            "    l = []\n"
                            "    for a in t:\n"
                            "        l.append(*t)\n";

const hostile_case cases[] = {
    {"steps: a monster's update in five loops over 100 items, nested",
     {{"monsters/runaway.txt", std::string("always_active\non update:\n") + hundred +
                                   "    n = 0\n"
                                   "    for a in l:\n"
                                   "        for b in l:\n"
                                   "            for c in l:\n"
                                   "                for d in l:\n"
                                   "                    for e in l:\n"
                                   "                        n = n + 1\n"},
      {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"runaway\")\n"}},
     hostile_case::enter_room,
     "Script stopped (monsters/runaway.txt line 3, event 'update'): Step limit exceeded",
     3},
    {"entities: a monster that makes another like it somewhere each tick",
     {{"monsters/flood.txt", "always_active\non update:\n    create_monster(rand(8000), rand(8000), \"flood\")\n"},
      {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"flood\")\n"}},
     hostile_case::enter_room,
     "The world holds 4096 entities: scripts add no more",
     16},
    {"entities: a monster that makes another like it at one place each tick",
     {{"monsters/flood.txt", "always_active\non update:\n    create_monster(100, 100, \"flood\")\n"},
      {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"flood\")\n"}},
     hostile_case::enter_room,
     "8 entities that may be solid or take damage stand at one place: scripts add no more there",
     16},
    {"memory: new_game doubles a string 40 times",
     {{"game.txt", "on new_game:\n"
                   "    enter_level(\"cave/room\", 0)\n"
                   "    t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
                   "    l = []\n"
                   "    for a in [1, 2, 3, 4]:\n"
                   "        l.append(*t)\n"
                   "    s = \"x\"\n"
                   "    for a in l:\n"
                   "        s = s + s\n"}},
     hostile_case::new_game,
     "Script stopped (game.txt line 2, event 'new_game'): String too long",
     2},
    {"memory: a monster keeps new strings in its aux0, tick after tick",
     {{"monsters/hoard.txt", hoarder}, {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"hoard\")\n"}},
     hostile_case::enter_room,
     "Script stopped (monsters/hoard.txt line 9, event 'update'): Memory limit exceeded",
     70},
    {"memory: an overlay shows a long list's text form",
     {{"areas/cave.txt", std::string("on map_code 40:\n") + hundred +
                             "    s = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                             "    for a in [1, 2, 3, 4, 5, 6, 7, 8, 9]:\n"
                             "        s = s + s\n"
                             "    m = []\n"
                             "    for a in l:\n"
                             "        m.append(s)\n"
                             "    set_overlay_text(m)\n"}},
     hostile_case::enter_room,
     "Script stopped (areas/cave.txt line 2, event 'map_code 40'): String too long",
     3},
    {"nesting: a potion whose use equips rings that equip each other",
     {{"items.txt", "item HEALING_POTION:\n"
                    "    on use:\n"
                    "        player_equip(\"RING_A\")\n"
                    "item RING_A:\n"
                    "    equip_pos RING\n"
                    "    on equip:\n"
                    "        player_unequip(\"RING_A\")\n"
                    "        player_equip(\"RING_A\")\n"}},
     hostile_case::quick_item,
     "Script stopped (items.txt line 7, event 'equip of RING_A', run by items.txt line 3, event 'use of "
     "HEALING_POTION'): Script calls nested too deeply (more than 64)",
     3},
    {"steps: a map code opens a sell window that shows nothing in two loops over 100 items, nested",
     {{"areas/cave.txt", std::string("on map_code 40:\n") + hundred +
                             "    for a in l:\n"
                             "        for b in l:\n"
                             "            sell_menu()\n"}},
     hostile_case::enter_room,
     "Script stopped (areas/cave.txt line 2, event 'map_code 40'): Step limit exceeded",
     3},
    // Run-time errors end the run where they arose, once per place in the log.
    {"errors: a monster's update fails every tick",
     {{"monsters/broken.txt", "always_active\non update:\n    n = 1 / 0\n"},
      {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"broken\")\n"}},
     hostile_case::enter_room,
     "Exception in monster 'broken' event '0': Scripting error",
     5},
    {"errors: a map code fails",
     {{"areas/cave.txt", "on map_code 40:\n    n = 1 / 0\n"}},
     hostile_case::enter_room,
     "Script error (areas/cave.txt line 2, event 'map_code 40'): Scripting error",
     3},
    {"errors: the use of a potion fails",
     {{"items.txt", "item HEALING_POTION:\n    on use:\n        n = 1 / 0\n"}},
     hostile_case::quick_item,
     "Script error (items.txt line 3, event 'use of HEALING_POTION'): Scripting error",
     3},
    {"errors: a monster's update equips an amulet whose script fails, every tick",
     {{"items.txt", "item AMULET:\n    equip_pos NECK\n    on equip:\n        n = 1 / 0\n"},
      {"monsters/dresser.txt", "always_active\non update:\n    player_equip(\"AMULET\")\n"},
      {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"dresser\")\n"}},
     hostile_case::enter_room,
     "Script error (items.txt line 4, event 'equip of AMULET', run by monsters/dresser.txt line 3, event "
     "'update'): Scripting error",
     5},
    {"errors: a monster's update makes a monster whose description cannot be decoded",
     {{"monsters/garbled.txt", std::string("\xFE\xFF\xDC\x00", 4)},
      {"monsters/maker.txt", "always_active\non update:\n    create_monster(10, 10, \"garbled\")\n"},
      {"areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"maker\")\n"}},
     hostile_case::enter_room,
     "Exception in monster 'maker' event '0': corvane::data_error: Invalid UTF-16 text: "
     "unpaired surrogate 0xDC00 at byte 2 (file 'monsters/garbled.txt')",
     5},
};

class ScriptLimits : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        reset_running_game();
        set_user_data_dir(boost::filesystem::current_path());
        put("tilesets/t.quorvin_tileset", plain_tileset({0x00808080}));
        put("maps/room.quorvin_map", room_bytes());
        put("monsters/beat.txt", heartbeat);
        put("items.txt", "");
        put("game.txt", "on new_game:\n    enter_level(\"cave/room\", 0)\n");
    }
    void TearDown() override
    {
        reset_running_game();
        reset_monster_descriptions();
        clear_tile_caches();
        ui_run_test::TearDown();
    }

    static void put(const std::string& name, const std::string& text)
    {
        corvane::test::write_file(boost::filesystem::current_path().string() + "/" + name, text);
    }

    // The case in this process; require ends it with a message.
    void run(const hostile_case& c)
    {
        bound_address_space();
        // The room whose entry brings the heartbeat, after the case's own area lines.
        put_case_files(put, c.files,
                       "room room:\n    layer room primary\n    on entry:\n        create_monster(0, 0, \"beat\")\n",
                       "on map_code 40:\n    set_flag(flag_id)\n");

        corvane::test::log_capture log;
        if (c.start == hostile_case::new_game) {
            game::start_new_game(1, 0);
        } else {
            game::enter_level("cave/room", 0);
            if (c.start == hostile_case::quick_item) {
                game::player_inventory().add(item_index("HEALING_POTION"), 1);
                queue_unbound_key(SDLK_0);
            }
        }
        game::state().life = game::state().max_life = 10;
        for (int tick = 0; tick < c.ticks; ++tick) {
            const auto before = corvane::test::thread_cpu_time();
            game::update();
            const auto spent = corvane::test::thread_cpu_time() - before;
            require(spent < std::chrono::seconds(20),
                    "tick " + std::to_string(tick) + " took " + std::to_string(spent.count() / 1000000) + " ms");
            require(game::game_in_progress(), "the game ended at tick " + std::to_string(tick));
            require(game::state().entities.size() <= max_entities_from_scripts + 8,
                    std::to_string(game::state().entities.size()) + " entities at tick " + std::to_string(tick));
        }
        const std::vector<std::string> errors = log.texts_from(int(log_level::error));
        require(errors.size() == 1, std::to_string(errors.size()) + " error lines" +
                                        (errors.empty() ? std::string() : ", the first: " + errors[0]));
        corvane::test::require_eq(errors[0], c.line, "the error line");
        const std::vector<std::string> texts = log.texts();
        const auto beats = std::count(texts.begin(), texts.end(), "trace beat");
        require(beats == c.ticks, "the heartbeat beat " + std::to_string(beats) + " times");
        require(script_memory_used() <= script_memory_bytes, "script memory " + std::to_string(script_memory_used()));
    }

    // The address space may grow by 2 GiB at most: a script that grows without
    // end ends the child instead of the machine's memory.
    static void bound_address_space()
    {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        const rlimit bound{now + (rlim_t(2) << 30), now + (rlim_t(2) << 30)};
        setrlimit(RLIMIT_AS, &bound);
    }
};

TEST_F(ScriptLimits, RunawayScriptsAreStoppedWithOneLineAndTheGameGoesOn)
{
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = corvane::test::run_in_child(
            [&] {
                // An error must end the child here, not in the test's own code.
                try {
                    run(c);
                } catch (const std::exception& e) {
                    require(false, std::string("an error left the game: ") + e.what());
                } catch (...) {
                    require(false, "an error left the game");
                }
            },
            std::chrono::seconds(120));
        EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
    }
}

TEST_F(ScriptLimits, MemoryThatNoScriptReachesComesBack)
{
    // A monster whose update leaves a list holding itself and a new 32 KiB
    // string each tick: 3,000 ticks leave 94 MiB that nothing reaches, more
    // than the account holds. With the cycle collector running, as the
    // game's start-up runs it, no script is ever stopped for want of memory,
    // the account never fills, and a new game starts with it as it was.
    const int status = corvane::test::run_in_child(
        [&] {
            auto_init::init_all();
            bound_address_space();
            put("monsters/ring.txt", "always_active\n"
                                     "on init:\n"
                                     "    s = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                                     "    for a in [1, 2, 3, 4, 5, 6, 7, 8, 9]:\n"
                                     "        s = s + s\n"
                                     "    aux1 = s\n"
                                     "on update:\n"
                                     "    l = [aux1 + \"y\"]\n"
                                     "    l.append(l)\n"
                                     "    $ticks = $ticks + 1\n");
            put("areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"ring\")\n"
                                  "room room:\n    layer room primary\n");
            corvane::test::log_capture log{int(log_level::warning)};
            const auto ticks = [](int n) {
                for (int tick = 0; tick < n; ++tick)
                    game::update();
            };
            // What the account holds with the room's and the monster's scripts read.
            game::enter_level("cave/room", 0);
            ticks(1);
            game::clear_world();
            const std::int64_t before = script_memory_used();

            game::enter_level("cave/room", 0);
            std::int64_t most = 0;
            for (int tick = 0; tick < 3000; ++tick) {
                game::update();
                most = std::max(most, script_memory_used() - before);
            }
            require(log.texts().empty(), "a script was stopped: " + (log.texts().empty() ? "" : log.texts()[0]));
            require(game::game_flag("ticks") == 3001, "the ring ran " + std::to_string(game::game_flag("ticks")));
            require(most < script_memory_bytes / 2, "the account held " + std::to_string(most) + " bytes");

            // The game ends: what its scripts made goes, the ring's cycles
            // included; the next one runs as the first did.
            game::clear_world();
            require(script_memory_used() == before,
                    "left after the game: " + std::to_string(script_memory_used() - before) + " bytes");
            game::enter_level("cave/room", 0);
            ticks(10);
            require(log.texts().empty(), "a script of the next game was stopped");
            require(game::game_flag("ticks") == 3011, "the ring ran " + std::to_string(game::game_flag("ticks")));
            auto_init::shutdown_all();
        },
        std::chrono::seconds(120));
    EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
}

TEST_F(ScriptLimits, ListsNestedToAnyDepthAreSavedAndLoadedBack)
{
    // A monster adds 512 levels to the list in its aux1 each tick, a linked
    // list ([i, l]) or a tree whose two branches are one list ([l, l], whose
    // text form has 2^depth leaves; it is never printed), and asks for a save
    // point each tick. Every save succeeds, and the game closed after 60
    // ticks loads back with the whole list, as does its save point.
    const struct {
        const char* what;
        const char* nest;
        bool shared;
    } shapes[] = {{"a linked list", "l = [c, l]", false}, {"a shared tree", "l = [l, l]", true}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const int status = corvane::test::run_in_child(
            [&] {
                bound_address_space();
                put("monsters/nest.txt", std::string("always_active\n"
                                                     "on init:\n"
                                                     "    aux1 = []\n"
                                                     "on update:\n"
                                                     "    e = [1, 2, 3, 4, 5, 6, 7, 8]\n"
                                                     "    l = aux1\n"
                                                     "    for a in e:\n"
                                                     "        for b in e:\n"
                                                     "            for c in e:\n"
                                                     "                ") +
                                             shape.nest +
                                             "\n"
                                             "    aux1 = l\n"
                                             "    save_game_state()\n");
                put("areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"nest\")\n"
                                      "room room:\n    layer room primary\n");
                corvane::test::log_capture log;
                game::enter_level("cave/room", 0);
                game::state().game_name = "Nested";
                game::state().life = game::state().max_life = 10;
                constexpr int ticks = 60;
                for (int tick = 0; tick < ticks; ++tick) {
                    game::update();
                    require(game::state().notice_text.empty(), "a save failed in tick " + std::to_string(tick));
                }
                require(log.texts_from(int(log_level::error)).empty(),
                        "an error line: " + (log.texts_from(int(log_level::error)).empty()
                                                 ? std::string()
                                                 : log.texts_from(int(log_level::error))[0].substr(0, 200)));
                // The window closed: the save point that waits is made.
                require(game::save_as_it_stands() == game::save_result::saved, "the game was saved at the close");

                // The depth of the list the monster keeps, walked down the last items.
                const auto depth = [&] {
                    for (const entity_ref& e : game::state().entities)
                        if (const auto m = view_monster(*e); m && m->aux1.is_object()) {
                            int levels = 0;
                            for (value at = m->aux1;; ++levels) {
                                const auto& items = static_cast<list_object*>(at.object_ptr())->items();
                                if (items.empty())
                                    return levels;
                                require(!shape.shared || items[0].object_ptr() == items[1].object_ptr(),
                                        "the tree's branches are one list");
                                at = items[1];
                            }
                        }
                    return -1;
                };
                game::reset();
                game::read_savegame("Nested");
                require(game::game_in_progress(), "the savegame holds a game");
                require(depth() == 512 * ticks, "the list loaded is " + std::to_string(depth()) + " deep");
                game::restore_snapshot();
                require(depth() == 512 * ticks, "the save point's list is " + std::to_string(depth()) + " deep");
            },
            std::chrono::seconds(300));
        EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
    }
}

// What the limits let scripts keep can always be saved: a monster that keeps
// new strings until its memory account is full, in a game saved at a save point
// meanwhile (the savegame holds the game and that save point), saves and loads
// back whole.
TEST_F(ScriptLimits, AGameWhoseScriptsHoldAllTheirMemorySavesAndLoads)
{
    const int status = corvane::test::run_in_child(
        [&] {
            bound_address_space();
            // A save point when half the account is full.
            put("monsters/hoard.txt", std::string(hoarder) + "    if aux0.length() == 512:\n"
                                                             "        save_game_state()\n");
            put("areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"hoard\")\n"
                                  "room room:\n    layer room primary\n");
            game::enter_level("cave/room", 0);
            game::state().game_name = "Hoarder";
            game::state().life = game::state().max_life = 10;
            corvane::test::log_capture log;
            for (int tick = 0; tick < 70; ++tick)
                game::update();
            const std::vector<std::string> errors = log.texts_from(int(log_level::error));
            require(errors.size() == 1 && errors[0].ends_with("Memory limit exceeded"),
                    "the account filled: " + (errors.empty() ? std::string("no error line") : errors[0]));
            require(!game::state().snapshot.empty(), "a save point was taken");
            require(game::auto_save() == game::save_result::saved, "the game was saved");

            const auto strings_kept = [] {
                for (const entity_ref& e : game::state().entities)
                    if (const auto m = view_monster(*e); m && m->aux0.is_object())
                        return m->aux0.object_ptr()->call_method(qstring("length"), {}).to_int();
                return -1;
            };
            const std::int32_t kept = strings_kept();
            require(kept > 900, std::to_string(kept) + " strings of 64 KiB kept");
            game::reset();
            game::read_savegame("Hoarder");
            require(game::game_in_progress(), "the savegame holds a game");
            require(strings_kept() == kept, "the strings kept came back");
            game::restore_snapshot();
            require(strings_kept() == 512, "the save point came back");
        },
        std::chrono::seconds(300));
    EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
}

// What a monster keeps out of the world fills the scripts' memory at its size
// and no more, and saves: each tick it makes things by the thousand, takes
// them out of the world (a corpse whose tileset name is 230 bytes long, a
// monster that dies, a transfer point to four levels of 254-byte names) and
// keeps them in a list in its aux0, until the world refuses the next one for
// want of memory. The account then holds the scripts' memory at most, the
// process little more, and the game saves at once (a save point and the game)
// and loads back with every one of them.
TEST_F(ScriptLimits, WhatAScriptKeepsOutOfTheWorldFillsItsMemoryAndSaves)
{
    const std::string far_level = "a/" + std::string(252, 'b');
    const struct {
        const char* what;
        std::string make;
        const char* take_out;
    } kinds[] = {
        {"corpses", "create_corpse(40, 40, -1, 0, 0, \"" + std::string(230, 'c') + "\", 0)", "t.deactivate()"},
        {"dead monsters", "create_monster(rand(900), 40, \"slime\")", "t.die()"},
        {"transfer points",
         "create_transfer_point(80, 40, -1, \"" + far_level + "\", 0, \"" + far_level + "\", 1, \"" + far_level +
             "\", 2, \"" + far_level + "\", 3)",
         "t.deactivate()"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const int status = corvane::test::run_in_child(
            [&] {
                bound_address_space();
                put("monsters/slime.txt", "width 16\n");
                put("monsters/hoard.txt", "always_active\n"
                                          "on init:\n"
                                          "    aux0 = []\n"
                                          "on update:\n"
                                          "    z = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
                                          "    l = []\n"
                                          "    for a in z:\n"
                                          "        for b in z:\n"
                                          "            l.append(*z)\n"
                                          "    for a in l:\n"
                                          "        for b in [1, 2, 3, 4, 5]:\n"
                                          "            t = " +
                                              kind.make +
                                              "\n"
                                              "            if t:\n"
                                              "                " +
                                              kind.take_out +
                                              "\n"
                                              "                aux0.append(t)\n");
                put("areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"hoard\")\n"
                                      "room room:\n    layer room primary\n");
                game::enter_level("cave/room", 0);
                game::state().game_name = "Keeper";
                game::state().life = game::state().max_life = 10;
                const auto kept = [] {
                    for (const entity_ref& e : game::state().entities)
                        if (const auto m = view_monster(*e); m && m->aux0.is_object())
                            return m->aux0.object_ptr()->call_method(qstring("length"), {}).to_int();
                    return -1;
                };
                corvane::test::log_capture log{int(log_level::error)};
                const auto refused = [&] {
                    const std::vector<std::string> errors = log.texts();
                    return std::any_of(errors.begin(), errors.end(),
                                       [](const std::string& e) { return e.starts_with("The scripts' memory holds"); });
                };
                for (int tick = 0; tick < 400 && !refused(); ++tick)
                    game::update();
                require(refused(), "after 400 ticks the world still takes them: " + std::to_string(kept()) + " kept, " +
                                       std::to_string(script_memory_used()) + " bytes in the account");
                require(script_memory_used() <= script_memory_bytes,
                        "the account holds " + std::to_string(script_memory_used()));
                require(game::state().entities.size() < 8,
                        "the world holds " + std::to_string(game::state().entities.size()));
                const std::int32_t count = kept();
                require(count > 30000, std::to_string(count) + " kept");
                if (__sanitizer_get_current_allocated_bytes) {
                    const auto heap = std::int64_t(__sanitizer_get_current_allocated_bytes());
                    require(heap < script_memory_bytes + script_memory_bytes / 4,
                            "the process holds " + std::to_string(heap) + " bytes");
                }

                game::request_auto_save();
                game::update();
                require(!game::state().snapshot.empty(), "no save point was taken");
                require(game::auto_save() == game::save_result::saved, "the game was not saved");
                require(kept() == count, "the next tick changed what is kept");
                game::reset();
                game::read_savegame("Keeper");
                require(game::game_in_progress(), "the savegame holds no game");
                require(kept() == count,
                        "the load brought back " + std::to_string(kept()) + " of " + std::to_string(count));
                require(script_memory_used() <= script_memory_bytes + world_memory_bytes,
                        "the loaded game holds " + std::to_string(script_memory_used()));
            },
            std::chrono::seconds(300));
        EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
    }
}

TEST_F(ScriptLimits, CollectionsInPlayAreCountedNotLoggedOneByOne)
{
    // A monster whose update makes 4,096 short-lived lists of lists each tick:
    // the collector runs 8 times a tick, 400 times in 50 ticks. They go into
    // the log as one summary line at most once a minute, and at exit.
    const int status = corvane::test::run_in_child(
        [&] {
            auto_init::init_all();
            bound_address_space();
            put("monsters/churn.txt", "always_active\n"
                                      "on update:\n"
                                      "    e = [1, 2, 3, 4, 5, 6, 7, 8]\n"
                                      "    for a in e:\n"
                                      "        for b in e:\n"
                                      "            for c in e:\n"
                                      "                for d in e:\n"
                                      "                    t = [[a]]\n");
            put("areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"churn\")\n"
                                  "room room:\n    layer room primary\n");
            const auto collections = [] {
                const collection_counts& totals = garbage_collector::instance()->totals();
                return std::accumulate(std::begin(totals.collections), std::end(totals.collections), std::uint64_t{0});
            };
            corvane::test::log_capture log;
            game::enter_level("cave/room", 0);
            const std::uint64_t before = collections();
            for (int tick = 0; tick < 50; ++tick)
                game::update();
            const std::uint64_t made = collections() - before;
            require(made >= 390, "the collector ran " + std::to_string(made) + " times");
            require(log.with(0, "Collecting garbage").empty(), "a line for each collection");
            require(log.texts().size() < 10, std::to_string(log.texts().size()) + " lines logged in play, the last: " +
                                                 (log.texts().empty() ? "" : log.texts().back()));

            // At exit, the collections of the game in one line, then the exit's own.
            game::clear_world();
            log.clear();
            auto_init::shutdown_all();
            const std::vector<std::string> summary = log.with(1, "Collected garbage ");
            require(summary.size() == 1, std::to_string(summary.size()) + " summary lines");
            const std::uint64_t told = std::stoull(summary[0].substr(std::string("Collected garbage ").size()));
            require(told >= made, "the summary counts " + std::to_string(told) + " collections");
            require(log.with(1, "Collecting garbage, generation 3, ").size() >= 1, "no collection at exit");
        },
        std::chrono::seconds(120));
    EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
}

// A built-in or method that makes the engine work for a script pays for that
// work: a run that calls it as often as it can, with the largest arguments,
// makes few calls and ends promptly. Each case is a monster's update (or draw
// event) calling one thing in a loop with a 64 KiB string at hand, until the
// run's 200,000 steps are spent.
// Only the room's entities; as many boats as scripts may make; or corpses
// (drawn over boats) to 96 short of that.
enum class world_kind { room, full_of_boats, nearly_full_of_corpses };

struct charge_case {
    const char* what;
    // The call, with s a string of 64 KiB.
    const char* call;
    // What the world holds before the run.
    world_kind world;
    // The call runs in the monster's draw event, while a frame is drawn.
    bool in_draw;
    // The most calls one run may make; without the charge it makes tens of thousands.
    int most_calls;
};

const charge_case charge_cases[] = {
    {"text copied: a 64 KiB name for the minimap", "set_room(s, 1)", world_kind::room, false, 400},
    {"text kept: a speech bubble of 64 KiB, laid out only when shown", "player().speak(s, 0)", world_kind::room, false,
     400},
    {"text kept: the overlay text of 64 KiB, laid out only when shown", "set_overlay_text(s, 100)", world_kind::room,
     false, 400},
    {"text kept: the overlay text set from a draw event", "set_overlay_text(s, 100)", world_kind::room, true, 400},
    {"entities walked: there_is_no_inferno in a full world", "there_is_no_inferno()", world_kind::full_of_boats, false,
     100},
    {"pixels filled: a bar over the whole screen", "draw_bar(-100000, -100000, 200000, 200000, 255)", world_kind::room,
     true, 400},
    {"entities made: boats that a full world refuses", "create_boat(0, 0)", world_kind::full_of_boats, false, 12500},
    {"entities passed: boats entered below 4,000 corpses", "create_boat(0, 0)", world_kind::nearly_full_of_corpses,
     false, 200},
    {"fixed work: the heroine's box measured", "intersects_player()", world_kind::room, false, 20000},
    {"a file written: end_game again and again writes the marker once", "end_game()", world_kind::room, false, 50000},
    {"lines logged: the log built-in writes a line each time", "log(\"a line\")", world_kind::room, false, 400},
    {"sounds played: the same with the sound off as with it on", "play_sound(\"boom\")", world_kind::room, false, 100},
};

TEST_F(ScriptLimits, TheEngineWorkABuiltInCausesIsChargedToTheScript)
{
    for (const charge_case& c : charge_cases) {
        SCOPED_TRACE(c.what);
        const int status = corvane::test::run_in_child(
            [&] {
                bound_address_space();
                put("monsters/meter.txt",
                    std::string("always_active\n"
                                "on init:\n"
                                "    s = \"x\"\n"
                                "    for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]:\n"
                                "        s = s + s\n"
                                "    aux1 = s\n") +
                        (c.in_draw ? "on draw:\n" : "on update:\n") + "    s = aux1\n" + hundred +
                        "    for a in l:\n"
                        "        for b in l:\n"
                        "            for c in l:\n"
                        "                $calls = $calls + 1\n"
                        "                " +
                        c.call + "\n");
                put("areas/cave.txt", "on map_code 40:\n    create_monster(x, y, \"meter\")\n"
                                      "room room:\n    layer room primary\n");
                put("completed.txt", "The end.\n");
                game::enter_level("cave/room", 0);
                game::state().life = game::state().max_life = 10;
                while (c.world == world_kind::full_of_boats &&
                       game::state().entities.size() < max_entities_from_scripts)
                    game::add_object(make_boat(0, 0));
                while (c.world == world_kind::nearly_full_of_corpses &&
                       game::state().entities.size() < max_entities_from_scripts - 96)
                    game::add_object(entity_ref(new Corpse(0, 0, 0, 0, appearance("t", 0, 0), -1)));
                game::game_flag("calls") = 0;

                corvane::test::log_capture log;
                const auto before = corvane::test::thread_cpu_time();
                if (c.in_draw)
                    game::draw(draw_context::of_game(0));
                else
                    game::update();
                const auto spent = corvane::test::thread_cpu_time() - before;
                require(spent < std::chrono::seconds(10),
                        "the run took " + std::to_string(spent.count() / 1000000) + " ms");
                const std::int32_t calls = game::game_flag("calls");
                require(calls >= 1 && calls <= c.most_calls, std::to_string(calls) + " calls in one run");
                // Beside the refusals and the missing pictures of the room.
                const std::vector<std::string> errors = log.texts_from(int(log_level::error));
                require(std::any_of(errors.begin(), errors.end(),
                                    [](const std::string& e) { return e.ends_with("Step limit exceeded"); }),
                        "the run was stopped by its steps");
            },
            std::chrono::seconds(60));
        EXPECT_EQ(status, 0) << "the child's messages are on standard error above; -1: it did not end in time";
    }
}

} // namespace
} // namespace corvane::quorvin::test
