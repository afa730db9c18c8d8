// Particles: the kinds of "particles.txt" and their reader, ageing, fading,
// friction, gravity, bouncing off walls, and the savegame record.

#include "movement_test_support.hpp"

#include "game_archive.hpp"
#include "log_capture.hpp"

#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

// Each kind isolates a property: "steady" is "fade" without fading, "slick" has neither friction,
// gravity nor bounce for comparison, and the three bounce values cover full, half and none.
const char* const particle_kinds_text = R"(particle fade:
    frames 60
    fade_frames 30
particle steady:
    frames 60
particle brief0:
    frames 0
particle brief1:
    frames 1
particle sticky:
    frames 100
    friction 16
    gravity 3
particle slick:
    frames 100
particle rubber:
    frames 100
    bounce 8
particle clay:
    frames 100
    bounce 0
particle soft:
    frames 100
    bounce 4
particle pictured:
    appearance beast 0
    frames 100
    z 5
)";

// Fixture that supplies the particle kinds and one tileset from an archive made for the test. The
// tests make particles straight from a kind's name and tick them by hand.
class particle_test : public movement_test {
protected:
    particle_test()
    {
        // One tile of 32 by 16 with all pixels set. The unequal sides would show a mix-up of width
        // and height.
        game.put("tilesets/beast.quorvin_tileset", tileset_file(1, 32, 16, [](int, int, int) { return true; }));
        game.put("particles.txt", particle_kinds_text);
    }

    // Returns a copy, so a view taken before an update keeps the old values. The entity must be a
    // particle, since the result is dereferenced unchecked.
    static particle_view view(const entity_ref& p) { return *view_particle(*p); }

    corvane::test::game_archive game;
};

// Follows two particles side by side through their whole life, one with fading and one without.
TEST_F(particle_test, FadesOverTheLastFadeFrames)
{
    // Fade 30 of 60: 0x600 from age 30, 0x400 from 40, 0x200 from 50; without
    // fade frames all three steps are the lifetime, so nothing fades.
    const entity_ref fading = make_particle("fade", 0, 0, 0, 0, {});
    const entity_ref steady = make_particle("steady", 0, 0, 0, 0, {});
    for (int age = 1; age < 60; ++age) {
        fading->update();
        steady->update();
        // The 30 fading frames fall into three steps of 10. At age 39 the flag is still 0x600, and
        // at 40 it becomes 0x400.
        const int expected = age >= 50 ? 0x200 : age >= 40 ? 0x400 : age >= 30 ? 0x600 : 0;
        ASSERT_EQ(view(fading).age, age);
        ASSERT_EQ(view(fading).draw_flags, expected) << age;
        ASSERT_EQ(view(steady).draw_flags, 0) << age;
    }
    EXPECT_TRUE(fading->alive());
    // The 60th update ends it: the particle lives through ages 1 to 59.
    fading->update();
    EXPECT_FALSE(fading->alive());
}

TEST_F(particle_test, ShortLivesEndOnTheFirstUpdateWithoutMoving)
{
    for (const char* kind : {"brief0", "brief1"}) {
        const entity_ref p = make_particle(kind, 10, 20, 50, 50, {});
        p->update();
        EXPECT_FALSE(p->alive()) << kind;
        // Still at 10 * 8 = 80. A speed of 50 would have made it 130, so the lifetime is checked
        // before the move.
        EXPECT_EQ(p->x(), 80) << kind;
        EXPECT_EQ(p->y(), 160) << kind;
    }
}

TEST_F(particle_test, FrictionEveryFourthTickThenGravity)
{
    // Positions are given in pixels but speeds in eighths of a pixel per tick, so pixel 100 is 800
    // and a speed of 40 is 5 pixels.
    const entity_ref sticky = make_particle("sticky", 100, 100, 40, -40, {});
    for (int tick = 0; tick < 3; ++tick)
        sticky->update();
    EXPECT_EQ(view(sticky).vx, 40);
    EXPECT_EQ(view(sticky).vy, -40 + 9);
    EXPECT_EQ(sticky->x(), 800 + 120);
    // The steps are 37, 34 and 31, not 40, 37 and 34: gravity is added before the move.
    EXPECT_EQ(sticky->y(), 800 - 37 - 34 - 31);
    // Age 4: friction 16 zeroes both speeds, then gravity adds 3.
    sticky->update();
    EXPECT_EQ(view(sticky).vx, 0);
    EXPECT_EQ(view(sticky).vy, 3);
    // No step to the right in this tick, so friction too is applied before the move.
    EXPECT_EQ(sticky->x(), 800 + 120);

    // Eight ticks pass two friction ticks, 4 and 8, and the speeds stay as they were: a kind that
    // names neither friction nor gravity has none.
    const entity_ref slick = make_particle("slick", 100, 100, 40, -8, {});
    for (int tick = 0; tick < 8; ++tick)
        slick->update();
    EXPECT_EQ(view(slick).vx, 40);
    EXPECT_EQ(view(slick).vy, -8);
    EXPECT_EQ(slick->x(), 800 + 8 * 40);
}

