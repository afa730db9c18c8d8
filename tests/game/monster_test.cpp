// Monsters at run time: creation and the init event, the script attributes,
// state changes through nested states, damage rules, the kinds of death,
// drowning, touch damage, the built-ins against a placed player, script
// errors, movement methods, freezing, the box the spatial index files and the
// savegame record of every stream version.

#include "monster_test_support.hpp"

#include "game_script_support.hpp"

#include "core/error.hpp"
#include "engine/entities/effects.hpp"
#include "engine/entities/player.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/spatial_index.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/function.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace corvane::quorvin::test {
namespace {

// Runs the lines as a "game.txt" script.

// Updates the monster n times, the frame counter following the ticks from `first` on.
void tick(const entity_ref& m, int n, int first = 1)
{
    for (int t = first; t < first + n; ++t) {
        game::state().frame = t;
        m->update();
    }
}

TEST_F(monster_test, CreationRunsInitAndTakesItsHpAsMaximum)
{
    struct row {
        const char* text;
        value init;
        int hp, max_hp;
    };
    const row rows[] = {
        {"on init:\n    hp = 5\n", value(), 5, 5},
        {"width 8\n", value(), 1, 1},
        {"on init:\n    hp = arg * 2\n", value(4), 8, 8},
        {"on init:\n    hp = 3\n    state = 1\nstate 1:\n    on enter_state:\n        hp = 9\n", value(), 9, 9},
    };
    for (const row& r : rows) {
        const entity_ref m = spawn(r.text, 10, 20, r.init);
        const monster_view v = view(m);
        EXPECT_EQ(v.hp, r.hp) << r.text;
        EXPECT_EQ(v.max_hp, r.max_hp) << r.text;
        EXPECT_EQ(v.dir, 1);
        EXPECT_EQ(v.frame, 0);
        EXPECT_EQ(m->px(), 10);
        EXPECT_EQ(m->py(), 20);
        EXPECT_EQ(m->flag_id(), -1);
    }

    // Through the game's built-ins: added to the game, with a level flag.
    game.put("monsters/slug.txt", "on init:\n    hp = arg\n");
    const value made = run_game_script("return create_monster(7, 8, \"slug\", 12)\n");
    auto* slug = dynamic_cast<entity*>(made.object_ptr());
    ASSERT_NE(slug, nullptr);
    EXPECT_EQ(view_monster(*slug)->hp, 12);
    EXPECT_EQ(view_monster(*slug)->name, "slug");
    EXPECT_EQ(slug->px(), 7);
    const value flagged = run_game_script("return create_monster_with_id(9, 10, 5, \"slug\")\n");
    auto* second = dynamic_cast<entity*>(flagged.object_ptr());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->flag_id(), 5);
    EXPECT_TRUE(game::level_flag(5));
    EXPECT_EQ(view_monster(*second)->hp, 0) << "no init argument: arg is 0";
    std::vector<entity*> listed;
    for (const entity_ref& e : game::all_objects())
        listed.push_back(e.get());
    EXPECT_EQ(std::vector<entity*>(listed.end() - 2, listed.end()), (std::vector<entity*>{slug, second}));
    // A missing description reaches the script's caller; no flag is set.
    EXPECT_THROW(run_game_script("create_monster_with_id(1, 1, 6, \"snail\")\n"), corvane::file_not_found);
    EXPECT_FALSE(game::level_flag(6));
    EXPECT_EQ(view_monster(*slug)->name, get(entity_ref(slug), "class_name").to_string());
}

TEST_F(monster_test, AttributesReadAndWrite)
{
    const entity_ref m = spawn("width 8\n");
    struct dx_row {
        int written;
        int dir, speed, read;
    };
    for (const dx_row& r : {dx_row{-3, 0, 3, -3}, dx_row{0, 1, 0, 0}, dx_row{5, 1, 5, 5},
                            dx_row{std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(),
                                   -std::numeric_limits<int>::max()}}) {
        set(m, "dx", r.written);
        EXPECT_EQ(view(m).dir, r.dir) << r.written;
        EXPECT_EQ(view(m).speed, r.speed) << r.written;
        EXPECT_EQ(get(m, "dx").to_int(), r.read) << r.written;
    }
    set(m, "dir", 0);
    set(m, "speed", 4);
    EXPECT_EQ(get(m, "dx").to_int(), -4);
    for (const char* name : {"hp", "dy", "frame", "speed", "dir"}) {
        set(m, name, 17);
        EXPECT_EQ(get(m, name).to_int(), 17) << name;
    }
    // aux values keep objects by reference.
    const value text("carried");
    set(m, "aux0", text);
    set(m, "aux1", 6);
    EXPECT_EQ(get(m, "aux0").object_ptr(), text.object_ptr());
    EXPECT_EQ(get(m, "aux1").to_int(), 6);
    // Entity and creature attributes still answer.
    set(m, "x", 40);
    set(m, "radiance", 3);
    EXPECT_EQ(get(m, "x").to_int(), 40);
    EXPECT_EQ(get(m, "radiance").to_int(), 3);
    EXPECT_EQ(get(m, "left").to_int(), 24) << "x_offset stays 16";
}

