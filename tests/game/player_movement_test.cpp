// The heroine's posture machine on small levels: walking and its top speeds,
// slopes, jumping and falling with their speeds, landing soft and hard, walking
// off a ledge, crouching and rising, looking up and down, speech bubbles; the
// quick-select grid; doors, room exits and interaction; drowning and the air
// bubble. Expectations are worked out by hand from the rules of the moves
// (positions in 1/8 pixel).

#include "player_test_support.hpp"

#include "engine/game/game_builtins.hpp"
#include "engine/game/level.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace corvane::quorvin::test {
namespace {

using P = Player;

// A room with walls, a ceiling (its bottom at y 32) and a floor (its top at
// y 128): the heroine (32 × 48) stands on it at py 80.
const std::vector<std::string> flat = {
    "####################", "#..................#", "#..................#",
    "#..................#", "####################",
};

// A 45-degree slope falling to the right, y = x - 32 (pixels), from x 128 to
// 224: the box rests on it by its lower left cut edge when py = px - 88.
const std::vector<std::string> down_slope = {
    "..........", "..........", "..........", "####\\.....", "#####\\....", "######\\...", "##########",
};

// A slope rising to the right, y = 320 - x (pixels), from x 128 to 224: the
// box rests on it by its lower right cut edge when px + py = 264.
const std::vector<std::string> up_slope = {
    "..........", "..........", "..........", "....../###", "...../####", "..../#####", "##########",
};

// A ledge ending at x 128 (its top at y 96), the floor two rows lower.
const std::vector<std::string> ledge = {
    "..........", "..........", "..........", "####......", "####......", "..........", "##########",
};

std::vector<controls> repeat(int n, controls c) { return std::vector<controls>(std::size_t(n), c); }

struct situation {
    const char* name;
    const std::vector<std::string>* map;
    int px, py;
    std::function<void(Player&, player_test&)> setup;
    std::vector<controls> script;
    // After the script
    int posture, speed_x, speed_y;
    // Moved, in 1/8 pixel
    int dx, dy;
    int posture_ticks = -1; // -1: not checked
    int view_y = 0;
    int facing = 2;
};

class player_movement : public player_test {
public:
    using player_test::wear;
};

TEST_F(player_movement, PostureSpeedsAndPositionOverTheTicks)
{
    using setup_fn = std::function<void(Player&, player_test&)>;
    const setup_fn none = [](Player&, player_test&) {};
    const auto flag = [](const char* name, int v) -> setup_fn {
        return [name, v](Player&, player_test&) { game::game_flag(name) = v; };
    };
    const auto state = [](int posture, int speed_x, int speed_y) -> setup_fn {
        return [=](Player& p, player_test&) {
            p.posture = posture;
            p.speed_x = speed_x;
            p.speed_y = speed_y;
        };
    };
    const auto both = [](setup_fn a, setup_fn b) -> setup_fn {
        return [a, b](Player& p, player_test& t) {
            a(p, t);
            b(p, t);
        };
    };
    const setup_fn ring = [](Player&, player_test& t) { static_cast<player_movement&>(t).wear("RING_SPEED"); };
    // The heroine only asks whether a bubble is shown.
    const setup_fn bubble = [](Player&, player_test&) { game::state().speech_bubbles.emplace_back(); };
    const controls right{1}, left{-1}, still{}, jump{0, 0, true}, up{0, -1}, down{0, 1};
    const situation rows[] = {
        // Walking: speed + 8 a tick up to the top speed, a one-unit step each.
        {"walks to 32", &flat, 100, 80, none, repeat(5, right), P::walking, 32, 0, 8 + 16 + 24 + 32 + 32, 0},
        {"RING_SPEED: 40", &flat, 100, 80, ring, repeat(6, right), P::walking, 40, 0, 8 + 16 + 24 + 32 + 40 + 40, 0},
        {"speed boost: 48", &flat, 100, 80, flag("player_speed", 100), repeat(7, right), P::walking, 48, 0,
         8 + 16 + 24 + 32 + 40 + 48 + 48, 0},
        {"speed boost and RING_SPEED: 56", &flat, 100, 80, both(flag("player_speed", 100), ring), repeat(8, right),
         P::walking, 56, 0, 8 + 16 + 24 + 32 + 40 + 48 + 56 + 56, 0},
        {"the boost's last tick, then 32", &flat, 100, 80, both(flag("player_speed", 1), state(P::walking, 48, 0)),
         repeat(2, right), P::walking, 40, 0, 48 + 40, 0},
        {"letting go slows by 8", &flat, 100, 80, state(P::walking, 32, 0), {still}, P::walking, 24, 0, 24, 0},
        {"stopped: standing", &flat, 100, 80, state(P::walking, 12, 0), repeat(2, still), P::standing, 0, 0, 4, 0},
        {"into a wall: the steps that fail stop her",
         &flat,
         50,
         80,
         state(P::walking, -32, 0),
         {left},
         P::standing,
         0,
         0,
         -16,
         0,
         -1,
         0,
         6},
        // Slopes: one diagonal unit per step.
        {"down a slope", &down_slope, 150, 62, state(P::walking, 32, 0), {right}, P::walking_down, 32, 0, 32, 32},
        {"up a slope", &up_slope, 150, 114, state(P::walking, 32, 0), {right}, P::walking_up, 32, 0, 32, -32},
        {"down a slope to the left",
         &up_slope,
         150,
         114,
         state(P::walking, -32, 0),
         {left},
         P::walking_down,
         -32,
         0,
         -32,
         32,
         -1,
         0,
         6},
        // The flat bottom begins 2 pixels before the ledge's end: 16 level
        // steps, then 16 down the corner.
        {"walking off a ledge: the down-steps are the falling speed",
         &ledge,
         134,
         48,
         state(P::walking, 32, 0),
         {right},
         P::falling,
         32,
         16,
         32,
         16},
        // Jumping: the speed is set, the rise begins the tick after.
        {"jump", &flat, 100, 80, none, {jump}, P::jumping, 0, -60, 0, 0},
        {"jump with player_morph", &flat, 100, 80, flag("player_morph", 100), {jump}, P::jumping, 0, -70, 0, 0},
        {"rising with jump held: slows by 2", &flat, 100, 80, none, repeat(2, jump), P::jumping, 0, -58, 0, -58},
        {"rising with up held: slows by 2", &flat, 100, 80, none, {jump, up}, P::jumping, 0, -58, 0, -58},
        {"rising, let go: slows by 4", &flat, 100, 80, none, {jump, still}, P::jumping, 0, -56, 0, -56},
        {"the top of a jump: falling", &flat, 100, 40, state(P::jumping, 0, -4), {still}, P::falling, 0, 0, 0, 0, 0},
        {"head against the ceiling: falling",
         &flat,
         100,
         32,
         state(P::jumping, 0, -30),
         {jump},
         P::falling,
         0,
         0,
         0,
         0,
         0},
        // Falling: + (4 - speed / 32) a tick up to 128.
        {"falling speeds up by 4", &flat, 100, 40, state(P::falling, 0, 0), repeat(2, still), P::falling, 0, 8, 0,
         4 + 8, 2},
        {"falling at 64 speeds up by 2", &flat, 100, 40, state(P::falling, 0, 64), {still}, P::falling, 0, 66, 0, 66},
        {"falling at 127: at most 128",
         &flat,
         100,
         -200,
         state(P::falling, 0, 127),
         {still},
         P::falling,
         0,
         128,
         0,
         128},
        {"falling with player_morph: towards 32 by 2",
         &flat,
         100,
         40,
         both(flag("player_morph", 100), state(P::falling, 0, 40)),
         {still},
         P::falling,
         0,
         38,
         0,
         38},
        {"in the air: speed + 2 a tick", &flat, 100, 40, state(P::falling, 0, 0), repeat(2, right), P::falling, 4, 8, 6,
         12},
        {"holding jump on landing jumps at once", &flat, 100, 79, state(P::falling, 0, 0), repeat(3, jump), P::jumping,
         0, -60, 0, 8},
        {"landing at 95: soft", &flat, 100, 80, state(P::falling, 0, 93), {still}, P::standing, 0, 0, 0, 0, 0},
        {"landing at 95 moving: walking",
         &flat,
         100,
         80,
         state(P::falling, 10, 93),
         {still},
         P::walking,
         8,
         0,
         8,
         0,
         0},
        {"landing at 96: hard", &flat, 100, 80, state(P::falling, 10, 94), {still}, P::landing, 0, 0, 8, 0, 0},
        {"a hard landing lasts 12 ticks", &flat, 100, 80, state(P::landing, 0, 0), repeat(11, right), P::landing, 0, 0,
         0, 0, 11},
        {"... and then she stands", &flat, 100, 80, state(P::landing, 0, 0), repeat(12, right), P::standing, 0, 0, 0, 0,
         0},
        // Crouching, crouched, rising; looking down.
        {"down: crouching", &flat, 100, 80, none, {down}, P::crouching, 0, 0, 0, 0, 0},
        {"crouching for 8 ticks", &flat, 100, 80, none, repeat(8, down), P::crouching, 0, 0, 0, 0, 7},
        {"... then crouched", &flat, 100, 80, none, repeat(9, down), P::crouched, 0, 0, 0, 0, 0},
        {"crouched, down held: looking down", &flat, 100, 80, none, repeat(11, down), P::crouched, 0, 0, 0, 0, -1, 4},
        {"crouched, let go: stays", &flat, 100, 80, state(P::crouched, 0, 0), {still}, P::crouched, 0, 0, 0, 0},
        {"crouched, up: rising", &flat, 100, 80, state(P::crouched, 0, 0), {up}, P::rising, 0, 0, 0, 0, 0},
        {"crouched, jump: rising", &flat, 100, 80, state(P::crouched, 0, 0), {jump}, P::rising, 0, 0, 0, 0, 0},
        {"crouched, right: rising", &flat, 100, 80, state(P::crouched, 0, 0), {right}, P::rising, 0, 0, 0, 0, 0},
        {"crouched, down and right: stays",
         &flat,
         100,
         80,
         state(P::crouched, 0, 0),
         {controls{1, 1}},
         P::crouched,
         0,
         0,
         0,
         0,
         -1,
         2},
        {"rising for 8 ticks, then standing", &flat, 100, 80, state(P::rising, 0, 0), repeat(8, still), P::standing, 0,
         0, 0, 0, 0},
        {"crouched in the air: falling", &flat, 100, 40, state(P::crouched, 0, 0), {still}, P::falling, 0, 0, 0, 0},
        // Postures 8, 9 and 10 in the air fall, without moving that tick.
        {"rising in the air: falling", &flat, 100, 40, state(P::rising, 0, 0), {still}, P::falling, 0, 0, 0, 0},
        {"crouching in the air: falling", &flat, 100, 40, state(P::crouching, 0, 0), {still}, P::falling, 0, 0, 0, 0},
        {"landing in the air: falling", &flat, 100, 40, state(P::landing, 0, 0), {still}, P::falling, 0, 0, 0, 0},
        // Looking up while standing: from the tick after up is first held.
        {"standing, up held: looking up", &flat, 100, 80, none, repeat(3, up), P::standing, 0, 0, 0, 0, -1, -4},
        // A speech bubble: no walking, jumping or turning; gravity and landing go on.
        {"speech bubble: no walking, jumping or turning", &flat, 100, 80, bubble, repeat(3, controls{-1, 0, true}),
         P::standing, 0, 0, 0, 0},
        {"speech bubble: falling and landing go on", &flat, 100, 79, both(bubble, state(P::falling, 0, 0)),
         repeat(2, still), P::standing, 0, 0, 0, 8},
        {"speech bubble: a jump rises, slowing by 4",
         &flat,
         100,
         60,
         both(bubble, state(P::jumping, 0, -30)),
         {jump},
         P::jumping,
         0,
         -26,
         0,
         -26},
    };
    for (const situation& r : rows) {
        SCOPED_TRACE(r.name);
        game::reset();
        reset_item_data();
        enter_rows(*r.map);
        Player& p = make_player(r.px, r.py);
        r.setup(p, *this);
        const std::int32_t x0 = p.x();
        const std::int32_t y0 = p.y();
        for (const controls& c : r.script)
            tick(c);
        EXPECT_EQ(p.posture, r.posture);
        EXPECT_EQ(p.speed_x, r.speed_x);
        EXPECT_EQ(p.speed_y, r.speed_y);
        EXPECT_EQ(p.x() - x0, r.dx);
        EXPECT_EQ(p.y() - y0, r.dy);
        if (r.posture_ticks >= 0) {
            EXPECT_EQ(p.posture_ticks, r.posture_ticks);
        }
        EXPECT_EQ(game::state().view_y, r.view_y);
        EXPECT_EQ(p.facing, r.facing);
    }
}

TEST_F(player_movement, DoorsOpenWithTheirKeyAndLeadOnAfter17Ticks)
{
    // Door 5 in the heroine's cell (3, 2), leading to entry 4 of "caves/beyond".
    const auto enter_door_room = [](const std::string& key) {
        auto level = std::make_shared<Level>();
        level->primary_map = map_with_codes(flat, {{{3, 2}, 16 + 5}});
        room_entry& door = level->entries[5];
        door.key = key;
        door.target = {"caves/beyond", 4};
        door.picture = 0;
        door.column = 3;
        door.row = 2;
        game::set_current_level(level);
        return level;
    };

    // Locked: the locked sound, aim 3, and she stays.
    enter_door_room("OLD_KEY");
    Player& p = make_player(100, 80);
    sounds();
    tick({0, -1});
    EXPECT_EQ(sounds(), std::set<std::string>{"locked"});
    EXPECT_EQ(p.aim, 3);
    EXPECT_EQ(p.posture, P::standing);
    EXPECT_FALSE(game::door_open(5));
    ticks(20);
    EXPECT_EQ(game::state().pending_level_name, "");

    // With the key: open, 17 ticks of walking through, then the level changes.
    game::reset();
    enter_door_room("OLD_KEY");
    Player& q = make_player(100, 80);
    give("OLD_KEY");
    q.speed_x = 16;
    game::game_flag("player_phase") = 30;
    sounds();
    tick({0, -1});
    EXPECT_EQ(sounds(), std::set<std::string>{"open"});
    EXPECT_EQ(q.posture, P::entering_door);
    EXPECT_EQ(std::tuple(q.speed_x, q.speed_y, q.posture_ticks), std::tuple(0, 0, 0));
    EXPECT_EQ(game::game_flag("player_phase"), 0);
    EXPECT_TRUE(game::door_open(5));
    // The walking step before the door test still moved her by 8.
    EXPECT_EQ(q.x(), 808);
    // Walking through, nothing else moves her: not the controls, not a fall.
    ticks(16, {1, 0, true});
    EXPECT_EQ(q.posture, P::entering_door);
    EXPECT_EQ(q.posture_ticks, 16);
    EXPECT_EQ(q.x(), 808);
    EXPECT_EQ(game::state().pending_level_name, "");
    game::game_flag("player_phase") = 30;
    tick({1, 0, true});
    EXPECT_EQ(q.posture, P::standing);
    EXPECT_EQ(game::state().pending_level_name, "caves/beyond");
    EXPECT_EQ(game::state().pending_entry, 4);
    EXPECT_EQ(game::game_flag("player_phase"), 0);

    // A door without a key opens at once; one leading nowhere is no door.
    game::reset();
    enter_door_room("");
    Player& r = make_player(100, 80);
    tick({0, -1});
    EXPECT_EQ(r.posture, P::entering_door);
    game::reset();
    auto level = enter_door_room("");
    level->entries[5].target = {};
    Player& s = make_player(100, 80);
    tick({0, -1});
    EXPECT_EQ(s.posture, P::standing);
    EXPECT_EQ(s.aim, 1);
    // Held up without a new press opens nothing.
    game::reset();
    enter_door_room("");
    Player& t = make_player(100, 80);
    t.aim = 1;
    set_action_source(input_action::up, 1, true);
    tick({0, -1});
    EXPECT_EQ(t.posture, P::standing);
}

TEST_F(player_movement, AGameWithoutTheItemsSheAsksAboutHasNoneOfThem)
{
    archive.put("items.txt", "item GOLD_COIN:\n    appearance items 0\n");
    reset_item_data();
    enter_rows({
        "..........",
        "..........",
        "~~~~~~~~~~",
        "##########",
    });
    Player& p = make_player(100, 48);
    game::state().life = 20;
    game::state().mana = 4;
    // No speed ring, no quick-select items, no spell: the dark bolt charges.
    ticks(4, {1});
    EXPECT_EQ(p.x(), 800 + 8 + 16 + 24 + 32);
    tick({-1, 0, false, true, true});
    EXPECT_EQ(p.cast_phase, P::idle);
    tick({0, 0, false, true});
    EXPECT_EQ(p.cast_phase, P::charging);
    EXPECT_EQ(p.spell_kind, P::dark_bolt);
    // No ring against fire, no medallion against water.
    p.take_damage(5, damage_type::fire);
    EXPECT_EQ(game::state().life, 15);
    p.posture = P::crouched;
    ticks(40, {0, 1, false, true});
    EXPECT_EQ(game::state().life, 13);
}

// Someone to talk to: answers interact with `answer` and counts the questions.
class talker : public recording_entity {
public:
    talker(int px, int py, int answer) : recording_entity(px, py), answer(answer) {}
    int interact() override
    {
        ++asked;
        return answer;
    }
    int answer;
    int asked = 0;
};

TEST_F(player_movement, InteractsWithTheFirstOverlappingEntityThatAnswers)
{
    enter_rows(flat);
    Player& p = make_player(100, 80);
    object_ref<talker> silent(new talker(100, 100, 0));
    object_ref<talker> first(new talker(104, 100, 1));
    object_ref<talker> second(new talker(96, 100, 1));
    object_ref<talker> far(new talker(300, 100, 1));
    for (const auto& t : {silent, first, second, far})
        game::add_object(t);

    // Up pressed: asked in list order until one answers; aim 3.
    tick({0, -1});
    EXPECT_EQ(silent->asked, 1);
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 0);
    EXPECT_EQ(far->asked, 0);
    EXPECT_EQ(p.aim, 3);
    // Aim 3 stays while up stays held, without asking again; letting go ends it.
    tick({0, -1});
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(p.aim, 3);
    EXPECT_EQ(game::state().view_y, 0);
    tick();
    EXPECT_EQ(p.aim, 0);

