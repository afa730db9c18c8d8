// Doors and magic effects: fire attacks that creep, grow and burn; beams that
// grow to the first obstacle and spark; frost shards; lightning that hits each
// entity once; poison clouds; and the savegame records with the checks on
// what they may hold.

#include "monster_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/effects.hpp"
#include "engine/entities/missile.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace corvane::quorvin::test {
namespace {

using effects_test = monster_test;
using damage_list = std::vector<std::pair<int, int>>;

// The alive entities of the game for which the test holds.
std::vector<entity_ref> living(const std::function<bool(entity&)>& test)
{
    // The result holds its own references in the order of game::all_objects(), so a caller may go
    // on using it after the game's list has changed.
    std::vector<entity_ref> found;
    for (const entity_ref& e : game::all_objects())
        if (test(*e))
            found.push_back(e);
    return found;
}

// Counts by dynamic type, so classes derived from Missile count too. The beam test uses it for
// sparks: nothing updates those there, so each one thrown is still present when the count is
// taken.
std::size_t missiles()
{
    return living([](entity& e) { return dynamic_cast<Missile*>(&e) != nullptr; }).size();
}

// Each call starts a new serializer on an empty string, so the numbering of objects starts afresh
// and two entities in the same state give the same bytes. The comparisons of streams in this file
// rest on that.
std::string saved(const entity_ref& e)
{
    std::string bytes;
    serializer out(bytes, "savegame");
    out.write_object(e.get());
    return bytes;
}

// Reads the stream back and writes the copy again: the same bytes.
void expect_round_trip(const entity_ref& e)
{
    // The ASSERT here leaves this helper alone, not the test that called it, so a test with
    // several entities goes on to the next one.
    const std::string bytes = saved(e);
    deserializer in(bytes, "savegame");
    const entity_ref copy = in.read_object_as<entity>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(in.bytes_left(), 0u);
    // Bound to references first so that typeid looks up the dynamic class of each object from a
    // plain name, not from an expression that dereferences a handle.
    const entity& original = *e;
    const entity& read = *copy;
    EXPECT_EQ(typeid(read), typeid(original));
    EXPECT_EQ(saved(copy), bytes);
    // Equal bytes prove only that the written fields agree. The box is compared on its own, so
    // that a reader which restores the fields but not the size or offsets that follow from them is
    // caught.
    EXPECT_EQ(copy->width(), e->width());
    EXPECT_EQ(copy->height(), e->height());
    EXPECT_EQ(copy->x_offset(), e->x_offset());
    EXPECT_EQ(copy->y_offset(), e->y_offset());
}

// A stream of one object of the class written field by field.
std::string stream_of(const char* class_id, const std::function<void(serializer&)>& fields,
                      int version = static_cast<int>(first_unnested_version))
{
    // With the default version the result is byte for byte what the serializer writes for such an
    // object, which the door test checks by saving the object it read. A change to the order of
    // fields in a class must be repeated in the lambdas that call this.
    std::string bytes;
    {
        // The serializer lives in a scope of its own, so it is done with the string before the
        // version byte is changed below.
        serializer out(bytes, "savegame");
        // An object's code is 0 for none, the number of an object already begun in this stream, or
        // one more than the count so far for a new one, whose class name then follows. The first
        // object is therefore written as 1, and a later 1 refers back to it.
        out.write_size(1);
        out.write_string(class_id);
        // These three ints come ahead of the class's own fields. Objects nested in a stream by
        // hand need them too, as the second bolt and the second monster below show with 8, 8, -1.
        for (int v : {800, 400, -1})
            out.write_int(v);
        fields(out);
    }
    // Byte 15 lies in the header the serializer wrote and holds the version the reader goes by.
    // The index depends on the header's layout, and the version has to fit in one char.
    bytes[15] = static_cast<char>(version);
    return bytes;
}

// Tiles are 32 pixels, so the floor row begins at pixel 64 and y 63 is the last pixel above it. A
// launch puts the fire one tile ahead: from 48 to the right it lands at 80, from 80 to the left at
// 48.
TEST_F(effects_test, FireAttacksStopAtWallsAndGaps)
{
    enter_rows({"........", ".......#", "####.###"});
    struct row {
        int x, dir;
        bool made;
        int x_after;
    };
    // Where nothing is made, x_after is not looked at. From 112 the fire would stand at 144,
    // within the gap; from 200 at 232, within the wall.
    const row rows[] = {
        {48, 2, true, 80},
        {80, 6, true, 48},
        // Over the gap (pixels 128..160): nothing to stand on.
        {112, 2, false, 144},
        // The wall from pixel 224 stops it short of a whole tile.
        {200, 2, false, 0},
    };
    for (const row& r : rows) {
        // The sound cache is emptied for each row, so that finding the rumble below tells of this
        // launch and not of an earlier one.
        reset_audio_state();
        game::clear_entities();
        EXPECT_EQ(launch_fire_attack(r.x, 63, r.dir), r.made) << r.x;
        const std::vector<entity_ref> fires = game::all_objects();
        ASSERT_EQ(fires.size(), r.made ? 1u : 0u) << r.x;
        if (r.made) {
            EXPECT_TRUE(is_fire_attack(*fires[0]));
            EXPECT_EQ(fires[0]->px(), r.x_after);
            EXPECT_EQ(fires[0]->py(), 63);
        }
        EXPECT_EQ(audio_state().sound_cache.count("rumble"), r.made ? 1u : 0u) << r.x;
    }
    reset_audio_state();
}

// The script adds the result of the launch to 5, so hp tells the two outcomes apart: 6 for a fire
// made, 5 for one refused.
TEST_F(effects_test, AFullWorldTakesNoFireAttack)
{
    enter_rows({"........", ".......#", "####.###"});
    // A monster whose fire attack would start on the ground at (48, 63); its
    // update keeps what launch_fire_attack said in its hp.
    const entity_ref m =
        spawn("width 16\nheight 16\ny_offset 0\non update:\n    hp = 5 + launch_fire_attack()\n", 48, 48);
    m->update();
    EXPECT_EQ(view(m).hp, 6) << "made";
    // Clearing takes the monster out of the world too, but the reference held here keeps it, so it
    // can still be updated. It takes up no place, and the world is filled to exactly its limit by
    // the loop.
    game::clear_entities();
    for (std::size_t i = 0; i < max_entities_from_scripts; ++i)
        game::add_object(entity_ref(new recording_entity(0, 0)));
    m->update();
    EXPECT_EQ(view(m).hp, 5) << "refused by the full world: not made";
    EXPECT_EQ(game::state().entities.size(), max_entities_from_scripts);
    game::clear_entities();
    reset_audio_state();
}

// Follows one column through its whole life, then one under a low ceiling. Only the first fire is
// updated, so those it creeps into stay as they were made and do not disturb the heights seen.
TEST_F(effects_test, FireColumnsGrowTurnAndShrink)
{
    std::vector<std::string> rows(7, "........");
    rows.push_back("########");
    enter_rows(rows);
    bool made = false;
    const entity_ref fire = added_by([&] { made = launch_fire_attack(48, 223, 2); });
    ASSERT_TRUE(made);
    EXPECT_EQ(fire->height(), 1);
    EXPECT_EQ(fire->y_offset(), 0);
    EXPECT_EQ(fire->z_order(), 19);
    EXPECT_EQ(fire->corner_cutoff(), 16);
    EXPECT_FALSE(fire->in_spatial_index());
    // Growing by 2, 3, 4 ... up to 65, then by one less each step.
    const std::vector<int> heights = {3,   6,   10,  15,  21,  28,  36,  45,  55,  66,  76,  85,  93,  100,
                                      106, 111, 115, 118, 120, 121, 121, 120, 118, 115, 111, 106, 100, 93,
                                      85,  76,  66,  55,  45,  36,  28,  21,  15,  10,  6,   3,   1};
    std::vector<int> seen;
    for (int t = 1; fire->alive() && t < 200; ++t) {
        // The game's frame stands still while the updates run on, so the growth and the creeping
        // seen here follow from the fire's own count of updates.
        game::state().frame = 1;
        fire->update();
        // The height changes on every second update, so it is noted on the even ones. The rise
        // from 1 by 2, 3, 4 and so on gives 3, 6, 10; the fall mirrors it down to 1, after which
        // the fire is gone.
        if (t % 2 == 0 && fire->alive())
            seen.push_back(fire->height());
        if (t == 11) {
            EXPECT_EQ(game::all_objects().size(), 1u);
        }
        if (t == 12) {
            // The fire creeps one tile on.
            const std::vector<entity_ref> fires = game::all_objects();
            ASSERT_EQ(fires.size(), 2u);
            // The launch from 48 put the first fire at 80, and the next one stands a tile further,
            // at 112.
            EXPECT_EQ(fires[1]->px(), 112);
        }
    }
    EXPECT_EQ(seen, heights);
    EXPECT_FALSE(fire->alive());

    // A ceiling 31 pixels above the floor turns it at once.
    game::clear_entities();
    // The ceiling ends at pixel 64 and the fire stands at 95, which leaves 31 pixels. After 28 the
    // next step of 8 would reach 36, so the column shrinks by 6, 5, 4, 3, 2 and 1 instead, and is
    // gone with 7 pixels of height left.
    enter_rows({"........", "########", "........", "########"});
    const entity_ref low = added_by([&] { made = launch_fire_attack(48, 95, 2); });
    ASSERT_TRUE(made);
    seen.clear();
    for (int t = 1; low->alive() && t < 200; ++t) {
        low->update();
        if (t % 2 == 0 && low->alive())
            seen.push_back(low->height());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 6, 10, 15, 21, 28, 22, 17, 13, 10, 8, 7}));
}