// Every enter and leave script logs its state; state 1's enter also logs the
// state the monster is in while the walk runs.
const char* const nested_states = R"(on enter_state:
    log("enter 0")
state 1:
    on enter_state:
        log("enter 1 while in %s", state)
    on leave_state:
        log("leave 1")
    state 2:
        on enter_state:
            log("enter 2")
        on leave_state:
            log("leave 2")
state 3:
    on enter_state:
        log("enter 3")
    on leave_state:
        log("leave 3")
)";

TEST_F(monster_test, StateChangesWalkTheNesting)
{
    const entity_ref m = spawn(nested_states);
    struct row {
        int to;
        std::vector<std::string> lines;
        int state;
    };
    const row rows[] = {
        {2, {"enter 1 while in 0", "enter 2"}, 2},
        {3, {"leave 2", "leave 1", "enter 3"}, 3},
        {2, {"leave 3", "enter 1 while in 3", "enter 2"}, 2},
        {1, {"leave 2"}, 1},
        // An undefined slot holds the root.
        {5, {"leave 1"}, 5},
        {16, {}, 0},
        {-15, {"enter 1 while in 0"}, 1},
    };
    for (const row& r : rows) {
        corvane::test::log_capture sink(1);
        set(m, "frame", 7);
        set(m, "state", r.to);
        EXPECT_EQ(script_lines(sink), r.lines) << r.to;
        EXPECT_EQ(view(m).state, r.state) << r.to;
        EXPECT_EQ(view(m).frame, 0) << r.to;
    }
    // 17 while in 1: the same record, only the frame starts again; 1 in 1 changes nothing.
    corvane::test::log_capture sink(1);
    set(m, "frame", 7);
    set(m, "state", 17);
    EXPECT_EQ(view(m).state, 1);
    EXPECT_EQ(view(m).frame, 0);
    set(m, "frame", 7);
    set(m, "state", 1);
    EXPECT_EQ(view(m).frame, 7);
    EXPECT_TRUE(script_lines(sink).empty());
}

TEST_F(monster_test, StateScriptsThatChangeStateAgainStopAtTheCallDepth)
{
    const entity_ref m = spawn("state 1:\n    on enter_state:\n        state = 1\n        frame = frame + 1\n");
    corvane::test::log_capture sink(3);
    set(m, "state", 1);
    const std::vector<std::string> errors = sink.texts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("event 'enter_state'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Script calls nested too deeply (more than 64)"), std::string::npos) << errors[0];
    EXPECT_EQ(view(m).state, 1);
    EXPECT_TRUE(m->alive());
    // The monster goes on.
    set(m, "hp", 4);
    EXPECT_EQ(view(m).hp, 4);
}

TEST_F(monster_test, DamageRules)
{
    struct row {
        const char* rules;
        int radiance, amount, type;
        int hp, radiance_after;
        std::vector<std::string> events;
        bool immune = false;
    };
    const row rows[] = {
        // Cold against radiance: melted away, or the damage less a sixteenth.
        {"", 160, 10, damage_type::cold, 20, 0, {}},
        {"", 100, 10, damage_type::cold, 17, 100, {"damage 0"}},
        {"", 100, 6, damage_type::cold, 20, 4, {}},
        {"", 100, 7, damage_type::cold, 20, 100, {}},
        {"", 100, 10, damage_type::fire, 10, 100, {"damage 0"}},
        // Vulnerable doubles, resist halves rounding up, both: 5 -> 10 -> 5.
        {"vulnerable fire\nresist fire\n", 0, 5, damage_type::fire, 15, 0, {"damage 0"}},
        {"resist fire\n", 0, 5, damage_type::fire, 17, 0, {"damage 0"}},
        {"vulnerable fire\n", 0, 5, damage_type::fire, 10, 0, {"damage 0"}},
        {"immune fire\n", 0, 5, damage_type::fire, 20, 0, {}, true},
        {"immune all\n", 0, 5, damage_type::drowning, 20, 0, {}, true},
        // Types by bit (type AND 31): an unknown name's bit 31 covers -1 and 63.
        {"immune plasma\n", 0, 5, -1, 20, 0, {}, true},
        {"immune plasma\n", 0, 5, 63, 20, 0, {}, true},
        {"immune plasma\n", 0, 5, damage_type::acid, 15, 0, {"damage 0"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.rules) + " type " + std::to_string(r.type));
        const entity_ref m =
            spawn(std::string(r.rules) + "no_blood\non init:\n    hp = 20\non damage:\n    log(\"damage %s\", arg)\n");
        set(m, "radiance", r.radiance);
        corvane::test::log_capture sink(1);
        m->take_damage(r.amount, r.type);
        EXPECT_EQ(view(m).hp, r.hp);
        EXPECT_EQ(get(m, "radiance").to_int(), r.radiance_after);
        EXPECT_EQ(script_lines(sink), r.events);
        EXPECT_EQ(m->can_be_damaged(r.type), !r.immune);
    }

    // A hurt monster bleeds unless no_blood; at hp 0 nothing more happens.
    game::clear_entities();
    const entity_ref bleeding = spawn("on init:\n    hp = 9\n");
    bleeding->take_damage(2, damage_type::physical);
    EXPECT_EQ(game::all_objects().size(), 9u) << "the monster and eight drops of blood";
    set(bleeding, "hp", 0);
    EXPECT_FALSE(bleeding->can_be_damaged(damage_type::physical));
    bleeding->take_damage(5, damage_type::physical);
    EXPECT_EQ(view(bleeding).hp, 0);
    EXPECT_TRUE(bleeding->alive());
}

