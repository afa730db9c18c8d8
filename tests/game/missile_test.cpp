// Missiles: the kinds of "missiles.txt" and their reader, the draw flags of the
// flight, the box, gravity and buoyancy, hits by alignment, launching, and the
// savegame record of every stream version.

#include "movement_test_support.hpp"

#include "game_archive.hpp"
#include "log_capture.hpp"

#include "engine/entities/missile_kinds.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

const char* const kinds_text = R"(missile PLAIN:
    appearance beast 0
missile HURT:
    appearance beast 0
    damage 3
    width 12
    height 6
missile ROTATING:
    appearance beast 0
    width 12
    height 6
    rotate
missile HEAVY:
    damage 2 fire
    width 4
    height 4
    gravity
missile BUOY:
    width 4
    height 4
    gravity
    float
missile MIRRORED:
    appearance beast 0
    mirror
missile FLIPPED:
    appearance beast 0
    mirror vert
missile BOTH:
    appearance beast 0
    mirror horiz vert
)";

class missile_test : public movement_test {
protected:
    missile_test()
    {
        game.put("tilesets/beast.quorvin_tileset", tileset_file(1, 32, 16, [](int, int, int) { return true; }));
        game.put("missiles.txt", kinds_text);
    }

    static object_ref<Missile> make(const std::string& kind, int px, int py, int dx, int dy, int alignment = 0)
    {
        return object_ref<Missile>(new Missile(kind, px, py, dx, dy, alignment));
    }

    corvane::test::game_archive game;
};

TEST_F(missile_test, DrawFlagsFollowTheFlight)
{
    using k = missile_kind;
    struct row {
        int flags, dx, dy;
        int expected;
    };
    const row rows[] = {
        // Without rotate: the base unless a mirror rule applies.
        {0, -5, -5, 0x000},
        {k::mirror_h, 5, 0, 0x000},
        {k::mirror_h, -5, 0, 0x040},
        {k::mirror_v, 0, -5, 0x080},
        {k::mirror_v, -5, 5, 0x000},
        {k::mirror_h | k::mirror_v, -5, -1, 0x0C0},
        // Rotating: by the main direction of the flight.
        {k::rotate, 8, 0, 0x000},
        {k::rotate, 8, 8, 0x000},
        {k::rotate, -8, 0, 0x0C0},
        {k::rotate, 0, -8, 0x100},
        {k::rotate, 0, 8, 0x1C0},
        {k::rotate, 0, 0, 0x000},
        // Rotating and mirrored.
        {k::rotate | k::mirror_h, -8, 0, 0x080},
        {k::rotate | k::mirror_h, -1, 8, 0x180},
        {k::rotate | k::mirror_v, 0, -8, 0x180},
        {k::rotate | k::mirror_v, -8, -1, 0x040},
        {k::rotate | k::mirror_h | k::mirror_v, -1, -8, 0x1C0},
        {k::rotate | k::mirror_h | k::mirror_v, -8, -1, 0x000},
    };
    for (const row& r : rows)
        EXPECT_EQ(missile_draw_flags(r.flags, r.dx, r.dy), r.expected) << r.flags << " " << r.dx << "," << r.dy;

    // The mirror lines of the file: alone it mirrors horizontally.
    EXPECT_EQ(make("MIRRORED", 0, 0, -5, 0)->draw_flags(), 0x040);
    EXPECT_EQ(make("MIRRORED", 0, 0, 0, -5)->draw_flags(), 0x000);
    EXPECT_EQ(make("FLIPPED", 0, 0, -5, 0)->draw_flags(), 0x000);
    EXPECT_EQ(make("FLIPPED", 0, 0, 0, -5)->draw_flags(), 0x080);
    EXPECT_EQ(make("BOTH", 0, 0, -5, -1)->draw_flags(), 0x0C0);
    EXPECT_EQ(make("ROTATING", 0, 0, 0, 8)->draw_flags(), 0x1C0);
}

TEST_F(missile_test, BoxesDefaultToTheSpriteAndTurnWithTheFlight)
{
    const auto plain = make("PLAIN", 0, 0, 1, 0);
    EXPECT_EQ(plain->width(), 32);
    EXPECT_EQ(plain->height(), 16);
    EXPECT_EQ(plain->x_offset(), 16);
    EXPECT_EQ(plain->y_offset(), 8);
    EXPECT_TRUE(plain->fixed_box());
    const auto sideways = make("ROTATING", 0, 0, 8, 1);
    EXPECT_EQ(sideways->width(), 12);
    EXPECT_EQ(sideways->x_offset(), 6);
    const auto down = make("ROTATING", 0, 0, 0, 8);
    EXPECT_EQ(down->width(), 6);
    EXPECT_EQ(down->height(), 12);
    EXPECT_EQ(down->x_offset(), 3);
    EXPECT_EQ(down->y_offset(), 6);
    EXPECT_FALSE(down->fixed_box());
    EXPECT_EQ(down->z_order(), 20);
    EXPECT_EQ(down->corner_cutoff(), 4);
    EXPECT_FALSE(down->in_spatial_index());
}