// The mover at 80 stands where the fire is made and is burnt although it is marked as not
// damageable and has a side of its own. Sixteen frames bring two burns of 10; the mover at 200 is
// out of reach.
TEST_F(effects_test, FireBurnsEverythingItTouchesEveryEighthFrame)
{
    enter_rows({"........", "........", "########"});
    const object_ref<mover> friendly = add_mover(80, 50);
    friendly->damageable = false;
    friendly->side = 2;
    const object_ref<mover> away = add_mover(200, 50);
    bool made = false;
    const entity_ref fire = added_by([&] { made = launch_fire_attack(48, 63, 2); });
    ASSERT_TRUE(made);
    for (int frame = 1; frame <= 16; ++frame) {
        // Frame and update advance together here, as in play, because the burning goes by frames.
        game::state().frame = frame;
        fire->update();
    }
    EXPECT_EQ(friendly->damage, (damage_list{{10, damage_type::fire}, {10, damage_type::fire}}));
    EXPECT_TRUE(away->damage.empty());
}

// Each row launches one beam from (100, 100) and updates it until it ends, with a small mover just
// below the start that both the downward and the sideways beams touch.
TEST_F(effects_test, BeamsGrowToTheFirstObstacleAndSpark)
{
    enter_rows({"........", "........", "........", "........", "........", "########"});
    // The launch is a plain function pointer, which the lambdas without captures below convert to.
    // The lifetime is the number of the update that ends the beam, so it is last seen alive one
    // update earlier.
    struct row {
        const char* kind;
        void (*launch)(int px, int py, int dir);
        int dir;
        int length;
        int lifetime;
        std::size_t sparks;
        std::pair<int, int> damage;
        int hits;
    };
    // Five sparks are one for each eighth frame: 24, 32, 40, 48 and 56. The sideways beam meets no
    // obstacle, so it throws none and grows by 32 in each of its 63 living updates, from 16 to
    // 2032.
    const row rows[] = {
        // Down onto the floor at 160: 16, +32, +12, then sparks on frames 24 .. 56.
        {"light", launch_light_beam, 4, 60, 64, 5, {10, damage_type::light}, 5},
        // Sideways to the map's edge at 256 (can_leave: no edge blocks; 96 + 32 a tick).
        {"light", launch_light_beam, 2, 16 + 63 * 32, 64, 0, {10, damage_type::light}, 5},
        // A fire beam: from age 9 on, until 32.
        {"fire", launch_fire_beam, 4, 60, 32, 0, {8, damage_type::fire}, 2},
        // The kinds by number, as the shorthands give them.
        {"0", [](int px, int py, int dir) { launch_beam(px, py, 0, dir); }, 4, 60, 64, 5, {10, damage_type::light}, 5},
        {"1", [](int px, int py, int dir) { launch_beam(px, py, 1, dir); }, 4, 60, 32, 0, {8, damage_type::fire}, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.kind) + " " + std::to_string(r.dir));
        game::clear_entities();
        const object_ref<mover> target = add_mover(100, 110, 8, 8);
        const entity_ref beam = added_by([&] { r.launch(100, 100, r.dir); });
        EXPECT_EQ(beam->z_order(), 21);
        int lived = 0;
        int length = 0;
        for (int t = 1; beam->alive() && t < 200; ++t) {
            game::state().frame = t;
            beam->update();
            if (beam->alive()) {
                lived = t;
                // Taken along the axis of growth, and only while the beam lives, so the value left
                // after the loop is its length on the last living update.
                length = r.dir == 4 ? beam->height() : beam->width();
            }
        }
        EXPECT_EQ(lived, r.lifetime - 1);
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(missiles(), r.sparks);
        EXPECT_EQ(target->damage, damage_list(std::size_t(r.hits), r.damage));
    }
    // The box trails from the position towards the beam's end.
    game::clear_entities();
    // An offset of 16 with a width of 16 puts the whole box on the left of the position, and an
    // offset of 8 centres it across the beam. For the upward beam the two offsets change places.
    const entity_ref left = added_by([&] { launch_beam(100, 100, 0, 6); });
    EXPECT_EQ(left->width(), 16);
    EXPECT_EQ(left->height(), 16);
    EXPECT_EQ(left->x_offset(), 16);
    EXPECT_EQ(left->y_offset(), 8);
    const entity_ref up = added_by([&] { launch_beam(100, 100, 0, 0); });
    EXPECT_EQ(up->x_offset(), 8);
    EXPECT_EQ(up->y_offset(), 16);
}