TEST_F(monster_test, LethalHitsEndByTheDescription)
{
    const std::string events = "on damage:\n    log(\"damage %s\", arg)\non death:\n    log(\"death\")\n";
    // A dying state: the damage event, the walk into state 15, the death
    // event; alive with hp 0, running state 15's scripts.
    game.put("monsters/dying.txt", events + "state 3:\n    on leave_state:\n        log(\"leave 3\")\n"
                                            "state 15:\n    on enter_state:\n        log(\"enter 15\")\n"
                                            "    on update:\n        log(\"dying %s\", frame)\n");
    corvane::test::log_capture sink(1);
    const entity_ref dying = create_monster_with_id(10, 10, 4, "dying", value());
    set(dying, "state", 3);
    EXPECT_TRUE(game::level_flag(4));
    dying->take_damage(1, damage_type::fire);
    EXPECT_EQ(script_lines(sink), (std::vector<std::string>{"damage 1", "leave 3", "enter 15", "death"}));
    EXPECT_TRUE(dying->alive());
    EXPECT_EQ(view(dying).hp, 0);
    EXPECT_EQ(view(dying).state, 15);
    EXPECT_EQ(view(dying).frame, 0);
    EXPECT_FALSE(game::level_flag(4)) << "death clears the level flag";
    sink.clear();
    tick(dying, 2);
    EXPECT_EQ(script_lines(sink), (std::vector<std::string>{"dying 1", "dying 2"}));

    struct row {
        const char* extra;
        int type;
        std::vector<std::string> lines;
        bool alive;
    };
    const row rows[] = {
        {"custom_death\n", damage_type::cold, {"damage 1", "death"}, false},
        {"", damage_type::physical, {"damage 1", "death"}, false},
        // Cold, fire and the like: the creature's 32 tinted ticks come first.
        {"", damage_type::cold, {"damage 1"}, true},
    };
    for (const row& r : rows) {
        sink.clear();
        const entity_ref m = spawn(r.extra + events);
        m->take_damage(1, r.type);
        EXPECT_EQ(script_lines(sink), r.lines) << r.extra << r.type;
        EXPECT_EQ(m->alive(), r.alive) << r.extra << r.type;
        EXPECT_EQ(view(m).hp, 0);
    }
    // The cold death ends after 32 ticks (the monster falls meanwhile).
    sink.clear();
    const entity_ref frozen = spawn(events + "on update:\n    log(\"update\")\n");
    frozen->take_damage(1, damage_type::cold);
    tick(frozen, 31);
    EXPECT_TRUE(frozen->alive());
    EXPECT_EQ(view(frozen).frame, 0);
    tick(frozen, 1, 32);
    EXPECT_FALSE(frozen->alive());
    EXPECT_EQ(script_lines(sink), (std::vector<std::string>{"damage 1", "death"}));
}

TEST_F(monster_test, ReaperRingGivesLifeAndManaOnEveryDeath)
{
    game.put("items.txt", "item RING_REAPER:\n    equip_pos RING\nitem OTHER:\n    value 1\n");
    struct row {
        bool worn;
        int life, max_life, mana, max_mana;
        int life_after, mana_after;
    };
    const row rows[] = {
        {true, 5, 10, 3, 10, 6, 4},
        {true, 10, 10, 10, 10, 10, 10},
        {true, 0, 10, 3, 10, 0, 3},
        {false, 5, 10, 3, 10, 5, 3},
    };
    for (const row& r : rows) {
        game::reset();
        if (r.worn)
            game::player_inventory().equip(item_index("RING_REAPER"));
        game::game_state& g = game::state();
        g.life = r.life;
        g.max_life = r.max_life;
        g.mana = r.mana;
        g.max_mana = r.max_mana;
        const entity_ref m = spawn("custom_death\n");
        m->take_damage(5, damage_type::physical);
        EXPECT_EQ(g.life, r.life_after) << r.worn << r.life;
        EXPECT_EQ(g.mana, r.mana_after) << r.worn << r.life;
    }
    // A game without the ring: no bonus and no error.
    game.put("items.txt", "item OTHER:\n    value 1\n");
    reset_item_data();
    game::reset();
    game::state().life = 5;
    game::state().max_life = 10;
    const entity_ref m = spawn("custom_death\n");
    m->take_damage(5, damage_type::physical);
    EXPECT_EQ(game::state().life, 5);
    EXPECT_FALSE(m->alive());
}