    // Not while "player_phase" is set: nobody is asked, and up only aims up.
    game::game_flag("player_phase") = 50;
    tick({0, -1});
    EXPECT_EQ(silent->asked, 1);
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(p.aim, 1);
}

TEST_F(player_movement, LeavesTheRoomOverEachEdge)
{
    struct row {
        const char* name;
        int px, py;
        int side;
    };
    // The room is 640 × 160 pixels.
    const row rows[] = {
        {"left", -1, 80, Level::exit_left},
        {"right", 641, 80, Level::exit_right},
        {"up", 100, -1, Level::exit_up},
        {"down", 100, 161, Level::exit_down},
        {"left before up", -1, -1, Level::exit_left},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        game::reset();
        const auto level = enter_rows(flat);
        level->exits[std::size_t(r.side)] = {"caves/next", 3};
        Player& p = make_player(r.px, r.py);
        game::game_flag("player_phase") = 9;
        tick();
        EXPECT_EQ(game::state().pending_level_name, "caves/next");
        EXPECT_EQ(game::state().pending_entry, 3);
        EXPECT_EQ(game::game_flag("player_phase"), 0);
        // An exit that names no level leads nowhere.
        game::reset();
        enter_rows(flat);
        make_player(r.px, r.py);
        game::game_flag("player_phase") = 9;
        tick();
        EXPECT_EQ(game::state().pending_level_name, "");
        EXPECT_EQ(game::game_flag("player_phase"), 8);
        (void)p;
    }
    // On the edge itself she stays; in postures 8 to 10 in the air she only
    // starts falling that tick.
    for (const auto& [px, posture, leaves] :
         {std::tuple(0, int(P::standing), false), std::tuple(640, int(P::standing), false),
          std::tuple(-1, int(P::rising), false), std::tuple(-1, int(P::crouching), false),
          std::tuple(-1, int(P::landing), false), std::tuple(-1, int(P::falling), true)}) {
        game::reset();
        const auto level = enter_rows(flat);
        level->exits[Level::exit_left] = {"caves/west", 1};
        level->exits[Level::exit_right] = {"caves/east", 1};
        Player& p = make_player(px, 40);
        p.posture = posture;
        tick();
        EXPECT_EQ(!game::state().pending_level_name.empty(), leaves) << px << " posture " << posture;
    }
}