// A shard lives 8 updates for each point of strength, with the strength held to 1 through 8: 0
// gives 8 updates, 3 gives 24, and 20 gives 64 as 8 does.
TEST_F(effects_test, FrostShardsLiveByStrengthAndHitOnce)
{
    struct row {
        int strength, life;
    };
    for (const row& r : {row{0, 8}, row{1, 8}, row{3, 24}, row{8, 64}, row{20, 64}}) {
        game::clear_entities();
        const entity_ref shard = added_by([&] { spray_frost(100, 100, 2, r.strength, false, 0); });
        ASSERT_TRUE(shard);
        int updates = 0;
        // The bound of 500 turns a shard that never ends into a failed comparison instead of a
        // test that hangs.
        while (shard->alive() && updates < 500) {
            shard->update();
            ++updates;
        }
        EXPECT_EQ(updates, r.life) << r.strength;
        EXPECT_GT(shard->px(), 100) << "flies right";
    }
    // Speeds: along the direction 4c, c = 64 · strength; diagonals c..2c on both axes.
    game::clear_entities();
    const entity_ref down = added_by([&] { spray_frost(100, 100, 4, 2, false, 0); });
    down->update();
    // Strength 2 gives c = 128 and a speed of 512 straight down. One update first slows it to
    // 31/32 of that, 496, then moves it by 496 / 32 = 15 in whole numbers. Positions count eighths
    // of a pixel, so pixel 100 is 800 and the shard ends at 815.
    EXPECT_EQ(down->y(), 800 + (512 * 31 / 32) / 32);
    // Against a wall it ends at once.
    enter_rows({"..#"});
    game::clear_entities();
    const entity_ref walled = added_by([&] { spray_frost(60, 16, 2, 1, false, 0); });
    // Set to exactly pixel 60, 4 pixels short of the wall at 64. A shard of strength 1 would live
    // 8 updates in the open, so fewer than 8 shows that the wall ended it, with its right edge
    // flush against the tile.
    walled->set_fine_x(8 * 60);
    int updates = 0;
    while (walled->alive() && updates < 20) {
        walled->update();
        ++updates;
    }
    EXPECT_LT(updates, 8);
    EXPECT_EQ(walled->right(), 64);

    // A damaging shard hits the first damageable entity not on its side, once.
    game::reset();
    // All four movers stand on the shard's place, and the order in which they are added matters:
    // the first is on the shard's side 2, the second cannot be damaged, so the third is struck.
    // The shard is spent on it and the fourth goes unharmed.
    const object_ref<mover> same = add_mover(100, 100);
    same->side = 2;
    const object_ref<mover> numb = add_mover(100, 100);
    numb->damageable = false;
    const object_ref<mover> victim = add_mover(100, 100);
    const object_ref<mover> second = add_mover(100, 100);
    const entity_ref shard = added_by([&] { spray_frost(100, 100, 0, 1, true, 2); });
    EXPECT_EQ(shard->alignment(), 2);
    shard->update();
    EXPECT_FALSE(shard->alive());
    EXPECT_TRUE(same->damage.empty());
    EXPECT_TRUE(numb->damage.empty());
    EXPECT_EQ(victim->damage, (damage_list{{2, damage_type::cold}}));
    EXPECT_TRUE(second->damage.empty());
}