TEST_F(missile_test, HitsWhatItTouchesUnlessOnItsSide)
{
    struct row {
        const char* kind;
        int alignment, target_side;
        bool damageable;
        std::vector<std::pair<int, int>> damage;
        bool survives;
    };
    const row rows[] = {
        // No damage line: 0 cold, and the hit still ends the missile.
        {"PLAIN", 0, 0, true, {{0, damage_type::cold}}, false},
        // A damage line without a type: physical.
        {"HURT", 0, 0, true, {{3, damage_type::physical}}, false},
        {"HEAVY", 0, 2, true, {{2, damage_type::fire}}, false},
        // Alignment 2 passes monsters of 2 and hits the player's 1.
        {"HURT", 2, 2, true, {}, true},
        {"HURT", 2, 1, true, {{3, damage_type::physical}}, false},
        {"HURT", 0, 0, false, {}, true},
    };
    for (const row& r : rows) {
        game::clear_entities();
        object_ref<mover> target = add_mover(50, 50);
        target->side = r.target_side;
        target->damageable = r.damageable;
        const auto m = make(r.kind, 50, 50, 0, 0, r.alignment);
        m->update();
        EXPECT_EQ(target->damage, r.damage) << r.kind << " " << r.alignment << " against " << r.target_side;
        EXPECT_EQ(m->alive(), r.survives) << r.kind;
    }
    // Blocked by a wall: gone. The box's right edge starts at 368, the wall at
    // 512; 80 units a tick: 80, then the 64 left, then nothing.
    game::clear_entities();
    enter_rows({"..#."});
    const auto m = make("HURT", 40, 16, 10, 0);
    m->update();
    m->update();
    EXPECT_TRUE(m->alive());
    EXPECT_EQ(m->x(), 8 * 40 + 80 + 64);
    m->update();
    EXPECT_FALSE(m->alive());
}

TEST_F(missile_test, GravityAndBuoyancy)
{
    // Launched with dy -2 pixels a tick: -8 quarters, then one quarter less
    // rise each tick, up to a fall of 40 quarters (10 pixels) a tick.
    const auto heavy = make("HEAVY", 100, 1000, 0, -2);
    EXPECT_EQ(heavy->dy(), -8);
    std::int32_t y = heavy->y();
    heavy->update();
    EXPECT_EQ(heavy->dy(), -7);
    EXPECT_EQ(heavy->y(), y - 14);
    for (int tick = 1; tick < 48; ++tick)
        heavy->update();
    EXPECT_EQ(heavy->dy(), 40);
    y = heavy->y();
    heavy->update();
    EXPECT_EQ(heavy->dy(), 40);
    EXPECT_EQ(heavy->y(), y + 80);

    // In water a floating kind loses a quarter on odd frames, down to -8,
    // while a kind that only falls keeps falling.
    enter_rows(std::vector<std::string>(8, "~~~~~~~~"));
    const auto buoy = make("BUOY", 100, 128, 0, 0);
    const auto sinker = make("HEAVY", 150, 128, 0, 0);
    const int expected[] = {-1, -1, -2, -2, -3};
    for (int frame = 1; frame <= 5; ++frame) {
        game::state().frame = frame;
        buoy->update();
        sinker->update();
        EXPECT_EQ(buoy->dy(), expected[frame - 1]) << frame;
        EXPECT_EQ(sinker->dy(), frame) << frame;
    }
    for (int frame = 6; frame <= 40; ++frame) {
        game::state().frame = frame;
        buoy->set_fine_y(8 * 128);
        buoy->update();
    }
    EXPECT_EQ(buoy->dy(), -8);
}