TEST_F(player_movement, QuickSelectUsesTheItemOfTheDirectionHeld)
{
    enter_rows(flat);
    Player& p = make_player(100, 80);
    give("ICE_MAGIC");
    give("FIRE_MAGIC");
    wear("FIRE_MAGIC");
    // Select with left: the ice spell is used (equipped); she neither walks nor turns.
    tick({-1, 0, true, false, true});
    EXPECT_EQ(carried().equipped_item(equip_spell), "ICE_MAGIC");
    EXPECT_EQ(p.x(), 800);
    EXPECT_EQ(p.facing, 2);
    EXPECT_EQ(p.posture, P::standing);
    // Down names the shadow spell she does not own: nothing, and no crouching.
    tick({0, 1, false, false, true});
    EXPECT_EQ(carried().equipped_item(equip_spell), "ICE_MAGIC");
    EXPECT_EQ(p.posture, P::standing);
    // Right: fire again. Diagonals name nothing.
    tick({1, 0, false, false, true});
    EXPECT_EQ(carried().equipped_item(equip_spell), "FIRE_MAGIC");
    tick({-1, -1, false, false, true});
    EXPECT_EQ(carried().equipped_item(equip_spell), "FIRE_MAGIC");
    // While a spell charges the grid is closed: she walks and turns.
    p.cast_phase = P::charging;
    tick({-1, 0, false, true, true});
    EXPECT_EQ(carried().equipped_item(equip_spell), "FIRE_MAGIC");
    EXPECT_EQ(p.facing, 6);
    EXPECT_EQ(p.x(), 800 - 8);
}

