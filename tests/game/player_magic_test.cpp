// The heroine's magic: charging, releasing and casting each spell with its
// mana, rings, upgrades, water and the collar, driven through the fire button;
// the hand point of every posture and phase and the missiles launched from it;
// the sparks under water; the flame beam's reach, damage and picture; the
// charge-level operations.

#include "player_test_support.hpp"

#include "engine/entities/particle.hpp"
#include "engine/game/game_builtins.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace corvane::quorvin::test {
namespace {

using P = Player;

// A room with walls, a ceiling (bottom at y 32), a floor (top at y 128) and
// a pillar at x 320..352: standing, the heroine is at py 80.
const std::vector<std::string> room = {
    "####################", "#.........#........#", "#.........#........#",
    "#.........#........#", "####################",
};

// A pool: standing on its floor (py 48) her head is under water.
const std::vector<std::string> pool = {
    "~~~~~~~~~~",
    "~~~~~~~~~~",
    "~~~~~~~~~~",
    "##########",
};

// Deep water: from py 40 she sinks through it for the 26 ticks of a quick
// cast, with water on every side.
const std::vector<std::string> deep = {
    "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~",
    "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "##########",
};

// Nothing at all: launches are never blocked.
const std::vector<std::string> open_air = {
    "..........", "..........", "..........", "..........", "..........", "..........",
};

// One missile as the tables expect it: its kind and speed, without its position. The defaulted
// equality lets EXPECT_EQ compare whole vectors of these, so the order of launching counts as
// well.
struct launched {
    std::string kind;
    int dx, dy; // 1/4 pixel per tick
    friend bool operator==(const launched&, const launched&) = default;
};
// GoogleTest prints a value through its stream operator, so a failed row names the missile and its
// speed rather than raw bytes. It has to stay in the struct's own namespace to be found.
std::ostream& operator<<(std::ostream& out, const launched& l)
{
    return out << l.kind << " (" << l.dx << ", " << l.dy << ")";
}

// The using declarations make these helpers public here. The setup functions of the spell table
// are plain lambdas that reach the fixture through a player_magic&, and protected members could
// not be called that way.
class player_magic : public player_test {
public:
    using player_test::give;
    using player_test::hero;
    using player_test::wear;