TEST_F(monster_test, DrownsAfterThirtyTwoTicksOnEveryEighthFrame)
{
    enter_rows({"~~~~~~", "~~~~~~", "~~~~~~"});
    const entity_ref m = spawn("no_blood\non init:\n    hp = 100\n", 50, 50);
    tick(m, 39);
    EXPECT_EQ(view(m).drown_counter, 32);
    EXPECT_EQ(view(m).hp, 100);
    tick(m, 1, 40);
    EXPECT_EQ(view(m).hp, 98);
    tick(m, 8, 41);
    EXPECT_EQ(view(m).hp, 96);
    // Out of the water the counter starts again.
    m->set_y(200);
    tick(m, 1, 49);
    EXPECT_EQ(view(m).drown_counter, 0);
}

TEST_F(monster_test, TouchDamageEveryEighthFrame)
{
    struct row {
        const char* rules;
        std::vector<int> hit_sides;
    };
    // Alignment 0 counts as -1: it hits entities of alignment 0 too.
    const row rows[] = {
        {"damage_all\nalignment 0\n", {0, 1, 2}},
        {"damage_all\nalignment 2\n", {0, 1}},
        {"damage_all\nalignment 1\n", {0, 2}},
        // Without damage_all only the player is hit.
        {"alignment 0\n", {}},
    };
    for (const row& r : rows) {
        game::clear_entities();
        std::vector<object_ref<mover>> movers;
        for (int side = 0; side < 3; ++side) {
            movers.push_back(add_mover(100 + side, 100));
            movers.back()->side = side;
        }
        object_ref<mover> far = add_mover(400, 400);
        const entity_ref m = spawn(std::string(r.rules) + "touch_damage 3 acid\n");
        tick(m, 7, 1);
        for (const auto& target : movers)
            EXPECT_TRUE(target->damage.empty()) << r.rules;
        tick(m, 1, 8);
        for (int side = 0; side < 3; ++side) {
            using damage_list = std::vector<std::pair<int, int>>;
            const bool hit = std::count(r.hit_sides.begin(), r.hit_sides.end(), side) != 0;
            const damage_list expected = hit ? damage_list{{3, damage_type::acid}} : damage_list{};
            EXPECT_EQ(movers[std::size_t(side)]->damage, expected) << r.rules << " side " << side;
        }
        EXPECT_TRUE(far->damage.empty());
    }
}

// Each event that fails is told once, with the monster's name and the
// event's number.
TEST_F(monster_test, AFailingEventIsToldWithTheMonsterAndTheEventsNumber)
{
    corvane::test::log_capture sink(3);
    const entity_ref m = spawn("no_blood\ncustom_death\n"
                               "on init:\n    n = 1 / 0\n"
                               "on update:\n    n = 1 / 0\n"
                               "on interact:\n    n = 1 / 0\n"
                               "on notify:\n    n = 1 / 0\n"
                               "on damage:\n    n = 1 / 0\n"
                               "on death:\n    n = 1 / 0\n"
                               "state 1:\n"
                               "    on enter_state:\n        n = 1 / 0\n"
                               "    on leave_state:\n        n = 1 / 0\n");
    struct row {
        const char* what;
        std::function<void()> happen;
        std::vector<std::string> told;
    };
    const auto told = [](const char* number) {
        return std::string("Exception in monster 'm0' event '") + number + "': Scripting error";
    };
    const row rows[] = {
        {"init", [] {}, {told("1")}},
        {"update", [&] { tick(m, 3); }, {told("0")}},
        {"interact", [&] { EXPECT_EQ(m->interact(), 1); }, {told("4")}},
        {"notify", [&] { m->notify(1, 2); }, {told("8")}},
        {"enter_state", [&] { set(m, "state", 1); }, {told("6")}},
        {"leave_state", [&] { set(m, "state", 0); }, {told("7")}},
        {"damage",
         [&] {
             set(m, "hp", 10);
             m->take_damage(1, damage_type::physical);
         },
         {told("5")}},
        {"a lethal hit: damage again (told before), then death",
         [&] { m->take_damage(20, damage_type::physical); },
         {told("2")}},
        {"all of them again",
         [&] {
             tick(m, 1);
             m->interact();
             m->notify(1, 2);
         },
         {}},
    };
    std::size_t seen = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        r.happen();
        const std::vector<std::string> lines = sink.texts();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + std::ptrdiff_t(std::min(seen, lines.size())), lines.end()),
                  r.told);
        seen = lines.size();
    }
}