TEST_F(particle_test, BouncesOffWalls)
{
    // A wall in column 1; the particle's one-pixel box against its left side.
    enter_rows({".#..", "...."});
    struct row {
        const char* kind;
        int vx, vy;
        int after_vx, after_vy;
    };
    // Bounce counts in eighths. The speed into the wall is turned round and scaled, the one along
    // it just scaled: with 4, 40 becomes -20 and 16 becomes 8. With 0 both end at 0.
    const row sideways[] = {{"rubber", 40, 0, -40, 0}, {"clay", 40, 0, 0, 0}, {"soft", 40, 16, -20, 8}};
    for (const row& r : sideways) {
        const entity_ref p = make_particle(r.kind, 31, 100, r.vx, r.vy, {});
        // In the wall's row, with free cells below.
        p->set_fine_y(100);
        p->update();
        // The wall starts at pixel 32, or 256, and the one-pixel box at 248 already touches it, so
        // the blocked tick does not move it sideways.
        EXPECT_EQ(p->x(), 248) << r.kind;
        EXPECT_EQ(view(p).vx, r.after_vx) << r.kind;
        EXPECT_EQ(view(p).vy, r.after_vy) << r.kind;
    }
    // Landing on a floor: the vertical speed turns, the other is scaled.
    enter_rows({"....", "####"});
    const row landing[] = {{"rubber", 8, 40, 8, -40}, {"clay", 8, 40, 0, 0}, {"soft", 8, 40, 4, -20}};
    for (const row& r : landing) {
        // The floor's top is at pixel 32, so a one-pixel box at 31 rests right on it and the first
        // tick already hits.
        const entity_ref p = make_particle(r.kind, 10, 31, r.vx, r.vy, {});
        p->update();
        EXPECT_EQ(p->y(), 248) << r.kind;
        EXPECT_EQ(view(p).vx, r.after_vx) << r.kind;
        EXPECT_EQ(view(p).vy, r.after_vy) << r.kind;
    }
    // A rubber particle then flies back.
    const entity_ref back = make_particle("rubber", 31, 3, 40, 0, {});
    enter_rows({".#..", "...."});
    back->update();
    // The first update just turns the speed round at the wall, and the second moves back by 40
    // eighths.
    back->update();
    EXPECT_EQ(back->x(), 248 - 40);
}

TEST_F(particle_test, DrawOrderAndSpriteSize)
{
    // A kind that says nothing about z or appearance gets z 20, a box of one pixel and no sprite
    // size.
    const entity_ref plain = make_particle("steady", 0, 0, 0, 0, {});
    EXPECT_EQ(plain->z_order(), 20);
    EXPECT_EQ(plain->width(), 1);
    EXPECT_EQ(plain->sprite_width(), 0);
    EXPECT_FALSE(plain->in_spatial_index());
    const entity_ref pictured = make_particle("pictured", 0, 0, 0, 0, {});
    EXPECT_EQ(pictured->z_order(), 5);
    EXPECT_EQ(pictured->sprite_width(), 32);
    EXPECT_EQ(pictured->sprite_height(), 16);
    // The offsets are half the sprite's size, which centres the picture on the particle.
    EXPECT_EQ(pictured->sprite_x_offset(), 16);
    EXPECT_EQ(pictured->sprite_y_offset(), 8);
    try {
        make_particle("smoke", 0, 0, 0, 0, {});
        FAIL() << "made an unknown kind";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal particle type: 'smoke'");
    }
}