// The damage is power * 3 / 2 in whole numbers, so it tells with which power a mover was struck: 7
// at power 5, and 3 at power 2.
TEST_F(effects_test, LightningHitsEachEntityOnce)
{
    // A wall from pixel 160.
    enter_rows({".....###", ".....###", ".....###"});
    const object_ref<mover> early = add_mover(130, 50);
    const object_ref<mover> ally = add_mover(130, 50);
    ally->side = 3;
    const entity_ref bolt = added_by([&] { launch_lightning(100, 50, 2, 5, 3); });
    EXPECT_EQ(bolt->width(), 0);
    std::vector<int> heads;
    std::vector<int> widths;
    object_ref<mover> late;
    int t = 0;
    while (bolt->alive() && t < 20) {
        ++t;
        // Added before the seventh update, when the bolt is already fading at power 2. It is
        // struck for 3 in that update and not again in the next one, just as the early mover is
        // struck once.
        if (t == 7)
            late = add_mover(150, 50);
        bolt->update();
        heads.push_back(bolt->px());
        widths.push_back(bolt->alive() ? bolt->width() : -1);
    }
    // 16 pixels a tick to the wall, then five blocked ticks, power 4, 3, 2, 1, gone.
    EXPECT_EQ(heads, (std::vector<int>{116, 132, 148, 160, 160, 160, 160, 160, 160}));
    // The width is 16 pixels for each point of power, but no more than the way from the start to
    // the head, here 60. Power 4 would give 64 and is cut to 60; then 3, 2 and 1 give 48, 32 and
    // 16. The -1 marks the update that ended the bolt.
    EXPECT_EQ(widths, (std::vector<int>{16, 32, 48, 60, 60, 48, 32, 16, -1}));
    EXPECT_EQ(early->damage, (damage_list{{7, damage_type::electrical}}));
    EXPECT_TRUE(ally->damage.empty());
    EXPECT_EQ(late->damage, (damage_list{{3, damage_type::electrical}}));

    // A bolt strikes as many as its savegame record holds, and then no more;
    // the power it is given is held to its bound.
    game::clear_entities();
    std::vector<object_ref<mover>> crowd;
    // Six movers more than the record can hold, all on one spot within reach of the first update,
    // so that one update is enough to meet the limit.
    for (std::size_t i = 0; i < lightning_struck.most + 6; ++i)
        crowd.push_back(add_mover(120, 50));
    const entity_ref strong = added_by([&] { launch_lightning(100, 50, 2, 1'000'000, 0); });
    strong->update();
    EXPECT_EQ(std::count_if(crowd.begin(), crowd.end(), [](const auto& m) { return !m->damage.empty(); }),
              std::ptrdiff_t(lightning_struck.most));
    // The expected damage comes from the upper bound of the power and not from the million asked
    // for, by the same rule of 3 / 2 as above.
    EXPECT_EQ(crowd.front()->damage.front().first, lightning_power.hi * 3 / 2);
}