TEST_F(monster_test, ScriptErrorsAreLoggedAndTheMonsterGoesOn)
{
    struct row {
        const char* script;
        const char* message;
    };
    const row rows[] = {
        {"self.fly()", "Cannot call method: fly"},
        {"melee_strike(0, 0, 4)", "vector::at out of range"},
        {"launch_missile(\"BOLT\", 1, 2, 3)", "vector::at out of range"},
        {"self.face(3)", "Can only face entities"},
        {"launch_missile(\"NONE\", 1, 2, 3, 4)", "Illegal missile name: 'NONE'"},
        {"drop_item()", "vector::at out of range"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r.script);
        const entity_ref m = spawn(std::string("on update:\n    ") + r.script + "\n    hp = 99\n");
        corvane::test::log_capture sink(3);
        // The same fault every tick is told once, naming the monster and the event's number.
        tick(m, 3);
        const std::vector<std::string> errors = sink.texts();
        ASSERT_EQ(errors.size(), 1u);
        const std::string prefix = "Exception in monster 'm" + std::to_string(i) + "' event '0': ";
        EXPECT_EQ(errors[0].compare(0, prefix.size(), prefix), 0) << errors[0];
        EXPECT_NE(errors[0].find(r.message), std::string::npos) << errors[0];
        EXPECT_EQ(view(m).frame, 3);
        EXPECT_EQ(view(m).hp, 1);
        EXPECT_TRUE(m->alive());
    }
    // Another monster of the kind fails at the same place: not told again in
    // this game, told again in the next.
    const std::string kind = "m" + std::to_string(std::size(rows));
    corvane::test::log_capture sink(3);
    tick(spawn("on update:\n    self.fly()\n"), 2);
    const entity_ref twin = create_monster(100, 100, kind, value());
    game::add_object(twin);
    tick(twin, 2);
    EXPECT_EQ(sink.texts().size(), 1u);
    game::clear_world();
    const entity_ref next = create_monster(100, 100, kind, value());
    game::add_object(next);
    tick(next, 2);
    ASSERT_EQ(sink.texts().size(), 2u);
    EXPECT_EQ(sink.texts()[1].rfind("Exception in monster '" + kind + "' event '0': ", 0), 0u) << sink.texts()[1];
    // melee_strike reads its damage only on a hit: with four arguments it
    // fails only when the strike reaches the player.
    game::create_player(200, 100, 2);
    const entity_ref striker = spawn("width 8\n", 150, 110);
    EXPECT_EQ(get(striker, "melee_strike", {10, 0, 20, 8}).to_int(), 0);
    EXPECT_THROW(get(striker, "melee_strike", {20, 0, 20, 8}), std::out_of_range);
    EXPECT_EQ(get(striker, "melee_strike", {20, 0, 20, 8, 5}).to_int(), 1);
    // Facing left, the strike box is mirrored: 150 - 20 - 20 = 110, short of the player.
    set(striker, "dir", 0);
    EXPECT_EQ(get(striker, "melee_strike", {20, 0, 20, 8, 5}).to_int(), 0);
    set(striker, "x", 250);
    EXPECT_EQ(get(striker, "melee_strike", {20, 0, 20, 8, 5}).to_int(), 1);
}

TEST_F(monster_test, BuiltinsAgainstThePlayer)
{
    const char* const queries = R"(on interact:
    $below = player_is_below()
    $hd = horiz_player_dist()
    $vd = vert_player_dist()
    $facing = facing_player()
    $facing_self = player_facing_self()
    $ducking = player_ducking()
    $touch = intersects_player()
    $inferno = there_is_no_inferno()
    $ev = event()
on notify:
    $ev = event()
    $choice = arg
)";
    struct row {
        int player_dir;
        int mx, my, mdir;
        int below, hd, vd, facing, facing_self, touch;
    };
    // The player's box: 32 x 48 from (184, 100); the monster's 32 x 32 centred.
    const row rows[] = {
        {2, 150, 80, 1, 0, 50, 20, 1, 0, 0},    {2, 190, 80, 0, 1, 10, 20, 0, 0, 0},
        {2, 210, 120, 1, 0, -10, -20, 0, 1, 1}, {6, 150, 80, 1, 0, 50, 20, 1, 1, 0},
        {6, 250, 130, 0, 0, -50, -30, 1, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mx) + "," + std::to_string(r.my));
        game::reset();
        game::create_player(200, 100, r.player_dir);
        const entity_ref m = spawn(queries, r.mx, r.my);
        set(m, "dir", r.mdir);
        EXPECT_EQ(m->interact(), 1);
        EXPECT_EQ(game::game_flag("below"), r.below);
        EXPECT_EQ(game::game_flag("hd"), r.hd);
        EXPECT_EQ(game::game_flag("vd"), r.vd);
        EXPECT_EQ(game::game_flag("facing"), r.facing);
        EXPECT_EQ(game::game_flag("facing_self"), r.facing_self);
        EXPECT_EQ(game::game_flag("touch"), r.touch);
        EXPECT_EQ(game::game_flag("ducking"), 0);
        EXPECT_EQ(game::game_flag("inferno"), 1);
        EXPECT_EQ(game::game_flag("ev"), 0);
    }
    // face_player turns towards the player.
    game::reset();
    game::create_player(200, 100, 2);
    const entity_ref turner = spawn("on update:\n    face_player()\n", 250, 100);
    tick(turner, 1);
    EXPECT_EQ(view(turner).dir, 0);
    turner->set_x(150);
    tick(turner, 1);
    EXPECT_EQ(view(turner).dir, 1);
    // notify: arg is the choice, event value 1 the value.
    const entity_ref listener = spawn(queries);
    listener->notify(7, 2);
    EXPECT_EQ(game::game_flag("ev"), 7);
    EXPECT_EQ(game::game_flag("choice"), 2);
    // A living fire attack in the game: there is an inferno; a dead one does not count.
    enter_rows({"........", "........", "########"});
    ASSERT_TRUE(launch_fire_attack(100, 63, 2));
    EXPECT_EQ(listener->interact(), 1);
    EXPECT_EQ(game::game_flag("inferno"), 0);
    for (const entity_ref& e : game::all_objects())
        if (is_fire_attack(*e))
            e->die();
    listener->interact();
    EXPECT_EQ(game::game_flag("inferno"), 1);
    // Without a player the questions about her answer 0.
    game::reset();
    const entity_ref alone = spawn(queries, 150, 80);
    alone->interact();
    for (const char* flag : {"below", "hd", "vd", "facing", "facing_self", "touch", "ducking"})
        EXPECT_EQ(game::game_flag(flag), 0) << flag;
    // Without the events a monster has nothing to say.
    EXPECT_EQ(spawn("width 8\n")->interact(), 0);
}

