// The creature layer: death by damage type, tints, radiance, hazard tiles, the
// small effects of hurt, bursting into particles (positions checked against an
// engine of our own seeded like the game's), opaque pixels, the draw list and
// the savegame record.

#include "movement_test_support.hpp"

#include "game_archive.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/creature.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <boost/random/mersenne_twister.hpp>
#include <gtest/gtest.h>

namespace corvane::quorvin::test {

// A creature whose picture, facing and fate the test sets.
class test_creature : public creature {
public:
    // The position is in whole pixels and names the centre of the 32-pixel box, so a creature made
    // at (100, 200) covers x 84 to 115 and y 184 to 215. The base class keeps it in eighths of a
    // pixel.
    test_creature(int px, int py) : creature(px, py, -1) {}

    // Adds nothing to the base record, so the bytes tested are those of creature alone. What the
    // test sets on parts, side or dead is not saved and has its default in a copy that is read
    // back.
    void serialize(serializer& out) const override { creature::serialize(out); }
    void read_fields(deserializer& in) { creature::read_fields(in); }

    std::vector<sprite_part> sprites() override { return parts; }
    bool faces_right() override { return right; }
    // Only counts, so a test can tell a death that came once from one that came twice or not at
    // all.
    void on_death() override { ++deaths; }
    // Answers what the test has set: kill() does not change it, so tests that let a death run on
    // over ticks set dead themselves.
    bool is_dead() override { return dead; }
    int splatter() override { return splat; }
    int width() override { return w; }
    int height() override { return h; }
    int alignment() override { return side; }
    // Records each (amount, type) pair and takes no health away, so a creature can be burnt
    // repeatedly and the hits compared as a list.
    void take_damage(int amount, int type) override { damage.emplace_back(amount, type); }

    std::vector<sprite_part> parts;
    bool right = true;
    bool dead = false;
    int splat = 0;
    int w = 32;
    int h = 32;
    int side = 0;
    int deaths = 0;
    std::vector<std::pair<int, int>> damage;

private:
    // Private, so that only the befriended deserialize_object can make a creature without a
    // position; tests must give one.
    test_creature() = default;
    friend object_ref<object> deserialize_object<test_creature>(deserializer&);
};

} // namespace corvane::quorvin::test

// Stands outside the namespaces with the full class name. The string is the class name a savegame
// record carries: the hand-written streams of SavegameRecordByVersion use the same one and must
// change with it.
QUORVIN_REGISTER_CLASS(corvane::quorvin::test::test_creature, "test_creature");

namespace corvane::quorvin::test {
namespace {

// Image 1 all opaque; image 2 a ring 12 pixels thick around a 8 × 8 hole;
// image 3 opaque only where x < 8 and y < 4.
bool opaque_pixel(int k, int x, int y)
{
    // k counts from 0, so case 0 is image 1. The hole of the ring is x and y from 12 to 19, which
    // lies across the corner where the four 16-pixel squares meet; the burst test depends on that.
    switch (k) {
    case 0: return true;
    case 1: return x < 12 || x >= 20 || y < 12 || y >= 20;
    default: return x < 8 && y < 4;
    }
}

class creature_test : public movement_test {
protected:
    creature_test()
    {
        game.put("tilesets/beast.quorvin_tileset", tileset_file(3, 32, 32, opaque_pixel));
        game.put("particles.txt", lasting_particles());
    }

    // A creature at pixel (100, 200) showing tile `tile`, added to the game.
    object_ref<test_creature> beast(int tile = 0)
    {
        // The tests' numbers for boxes, bursts and hazard cells are worked out from this position
        // and the 32-pixel size; moving it breaks them.
        object_ref<test_creature> c(new test_creature(100, 200));
        // A negative tile leaves parts empty, which gives a creature without a picture. The values
        // after the look are the part's x and y offset, its animation frame and whether it takes
        // tints.
        if (tile >= 0)
            c->parts.push_back(sprite_part{appearance("beast", tile, 0), 0, 0, 0, true});
        game::add_object(c);
        return c;
    }