// A cloud lives 64 updates and 32 more for each size. It hurts on every eighth age from 32 until
// 32 before its end: just 32 for size 0, and 32 through 96 for size 2.
TEST_F(effects_test, CloudsPoisonWhatStandsInThem)
{
    struct row {
        int size;
        int lifetime;
        std::vector<int> damage_ages;
    };
    for (const row& r : {row{0, 64, {32}}, row{2, 128, {32, 40, 48, 56, 64, 72, 80, 88, 96}}}) {
        game::clear_entities();
        const object_ref<mover> inside = add_mover(110, 100);
        // The cloud is (size + 4) * 16 wide, so this mover's position is exactly half a width from
        // the centre: 132 for size 0. The half width itself no longer counts as inside.
        const object_ref<mover> edge = add_mover(100 + 8 * (r.size + 4), 100);
        const entity_ref cloud = added_by([&] { launch_cloud(100, 100, r.size); });
        EXPECT_EQ(cloud->width(), (r.size + 4) * 16);
        EXPECT_EQ(cloud->height(), 64);
        EXPECT_EQ(cloud->z_order(), 32);
        std::vector<int> ages;
        int lived = 0;
        for (int age = 1; cloud->alive() && age < 500; ++age) {
            // The ages of the damage are found from outside, by whether the mover's list grew
            // during this update.
            const std::size_t before = inside->damage.size();
            cloud->update();
            if (inside->damage.size() != before)
                ages.push_back(age);
            if (cloud->alive())
                lived = age;
        }
        EXPECT_EQ(lived + 1, r.lifetime) << r.size;
        EXPECT_EQ(ages, r.damage_ages) << r.size;
        EXPECT_EQ(inside->damage.front(), std::pair(2, damage_type::gas));
        // Its box overlaps, but its position lies just outside.
        EXPECT_TRUE(edge->damage.empty()) << r.size;
    }
}