// A talking monster whose answers a generator of dialogue wrote as one elif
// chain in its notify event: each choice gets its own words, any other the
// else's. 1,500 branches of long words make a description of about 1 MB,
// which is read and compiled within what one file may cost.
TEST_F(monster_test, AMonsterAnswersThroughALongElifChain)
{
    const auto words = [](int choice) {
        std::string said = "Answer " + std::to_string(choice) + ":";
        while (said.size() < 620)
            said += " and so the tale goes on";
        return said;
    };
    const std::string otherwise = "I have nothing more to say.";
    for (const int branches : {200, 1500}) {
        SCOPED_TRACE(branches);
        std::string text = "on notify:\n    if arg == 0:\n        self.speak(\"" + words(0) + "\", 0xffe8b0)\n";
        for (int i = 1; i <= branches; ++i)
            text += "    elif arg == " + std::to_string(i) + ":\n        self.speak(\"" + words(i) + "\", 0xffe8b0)\n";
        text += "    else:\n        self.speak(\"" + otherwise + "\", 0xffe8b0)\n";
        if (branches == 1500) {
            EXPECT_GT(text.size(), 1'000'000u);
            EXPECT_LE(text.size(), data_text_file_bytes.most);
        }
        corvane::test::log_capture sink(3);
        const entity_ref m = spawn(text);
        ASSERT_TRUE(view_monster(*m));
        for (const int choice : {0, 1, branches / 2, branches, branches + 1}) {
            m->notify(0, choice);
            const auto& bubbles = game::state().speech_bubbles;
            ASSERT_EQ(bubbles.size(), 1u) << choice;
            EXPECT_EQ(bubbles.front()->text(), choice <= branches ? words(choice) : otherwise) << choice;
        }
        EXPECT_EQ(sink.texts(), std::vector<std::string>{}) << "nothing refused, nothing failed";
    }
}

TEST_F(monster_test, SpeechOffsetMirrorsWithTheFacing)
{
    const entity_ref m = spawn("speech_offset 8 -16\n");
    EXPECT_EQ(m->speech_offset_x(), 8);
    EXPECT_EQ(m->speech_offset_y(), -16);
    set(m, "dir", 0);
    EXPECT_EQ(m->speech_offset_x(), -8);
    EXPECT_EQ(m->speech_offset_y(), -16);
}

TEST_F(monster_test, GravityWalkingAndLedges)
{
    // A platform of columns 3..6 (pixels 96..224) with its top at y 64.
    enter_rows({"..........", "..........", "...####...", ".........."});
    const char* const body = "width 16\nheight 16\nx_offset 8\ny_offset 8\n";
    // Falling: dy grows by one a tick, 2 × dy units down, until it lands.
    const entity_ref m = spawn(body, 150, 20);
    EXPECT_EQ(get(m, "apply_gravity").to_int(), 0);
    EXPECT_EQ(view(m).dy, 1);
    EXPECT_EQ(m->y(), 8 * 20 + 2);
    // 288 units to the platform: 16 steps cover 272, the 17th is cut short.
    int steps = 1;
    int standing = 0;
    while (standing == 0 && steps < 100) {
        standing = get(m, "apply_gravity").to_int();
        ++steps;
    }
    EXPECT_EQ(m->bottom(), 64);
    EXPECT_EQ(steps, 17);
    // Standing, dy still grows, up to 64.
    for (int i = 0; i < 100; ++i)
        get(m, "apply_gravity");
    EXPECT_EQ(view(m).dy, 64);
    // Rising: dy -5 becomes -4 and moves 8 units up.
    set(m, "dy", -5);
    const std::int32_t y = m->y();
    EXPECT_EQ(get(m, "apply_gravity").to_int(), 0);
    EXPECT_EQ(m->y(), y - 8);
    m->set_y(56);

    // Ledges: the right edge at 224 stands on the platform; one unit further it is a ledge.
    m->set_fine_x(8 * 216);
    EXPECT_EQ(get(m, "at_ledge").to_int(), 0);
    m->set_fine_x(8 * 216 + 1);
    EXPECT_EQ(get(m, "at_ledge").to_int(), 1);
    set(m, "dir", 0);
    EXPECT_EQ(get(m, "at_ledge").to_int(), 0);
    EXPECT_EQ(get(m, "at_ledge", {-2}).to_int(), 0);
    m->set_fine_x(8 * 104);
    EXPECT_EQ(get(m, "at_ledge").to_int(), 1);
    EXPECT_EQ(get(m, "at_ledge", {3}).to_int(), 0);

    // Walking: 2 × speed units towards the facing side; no step starts
    // without ground under the leading edge.
    set(m, "dx", -3);
    m->set_fine_x(8 * 120);
    EXPECT_EQ(get(m, "walk_without_falling").to_int(), 6);
    EXPECT_EQ(m->x(), 8 * 120 - 6);
    m->set_fine_x(8 * 104 - 1);
    EXPECT_EQ(get(m, "walk_without_falling").to_int(), 0);
    EXPECT_EQ(m->x(), 8 * 104 - 1);
    EXPECT_EQ(get(m, "walk_without_falling", {1}).to_int(), 8) << "an argument in pixels, positive to the right";
    // Moves in pixels, multiplied by 8 with saturation.
    set(m, "dy", 0);
    EXPECT_EQ(get(m, "move_vert", {-20}).to_int(), 160);
    const int most = std::numeric_limits<int>::max();
    const std::int32_t x0 = m->x();
    EXPECT_EQ(get(m, "move_horiz", {most}).to_int(), most - x0);
    EXPECT_EQ(m->x(), most);
    EXPECT_EQ(get(m, "move_horiz", {std::numeric_limits<int>::min()}).to_int(), most);
    EXPECT_EQ(m->x(), 0);
}