TEST_F(missile_test, LaunchKeepsOnlyMissilesThatCleared)
{
    enter_rows({"#...", "...."});
    // The box is 12 pixels wide, its left edge at 44: a move of 20 pixels left
    // meets the wall after 12.
    EXPECT_FALSE(Missile::launch("HURT", 50, 16, 1, 0, -20, 0, 1));
    EXPECT_TRUE(game::all_objects().empty());
    EXPECT_FALSE(Missile::launch("HURT", 50, 16, 1, 0, 0, 2000000000, 1));
    EXPECT_TRUE(Missile::launch("HURT", 50, 16, 1, 0, -5, 3, 1));
    const std::vector<entity_ref> added = game::all_objects();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->px(), 45);
    EXPECT_EQ(added[0]->py(), 19);
    EXPECT_EQ(added[0]->alignment(), 1);
    // A kind the table lacks is not launched, and told once.
    corvane::test::log_capture sink{int(log_level::warning)};
    EXPECT_FALSE(Missile::launch("NOPE", 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(Missile::launch("NOPE", 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(game::all_objects().size(), 1u);
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Missile kind 'NOPE' is not in missiles.txt: not launched"});
    EXPECT_THROW(Missile("NOPE", 0, 0, 0, 0, 0), std::runtime_error) << "made by a script: its error";
}

TEST_F(missile_test, ReaderMessages)
{
    game.put("missiles.txt", R"(missile ONE:
    damage 4 cold
    speed 3
    width 7
    mirror diagonal
missile ONE:
    damage 9
missile TWO:
    damage 1 plasma
)");
    corvane::test::log_capture sink;
    const auto one = make("ONE", 0, 0, -5, 0);
    const std::vector<std::string> errors = sink.texts_from(3);
    // The file's errors, each on a line of its own as the file is read; then
    // the damage type, looked up by the lookup of every caller, told once by
    // its name.
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  "Parse error on WORD ('speed') [File: 'missiles.txt' Line: 3 Column: 5]: Illegal missile "
                  "property: 'speed'",
                  "Illegal type of missile mirroring: diagonal",
                  "Parse error on SYMBOL (':') [File: 'missiles.txt' Line: 6 Column: 12]: Duplicate missile name",
                  "Illegal damage type: 'plasma'"}));
    // The lines around the bad ones apply; an unknown mirror word leaves the
    // horizontal mirror; the first block of a name stays.
    EXPECT_EQ(one->width(), 7);
    EXPECT_EQ(one->draw_flags(), 0x040);
    object_ref<mover> target = add_mover(0, 0);
    one->update();
    EXPECT_EQ(target->damage, (std::vector<std::pair<int, int>>{{4, damage_type::cold}}));
    // An unknown type name gives type -1, which nothing is immune to here.
    const auto two = make("TWO", 0, 0, 0, 0);
    two->update();
    EXPECT_EQ(target->damage.back(), std::pair(1, -1));
    try {
        make("THREE", 0, 0, 0, 0);
        FAIL() << "made an unknown kind";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal missile name: 'THREE'");
    }
}

TEST_F(missile_test, SavegameRecordByVersion)
{
    const auto m = make("ROTATING", -3, 40, 2, -5, 2);
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_object(m.get());
    }
    {
        deserializer in(bytes, "savegame");
        const auto copy = in.read_object_as<Missile>();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->x(), -24);
        EXPECT_EQ(copy->y(), 320);
        EXPECT_EQ(copy->dx(), 8);
        EXPECT_EQ(copy->dy(), -20);
        EXPECT_EQ(copy->kind(), 2);
        EXPECT_EQ(copy->alignment(), 2);
    }
    // Older streams, written field by field: up to version 13 the kind's
    // index, up to 10 no alignment.
    const auto old_stream = [](int version, bool index, bool alignment, std::int32_t kind) {
        std::string old;
        {
            serializer out(old, "savegame");
            out.write_size(1);
            out.write_string("missile");
            for (int v : {16, 24, -1, 4, -4})
                out.write_int(v);
            if (index)
                out.write_int(kind);
            else
                out.write_string("HEAVY");
            if (alignment)
                out.write_int(1);
        }
        old[15] = static_cast<char>(version);
        return old;
    };
    struct row {
        int version;
        bool index, alignment;
        int expected_alignment;
    };
    const row rows[] = {{14, false, true, 1}, {13, true, true, 1}, {11, true, true, 1}, {10, true, false, 0}};
    for (const row& r : rows) {
        const std::string old = old_stream(r.version, r.index, r.alignment, 3);
        deserializer in(old, "savegame");
        const auto copy = in.read_object_as<Missile>();
        ASSERT_TRUE(copy) << r.version;
        EXPECT_EQ(in.bytes_left(), 0u) << r.version;
        EXPECT_EQ(copy->kind(), 3) << r.version;
        EXPECT_EQ(copy->dy(), -4) << r.version;
        EXPECT_EQ(copy->alignment(), r.expected_alignment) << r.version;
    }
    // A kind index outside the table fails the load like an unknown name,
    // as the decoder's error.
    for (const std::int32_t bad : {8, -1, 1000000}) {
        const std::string old = old_stream(13, true, true, bad);
        deserializer in(old, "savegame");
        try {
            in.read_object();
            FAIL() << "read kind " << bad;
        } catch (const deserializer::error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid missile record: Illegal missile name: '" + std::to_string(bad) + "'");
        }
    }
}

} // namespace
} // namespace corvane::quorvin::test