TEST_F(effects_test, DoorsCountDownAndStandStill)
{
    // The third argument is the level flag that making the door sets. The round trip test passes
    // -1 there.
    const entity_ref d = make_door(64, 96, 2, 3, true, "first", 7, "second");
    EXPECT_TRUE(game::level_flag(2));
    EXPECT_EQ(d->width(), 32);
    EXPECT_EQ(d->height(), 64);
    EXPECT_EQ(d->z_order(), 0);
    EXPECT_EQ(d->interact(), 0);
    EXPECT_TRUE(d->fixed_box());
    EXPECT_TRUE(d->in_spatial_index());
    // open_ticks (the record's last field) counts down to 0 and stays there.
    const std::string open = stream_of("door", [](serializer& out) {
        out.write_string("door");
        out.write_int(3);
        out.write_bool(false);
        out.write_string("first");
        out.write_int(7);
        out.write_string("second");
        out.write_int(2);
    });
    deserializer in(open, "savegame");
    const entity_ref read = in.read_object_as<entity>();
    ASSERT_TRUE(read);
    // A stream written by hand that saves back unchanged proves that the fields above are in the
    // order of the real record. The comparisons that follow need that.
    EXPECT_EQ(saved(read), open);
    read->update();
    // The last byte is enough to read open_ticks, as its value is so small. From 2, one update
    // leaves 1 and the third still 0, and the bytes ahead of it do not change, so the door has not
    // moved.
    EXPECT_EQ(saved(read).back(), 1);
    read->update();
    read->update();
    EXPECT_EQ(saved(read).back(), 0);
    EXPECT_EQ(saved(read).substr(0, open.size() - 1), open.substr(0, open.size() - 1));
}

// Each effect is updated three times before it is saved, so that ages, lengths and hit sets have
// left their starting values and a field missing from the record would show.
TEST_F(effects_test, EveryKindRoundTripsThroughASavegame)
{
    enter_rows({"........", "........", "########"});
    std::vector<entity_ref> kinds;
    kinds.push_back(make_door(64, 96, -1, 3, false, "a", -7, "b"));
    bool made = false;
    kinds.push_back(added_by([&] { made = launch_fire_attack(48, 63, 2); }));
    ASSERT_TRUE(made);
    kinds.push_back(added_by([&] { launch_beam(10, 10, 1, 6); }));
    kinds.push_back(added_by([&] { spray_frost(30, 30, 5, 4, true, 2); }));
    kinds.push_back(added_by([&] { launch_cloud(40, 20, 3); }));
    // Placed in the bolt's path before the launch: from 100 the head is at 148 after three
    // updates, past the monster at 140. The bolt's hit set is then not empty when it is saved.
    const entity_ref hit = spawn("width 8\n", 140, 40);
    kinds.push_back(added_by([&] { launch_lightning(100, 40, 2, 6, 1); }));
    for (const entity_ref& e : kinds) {
        for (int t = 0; t < 3; ++t)
            e->update();
        SCOPED_TRACE(typeid(*e).name());
        expect_round_trip(e);
    }
    // The struck monster is saved with the bolt.
    EXPECT_LT(view(hit).hp, 1);
}