TEST_F(monster_test, CeilingWalkersKeepToTheCeilingAhead)
{
    // A ceiling over columns 0..3 (pixels 0..128), its underside at y 32.
    enter_rows({"####......", "..........", ".........."});
    const entity_ref m = spawn("ceiling_crawler\nwidth 16\nheight 16\nx_offset 8\ny_offset 8\n"
                               "on init:\n    speed = 4\n",
                               100, 40);
    struct row {
        int px, dir;
        int moved;
    };
    // 2 x speed = 8 units while the ceiling goes on ahead; none at its end.
    for (const row& r : {row{100, 1, 8}, row{120, 1, 0}, row{20, 0, 8}, row{8, 0, 0}}) {
        m->set_x(r.px);
        set(m, "dir", r.dir);
        EXPECT_EQ(get(m, "ceiling_walk_without_falling").to_int(), r.moved) << r.px << " " << r.dir;
        EXPECT_EQ(m->x(), 8 * r.px + (r.dir != 0 ? r.moved : -r.moved)) << r.px << " " << r.dir;
    }
    m->set_x(100);
    EXPECT_EQ(get(m, "ceiling_walk_without_falling", {-3}).to_int(), 24);
    EXPECT_EQ(m->px(), 97);
}

TEST_F(monster_test, EffectsAndParticlesFollowTheFacing)
{
    const entity_ref m = spawn("width 8\n", 100, 50);
    set(m, "dir", 0);
    get(m, "emit_particle", {value("spark"), 10, -4, 5, 7});
    get(m, "launch_light_beam", {6, 2});
    std::vector<entity_ref> made = game::all_objects();
    ASSERT_EQ(made.size(), 3u);
    for (const entity_ref& e : made) {
        if (const auto p = view_particle(*e)) {
            // The horizontal speed turns with the monster, the vertical does not.
            EXPECT_EQ(e->px(), 90);
            EXPECT_EQ(e->py(), 46);
            EXPECT_EQ(p->vx, -5);
            EXPECT_EQ(p->vy, 7);
            EXPECT_EQ(p->owner.get(), m.get());
        } else if (e != m) {
            // A beam towards the left: its box runs left from (94, 52).
            EXPECT_EQ(e->px(), 94);
            EXPECT_EQ(e->py(), 52);
            EXPECT_EQ(e->x_offset(), e->width());
        }
    }
}

TEST_F(monster_test, ChilledMonstersOnlyFall)
{
    struct row {
        const char* rules;
        std::vector<int> frames;
    };
    // Cold damage of 2 tints for 8 ticks; the countdown after each tick is 7, 6, ... 0.
    const row rows[] = {
        {"", {0, 0, 0, 0, 0, 0, 0, 1, 2}},
        {"no_chill\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Thawed while the countdown is even: half speed.
        {"no_freeze\n", {0, 1, 1, 2, 2, 3, 3, 4, 5}},
    };
    for (const row& r : rows) {
        const entity_ref m = spawn(std::string(r.rules) + "on init:\n    hp = 50\n", 100, 100);
        m->take_damage(2, damage_type::cold);
        EXPECT_EQ(static_cast<creature&>(*m).effect_countdown(), 8);
        std::vector<int> frames;
        for (int t = 1; t <= 9; ++t) {
            tick(m, 1, t);
            frames.push_back(view(m).frame);
        }
        EXPECT_EQ(frames, r.frames) << r.rules;
    }
    // A frozen monster still falls, unless no_fall.
    const entity_ref falling = spawn("on init:\n    hp = 50\n", 300, 100);
    const entity_ref hanging = spawn("no_fall\non init:\n    hp = 50\n", 350, 100);
    falling->take_damage(2, damage_type::cold);
    hanging->take_damage(2, damage_type::cold);
    tick(falling, 3);
    tick(hanging, 3);
    EXPECT_EQ(falling->y(), 8 * 100 + 2 + 4 + 6);
    EXPECT_EQ(hanging->y(), 8 * 100);
}

TEST_F(monster_test, TheSpatialIndexFilesOnlyFixedBoxes)
{
    const entity_ref same = spawn("width 20\nstate 1:\n    solid\n");
    const entity_ref changing = spawn("width 20\nstate 1:\n    width 100\n", 500, 100);
    EXPECT_TRUE(same->fixed_box());
    EXPECT_FALSE(changing->fixed_box());
    // After a state change the queries see the new box at once.
    EXPECT_TRUE(game::objects_in_rect_px(530, 90, 540, 110).empty());
    set(changing, "state", 1);
    const std::vector<entity_ref> found = game::objects_in_rect_px(530, 90, 540, 110);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get(), changing.get());
}