TEST_F(player_movement, DrownsAfter32TicksEveryEighthFrame)
{
    // Water down to the floor; the heroine's head is in row 1.
    const std::vector<std::string> pool = {
        "~~~~~~~~~~",
        "~~~~~~~~~~",
        "~~~~~~~~~~",
        "##########",
    };
    enter_rows(pool);
    Player& p = make_player(100, 48);
    game::state().life = 20;
    std::vector<int> hurt_at;
    for (int t = 1; t <= 56; ++t) {
        const int before = game::state().life;
        tick();
        if (game::state().life != before) {
            hurt_at.push_back(game::state().frame);
            EXPECT_EQ(before - game::state().life, 2);
        }
    }
    // Counting to 32 takes the frames 1 to 32; then the frames 40, 48, 56.
    EXPECT_EQ(hurt_at, (std::vector<int>{40, 48, 56}));
    EXPECT_EQ(p.underwater_ticks, 32);
    // Each time a bubble of the tick and one of the hurt, and the sound "bubble".
    EXPECT_EQ(bubbles(), 6);
    EXPECT_TRUE(sounds().count("bubble"));

    // Out of the water the count starts again.
    p.set_y(-100);
    tick();
    EXPECT_EQ(p.underwater_ticks, 0);

    // The medallion prevents damage and bubbles.
    game::reset();
    enter_rows(pool);
    Player& safe = make_player(100, 48);
    game::state().life = 20;
    wear("MEDALLION_WATER_BREATHING");
    ticks(64);
    EXPECT_EQ(game::state().life, 20);
    EXPECT_EQ(safe.underwater_ticks, 32);
    EXPECT_EQ(bubbles(), 0);
}