TEST_F(particle_test, ReaderSkipsBadLinesAndDuplicates)
{
    // Replaces the fixture's file before any particle of this test is made.
    game.put("particles.txt", R"(particle spark:
    frames 10
    frmes 20
    z 5
    z 6
particle spark:
    frames 99
particle : broken
particle ember:
    frames 3
)");
    // Has to exist before the next line, as making the first particle is what reads the file and
    // logs its errors.
    corvane::test::log_capture sink;
    const entity_ref spark = make_particle("spark", 0, 0, 0, 0, {});
    const std::vector<std::string> errors = sink.texts_from(3);
    // The file's three errors, each on a line of its own: the misspelt
    // property, the duplicate name, the broken header.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Parse error on WORD ('frmes') [File: 'particles.txt' Line: 3 Column: 5]: Illegal "
                          "particle_property: 'frmes'",
                          "Parse error on SYMBOL (':') [File: 'particles.txt' Line: 6 Column: 15]: Duplicate particle "
                          "name",
                          "Parse error on SYMBOL (':') [File: 'particles.txt' Line: 8 Column: 10]: expected word"}));
    // The other lines of the misspelt kind apply, the later z wins, and the
    // first block of the name stays.
    EXPECT_EQ(spark->z_order(), 6);
    // Alive after nine updates and gone after the tenth: 10 frames from the first block, not 99
    // from the duplicate.
    for (int tick = 0; tick < 9; ++tick)
        spark->update();
    EXPECT_TRUE(spark->alive());
    spark->update();
    EXPECT_FALSE(spark->alive());
    // The block after the broken header was still read, so the reader picks up again at the next
    // one.
    EXPECT_NO_THROW(make_particle("ember", 0, 0, 0, 0, {}));
}

TEST_F(particle_test, SavegameRecordAndFailedReads)
{
    const entity_ref owner = make_particle("slick", 1, 2, 3, 4, {});
    const entity_ref p = make_particle("fade", -5, 7, 24, -16, owner);
    for (int tick = 0; tick < 3; ++tick)
        p->update();
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        // Only the one particle is written here; its owner goes along inside the record.
        out.write_object(p);
    }
    {
        deserializer in(bytes, "savegame");
        const entity_ref copy = read_entity_ref(in);
        ASSERT_TRUE(copy);
        const particle_view v = view(copy);
        EXPECT_EQ(v.kind, "fade");
        EXPECT_EQ(v.vx, view(p).vx);
        EXPECT_EQ(v.vy, view(p).vy);
        EXPECT_EQ(v.age, 3);
        EXPECT_EQ(copy->x(), p->x());
        EXPECT_EQ(copy->y(), p->y());
        ASSERT_TRUE(v.owner);
        EXPECT_EQ(view(v.owner).kind, "slick");
        EXPECT_EQ(view(v.owner).vy, 4);
    }

    // An unknown kind fails the read with the constructor's words, as the
    // decoder's error.
    std::string unknown;
    {
        serializer out(unknown, "savegame");
        out.write_size(1);
        out.write_string("particle");
        for (int v : {0, 0, -1})
            out.write_int(v);
        // The record stops after the kind's name, so the kind has to be refused before the speeds
        // are read. Otherwise the error would be about missing data.
        out.write_string("smoke");
    }
    {
        deserializer in(unknown, "savegame");
        try {
            read_entity_ref(in);
            ADD_FAILURE() << "an unknown kind was read";
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), "Invalid particle record: Illegal particle type: 'smoke'");
        }
    }

    // Two particles owning each other: a read that fails afterwards breaks the
    // cycle, so that only the caller's handle is left.
    std::string cycle;
    {
        serializer out(cycle, "savegame");
        out.write_size(1);
        for (int round = 0; round < 2; ++round) {
            out.write_string("particle");
            for (int v : {0, 0, -1})
                out.write_int(v);
            out.write_string("slick");
            for (int v : {0, 0, 0})
                out.write_int(v);
            // The first record ends with owner number 2, which is new, so the second record
            // follows inside it. That one ends with number 1, a reference back to the first, and
            // the circle is closed.
            out.write_size(round == 0 ? 2 : 1);
        }
    }
    // Declared outside the block so that it outlives the deserializer, whose end comes before the
    // count is checked.
    entity_ref first;
    {
        deserializer in(cycle, "savegame");
        first = read_entity_ref(in);
        ASSERT_TRUE(first);
        ASSERT_TRUE(view(first).owner);
        EXPECT_EQ(view(view(first).owner).owner.get(), first.get());
        // Nothing is left in the stream, so this read fails after both particles were read
        // successfully.
        EXPECT_THROW(in.read_int(), deserializer::error);
    }
    // If the circle still held, the owner's handle would count as well and this would be 2.
    EXPECT_EQ(first->use_count(), 1);
}

} // namespace
} // namespace corvane::quorvin::test