TEST_F(monster_test, SavegameRecordByVersion)
{
    game.put("monsters/keeper.txt", "state 3:\n    width 10\n");
    const entity_ref m = create_monster_with_id(12, -30, 3, "keeper", value());
    set(m, "hp", 7);
    set(m, "dx", -5);
    set(m, "dy", 9);
    set(m, "state", 3);
    set(m, "frame", 11);
    set(m, "aux0", value("note"));
    set(m, "aux1", m);
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_object(m.get());
    }
    {
        deserializer in(bytes, "savegame");
        const entity_ref copy = in.read_object_as<entity>();
        ASSERT_TRUE(copy);
        EXPECT_EQ(in.bytes_left(), 0u);
        const monster_view v = view(copy);
        EXPECT_EQ(v.name, "keeper");
        EXPECT_EQ(v.hp, 7);
        EXPECT_EQ(v.max_hp, 1);
        EXPECT_EQ(v.dir, 0);
        EXPECT_EQ(v.speed, 5);
        EXPECT_EQ(v.dy, 9);
        EXPECT_EQ(v.state, 3);
        EXPECT_EQ(v.frame, 11);
        EXPECT_EQ(v.aux0.to_string(), "note");
        EXPECT_EQ(v.aux1.object_ptr(), copy.get());
        EXPECT_EQ(copy->width(), 10);
        EXPECT_EQ(copy->px(), 12);
        EXPECT_EQ(copy->flag_id(), 3);
        std::string again;
        {
            serializer out(again, "savegame");
            out.write_object(copy.get());
        }
        EXPECT_EQ(again, bytes);
        // The copy refers to itself: break the cycle.
        set(copy, "aux1", 0);
    }
    set(m, "aux1", 0);

    // Older streams, field by field: up to version 4 two ints stand for aux0
    // and aux1 (speed = the second); below 7 three ints hold the drown counter second.
    const auto old_stream = [](int version, std::int32_t state) {
        std::string old;
        {
            serializer out(old, "savegame");
            out.write_size(1);
            out.write_string("monster");
            for (int v : {80, 160, -1})
                out.write_int(v);
            if (version > 5)
                for (int v : {0, 0})
                    out.write_int(v);
            if (version > 11)
                out.write_int(0);
            out.write_string("keeper");
            for (int v : {4, 6, 1, 0, state, 2})
                out.write_int(v);
            if (version > 4) {
                out.write_int(3);
                out.write_value(value(21));
                out.write_value(value(22));
            } else {
                out.write_int(21);
                out.write_int(22);
            }
            if (version < 7) {
                for (int v : {100, 13, 200})
                    out.write_int(v);
            } else {
                out.write_int(13);
            }
        }
        old[15] = static_cast<char>(version);
        return old;
    };
    struct row {
        int version;
        int speed;
    };
    for (const row& r : {row{4, 22}, row{5, 3}, row{6, 3}, row{7, 3}, row{20, 3}}) {
        const std::string old = old_stream(r.version, 3);
        deserializer in(old, "savegame");
        const entity_ref copy = in.read_object_as<entity>();
        ASSERT_TRUE(copy) << r.version;
        EXPECT_EQ(in.bytes_left(), 0u) << r.version;
        const monster_view v = view(copy);
        EXPECT_EQ(v.speed, r.speed) << r.version;
        EXPECT_EQ(v.aux0.to_int(), 21) << r.version;
        EXPECT_EQ(v.aux1.to_int(), 22) << r.version;
        EXPECT_EQ(v.drown_counter, 13) << r.version;
        EXPECT_EQ(v.hp, 4) << r.version;
        EXPECT_EQ(v.state, 3) << r.version;
    }
    // A state outside 0..15 fails the load; an unknown monster is not found,
    // which is the decoder's error too.
    for (const std::int32_t bad : {16, -1, 1000}) {
        const std::string old = old_stream(20, bad);
        deserializer in(old, "savegame");
        try {
            in.read_object();
            FAIL() << bad;
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), "monster state out of range");
        }
    }
    std::string unknown = old_stream(20, 0);
    unknown.replace(unknown.find("keeper"), 6, "keepor");
    deserializer in(unknown, "savegame");
    try {
        in.read_object();
        FAIL() << "an unknown monster was read";
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "Invalid monster record: Unable to find file 'monsters/keepor.txt'.");
    }
}

} // namespace
} // namespace corvane::quorvin::test