// The accepted rows stand on the limits and many of the refused ones one step beyond, so a bound
// moved by one fails here. Changing a bound in the effects means changing these rows.
TEST_F(effects_test, SavegameReadersCheckWhatTheyRead)
{
    // Ages are tick counts: never negative.
    const auto fire = [](int height, int growth, int dir, int age = 0) {
        return stream_of("fire_attack", [=](serializer& out) {
            for (int v : {height, growth, dir, age})
                out.write_int(v);
        });
    };
    // The record has the age ahead of the length, while the parameters here take the length first
    // so that the age can be left out. The cloud's lambda swaps its two fields in the same way.
    const auto beam = [](int kind, int dir, int length, int age = 0) {
        return stream_of("beam", [=](serializer& out) {
            for (int v : {kind, dir, age, length})
                out.write_int(v);
        });
    };
    const auto bolt = [](int dir, int power, int age = 0) {
        return stream_of("lightning", [=](serializer& out) {
            for (int v : {dir, power, 0, 0})
                out.write_int(v);
            // An empty hit set: a count of 0 and no entries. The age and the stopped byte come
            // after it.
            out.write_size(0);
            out.write_int(age);
            out.write_bool(false);
        });
    };
    const auto cloud = [](int size, int age = 0) {
        return stream_of("cloud", [=](serializer& out) {
            out.write_int(age);
            out.write_int(size);
        });
    };
    struct row {
        std::string bytes;
        const char* error;
    };
    // Far out of range but still a valid int, so the refusal has to come from the check on the
    // range.
    const int huge = 1 << 30;
    const auto frost = [](int vx, int vy, int life) {
        return stream_of("frost_particle", [=](serializer& out) {
            for (int v : {vx, vy, life})
                out.write_int(v);
            out.write_bool(true);
            out.write_int(0);
        });
    };
    // The limits match what the launches can make: a beam reaches 16 + 63 * 32 = 2032, and a shard
    // of strength 8 has the speed 4 * 64 * 8 = 2048 and the life 64. A fire at full height is
    // tried at ages 0 and 1, because it changes height on every second update.
    const row rows[] = {
        {fire(64, 3, 6), nullptr},
        {fire(121, 11, 6), nullptr},
        {fire(121, 11, 6, 1), nullptr},
        {fire(1, -12, 6), nullptr},
        {fire(122, 3, 6), "fire attack height out of range"},
        {fire(0, 3, 6), "fire attack height out of range"},
        {fire(huge, 3, 6), "fire attack height out of range"},
        {fire(64, 12, 6), "fire attack growth out of range"},
        {fire(64, -13, 6), "fire attack growth out of range"},
        {fire(64, -huge, 6), "fire attack growth out of range"},
        {fire(64, 3, 8), "effect direction out of range"},
        {fire(64, 3, 6, -1), "fire attack age out of range"},
        {beam(1, 7, 2032), nullptr},
        {beam(0, 2, 2032, 1), nullptr},
        {beam(0, 2, 16, 63), nullptr},
        {bolt(6, 1), nullptr},
        {beam(1, 7, 2033), "beam length out of range"},
        {beam(2, 4, 16), "beam kind out of range"},
        {beam(0, -1, 16), "effect direction out of range"},
        {beam(0, 4, huge), "beam length out of range"},
        {beam(0, 4, 15), "beam length out of range"},
        {beam(0, 4, 16, 63), nullptr},
        {beam(0, 4, 16, 64), "beam age out of range"},
        {beam(0, 4, 16, -64), "beam age out of range"},
        {bolt(6, 40), nullptr},
        {bolt(6, 41), "lightning power out of range"},
        {bolt(6, 0), "lightning power out of range"},
        {bolt(6, huge), "lightning power out of range"},
        {bolt(9, 3), "effect direction out of range"},
        {bolt(6, 3, -1), "lightning age out of range"},
        {cloud(36), nullptr},
        {cloud(37), "cloud size out of range"},
        {cloud(-1), "cloud size out of range"},
        {cloud(huge), "cloud size out of range"},
        {cloud(4, -1), "cloud age out of range"},
        {frost(2048, -2048, 64), nullptr},
        {frost(2049, 0, 8), "frost particle speed out of range"},
        {frost(0, -2049, 8), "frost particle speed out of range"},
        {frost(0, 0, 65), "frost particle life out of range"},
        {frost(0, 0, 0), "frost particle life out of range"},
    };
    for (const row& r : rows) {
        deserializer in(r.bytes, "savegame");
        // A row without a message must be read to its last byte; the others must fail with exactly
        // the message given.
        if (!r.error) {
            const entity_ref e = in.read_object_as<entity>();
            ASSERT_TRUE(e);
            EXPECT_EQ(in.bytes_left(), 0u);
            // What the game makes of it, alive or dead (a value may refer to
            // it), stays within the bounds: it saves.
            e->update();
            EXPECT_NO_THROW(saved(e));
            continue;
        }
        try {
            in.read_object();
            FAIL() << r.error;
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }

    // A hit entry that is not an entity.
    const std::string not_entity = stream_of("lightning", [](serializer& out) {
        // Direction, power and two more ints, as in the bolt's lambda above.
        for (int v : {2, 3, 0, 0})
            out.write_int(v);
        // The bolt is object 1 of the stream; a new object has the code 2.
        out.write_size(1);
        out.write_size(2);
        out.write_string("string_object");
        out.write_string("no");
        // The bolt's own age and stopped byte follow the string object, so the record is complete
        // and the wrong type of its entry is what the reader has to refuse.
        out.write_int(0);
        out.write_bool(false);
    });
    deserializer in(not_entity, "savegame");
    try {
        in.read_object();
        FAIL();
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "deserialized object has incorrect type");
    }

    // A read that fails after two bolts came to hold each other in their hit
    // sets frees both (the leak checker watches).
    const std::string cycle = stream_of("lightning", [](serializer& out) {
        // The missing byte has to be the very last one. Only then are both bolts built and holding
        // each other when the read fails, and neither would be let go by dropping the reference to
        // the other alone.
        for (int v : {2, 3, 0, 0})
            out.write_int(v);
        out.write_size(1);
        out.write_size(2);
        out.write_string("lightning");
        // The three ints that open every object here, then direction, power and two more for the
        // second bolt.
        for (int v : {8, 8, -1, 6, 3, 0, 0})
            out.write_int(v);
        out.write_size(1);
        out.write_size(1); // the first bolt
        // These two end the second bolt, whose record is whole.
        out.write_int(0);
        out.write_bool(false);
        out.write_int(0); // the first bolt's age; its stopped byte is missing
    });
    {
        deserializer reader(cycle, "savegame");
        EXPECT_THROW(reader.read_object(), deserializer::error);
    }

    // The same for two monsters holding each other in aux0.
    game.put("monsters/holder.txt", "width 8\n");
    const auto monster_fields = [](serializer& out) {
        out.write_string("holder");
        for (int v : {1, 1, 1, 0, 0, 0, 0})
            out.write_int(v);
    };
    const std::string held = stream_of("monster", [&](serializer& out) {
        for (int v : {0, 0, 0})
            out.write_int(v);
        monster_fields(out);
        // The first monster's aux0 is a new object, number 2, written in full in the middle of the
        // first one's record.
        out.write_size(2);
        out.write_string("monster");
        for (int v : {8, 8, -1, 0, 0, 0})
            out.write_int(v);
        monster_fields(out);
        out.write_size(1); // aux0: the first monster
        // The second monster's aux1 holds nothing; the two ints after it complete that monster.
        out.write_size(0);
        out.write_int(0);
        out.write_int(0);
        out.write_size(0); // the first monster's aux1; its drown counter is missing
        out.write_int(0);
    });
    {
        deserializer reader(held, "savegame");
        EXPECT_THROW(reader.read_object(), deserializer::error);
    }

    // Frost shards have their alignment from version 11 on.
    for (const auto& [version, alignment] : {std::pair(10, 0), std::pair(11, 4)}) {
        const std::string bytes = stream_of(
            "frost_particle",
            [v = version](serializer& out) {
                for (int n : {100, -100, 5})
                    out.write_int(n);
                out.write_bool(true);
                if (v >= 11)
                    out.write_int(4);
            },
            version);
        deserializer reader(bytes, "savegame");
        const entity_ref shard = reader.read_object_as<entity>();
        ASSERT_TRUE(shard) << version;
        EXPECT_EQ(reader.bytes_left(), 0u) << version;
        EXPECT_EQ(shard->alignment(), alignment) << version;
    }
}

} // namespace
} // namespace corvane::quorvin::test