    // The particles in the game, in list order.
    static std::vector<particle_view> particles()
    {
        // The list also holds the creature and whatever else the test added; view_particle gives
        // nothing for those, so they drop out. List order is kept because the tests compare
        // particles by index.
        std::vector<particle_view> found;
        for (const entity_ref& e : game::state().entities)
            if (auto p = view_particle(*e))
                found.push_back(*p);
        return found;
    }

    static std::vector<std::string> kinds()
    {
        std::vector<std::string> names;
        for (const particle_view& p : particles())
            names.push_back(p.kind);
        return names;
    }

    corvane::test::game_archive game;
};

TEST_F(creature_test, KillsByGoreTypesBurstAtOnce)
{
    struct row {
        int type, splat;
        const char* gore;
    };
    const row rows[] = {{damage_type::physical, 0, "gib"},
                        {damage_type::electrical, 0, "gib"},
                        {damage_type::drowning, 0, "gib"},
                        {-1, 0, "gib"},
                        {damage_type::physical, 1, "acid_gib"}};
    for (const row& r : rows) {
        // The particles of the row before would otherwise be counted among this row's four.
        game::clear_entities();
        object_ref<test_creature> c = beast();
        c->splat = r.splat;
        // No update() follows and is_dead() still answers false, so the death and its particles
        // must come from this call alone.
        c->kill(r.type);
        EXPECT_EQ(c->deaths, 1) << r.type;
        EXPECT_FALSE(c->alive()) << r.type;
        // A fully opaque 32-pixel picture: four 16-pixel squares.
        EXPECT_EQ(kinds(), std::vector<std::string>(4, r.gore)) << r.type;
    }
}

TEST_F(creature_test, TintedDeathsEndAfterThirtyTwoTicks)
{
    struct row {
        int type;
        int mode;
        const char* remains;
    };
    const row rows[] = {{damage_type::fire, 2, "ash"},        {damage_type::cold, 1, "frozen_shard"},
                        {damage_type::light, 4, "white_gib"}, {damage_type::acid, 3, "acid_gib"},
                        {damage_type::gas, 3, "acid_gib"},    {damage_type::dark, 5, "black_gib"}};
    for (const row& r : rows) {
        game::clear_entities();
        object_ref<test_creature> c = beast();
        c->kill(r.type);
        c->dead = true;
        // Updates 1 to 31 must leave the creature alive, unburst and still tinted; the 32nd, after
        // the loop, ends it.
        for (int tick = 1; tick < 32; ++tick) {
            c->update();
            ASSERT_TRUE(c->alive()) << r.type << " tick " << tick;
        }
        EXPECT_EQ(c->deaths, 0);
        EXPECT_TRUE(particles().empty());
        // The part's own flags are 0 and there is no radiance, so the first draw's flags are the
        // colour mode and nothing else.
        EXPECT_EQ(c->part_draws(c->parts, 0, 0).at(0).flags, r.mode) << r.type;
        c->update();
        EXPECT_EQ(c->deaths, 1) << r.type;
        EXPECT_FALSE(c->alive()) << r.type;
        EXPECT_EQ(kinds(), std::vector<std::string>(4, r.remains)) << r.type;
    }
}

TEST_F(creature_test, ColdDeathShattersAWindowOnlyForLargeCreatures)
{
    for (const auto& [w, h, plays] : {std::tuple(64, 64, true), std::tuple(63, 64, false)}) {
        // The sound is recognised by its entry in the cache, so an entry left by the 64 x 64 case
        // would make the 63 x 64 case fail.
        reset_audio_state();
        object_ref<test_creature> c = beast();
        c->w = w;
        c->h = h;
        c->kill(damage_type::cold);
        c->dead = true;
        for (int tick = 0; tick < 32; ++tick)
            c->update();
        EXPECT_FALSE(c->alive());
        EXPECT_EQ(audio_state().sound_cache.count("window"), plays ? 1u : 0u) << w << " x " << h;
    }
    reset_audio_state();
}

TEST_F(creature_test, RadianceBurnsEveryEighthFrame)
{
    object_ref<test_creature> c = beast();
    object_ref<mover> friend_ = add_mover(100, 200);
    object_ref<mover> enemy = add_mover(110, 200);
    // A hundred pixels away, out of reach of the burning, while the enemy at ten pixels is within
    // it.
    object_ref<mover> far = add_mover(200, 200);
    friend_->side = 1;
    enemy->side = 2;
    c->side = 1;
    c->set_radiance(1);
    game::state().frame = 16;
    // With a radiance of 1 this tick still burns, although it ends at 0. The second update below,
    // in the same frame 16, finds 0 and burns nobody.
    c->update();
    EXPECT_EQ(c->radiance(), 0);
    EXPECT_TRUE(friend_->damage.empty());
    EXPECT_EQ(enemy->damage, (std::vector<std::pair<int, int>>{{2, damage_type::fire}}));
    EXPECT_TRUE(far->damage.empty());
    c->update();
    EXPECT_EQ(enemy->damage.size(), 1u);

    // Off the eighth frames nothing burns; alignment 0 burns every side.
    c->side = 0;
    c->set_radiance(5);
    game::state().frame = 17;
    c->update();
    EXPECT_EQ(c->radiance(), 4);
    EXPECT_TRUE(friend_->damage.empty());
    game::state().frame = 24;
    c->update();
    EXPECT_EQ(friend_->damage.size(), 1u);
    EXPECT_EQ(enemy->damage.size(), 2u);

    // The script's "radiance".
    c->set_attribute(qstring("radiance"), value(9));
    EXPECT_EQ(c->call_method(qstring("radiance"), {}).to_int(), 9);
    // Scripts see whole pixels: 100 here, where the C++ x() would give 800.
    EXPECT_EQ(c->call_method(qstring("x"), {}).to_int(), 100);
}

TEST_F(creature_test, HurtShowsBloodBubblesOrATint)
{
    object_ref<test_creature> c = beast();
    c->hurt(damage_type::physical, 3);
    const std::vector<particle_view> blood = particles();
    ASSERT_EQ(blood.size(), 8u);
    // Four straight directions at 32, then four diagonals at 24 on each axis, which is nearly the
    // same speed (about 34). The order is that of emission.
    const int expected[8][2] = {{-32, 0}, {32, 0}, {0, 32}, {0, -32}, {-24, -24}, {24, -24}, {-24, 24}, {24, 24}};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(blood[i].kind, "blood");
        EXPECT_EQ(blood[i].vx, expected[i][0]) << i;
        EXPECT_EQ(blood[i].vy, expected[i][1]) << i;
    }
    std::size_t bubbles = 0;
    for (const entity_ref& e : game::state().entities)
        if (const auto* b = dynamic_cast<const Bubble*>(e.get())) {
            ++bubbles;
            EXPECT_EQ(b->px(), 100);
        }
    EXPECT_EQ(bubbles, 0u);
    c->hurt(damage_type::drowning, 3);
    for (const entity_ref& e : game::state().entities)
        bubbles += dynamic_cast<const Bubble*>(e.get()) != nullptr;
    EXPECT_EQ(bubbles, 1u);
    // Neither physical nor drowning damage starts a tint; their particles are the whole effect.
    EXPECT_EQ(c->effect_countdown(), 0);