TEST_F(player_movement, CrouchedTheHeadIsTestedLower)
{
    // Water only in row 2: standing (py 48) her head is in row 1, crouched the
    // test looks 32 pixels lower.
    enter_rows({
        "..........",
        "..........",
        "~~~~~~~~~~",
        "##########",
    });
    Player& p = make_player(100, 48);
    tick();
    EXPECT_EQ(p.underwater_ticks, 0);
    p.posture = P::crouched;
    ticks(2, {0, 1});
    EXPECT_EQ(p.underwater_ticks, 2);
}

TEST_F(player_movement, AirBubblesRiseAPixelATickUntilTheSurfaceOrACeiling)
{
    enter_rows({
        "#....",
        "~~~~~",
        "~~~~~",
        "~~~~~",
    });
    // Under the open surface: one pixel a tick until it leaves the water.
    object_ref<Bubble> b(new Bubble(48, 100, -1));
    int alive_ticks = 0;
    while (b->alive() && alive_ticks < 100) {
        b->update();
        ++alive_ticks;
    }
    EXPECT_EQ(b->py(), 31);
    EXPECT_EQ(alive_ticks, 100 - 31);
    // Under the rock: stopped by it.
    object_ref<Bubble> c(new Bubble(16, 40, -1));
    c->update();
    c->update();
    c->update();
    c->update();
    EXPECT_EQ(c->py(), 36);
    EXPECT_TRUE(c->alive());
    c->update();
    EXPECT_FALSE(c->alive());
    EXPECT_EQ(c->py(), 36);
}

} // namespace
} // namespace corvane::quorvin::test