    // Reads the missiles that are in the world at the moment of the call, in the order missiles()
    // gives them. Nothing is remembered between calls, so a test calls it once its ticks have run.
    std::vector<launched> launches()
    {
        std::vector<launched> out;
        for (const auto& m : missiles())
            out.push_back({kind_of(*m), m->dx(), m->dy()});
        return out;
    }
};

// The first two numbers are the direction, with -1 in the second for up, and the fourth value is
// the fire button. F holds fire, N holds nothing, UF holds fire while aiming up, and U keeps
// aiming up with fire let go.
const controls F{0, 0, false, true}, N{}, UF{0, -1, false, true}, U{0, -1};
// The fifth value is the select button. Held together with fire it tests that the open grid takes
// precedence over a cast.
const controls select_fire{0, 0, false, true, true};

// One case of the table: a room, what she carries, the buttons held for so many ticks each, and
// the state expected after the last tick. A row whose name starts with "..." varies or carries on
// the row before it, but runs from a fresh game like the others.
struct spell_row {
    const char* name;
    const std::vector<std::string>* map;
    std::function<void(player_magic&)> setup;
    // Ticks of controls, in order.
    std::vector<std::pair<int, controls>> script;
    // Expected after the script. The mana may be negative, so it has no "not checked" value and is
    // compared in each row. The kind is compared too where no spell started, and is then that of a
    // new player, frost.
    int mana, phase, kind;
    // Missiles expected once the script is over, in launch order; an empty list asserts that
    // nothing was launched.
    std::vector<launched> missiles;
    // Names of the sounds the script asked for. Being a set, it tells neither their order nor how
    // often one was played.
    std::set<std::string> sounds;
    int cast_ticks = -1;   // -1: not checked
    int player_phase = -1; // -1: not checked
};

// Each row drives the player through whole game ticks with the buttons alone and never calls the
// spell methods itself, so the rows cover the passage from phase to phase: charging, charged,
// casting, recovering, idle.
TEST_F(player_magic, ChargeReleaseAndCastByTheFireButton)
{
    using setup_fn = std::function<void(player_magic&)>;
    // The spell item n times (the first equipped), mana, more.
    const auto spell = [](const char* item, int n, int mana, setup_fn more = {}) -> setup_fn {
        // Captures by value because the returned function runs long after spell() has returned.
        // The extras in `more` come last, so a ring or medallion is put on after the spell item
        // and a flag is set when the mana is already in place.
        return [=](player_magic& t) {
            // An empty item name stands for carrying no spell item: nothing is given or worn and
            // just the mana is set.
            if (*item != '\0') {
                t.give(item, n);
                t.wear(item);
            }
            game::state().mana = mana;
            if (more)
                more(t);
        };
    };
    // Returns a setup that writes the flag when the row runs, not when the table is built. Each
    // row resets the game first, so a value written while building the table would be lost.
    const auto flag = [](const char* name, int v) -> setup_fn {
        return [=](player_magic&) { game::game_flag(name) = v; };
    };
    const setup_fn breathe = [](player_magic& t) { t.wear("MEDALLION_WATER_BREATHING"); };
    // Joins two setups into one, run in the order given, for rows needing more than the single
    // extra that spell() takes. Both are copied into the result.
    const auto both = [](setup_fn a, setup_fn b) -> setup_fn {
        return [=](player_magic& t) {
            a(t);
            b(t);
        };
    };
    // Facing is a direction number: 6 is left, 2 is right. The snowball of this row flies at -40
    // where the row before it has 40.
    const setup_fn facing_left = [](player_magic& t) { t.hero().facing = 6; };

    // Fire is pressed on the first tick (the charge starts at cast tick 0) and
    // counts one a tick: held for n ticks, it is let go at cast tick n.
    const spell_row rows[] = {
        {"let go at 15: cancelled without cost",
         &room,
         spell("ICE_MAGIC", 1, 5),
         {{15, F}, {1, N}},
         5,
         P::recovering,
         P::frost,
         {},
         {},
         0},
        {"no mana: nothing starts, silently", &room, spell("ICE_MAGIC", 1, 0), {{20, F}}, 0, P::idle, P::frost, {}, {}},
        {"tick 16 with 1 mana: charged",
         &room,
         spell("ICE_MAGIC", 1, 1),
         {{17, F}},
         1,
         P::charged,
         P::frost,
         {},
         {},
         0},
        {"... held on", &room, spell("ICE_MAGIC", 1, 1), {{30, F}}, 1, P::charged, P::frost, {}, {}, 13},
        {"let go at 16: frost for 1",
         &room,
         spell("ICE_MAGIC", 1, 1),
         {{16, F}, {1, N}},
         0,
         P::casting,
         P::frost,
         {},
         {},
         0},
        {"... the snowball at cast tick 8",
         &room,
         spell("ICE_MAGIC", 1, 1),
         {{17, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::frost,
         {{"SNOWBALL", 40, 0}},
         {"spell0"},
         0},
        {"facing left",
         &room,
         spell("ICE_MAGIC", 1, 1, facing_left),
         {{17, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::frost,
         {{"SNOWBALL", -40, 0}},
         {"spell0"}},
        {"RING_FIRE: charged after 12 ticks",
         &room,
         spell("FIRE_MAGIC", 1, 5, [](player_magic& t) { t.wear("RING_FIRE"); }),
         {{13, F}},
         5,
         P::charged,
         P::flame,
         {},
         {},
         0},
        {"RING_FIRE: still charging after 11",
         &room,
         spell("FIRE_MAGIC", 1, 5, [](player_magic& t) { t.wear("RING_FIRE"); }),
         {{12, F}},
         5,
         P::charging,
         P::flame,
         {},
         {},
         14},
        {"without the ring: charging after 12",
         &room,
         spell("FIRE_MAGIC", 1, 5),
         {{13, F}},
         5,
         P::charging,
         P::flame,
         {},
         {},
         12},
        {"two ICE_MAGIC, 4 mana, let go at 64: cold blast for 4",
         &room,
         spell("ICE_MAGIC", 2, 4),
         {{65, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::cold_blast,
         {{"HORIZ_COLD_BLAST", 20, 0}},
         {"spell1"}},
        {"... let go at 40: frost for 1",
         &room,
         spell("ICE_MAGIC", 2, 4),
         {{40, F}, {1, N}, {8, N}},
         3,
         P::recovering,
         P::frost,
         {{"SNOWBALL", 40, 0}},
         {"spell0"}},
        {"... let go on the upgrade tick: cancelled",
         &room,
         spell("ICE_MAGIC", 2, 4),
         {{16, F}, {1, N}},
         4,
         P::recovering,
         P::frost,
         {},
         {}},
        {"... aiming up: the vertical blast",
         &room,
         spell("ICE_MAGIC", 2, 4),
         {{65, UF}, {1, U}, {8, U}},
         0,
         P::recovering,
         P::cold_blast,
         {{"VERT_COLD_BLAST", 0, -20}},
         {"spell1"}},
        {"two ICE_MAGIC with 3 mana: no upgrade",
         &room,
         spell("ICE_MAGIC", 2, 3),
         {{65, F}, {1, N}, {8, N}},
         2,
         P::recovering,
         P::frost,
         {{"SNOWBALL", 40, 0}},
         {"spell0"}},
        {"player_power: the lightning ball, 1 mana to charge, 4 to cast",
         &room,
         spell("ICE_MAGIC", 1, 1, flag("player_power", 500)),
         {{17, F}, {1, N}, {8, N}},
         -3,
         P::recovering,
         P::lightning_ball,
         {{"LIGHTNING_BALL", 16, 0}},
         {"lightning"}},
        {"the spark",
         &room,
         spell("ELECTRICAL_MAGIC", 1, 2),
         {{17, F}, {1, N}, {8, N}},
         1,
         P::recovering,
         P::spark,
         {{"SPARK", 40, 0}},
         {"zappp"}},
        {"the flame dart",
         &room,
         spell("FIRE_MAGIC", 1, 2),
         {{17, F}, {1, N}, {8, N}},
         1,
         P::recovering,
         P::flame,
         {{"FLAME_DART", 32, 0}},
         {"bangsht"}},
        {"the flame beam lasts 32 ticks",
         &room,
         spell("FIRE_MAGIC", 2, 4),
         {{65, F}, {1, N}, {31, N}},
         0,
         P::casting,
         P::flame_beam,
         {},
         {"fire00"},
         31},
        {"... then recovering",
         &room,
         spell("FIRE_MAGIC", 2, 4),
         {{65, F}, {1, N}, {32, N}},
         0,
         P::recovering,
         P::flame_beam,
         {},
         {"fire00"},
         0},
        {"no spell item, 3 mana: no dark bolt", &room, spell("", 0, 3), {{20, F}}, 3, P::idle, P::frost, {}, {}},
        {"SHADOW_MAGIC, 3 mana: no dark bolt",
         &room,
         spell("SHADOW_MAGIC", 1, 3),
         {{20, F}},
         3,
         P::idle,
         P::frost,
         {},
         {}},
        {"SHADOW_MAGIC, 4 mana: the dark bolt for 4",
         &room,
         spell("SHADOW_MAGIC", 1, 4),
         {{17, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::dark_bolt,
         {{"DARK_BOLT", 40, 0}},
         {"low_twang"}},
        {"the dark bolt let go early: cancelled",
         &room,
         spell("SHADOW_MAGIC", 1, 4),
         {{10, F}, {1, N}},
         4,
         P::recovering,
         P::frost,
         {},
         {}},
        // Under water (the medallion keeps her from drowning meanwhile).
        {"under water the snowball is slower",
         &pool,
         spell("ICE_MAGIC", 1, 1, breathe),
         {{17, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::frost,
         {{"SNOWBALL", 20, 0}},
         {"spell0"}},
        {"... and the cold blast",
         &pool,
         spell("ICE_MAGIC", 2, 4, breathe),
         {{65, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::cold_blast,
         {{"HORIZ_COLD_BLAST", 8, 0}},
         {"spell1"}},
        {"under water the flame dart does nothing, for 1 mana",
         &pool,
         spell("FIRE_MAGIC", 1, 2, breathe),
         {{17, F}, {1, N}, {8, N}},
         1,
         P::recovering,
         P::flame,
         {},
         {}},
        {"under water the lightning ball sprays eight sparks",
         &deep,
         spell("ICE_MAGIC", 1, 4, both(breathe, flag("player_power", 500))),
         {{17, F}, {1, N}, {8, N}},
         0,
         P::recovering,
         P::lightning_ball,
         {{"MINOR_SPARK_2", 0, -32},
          {"MINOR_SPARK_1", 24, -24},
          {"MINOR_SPARK_0", 32, 0},
          {"MINOR_SPARK_3", 24, 24},
          {"MINOR_SPARK_2", 0, 32},
          {"MINOR_SPARK_3", -24, 24},
          {"MINOR_SPARK_0", -32, 0},
          {"MINOR_SPARK_1", -24, -24}},
         {"lightning"}},
        {"under water the flame beam is silent",
         &pool,
         spell("FIRE_MAGIC", 2, 4, breathe),
         {{65, F}, {1, N}, {32, N}},
         0,
         P::recovering,
         P::flame_beam,
         {},
         {}},
        // Recovery, the collar, the grid, "player_phase".
        {"holding fire after a cast charges on the first recovery tick",
         &room,
         spell("ICE_MAGIC", 1, 5),
         {{17, F}, {1, N}, {8, F}, {1, F}},
         4,
         P::charging,
         P::frost,
         {{"SNOWBALL", 40, 0}},
         {"spell0"},
         0},
        {"recovering for 31 ticks",
         &room,
         spell("ICE_MAGIC", 1, 5),
         {{17, F}, {1, N}, {8, N}, {31, N}},
         4,
         P::recovering,
         P::frost,
         {{"SNOWBALL", 40, 0}},
         {"spell0"},
         31},
        {"... then idle",
         &room,
         spell("ICE_MAGIC", 1, 5),
         {{17, F}, {1, N}, {8, N}, {32, N}},
         4,
         P::idle,
         P::frost,
         {{"SNOWBALL", 40, 0}},
         {"spell0"},
         0},
        {"a cast clears player_phase",
         &room,
         spell("ICE_MAGIC", 1, 5, flag("player_phase", 100)),
         {{1, F}},
         5,
         P::charging,
         P::frost,
         {},
         {},
         0,
         0},
        {"... even without mana",
         &room,
         spell("ICE_MAGIC", 1, 0, flag("player_phase", 100)),
         {{1, F}},
         0,
         P::idle,
         P::frost,
         {},
         {},
         0,
         0},
        {"the collar: no spell, player_phase kept",
         &room,
         spell("ICE_MAGIC", 1, 5,
               both(flag("player_phase", 100), [](player_magic& t) { t.wear("COLLAR_SPELL_SUPPRESSION"); })),
         {{20, F}},
         5,
         P::idle,
         P::frost,
         {},
         {},
         0,
         80},
        {"the quick-select grid open: no spell",
         &room,
         spell("ICE_MAGIC", 1, 5),
         {{5, select_fire}},
         5,
         P::idle,
         P::frost,
         {},
         {}},
    };
    // The fixture resets the game around the whole test, not between rows, so the loop body does
    // it. Without that, mana, flags, worn items and missiles of one row would reach the next.
    for (const spell_row& r : rows) {
        SCOPED_TRACE(r.name);
        // Must come before the room, the player and the setup, since those fill the state that
        // this empties.
        game::reset();
        // The item data is cached apart from the game state, so resetting the game alone does not
        // renew it.
        reset_item_data();
        // No button held over from the row before: each row's first fire is a press.
        clear_all_input();
        // The player is made after the room is entered and before the setup runs, because a setup
        // may need her: facing_left writes to hero() and others put items on her.
        enter_rows(*r.map);
        // The start height is picked by comparing the address of the map, not its contents. A row
        // using a new map gets y 80, the standing height in `room`, unless a case for it is added
        // here.
        Player& p = make_player(100, r.map == &deep ? 40 : r.map == &pool ? 48 : 80);
        r.setup(*this);
        // The result is dropped on purpose: the call takes away the sounds noted so far, so that
        // the one after the script reports this row's alone.
        sounds();
        // Runs the script. For {17, F}, {1, N}, {8, N} with one ICE_MAGIC: the first tick starts
        // the charge at 0 and the seventeenth brings it to 16, which makes it charged and sets the
        // count back to 0. The tick without fire releases it for 1 mana, and the eighth tick after
        // that launches the snowball and begins the recovery.
        for (const auto& [n, c] : r.script)
            ticks(n, c);
        EXPECT_EQ(game::state().mana, r.mana);
        EXPECT_EQ(p.cast_phase, r.phase);
        EXPECT_EQ(p.spell_kind, r.kind);
        // Order matters here: the eight sparks of the lightning ball are listed by direction 0 to
        // 7, clockwise from straight up, the same numbering that discharge() takes.
        EXPECT_EQ(launches(), r.missiles);
        EXPECT_EQ(sounds(), r.sounds);
        // The count starts again at 0 with each phase, so it shows how far into the phase the
        // script ended. With fire held for 30 ticks the spell was charged on the 17th, which
        // leaves 13. RING_FIRE makes charging count faster: 12 ticks of fire give 14 with it, 11
        // without.
        if (r.cast_ticks >= 0) {
            EXPECT_EQ(p.cast_ticks, r.cast_ticks);
        }
        // The flag falls by 1 a tick when no cast is tried: with the collar, 100 becomes 80 after
        // 20 ticks. An attempt to cast sets it to 0 on its first tick, even with no mana to spend.
        if (r.player_phase >= 0) {
            EXPECT_EQ(game::game_flag("player_phase"), r.player_phase);
        }
    }
}

// The table above cannot hold this case, since it needs exact speeds and the direction differs
// from run to run. The test checks the relation between the two sparks instead.
TEST_F(player_magic, UnderWaterTheSparkSpraysTwoOppositeSparks)
{
    // The direction is random: whichever it is, two sparks fly apart along it.
    enter_rows(deep);
    make_player(100, 40);
    wear("MEDALLION_WATER_BREATHING");
    give("ELECTRICAL_MAGIC");
    wear("ELECTRICAL_MAGIC");
    game::state().mana = 2;
    // Charge, release, and the eight ticks up to the launch, as in the table. The cast costs 1 of
    // the 2 mana.
    ticks(17, F);
    tick(N);
    ticks(8, N);
    const std::vector<launched> out = launches();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].dx, -out[0].dx);
    EXPECT_EQ(out[1].dy, -out[0].dy);
    // The larger part of the speed tells the sort of direction: 32 when a spark flies straight
    // along an axis, as in (0, -32), and 24 on a diagonal, where both parts have to be 24.
    const int speed = std::max(std::abs(out[0].dx), std::abs(out[0].dy));
    EXPECT_TRUE(speed == 32 || (speed == 24 && std::abs(out[0].dx) == 24 && std::abs(out[0].dy) == 24));
    EXPECT_EQ(game::state().mana, 1);
    EXPECT_EQ(sounds(), std::set<std::string>{"zappp"});
}

// Covers both effects of an open bubble: a charged spell is let go although fire is still held,
// and a new one does not begin.
TEST_F(player_magic, ACastIsReleasedWhenASpeechBubbleOpens)
{
    enter_rows(room);
    Player& p = make_player(100, 80);
    give("ICE_MAGIC");
    wear("ICE_MAGIC");
    game::state().mana = 3;
    ticks(17, F);
    ASSERT_EQ(p.cast_phase, P::charged);
    // An empty bubble is enough, as it is the presence of an entry in the list that counts.
    game::state().speech_bubbles.emplace_back();
    tick(F);
    EXPECT_EQ(p.cast_phase, P::casting);
    // The forced release costs the same as an ordinary one: 3 mana less 1 for frost.
    EXPECT_EQ(game::state().mana, 2);
    // Nor does a new one start while it is open.
    game::state().speech_bubbles.clear();
    // Sets the phase by hand instead of waiting through the cast and its recovery, so that the
    // bubble alone can be what keeps the next spell from starting.
    p.cast_phase = P::idle;
    game::state().speech_bubbles.emplace_back();
    ticks(3, F);
    EXPECT_EQ(p.cast_phase, P::idle);
}

// The hand table by posture group: not casting; casting aiming up, down, level
// (or just interacted), each early (cast ticks up to 4) and late.
struct hand_group {
    // The hand's x and y in the sprite when no cast is under way. Neither the aim nor the tick
    // matters then.
    std::array<int, 2> idle;
    std::array<int, 4> up, down, level; // early x, y, late x, y
};

// Goes through chapters, postures, phases and aims and compares each hand point with the table.
// The player's fields are written directly and no tick is run, so nothing else moves them, and no
// room is needed.
TEST_F(player_magic, HandPointOfEveryPostureAndPhase)
{
    // Used in chapters below 2. In group 2 aiming up, {28, 26, 29, 15} means (28, 26) up to cast
    // tick 4 and (29, 15) from tick 5 on. Where both halves are equal, the hand stays put for the
    // whole cast.
    const std::array<hand_group, 5> young = {{
        {{17, 49}, {29, 17, 29, 17}, {31, 43, 49, 38}, {31, 43, 49, 38}},
        {{19, 47}, {28, 15, 28, 15}, {48, 36, 48, 36}, {48, 36, 48, 36}},
        {{17, 46}, {28, 26, 29, 15}, {25, 47, 25, 47}, {25, 47, 48, 35}},
        {{28, 53}, {46, 59, 61, 52}, {46, 59, 61, 52}, {46, 59, 61, 52}},
        {{17, 51}, {29, 20, 29, 20}, {48, 40, 48, 40}, {48, 40, 48, 40}},
    }};
    // Used from chapter 2 on, with the same five groups in the same order, so one index serves
    // both tables.
    const std::array<hand_group, 5> grown = {{
        {{39, 39}, {33, 13, 28, 6}, {42, 32, 50, 28}, {42, 32, 50, 28}},
        {{40, 38}, {28, 5, 28, 5}, {51, 26, 51, 26}, {51, 26, 51, 26}},
        {{39, 38}, {33, 14, 28, 7}, {46, 36, 32, 48}, {42, 32, 50, 26}},
        {{45, 59}, {49, 52, 58, 45}, {49, 52, 58, 45}, {49, 52, 58, 45}},
        {{39, 44}, {51, 34, 51, 34}, {51, 34, 51, 34}, {51, 34, 51, 34}},
    }};
    // The group of each posture 0..10.
    const std::array<int, 11> group = {0, 1, 1, 1, 2, 2, 0, 3, 3, 3, 4};
    Player& p = make_player(100, 80);
    // Chapters 1 and 2 lie on either side of the change from young to grown, while 0 and 5 show
    // that the choice holds further away from it.
    for (const int chapter : {0, 1, 2, 5}) {
        game::game_flag("chapter") = chapter;
        const auto& table = chapter >= 2 ? grown : young;
        for (int posture = 0; posture <= 10; ++posture) {
            // Two steps: the posture gives a group and the group gives the numbers. Postures 4 and
            // 5, for example, both use group 2. A new posture needs an entry in `group` and a
            // wider loop.
            const hand_group& g = table[std::size_t(group[std::size_t(posture)])];
            p.posture = posture;
            // Not casting: every other phase and tick.
            for (const int phase : {P::idle, P::charging, P::charged, P::recovering})
                for (const int ticks : {0, 9}) {
                    p.cast_phase = phase;
                    p.cast_ticks = ticks;
                    for (int aim = 0; aim < 4; ++aim) {
                        p.aim = aim;
                        // hand_point(true) gives the x and hand_point(false) the y; hand_x() and
                        // hand_y() have to agree with them, which the third check shows.
                        EXPECT_EQ(p.hand_point(true), g.idle[0]) << chapter << " " << posture << " " << phase;
                        EXPECT_EQ(p.hand_point(false), g.idle[1]) << chapter << " " << posture << " " << phase;
                        EXPECT_EQ(std::pair(int(p.hand_x()), int(p.hand_y())), std::pair(g.idle[0], g.idle[1]));
                    }
                }
            p.cast_phase = P::casting;
            for (int aim = 0; aim < 4; ++aim) {
                // Aim 1 is up and 2 is down. Aim 0 and aim 3 share the level numbers.
                const std::array<int, 4>& row = aim == 1 ? g.up : aim == 2 ? g.down : g.level;
                p.aim = aim;
                // Pairs of a cast tick and where its x stands in the row of four. Ticks 4 and 5
                // are the two sides of the change from early to late; 0 and 31 are the ends of the
                // range tried.
                for (const auto& [ticks, at] : {std::pair(0, 0), std::pair(4, 0), std::pair(5, 2), std::pair(31, 2)}) {
                    p.cast_ticks = ticks;
                    EXPECT_EQ(p.hand_point(true), row[std::size_t(at)])
                        << chapter << " " << posture << " aim " << aim << " tick " << ticks;
                    EXPECT_EQ(p.hand_point(false), row[std::size_t(at) + 1])
                        << chapter << " " << posture << " aim " << aim << " tick " << ticks;
                    EXPECT_EQ(std::pair(int(p.hand_x()), int(p.hand_y())),
                              std::pair(row[std::size_t(at)], row[std::size_t(at) + 1]));
                }
            }
        }
    }
}

// Checks how a point in the sprite becomes a place in the world. The sprite's top is 16 above her
// y and its sides are 32 from her x, so (17, 49) gives 100 - 32 + 17 = 85 facing right, 100 + 32 -
// 17 = 115 facing left, and 80 - 16 + 49 = 113 down.
TEST_F(player_magic, MissilesLeaveTheHandMirroredWhenFacingLeft)
{
    enter_rows(open_air);
    Player& p = make_player(100, 80);
    // Young, standing, not casting: the hand at (17, 49) in the sprite.
    struct row {
        int facing, aim;
        int x, y, dx, dy;
    };
    for (const row& r : {row{2, 0, 85, 113, 40, 0}, row{6, 0, 115, 113, -40, 0}, row{2, 1, 85, 113, 0, -40},
                         row{6, 2, 115, 113, 0, 40}, row{6, 3, 115, 113, -40, 0}}) {
        // Removes the missile of the row before, so that the list below holds just the new one.
        game::clear_entities();
        p.facing = r.facing;
        p.aim = r.aim;
        // The speed is given in whole pixels a tick, while the missile keeps quarter pixels: 10
        // becomes 40. Aiming up or down turns it to the y axis whatever her facing; aim 3 flies
        // level like aim 0.
        p.launch_from_hand("SNOWBALL", 10);
        const auto out = missiles();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(std::tuple(out[0]->px(), out[0]->py(), out[0]->dx(), out[0]->dy(), out[0]->alignment()),
                  std::tuple(r.x, r.y, r.dx, r.dy, 1))
            << r.facing << " " << r.aim;
    }
    // Grown and casting late at the level: (50, 28).
    game::clear_entities();
    game::game_flag("chapter") = 2;
    p.cast_phase = P::casting;
    // Any tick above 4 selects the late hand point. Mirrored, it lies at 100 + 32 - 50, which is
    // the 100 - 18 expected below.
    p.cast_ticks = 8;
    p.aim = 0;
    p.facing = 6;
    p.launch_from_hand("DARK_BOLT", 10);
    ASSERT_EQ(missiles().size(), 1u);
    EXPECT_EQ(std::pair(missiles()[0]->px(), missiles()[0]->py()), std::pair(100 - 18, 80 - 16 + 28));
}

// Calls discharge() for each of the eight directions. Direction 3, down and right, starts at 100 +
// 20 = 120 and 96 + 38 = 134. Diagonals fly at 24 on each axis, straight ones at 32 on one.
TEST_F(player_magic, DischargesByDirection)
{
    enter_rows(open_air);
    Player& p = make_player(100, 80);
    struct row {
        int dir;
        const char* kind;
        int x, y, dx, dy;
    };
    // From (100, 96), moved 20 pixels across and 38 along y by the signs.
    const row rows[] = {
        {0, "MINOR_SPARK_2", 100, 58, 0, -32}, {1, "MINOR_SPARK_1", 120, 58, 24, -24},
        {2, "MINOR_SPARK_0", 120, 96, 32, 0},  {3, "MINOR_SPARK_3", 120, 134, 24, 24},
        {4, "MINOR_SPARK_2", 100, 134, 0, 32}, {5, "MINOR_SPARK_3", 80, 134, -24, 24},
        {6, "MINOR_SPARK_0", 80, 96, -32, 0},  {7, "MINOR_SPARK_1", 80, 58, -24, -24},
    };
    for (const row& r : rows) {
        game::clear_entities();
        p.discharge(r.dir);
        const auto out = missiles();
        ASSERT_EQ(out.size(), 1u) << r.dir;
        EXPECT_EQ(kind_of(*out[0]), r.kind) << r.dir;
        EXPECT_EQ(std::tuple(out[0]->px(), out[0]->py(), out[0]->dx(), out[0]->dy(), out[0]->alignment()),
                  std::tuple(r.x, r.y, r.dx, r.dy, 1))
            << r.dir;
    }
}

// Puts the player straight into the beam's casting phase, so that its reach, its damage and its
// picture can be tested one step at a time without charging first.
class flame_beam : public player_magic {
protected:
    // Casting the beam late in its phase, standing at (px, 80) facing right.
    Player& caster(int px)
    {
        enter_rows(room);
        Player& p = make_player(px, 80);
        p.cast_phase = P::casting;
        p.spell_kind = P::flame_beam;
        // Tick 9 serves two ends: it is past tick 4, so the late hand point applies, and it is the
        // first tick on which the beam burns.
        p.cast_ticks = 9;
        return p;
    }
    // The beam's parts after the body and the glow-less head: (tileset, tile, flags, x, y).
    static std::vector<std::tuple<std::string, int, int, int, int>> beam_parts(Player& p)
    {
        std::vector<std::tuple<std::string, int, int, int, int>> out;
        const std::vector<sprite_part> parts = p.sprites();
        // Starts at 1 because part 0 is her body. What remains is the beam's head, if drawn,
        // followed by the segments in drawing order.
        for (std::size_t i = 1; i < parts.size(); ++i)
            out.emplace_back(parts[i].look.tileset_name(), parts[i].look.tile_index(), parts[i].look.draw_flags(),
                             parts[i].x_offset, parts[i].y_offset);
        return out;
    }
};

// Separates two lengths that are easily confused: the beam is drawn all the way to the wall, but
// burns for an eighth of that length. The mover at x 150 stands under the drawn beam and is still
// unharmed.
TEST_F(flame_beam, ReachesTheWallAndBurnsAnEighthOfIt)
{
    Player& p = caster(100);
    // The hand at (117, 102); the probe's right edge at 133, the pillar at 320.
    object_ref<mover> near = add_mover(135, 102, 8, 8);
    object_ref<mover> far = add_mover(150, 102, 8, 8);
    object_ref<mover> beyond = add_mover(400, 102, 8, 8);
    game::state().frame = 16;
    p.flame_beam_step();
    // The length counts from the probe's right edge, 16 pixels beyond the hand at 117, and not
    // from the hand itself: 320 - 133 = 187.
    EXPECT_EQ(p.beam_length, 320 - 133);
    // Reach 187 / 8 = 23 pixels: x 113 .. 140 by y 98 .. 106; the heroine herself is spared.
    EXPECT_EQ(near->damage, (std::vector<std::pair<int, int>>{{8, damage_type::fire}}));
    EXPECT_TRUE(far->damage.empty());
    EXPECT_TRUE(beyond->damage.empty());
    // Only on frames that are multiples of 8, and from cast tick 9 on.
    game::state().frame = 17;
    p.flame_beam_step();
    game::state().frame = 24;
    p.cast_ticks = 8;
    p.flame_beam_step();
    // Still the one hit of the first step. Each of the two later steps fails a single condition:
    // frame 17 is no multiple of 8, and at frame 24 the cast tick is 8.
    EXPECT_EQ(near->damage.size(), 1u);

    // The picture: the head left of the hand, then whole segments of 16 from
    // the hand's x 49, and the last one ending at the beam's end.
    p.cast_ticks = 9;
    // The head's place follows from the hand at (49, 38) in the sprite: 32 to the left of it and
    // 16 above. Segments lie 8 above the hand, which gives their y of 30.
    std::vector<std::tuple<std::string, int, int, int, int>> expected = {{"fire_magic", 3, 0, 17, 22}};
    for (int i = 0; i <= 160; i += 16)
        expected.emplace_back("fire_beam", 0, 0, 49 + i, 30);
    // Eleven whole segments cover 176 of the 187 pixels. The last one is placed backwards from the
    // end, at 171, and overlaps its neighbour by 5, so the beam neither stops short nor enters the
    // wall.
    expected.emplace_back("fire_beam", 0, 0, 49 + 187 - 16, 30);
    EXPECT_EQ(beam_parts(p), expected);
    // The body is told from the beam's parts by its tileset name, so this check depends on her
    // standing, and on her young form.
    for (const sprite_part& part : p.sprites())
        if (part.look.tileset_name() != "young_tavia_stand") {
            EXPECT_EQ(part.frame, 9);
            EXPECT_FALSE(part.tintable);
        }
}

// With her x at 287 the hand is at 287 - 32 + 49 = 304 and the probe's edge at exactly 320, which
// leaves a length of 0. The burning area still begins 4 pixels behind the hand, at 300, so the
// mover at 304 is hit and the one at 295 is not.
TEST_F(flame_beam, AgainstTheWallItHasNoLength)
{
    // The probe's right edge on the pillar: nothing is drawn but the head, and
    // only what stands at the hand burns.
    Player& p = caster(320 - 33);
    object_ref<mover> at_hand = add_mover(304, 102, 8, 8);
    object_ref<mover> behind = add_mover(295, 102, 4, 8);
    game::state().frame = 8;
    p.flame_beam_step();
    EXPECT_EQ(p.beam_length, 0);
    EXPECT_EQ(at_hand->damage.size(), 1u);
    EXPECT_TRUE(behind->damage.empty());
    EXPECT_EQ(beam_parts(p), (std::vector<std::tuple<std::string, int, int, int, int>>{{"fire_magic", 3, 0, 17, 22}}));
}

TEST_F(flame_beam, UpAndDown)
{
    // Up: the hand at (97, 81), the probe's top at 65, the ceiling at 32.
    Player& p = caster(100);
    p.aim = 1;
    object_ref<mover> above = add_mover(97, 79, 4, 4);
    game::state().frame = 8;
    p.flame_beam_step();
    // The hand is at y 81 and the probe's top at 65, so 65 - 32 = 33 pixels are free. An eighth of
    // that is 4, which still takes in the mover 2 pixels above the hand.
    EXPECT_EQ(p.beam_length, 33);
    EXPECT_EQ(above->damage.size(), 1u);
    // Aiming up, the segments run from the beam's far end, 17 - 33 = -16, in steps of 16. The last
    // is placed at 17 - 16 = 1 to end at the hand, and so covers much of the one at 0. The head is
    // the same tile as for down, drawn with flag 0x80.
    EXPECT_EQ(beam_parts(p),
              (std::vector<std::tuple<std::string, int, int, int, int>>{{"fire_magic", 4, 0x80, 13, 17},
                                                                        {"fire_beam", 1, 0, 21, 17 - 33},
                                                                        {"fire_beam", 1, 0, 21, 17 - 33 + 16},
                                                                        {"fire_beam", 1, 0, 21, 1}}));
    // Down: the hand at (117, 102), the probe's bottom at 118, the floor at 128.
    p.aim = 2;
    p.flame_beam_step();
    EXPECT_EQ(p.beam_length, 10);
    // A beam of 10 is shorter than a segment, so its single segment is set back to end at the
    // floor: 38 + 10 - 16 = 32, written here as 38 - 6.
    EXPECT_EQ(beam_parts(p), (std::vector<std::tuple<std::string, int, int, int, int>>{
                                 {"fire_magic", 4, 0, 33, 6}, {"fire_beam", 1, 0, 41, 38 - 6}}));
    // Under water the beam burns but is not drawn.
    enter_rows(deep);
    // Moves her under the surface of the new room. An empty list means that the head is left out
    // along with the segments.
    p.set_y(80);
    p.aim = 0;
    EXPECT_TRUE(beam_parts(p).empty());
}

// The release alone: the spell's cost taken (the mana may go below 0) and the
// cast begun.
TEST_F(player_magic, TheReleaseTakesTheSpellsCost)
{
    // Calls release_spell() by itself, without the mana check made when a charge starts. Starting
    // from 2 mana, frost, spark and flame cost 1 and leave 1; the other four cost 4 and leave -2.
    Player& p = make_player(100, 80);
    const std::pair<int, int> kinds_and_mana_left[] = {
        {P::frost, 1},       {P::spark, 1},           {P::flame, 1},      {P::cold_blast, -2},
        {P::flame_beam, -2}, {P::lightning_ball, -2}, {P::dark_bolt, -2},
    };
    for (const auto& [kind, left] : kinds_and_mana_left) {
        game::state().mana = 2;
        p.spell_kind = kind;
        p.cast_phase = P::charged;
        // Any count other than 0 would do: it makes the return to 0 at the start of the cast
        // visible.
        p.cast_ticks = 7;
        p.release_spell();
        EXPECT_EQ(std::tuple(game::state().mana, p.cast_phase, p.cast_ticks, p.spell_kind),
                  std::tuple(left, int(P::casting), 0, kind));
    }
}

// The head test alone: the cell at her position, 32 pixels lower crouched.
TEST_F(player_magic, TheHeadIsInWaterByTheCellAtItsHeight)
{
    // With cells 32 pixels high, water spans y 32 to 63, so 31 and 32 are the two sides of its
    // surface.
    enter_rows({"..........", "~~~~~~~~~~", "##########"});
    Player& p = make_player(100, 16);
    // The height tested is her y, plus 32 when crouched: 0 becomes 32, in water, and -1 becomes
    // 31, above it. The posture `crouching` adds nothing yet, so at y 31 her head is still out.
    const struct {
        int py, posture;
        bool in_water;
    } rows[] = {
        {16, P::standing, false}, {16, P::crouched, true},   {0, P::crouched, true},
        {-1, P::crouched, false}, {31, P::crouching, false}, {32, P::standing, true},
    };
    for (const auto& r : rows) {
        p.set_y(r.py);
        p.posture = r.posture;
        EXPECT_EQ(p.head_in_water(), r.in_water) << r.py << " " << r.posture;
    }
}

// The quick-select condition alone: "select" held, no speech bubble, and no
// spell under way.
TEST_F(player_magic, TheQuickSelectGridOpensWithSelectHeldAndNoSpellUnderWay)
{
    enter_rows(room);
    Player& p = make_player(100, 80);
    // Recovering does not count as a spell under way, so the grid may open then, while charging,
    // charged and casting each keep it shut. An open bubble does so even with select held and no
    // spell.
    const struct {
        bool select, bubble;
        int phase;
        bool open;
    } rows[] = {
        {true, false, P::idle, true},     {true, false, P::recovering, true},  {true, false, P::charging, false},
        {true, false, P::charged, false}, {true, false, P::casting, false},    {true, true, P::idle, false},
        {false, false, P::idle, false},   {false, true, P::recovering, false},
    };
    for (const auto& r : rows) {
        // Sets the button through a complete input pump. Writing the state in each row, also when
        // it is false, lets go of a select held by the row before.
        begin_input_pump();
        set_action_source(input_action::select, 1, r.select);
        end_input_pump();
        game::state().speech_bubbles.clear();
        if (r.bubble)
            game::state().speech_bubbles.emplace_back();
        p.cast_phase = r.phase;
        EXPECT_EQ(p.quick_selecting(), r.open) << r.select << " " << r.bubble << " " << r.phase;
    }
    // The last row leaves a bubble open; it is removed so that the state ends without one.
    game::state().speech_bubbles.clear();
}

// Calls the charge operations directly. During charging, beam_length holds the level reached,
// which is the same field that holds the beam's length during the flame beam.
TEST_F(player_magic, ChargeLevelsAndTheirParticles)
{
    enter_rows(open_air);
    Player& p = make_player(100, 80);
    // The state before the call with the amount added, then the state expected after it.
    struct row {
        int limit, level, mana, ticks, amount;
        int level_after, mana_after, ticks_after, phase_after;
    };
    // A level is reached at each 400 of the total count and costs 1 mana. From 0, adding 850
    // passes 400 and 800: two levels, 5 - 2 = 3 mana. Adding 400 more makes 1250, which passes
    // 1200 and gives level 3, above the limit of 2, so the spell is charged and the count returns
    // to 0.
    const row rows[] = {
        // Two levels gained, one mana each, still charging.
        {2, 0, 5, 0, 850, 2, 3, 850, P::charging},
        // Past the limit: charged, counting stops.
        {2, 2, 3, 850, 400, 3, 2, 0, P::charged},
        // The last mana: charged.
        {5, 0, 1, 0, 400, 1, 0, 0, P::charged},
        // Not a level yet: nothing changes but the count.
        {5, 0, 1, 0, 399, 0, 1, 399, P::charging},
        // Ten levels at most.
        {20, 9, 50, 0, 4000, 10, 49, 0, P::charged},
    };
    for (const row& r : rows) {
        p.charge_limit = r.limit;
        p.beam_length = r.level;
        game::state().mana = r.mana;
        p.cast_ticks = r.ticks;
        // A row may end in `charged`, so the phase is put back before each call.
        p.cast_phase = P::charging;
        // The return value is the level after the call, not the number gained: the second row adds
        // one level and returns 3.
        EXPECT_EQ(p.add_charge(r.amount), r.level_after) << "the level reached";
        EXPECT_EQ(std::tuple(p.beam_length, game::state().mana, p.cast_ticks, p.cast_phase),
                  std::tuple(r.level_after, r.mana_after, r.ticks_after, r.phase_after))
            << r.limit << " " << r.level << " " << r.amount;
    }

    // Particles: one per level at the hand, by spell kind; kind 0 has none.
    p.cast_phase = P::idle;
    // Sets the level, and with it the number of particles expected. She is idle here, so the hand
    // is at (17, 49) in the sprite.
    p.beam_length = 3;
    p.spell_kind = 0;
    p.emit_charge_particles();
    // The one object is the player herself, so the call for kind 0 added nothing and the count
    // below starts clean.
    EXPECT_EQ(game::all_objects().size(), 1u);
    p.spell_kind = 2;
    p.emit_charge_particles();
    int made = 0;
    for (const entity_ref& e : game::all_objects())
        if (const auto v = view_particle(*e)) {
            ++made;
            EXPECT_EQ(v->kind, "flame_spell_charge");
            // The same place from which a missile leaves when she stands facing right without
            // casting: 100 - 32 + 17 and 80 - 16 + 49.
            EXPECT_EQ(std::pair(e->px(), e->py()), std::pair(85, 113));
            // Just the bound of the speed is checked on each axis, not its value or that the
            // particles differ.
            EXPECT_LE(std::abs(v->vx), 12);
            EXPECT_LE(std::abs(v->vy), 12);
            EXPECT_EQ(v->owner.get(), &p);
        }
    // One particle for each of the 3 levels, made by the single call with kind 2.
    EXPECT_EQ(made, 3);
}

} // namespace
} // namespace corvane::quorvin::test