    // Five points of electrical damage: colour mode 7 for 20 ticks.
    c->hurt(damage_type::electrical, 5);
    // Four ticks for each point of damage: 5 points give 20, and the 3 points further down give
    // 12.
    EXPECT_EQ(c->effect_countdown(), 20);
    for (int tick = 1; tick < 20; ++tick) {
        c->update();
        ASSERT_EQ(c->part_draws(c->parts, 0, 0).at(0).flags, 7) << tick;
    }
    c->update();
    EXPECT_EQ(c->part_draws(c->parts, 0, 0).at(0).flags, 0);

    // A type outside the table counts down but tints nothing.
    c->hurt(-1, 3);
    EXPECT_EQ(c->effect_countdown(), 12);
    EXPECT_EQ(c->part_draws(c->parts, 0, 0).at(0).flags, 0);
    c->hurt(40, 1);
    EXPECT_EQ(c->part_draws(c->parts, 0, 0).at(0).flags, 0);
}

TEST_F(creature_test, HazardTilesBurnEveryEighthFrame)
{
    // Whatever other tile flags the cell carries, a hazard burns.
    for (const char cell : {'h', 'H'}) {
        // The creature's bottom row (pixels 184..216) ends in row 6 of the map.
        std::vector<std::string> rows(8, "......");
        // Row 6 covers y 192 to 223 and column 3 covers x 96 to 127, so this one cell lies under
        // the lower right of the creature's box.
        rows[6][3] = cell;
        enter_rows(rows);
        object_ref<test_creature> c = beast();
        for (int frame = 0; frame <= 16; ++frame) {
            game::state().frame = frame;
            c->update();
        }
        // Frames 0, 8 and 16 of the seventeen each add one hit of 4. Frame 24 would add a fourth,
        // but by then the creature is dead and takes none.
        EXPECT_EQ(c->damage, (std::vector<std::pair<int, int>>(3, {4, damage_type::fire}))) << cell;
        c->dead = true;
        game::state().frame = 24;
        c->update();
        EXPECT_EQ(c->damage.size(), 3u) << cell;
    }
}

// The particles a burst should make: per square (in the order of emission) its
// size and offset in the box; the test's own engine, seeded as the game's,
// draws y, x and the two speed terms for each.
struct square {
    int size, x, y;
};

void expect_burst(const std::vector<particle_view>& got, const std::vector<entity*>& where,
                  const std::vector<square>& squares, const std::string& name8, const std::string& name16, int speed)
{
    boost::random::mt11213b rng(5489u);
    // Must stop the test on a mismatch, since the loop indexes got and where by the squares
    // expected.
    ASSERT_EQ(got.size(), squares.size());
    for (std::size_t i = 0; i < squares.size(); ++i) {
        const square& s = squares[i];
        // Each square takes exactly four draws, in the order y, x, horizontal speed, vertical
        // speed. They stay separate statements because one draw swapped, added or left out shifts
        // every later value.
        const int ry = int(rng() % std::uint32_t(s.size));
        const int rx = int(rng() % std::uint32_t(s.size));
        const int px = 84 + s.x + rx;
        const int py = 184 + s.y + ry;
        // Speed grows with the distance from the centre, plus a random -16 to 15. At speed 2 a
        // particle at px 87 gets 2 × -13 = -26, so between -42 and -11.
        const int vx = speed * (px - 100) + int(rng() % 32u) - 16;
        const int vy = speed * (py - 200) + int(rng() % 32u) - 16;
        // Only 8-pixel squares use the first name; the 4-pixel ones share the second with the
        // 16-pixel ones.
        EXPECT_EQ(got[i].kind, s.size == 8 ? name8 : name16) << i;
        EXPECT_EQ(where[i]->px(), px) << i;
        EXPECT_EQ(where[i]->py(), py) << i;
        EXPECT_EQ(got[i].vx, vx) << i;
        EXPECT_EQ(got[i].vy, vy) << i;
    }
}

TEST_F(creature_test, BurstFollowsThePictureAndTheRandomEngine)
{
    const auto burst_of = [&](int tile, int speed) {
        game::clear_entities();
        // Starts the random engine from its seed again. Without it the second burst would go on
        // from the draws of the first and no longer match expect_burst's own engine.
        game::reset();
        object_ref<test_creature> c = beast(tile);
        c->burst("shard8", "shard16", speed);
        std::vector<particle_view> got;
        // Plain pointers into the game's entities, good only until the next burst_of clears them;
        // hence each result is checked in a block of its own before the next call.
        std::vector<entity*> where;
        for (const entity_ref& e : game::state().entities)
            if (auto p = view_particle(*e)) {
                EXPECT_EQ(p->owner.get(), c.get());
                got.push_back(*p);
                where.push_back(e.get());
            }
        return std::pair(got, where);
    };
    {
        const auto [got, where] = burst_of(0, 2);
        expect_burst(got, where, {{16, 0, 0}, {16, 16, 0}, {16, 0, 16}, {16, 16, 16}}, "shard8", "shard16", 2);
    }
    {
        // The ring: each 16-pixel square splits into three whole 8-pixel
        // squares and one that splits into 4-pixel squares, three of them whole.
        const auto [got, where] = burst_of(1, 1);
        // Squares go left to right, then top to bottom, and a split square is finished before its
        // neighbour. In the first quarter (8, 8) gives 4-pixel squares at (8, 8), (12, 8) and (8,
        // 12); (12, 12) lies in the hole and is left out. Four quarters of six make 24.
        expect_burst(got, where, {{8, 0, 0},   {8, 8, 0},   {8, 0, 8},   {4, 8, 8},   {4, 12, 8},  {4, 8, 12},
                                  {8, 16, 0},  {8, 24, 0},  {4, 16, 8},  {4, 20, 8},  {4, 20, 12}, {8, 24, 8},
                                  {8, 0, 16},  {4, 8, 16},  {4, 8, 20},  {4, 12, 20}, {8, 0, 24},  {8, 8, 24},
                                  {4, 20, 16}, {4, 16, 20}, {4, 20, 20}, {8, 24, 16}, {8, 16, 24}, {8, 24, 24}},
                     "shard8", "shard16", 1);
    }
    {
        // No picture: nothing at all.
        const auto [got, where] = burst_of(-1, 2);
        EXPECT_TRUE(got.empty());
    }
}

TEST_F(creature_test, WithoutSpritesNothingIsDrawnOrBurst)
{
    object_ref<test_creature> c = beast(-1);
    EXPECT_TRUE(c->part_draws(c->parts, 0, 0).empty());
    EXPECT_FALSE(c->pixel_opaque(100, 200));
    c->kill(damage_type::physical);
    // Having no picture stops the particles, not the death.
    EXPECT_EQ(c->deaths, 1);
    EXPECT_TRUE(particles().empty());
    // The creature's own draw with no parts draws nothing (and needs no context).
    c->draw(draw_context{}, 0, 0);
}

TEST_F(creature_test, PixelOpaqueMirrorsByFacingAndFlags)
{
    // Image 3 is opaque at x < 8, y < 4 of its tile; the box's top-left is (84, 184).
    object_ref<test_creature> c = beast(2);
    struct row {
        bool right;
        int flags;
        int x, y;
        bool expected;
    };
    // Facing left and flag 0x40 each mirror x, so together they cancel: x 115 is 31 in the box and
    // reads column 0 under either one, while under both x 84 does. Flag 0x80 does the same for y.
    // The last two rows are one pixel outside the box.
    const row rows[] = {
        {true, 0, 84, 184, true},     {true, 0, 91, 187, true},    {true, 0, 92, 184, false},
        {true, 0, 84, 188, false},    {false, 0, 115, 184, true},  {false, 0, 84, 184, false},
        {true, 0x40, 115, 184, true}, {true, 0x80, 84, 215, true}, {true, 0x80, 84, 184, false},
        {false, 0x40, 84, 184, true}, {true, 0, 83, 184, false},   {true, 0, 116, 184, false},
    };
    for (const row& r : rows) {
        c->right = r.right;
        c->parts[0].look.set_draw_flags(r.flags);
        EXPECT_EQ(c->pixel_opaque(r.x, r.y), r.expected)
            << "facing right " << r.right << " flags " << r.flags << " at " << r.x << "," << r.y;
    }
}

TEST_F(creature_test, DrawListTintsMirrorsAndGlows)
{
    object_ref<test_creature> c = beast(0);
    c->parts.push_back(sprite_part{appearance("beast", 1, 0x402), 4, 6, 3, false});
    c->set_effect(damage_type::acid, 10);
    c->set_radiance(200);
    std::vector<part_draw> draws = c->part_draws(c->parts, 1000, 2000);
    ASSERT_EQ(draws.size(), 3u);
    // The tintable part in colour mode 3, then its glow 16 pixels up and left.
    EXPECT_EQ(draws[0].part, 0u);
    EXPECT_EQ(draws[0].x, 1000);
    EXPECT_EQ(draws[0].y, 2000);
    EXPECT_EQ(draws[0].flags, 3);
    EXPECT_EQ(draws[1].part, 0u);
    EXPECT_EQ(draws[1].x, 1000 - 4096);
    EXPECT_EQ(draws[1].y, 2000 - 4096);
    EXPECT_EQ(draws[1].flags, 6);
    // Fits twice the radiance, held at 255: 200 would give 400, and the 100 set below gives 200.
    EXPECT_EQ(draws[1].opacity, 255);
    // The untinted part keeps its flags and gets no glow.
    EXPECT_EQ(draws[2].part, 1u);
    EXPECT_EQ(draws[2].x, 1000 + 4 * 256);
    EXPECT_EQ(draws[2].y, 2000 + 6 * 256);
    EXPECT_EQ(draws[2].frame, 3);
    EXPECT_EQ(draws[2].flags, 0x402);

    // Facing left: mirrored within the sprite width (the box's 32 pixels).
    c->right = false;
    c->set_radiance(100);
    draws = c->part_draws(c->parts, 1000, 2000);
    EXPECT_EQ(draws[0].x, 1000 + 256 * (32 - 32 - 0));
    EXPECT_EQ(draws[0].flags, 0x40 | 3);
    EXPECT_EQ(draws[1].opacity, 200);
    // The offset is measured from the other side: 32 - 32 - 4 is -4 pixels, so 1000 - 1024 = -24
    // in units of 1/256 pixel.
    EXPECT_EQ(draws[2].x, 1000 + 256 * (32 - 32 - 4));
    // The part's own 0x402 with the mirror flag 0x40 added; not being tintable, it takes no colour
    // mode even now.
    EXPECT_EQ(draws[2].flags, 0x442);
}

TEST_F(creature_test, SavegameRecordByVersion)
{
    object_ref<test_creature> c(new test_creature(-7, 90));
    c->set_effect(damage_type::fire, 17);
    c->set_radiance(33);
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_object(c.get());
    }
    {
        deserializer in(bytes, "savegame");
        const auto copy = in.read_object_as<test_creature>();
        ASSERT_TRUE(copy);
        // Eighths of a pixel, -7 × 8; a negative position must survive the record too.
        EXPECT_EQ(copy->x(), -56);
        EXPECT_EQ(copy->y(), 720);
        EXPECT_EQ(copy->effect_type(), damage_type::fire);
        EXPECT_EQ(copy->effect_countdown(), 17);
        EXPECT_EQ(copy->radiance(), 33);
    }
    // Older streams, written field by field: before version 6 the entity part
    // alone, before 12 without the radiance.
    for (const auto& [version, fields] : {std::pair(5, 0), std::pair(6, 2), std::pair(11, 2), std::pair(12, 3)}) {
        std::string old;
        {
            serializer out(old, "savegame");
            out.write_size(1);
            out.write_string("test_creature");
            out.write_int(8);
            out.write_int(16);
            out.write_int(-1);
            // In the order of the record: effect type, countdown, radiance. A stream of an older
            // version holds only the first few, as many as fields says.
            const std::int32_t values[] = {damage_type::dark, 5, 40};
            for (int i = 0; i < fields; ++i)
                out.write_int(values[i]);
        }
        // The serializer has put its own version into the header; this overwrites that byte, so
        // the reader takes the stream for an old one. It is done once the serializer's block has
        // ended.
        old[15] = static_cast<char>(version);
        deserializer in(old, "savegame");
        const auto copy = in.read_object_as<test_creature>();
        ASSERT_TRUE(copy) << version;
        // Shows that the reader took exactly the fields of that version; bytes left over would be
        // misread as the start of whatever follows in a real savegame.
        EXPECT_EQ(in.bytes_left(), 0u) << version;
        EXPECT_EQ(copy->px(), 1) << version;
        // Fields that the version lacks must come out as 0, not as leftovers.
        EXPECT_EQ(copy->effect_type(), fields >= 2 ? damage_type::dark : 0) << version;
        EXPECT_EQ(copy->effect_countdown(), fields >= 2 ? 5 : 0) << version;
        EXPECT_EQ(copy->radiance(), fields >= 3 ? 40 : 0) << version;
    }
}

} // namespace
} // namespace corvane::quorvin::test
