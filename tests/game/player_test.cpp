// The heroine's box by chapter and posture, the damage she takes (radiance
// against cold, rings, the resistance potion, sounds, hurt and death), the
// sprite parts she is drawn from, and her savegame record of every stream
// version.

#include "player_test_support.hpp"

#include "engine/entities/particle.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/tile_draw_flags.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/bitmap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <tuple>

namespace corvane::quorvin::test {
namespace {

using P = Player;

// The base fixture fills the archive with item, missile and particle texts; the tileset names that
// the sprite and drawing tests expect come from here. GoogleTest builds a fresh fixture for each
// test, so the constructors' setup runs again before each one.
class player : public player_test {
protected:
    // The base constructor has finished by now, so the archive member exists and the item, input
    // and audio state has been reset before the tilesets go in.
    player() { put_heroine_tilesets(archive); }
};

// The numbers in a row keep 80 - y_offset + height at 128. For chapter 2 standing that is 80 - 8 +
// 56, and for crouched 80 + 16 + 32. A change to one column therefore needs a matching change in
// the other. The half-way postures crouching and rising keep the full height; crouched alone
// shrinks the box.
TEST_F(player, BoxByChapterAndPosture)
{
    struct row {
        int chapter, posture;
        int height, y_offset, sprite_y_offset;
    };
    const row rows[] = {
        {0, P::standing, 48, 0, 16},    {1, P::falling, 48, 0, 16},  {1, P::crouched, 32, -16, -16},
        {1, P::crouching, 48, 0, 16},   {2, P::standing, 56, 8, 16}, {3, P::rising, 56, 8, 16},
        {2, P::crouched, 32, -16, -16},
    };
    // One heroine serves all rows, so her box has to follow the chapter and posture of the moment,
    // not those she was created with.
    Player& p = make_player(100, 80);
    for (const row& r : rows) {
        game::game_flag("chapter") = r.chapter;
        p.posture = r.posture;
        EXPECT_EQ(p.width(), 32) << r.chapter << " " << r.posture;
        EXPECT_EQ(p.height(), r.height) << r.chapter << " " << r.posture;
        EXPECT_EQ(p.y_offset(), r.y_offset) << r.chapter << " " << r.posture;
        EXPECT_EQ(p.sprite_y_offset(), r.sprite_y_offset) << r.chapter << " " << r.posture;
        // The feet stay where they were.
        EXPECT_EQ(p.bottom(), 128) << r.chapter << " " << r.posture;
    }
}

// The rows fit 16 ticks of radiance per point of cold, rounded up in her favour: 20 ticks cover 2
// of 3 points and 1 reaches her life. Radiance is spent when it can pay the full price, 3 * 16 =
// 48, so 100 falls to 52, while 40 and 20 stay as they were.
TEST_F(player, RadianceTakesColdDamage)
{
    struct row {
        int amount, radiance;
        int life_lost, radiance_after;
    };
    const row rows[] = {
        {3, 100, 0, 52}, // 48 ticks of radiance take the whole blow
        {3, 48, 0, 0},   // just enough
        {3, 40, 0, 40},  // 40 ticks take 3 points: nothing left, radiance kept
        {3, 20, 1, 20},  // 20 ticks take 2 points
        {3, 0, 3, 0},    // no radiance
    };
    for (const row& r : rows) {
        // The reset keeps life, radiance and entities of one row out of the next. The heroine has
        // to be fetched again after it, because the old reference belongs to the game that was
        // just cleared.
        game::reset();
        Player& p = make_player(100, 80);
        game::state().life = 30;
        p.set_radiance(r.radiance);
        p.take_damage(r.amount, damage_type::cold);
        EXPECT_EQ(30 - game::state().life, r.life_lost) << r.radiance;
        EXPECT_EQ(p.radiance(), r.radiance_after) << r.radiance;
    }
    // Radiance does nothing against other types.
    Player& p = make_player(100, 80);
    game::state().life = 30;
    p.set_radiance(100);
    p.take_damage(3, damage_type::fire);
    EXPECT_EQ(game::state().life, 27);
    EXPECT_EQ(p.radiance(), 100);
}

// Each protection halves what is left and rounds up, one after the other: 5 becomes 3 with a ring
// or the potion, and 3 becomes 2 with both. Rounding up also means that a blow of 1 still takes 1.
// A ring answers to its own type, so RING_FIRE leaves cold at 5, and with RING_SPEED the potion
// alone brings 7 down to 4.
TEST_F(player, RingsAndTheResistancePotionHalveDamage)
{
    struct row {
        const char* ring;
        bool resistance;
        int type, amount;
        int taken;
    };
    const row rows[] = {
        {"", false, damage_type::fire, 5, 5},
        {"RING_FIRE", false, damage_type::fire, 5, 3},
        {"RING_FIRE", true, damage_type::fire, 5, 2},
        {"", true, damage_type::fire, 5, 3},
        {"RING_FIRE", false, damage_type::cold, 5, 5},
        {"RING_ICE", false, damage_type::cold, 5, 3},
        {"RING_LIGHTNING", false, damage_type::electrical, 4, 2},
        {"RING_LIGHT", false, damage_type::light, 1, 1},
        {"RING_LIGHT", true, damage_type::light, 1, 1},
        {"RING_SPEED", true, damage_type::physical, 7, 4},
        {"", false, damage_type::drowning, 2, 2},
    };
    for (const row& r : rows) {
        game::reset();
        Player& p = make_player(100, 80);
        game::state().life = 30;
        if (*r.ring != '\0')
            wear(r.ring);
        // Written in both cases, so a row without the potion does not depend on what the row
        // before left in the flag.
        game::game_flag("player_resistance") = r.resistance ? 10 : 0;
        p.take_damage(r.amount, r.type);
        EXPECT_EQ(30 - game::state().life, r.taken) << r.ring << " " << r.resistance << " type " << r.type;
        // Reading the sounds also clears them, so a row sees just its own. The comparison is with
        // a whole set: a second sound name would fail it, while the same sound asked for twice
        // would not show.
        EXPECT_EQ(sounds(), std::set<std::string>{r.type == damage_type::drowning ? "bubble" : "thup"});
    }
    // A ring worn on the second hand counts as well.
    Player& p = make_player(100, 80);
    game::state().life = 30;
    // The order matters: the ring worn first moves to the second hand when the next one is put on.
    // The assertion below makes sure of that, since otherwise the blow would merely test the first
    // hand again.
    wear("RING_FIRE");
    wear("RING_SPEED");
    ASSERT_EQ(carried().second_ring(), item_index("RING_FIRE"));
    p.take_damage(5, damage_type::fire);
    EXPECT_EQ(game::state().life, 27);
}

TEST_F(player, HurtAndKilledByType)
{
    // A blow that leaves life: the creature's hurt effect.
    Player& p = make_player(100, 80);
    // Life runs through the following blows as 30, 25, 23 and 0, so the amounts depend on each
    // other.
    game::state().life = 30;
    p.take_damage(5, damage_type::electrical);
    EXPECT_EQ(game::state().life, 25);
    EXPECT_EQ(p.effect_type(), damage_type::electrical);
    EXPECT_EQ(p.effect_countdown(), 20);
    p.take_damage(2, damage_type::physical);
    // The count covers the whole entity list, so 8 is the total after both blows, the electrical
    // and the physical one.
    int blood = 0;
    for (const entity_ref& e : game::state().entities)
        if (const auto v = view_particle(*e); v && v->kind == "blood")
            ++blood;
    EXPECT_EQ(blood, 8);

    // A lethal blow of fire: life 0, the 32 tinted ticks, the spell forgotten.
    p.cast_phase = P::charged;
    // The spell fields get nonzero values before the lethal blow; with fields that were zero
    // anyway, the check that death clears them would prove nothing.
    p.spell_kind = P::dark_bolt;
    p.cast_ticks = 12;
    p.charge_limit = 3;
    p.beam_length = 40;
    // Exactly the 23 points she has left, which is the edge where life reaches 0 without an
    // excess.
    p.take_damage(23, damage_type::fire);
    EXPECT_EQ(game::state().life, 0);
    // is_dead() and alive() answer different questions. After lethal fire she is dead and can't be
    // damaged, yet still alive() as an entity while the effect counts down; after the lethal
    // physical blow further down, alive() is false at once.
    EXPECT_TRUE(p.is_dead());
    EXPECT_FALSE(p.can_be_damaged(damage_type::fire));
    EXPECT_TRUE(p.alive());
    EXPECT_EQ(p.effect_type(), damage_type::fire);
    EXPECT_EQ(p.effect_countdown(), 32);
    EXPECT_EQ(std::tie(p.cast_phase, p.spell_kind, p.cast_ticks, p.charge_limit, p.beam_length),
              std::make_tuple(0, 0, 0, 0, 0));
    // Dead, she takes nothing more.
    sounds();
    // The sounds were emptied just before, so an empty set afterwards speaks for this blow alone.
    // The countdown still at 32 shows that hitting a dead heroine does not disturb the effect that
    // is running.
    p.take_damage(5, damage_type::physical);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(p.effect_countdown(), 32);

    // A lethal physical blow: gore at once, and gone.
    game::reset();
    // A new heroine under a new name: p belongs to the game before the reset and must not be used
    // from here on.
    Player& q = make_player(100, 80);
    game::state().life = 4;
    q.take_damage(4, damage_type::physical);
    EXPECT_EQ(game::state().life, 0);
    EXPECT_FALSE(q.alive());
    int gibs = 0;
    for (const entity_ref& e : game::state().entities)
        if (const auto v = view_particle(*e); v && v->kind == "gib")
            ++gibs;
    // The number of pieces is left open; the test asks just that the gore appears in the same call
    // that takes her life.
    EXPECT_GT(gibs, 0);
}

// Chapters 0 and 1 draw from the young_tavia tilesets, 2 and 3 from the vale_tavia ones. The two
// tables differ in more than the name: the same jump with aim 2 at casting tick 9 gives tile 10 in
// chapter 1 and 11 in chapter 2. Crouched, crouching and rising share the crouch tileset, and
// entering_door borrows the stand one.
TEST_F(player, BodyTileByChapterPostureAimAndPose)
{
    struct row {
        int chapter, posture, aim, cast_phase, cast_ticks;
        const char* tileset;
        int tile;
    };
    const row rows[] = {
        {0, P::standing, 0, P::idle, 0, "young_tavia_stand", 8},
        {1, P::standing, 1, P::charging, 0, "young_tavia_stand", 5},
        {1, P::standing, 2, P::casting, 3, "young_tavia_stand", 2},
        {1, P::standing, 3, P::casting, 4, "young_tavia_stand", 3},
        {1, P::standing, 0, P::recovering, 4, "young_tavia_stand", 8},
        {1, P::walking, 1, P::casting, 9, "young_tavia_walk", 5},
        {1, P::walking_down, 0, P::idle, 0, "young_tavia_down", 0},
        {1, P::walking_up, 1, P::charged, 0, "young_tavia_up", 4},
        {1, P::jumping, 2, P::casting, 9, "young_tavia_jump", 10},
        {2, P::jumping, 2, P::casting, 9, "vale_tavia_jump", 11},
        {2, P::falling, 2, P::charging, 0, "vale_tavia_fall", 9},
        {0, P::entering_door, 1, P::idle, 0, "young_tavia_stand", 4},
        {2, P::entering_door, 2, P::charged, 0, "vale_tavia_stand", 1},
        {1, P::crouched, 0, P::casting, 0, "young_tavia_crouch", 2},
        {2, P::crouched, 1, P::casting, 5, "vale_tavia_crouch", 7},
        {0, P::rising, 2, P::idle, 0, "young_tavia_crouch", 6},
        {2, P::rising, 0, P::charging, 0, "vale_tavia_crouch", 5},
        {1, P::crouching, 0, P::casting, 3, "young_tavia_crouch", 5},
        {3, P::crouching, 1, P::idle, 0, "vale_tavia_crouch", 1},
        {1, P::landing, 1, P::charging, 0, "young_tavia_land", 4},
        {2, P::landing, 2, P::idle, 0, "vale_tavia_land", 0},
    };
    // A row sets all the inputs it lists, so the shared heroine carries none of them over and rows
    // can be added or reordered freely.
    Player& p = make_player(100, 80);
    for (const row& r : rows) {
        game::game_flag("chapter") = r.chapter;
        p.posture = r.posture;
        p.aim = r.aim;
        p.cast_phase = r.cast_phase;
        p.cast_ticks = r.cast_ticks;
        const std::vector<sprite_part> parts = p.sprites();
        // Stops the test before parts[0] is read, as indexing an empty vector is undefined. The
        // body comes first in the list; a spell's glow may follow it.
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts[0].look.tileset_name(), r.tileset) << r.chapter << " " << r.posture << " " << r.aim;
        EXPECT_EQ(parts[0].look.tile_index(), r.tile) << r.chapter << " " << r.posture << " " << r.aim;
    }
}

TEST_F(player, BodyOffsetsFramesAndFlags)
{
    Player& p = make_player(100, 80);
    // The game frame 77 and the posture's 5 ticks differ on purpose, so the expected frame tells
    // which clock a posture runs on. Rising and crouching follow their own ticks, so their
    // animation starts with the posture; standing, crouched and landing follow the game frame.
    game::state().frame = 77;
    struct row {
        int posture;
        int y_offset, frame;
    };
    for (const row& r : {row{P::standing, 0, 77}, row{P::crouched, -32, 77}, row{P::rising, 0, 5},
                         row{P::crouching, 0, 5}, row{P::landing, 0, 77}}) {
        p.posture = r.posture;
        p.posture_ticks = 5;
        // Taken as a copy, because sprites() returns a temporary vector and a reference into it
        // would dangle after this statement.
        const sprite_part body = p.sprites().at(0);
        EXPECT_EQ(body.x_offset, 0) << r.posture;
        EXPECT_EQ(body.y_offset, r.y_offset) << r.posture;
        EXPECT_EQ(body.frame, r.frame) << r.posture;
        EXPECT_TRUE(body.tintable);
    }
    p.posture = P::standing;
    // The two effects combine instead of one replacing the other: 0x400 for stealth and 7 for
    // power together give 0x407.
    for (const auto& [stealth, power, flags] :
         {std::tuple(0, 0, 0), std::tuple(3, 0, 0x400), std::tuple(0, 3, 7), std::tuple(3, 3, 0x407)}) {
        game::game_flag("player_stealth") = stealth;
        game::game_flag("player_power") = power;
        EXPECT_EQ(p.sprites().at(0).look.draw_flags(), flags) << stealth << " " << power;
    }
}

// The element picks the tileset, so frost and cold_blast share ice_magic, while the spell picks
// the tile: charging shows tile 0 for the spells listed, and charged shows 1 for frost and
// dark_bolt but 2 for the others. While casting, the glow lasts through tick 4 and is gone at tick
// 5.
TEST_F(player, HandGlowBySpellAndPhase)
{
    struct row {
        int kind, phase, ticks;
        const char* tileset; // nullptr: no glow
        int tile;
    };
    const row rows[] = {
        {P::frost, P::charging, 3, "ice_magic", 0},
        {P::frost, P::charged, 3, "ice_magic", 1},
        {P::frost, P::casting, 4, "ice_magic", 1},
        {P::frost, P::casting, 5, nullptr, 0},
        {P::frost, P::recovering, 0, nullptr, 0},
        {P::frost, P::idle, 0, nullptr, 0},
        {P::spark, P::charged, 3, "electric_magic", 2},
        {P::flame, P::charging, 3, "fire_magic", 0},
        {P::flame, P::casting, 1, "fire_magic", 2},
        {P::cold_blast, P::charged, 3, "ice_magic", 2},
        {P::lightning_ball, P::charging, 3, "electric_magic", 0},
        {P::flame_beam, P::charged, 3, "fire_magic", 2},
        {P::dark_bolt, P::charging, 3, "shadow_magic", 0},
        {P::dark_bolt, P::charged, 3, "shadow_magic", 1},
    };
    Player& p = make_player(100, 80);
    for (const row& r : rows) {
        p.spell_kind = r.kind;
        p.cast_phase = r.phase;
        p.cast_ticks = r.ticks;
        const std::vector<sprite_part> parts = p.sprites();
        if (r.tileset == nullptr) {
            // One part means the body alone; there is no glow to look at, hence the jump to the
            // next row.
            EXPECT_EQ(parts.size(), 1u) << r.kind << " " << r.phase << " " << r.ticks;
            continue;
        }
        ASSERT_EQ(parts.size(), 2u) << r.kind << " " << r.phase;
        const sprite_part& glow = parts[1];
        EXPECT_EQ(glow.look.tileset_name(), r.tileset) << r.kind << " " << r.phase;
        EXPECT_EQ(glow.look.tile_index(), r.tile) << r.kind << " " << r.phase;
        EXPECT_EQ(glow.look.draw_flags(), 0);
        EXPECT_EQ(glow.frame, r.ticks);
        EXPECT_FALSE(glow.tintable);
    }
    // Centred on the hand: young standing (17, 49); casting early (31, 43);
    // crouched (28, 53) with the body's 32 pixels up.
    p.spell_kind = P::frost;
    // A glow tile is 32 pixels square, so its offset is the hand's position less 16 each way: (17,
    // 49) gives (1, 33) and (31, 43) gives (15, 27). Crouched, the 32 pixels of the raised body
    // come off as well: 28 - 16 = 12 and 53 - 16 - 32 = 5.
    for (const auto& [posture, phase, x, y] :
         {std::tuple(P::standing, P::charging, 1, 33), std::tuple(P::standing, P::casting, 15, 27),
          std::tuple(P::crouched, P::charged, 12, 5)}) {
        p.posture = posture;
        p.cast_phase = phase;
        // Zero keeps the casting case within the early ticks, where the glow still shows; from
        // tick 5 on, at(1) would throw.
        p.cast_ticks = 0;
        const sprite_part glow = p.sprites().at(1);
        EXPECT_EQ(glow.x_offset, x) << posture << " " << phase;
        EXPECT_EQ(glow.y_offset, y) << posture << " " << phase;
    }
}

TEST_F(player, TheQuickSelectGridIsDrawnOverHer)
{
    // Item tile k all corvane::test::colour(k); the body's colour elsewhere.
    archive.put("tilesets/items.quorvin_tileset", corvane::test::tileset_bytes(12, 16, 16, false));
    constexpr std::uint32_t background = 0x00010203;
    mirrorpane::bitmap canvas(640, 480);
    const auto clear = [&] {
        for (int y = 0; y < 480; ++y)
            std::fill_n(canvas.row_for_write(y), 640, background);
    };
    clear();
    point_render_contexts_at(canvas);
    const auto at = [&](int x, int y) { return canvas.pixel({x, y}); };

    Player& p = make_player(200, 200);
    give("ICE_MAGIC");
    give("ELECTRICAL_MAGIC");
    give("FIRE_MAGIC");
    // The spell is already carried, so wear() just equips it and does not add a second one. That
    // leaves one equipped and two merely owned spells, the two kinds of icon told apart below.
    wear("FIRE_MAGIC");
    set_action_source(input_action::select, 1, true);
    // Drawn with the global flags off (no greyscale), which come back after.
    const int saved = exchange_global_draw_flags(draw_monochrome);
    // draw() takes positions in 1/256 of a pixel, so 100 * 256 puts the sprite at pixel 100. The
    // flag set just before must still be in force after the call, which shows that draw() hands
    // back the flags it found.
    p.draw(draw_context{}, 100 * 256, 100 * 256);
    EXPECT_EQ(global_draw_flags(), draw_monochrome);
    restore_global_draw_flags(saved);

    // The sprite's top-left at (100, 100): columns at 92, 124, 156, rows at 76,
    // 108, 140; 16-pixel icons, looked at in their middle.
    const std::uint32_t ice = corvane::test::colour(0), spark = corvane::test::colour(1);
    const std::uint32_t fire = corvane::test::colour(2);
    // The points sampled for the icons lie outside the opaque part of the body, which covers x 116
    // to 147 and y 116 to 163 here. That is why the half-opaque icons can be compared with a blend
    // against the plain background.
    EXPECT_EQ(at(164, 116), fire) << "equipped: opaque";
    for (const auto& [x, y, c] : {std::tuple(100, 116, ice), std::tuple(132, 84, spark)}) {
        EXPECT_NE(at(x, y), c) << x << " " << y << ": half opaque";
        EXPECT_NE(at(x, y), background) << x << " " << y;
        // Halfway between the icon and the background, channel by channel.
        for (const int shift : {0, 8, 16}) {
            // A shift binds tighter than &, so this takes one channel at a time. A channel of 200
            // over a background of 3 gives 101, and the tolerance of 2 leaves room for rounding in
            // the blend.
            const int mid = ((c >> shift & 0xFF) + (background >> shift & 0xFF)) / 2;
            EXPECT_NEAR(int(at(x, y) >> shift & 0xFF), mid, 2) << x << " " << y;
        }
    }
    // Not owned: the body shows where the shadow spell would be.
    EXPECT_EQ(at(132, 148), 0x00804020u);
    // This point lies just beyond the corner of the middle cell, which ends at (139, 123), so the
    // body shows. The next one is the grid's own top-left corner, where no icon is drawn.
    EXPECT_EQ(at(140, 124), 0x00804020u);
    EXPECT_EQ(at(92, 76), background);

    // Without select, or while a spell charges, no grid.
    for (const bool select : {false, true}) {
        // The canvas still holds the grid from the earlier drawing and has to be wiped, or the old
        // icons would be found again.
        clear();
        set_action_source(input_action::select, 1, select);
        // Each pass keeps one of the two reasons for hiding the grid: first idle without select,
        // then select held while charging. In the second pass the hand's glow is drawn, but it
        // starts at (101, 133) and misses both sampled points.
        p.cast_phase = select ? P::charging : P::idle;
        p.spell_kind = P::frost;
        p.draw(draw_context{}, 100 * 256, 100 * 256);
        EXPECT_EQ(at(164, 116), background) << select;
        EXPECT_EQ(at(100, 116), background) << select;
    }
}

TEST_F(player, SavegameRecordByVersion)
{
    // Positions are stored in eighths of a pixel, so -7 and 90 come back as -56 and 720. The
    // direction 6 given here is the facing expected in the copy.
    Player& p = make_player(-7, 90, 6);
    p.set_effect(damage_type::cold, 9);
    p.set_radiance(21);
    // The values are nearly all different, so two fields swapped between writing and reading would
    // show up.
    std::tie(p.speed_x, p.speed_y, p.posture, p.posture_ticks, p.spell_kind, p.charge_limit, p.beam_length,
             p.underwater_ticks, p.cast_ticks, p.cast_phase, p.aim) =
        std::make_tuple(-17, 33, 10, 4, 5, 2, 167, 31, 12, 3, 2);
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_object(&p);
    }
    {
        deserializer in(bytes, "savegame");
        const auto copy = in.read_object_as<Player>();
        ASSERT_TRUE(copy);
        // Nothing may remain unread: a field written but not read back would leave its bytes
        // behind for whatever comes next in a stream.
        EXPECT_EQ(in.bytes_left(), 0u);
        EXPECT_EQ(copy->x(), -56);
        EXPECT_EQ(copy->y(), 720);
        EXPECT_EQ(copy->effect_type(), damage_type::cold);
        EXPECT_EQ(copy->radiance(), 21);
        EXPECT_EQ(std::tie(copy->speed_x, copy->speed_y, copy->posture, copy->posture_ticks, copy->facing,
                           copy->spell_kind, copy->charge_limit, copy->beam_length, copy->underwater_ticks,
                           copy->cast_ticks, copy->cast_phase, copy->aim),
                  std::make_tuple(-17, 33, 10, 4, 6, 5, 2, 167, 31, 12, 3, 2));
    }

    // Older streams, written field by field. Up to version 9 without charge
    // limit and beam length, up to 3 without aim, up to 2 without cast phase
    // (posture then reset to standing too).
    const auto old_stream = [](int version, std::int32_t posture, std::int32_t aim, std::int32_t kind) {
        std::string old;
        {
            serializer out(old, "savegame");
            out.write_size(1);
            out.write_string("player");
            for (const std::int32_t v : {800, 640, -1}) // entity
                out.write_int(v);
            // The comma joins both writes into one statement, so both depend on the version. The
            // pair enters the creature's part with version 6, and one more value with version 12.
            if (version > 5)
                out.write_int(damage_type::fire), out.write_int(6);
            if (version > 11)
                out.write_int(15);
            for (const std::int32_t v : {5, -6, posture, 7, 2, kind}) // speeds, posture, ticks, facing, kind
                out.write_int(v);
            if (version > 9)
                out.write_int(3), out.write_int(99);
            out.write_int(20); // underwater ticks
            out.write_int(11); // cast ticks
            if (version > 2)
                out.write_int(2);
            if (version > 3)
                out.write_int(aim);
        }
        // The serializer writes its own version, so the older number is patched in afterwards.
        // This relies on the version's byte being at index 15 of the stream and on the number
        // fitting into one byte; a change to the header has to be followed here.
        old[15] = static_cast<char>(version);
        return old;
    };
    struct row {
        int version;
        int posture, cast_phase, aim, charge_limit, beam_length;
    };
    // The versions lie on both sides of the steps: 10 and 9 for charge limit and beam length, 4
    // and 3 for aim, 3 and 2 for cast phase. Fields a stream lacks come out as 0, and in versions
    // 2 and 1 so does the posture, although 7 was written.
    for (const row& r : {row{20, 7, 2, 1, 3, 99}, row{10, 7, 2, 1, 3, 99}, row{9, 7, 2, 1, 0, 0}, row{4, 7, 2, 1, 0, 0},
                         row{3, 7, 2, 0, 0, 0}, row{2, 0, 0, 0, 0, 0}, row{1, 0, 0, 0, 0, 0}}) {
        const std::string old = old_stream(r.version, 7, 1, P::flame);
        deserializer in(old, "savegame");
        const auto copy = in.read_object_as<Player>();
        ASSERT_TRUE(copy) << r.version;
        EXPECT_EQ(in.bytes_left(), 0u) << r.version;
        // The kind was written as P::flame and is expected as a plain 2. Renumbering the spell
        // kinds would break saved games, and this comparison would fail.
        EXPECT_EQ(std::tie(copy->speed_x, copy->speed_y, copy->posture_ticks, copy->facing, copy->spell_kind,
                           copy->underwater_ticks, copy->cast_ticks),
                  std::make_tuple(5, -6, 7, 2, 2, 20, 11))
            << r.version;
        EXPECT_EQ(std::tie(copy->posture, copy->cast_phase, copy->aim, copy->charge_limit, copy->beam_length),
                  std::tie(r.posture, r.cast_phase, r.aim, r.charge_limit, r.beam_length))
            << r.version;
    }

    // The fields that pick table entries are checked: a bad one fails the load.
    struct bad {
        std::int32_t posture, aim, kind;
        const char* message;
    };
    // Posture 11 is one past the 10 that loaded in the round trip above. The lowest kind tried is
    // -2, so these rows say nothing about -1.
    for (const bad& b :
         {bad{11, 0, 0, "player posture out of range"}, bad{-1, 0, 0, "player posture out of range"},
          bad{0, 4, 0, "player aim out of range"}, bad{0, -1, 0, "player aim out of range"},
          bad{0, 0, 7, "player spell kind out of range"}, bad{0, 0, -2, "player spell kind out of range"}}) {
        const std::string old = old_stream(20, b.posture, b.aim, b.kind);
        deserializer in(old, "savegame");
        try {
            in.read_object();
            // Reached when the load went through, which is the failure here. An exception of
            // another type is not caught below and fails the test as well.
            ADD_FAILURE() << "read " << b.message;
        } catch (const deserializer::error& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
    // Version 2 streams never hold a posture: the one read is dropped unchecked.
    const std::string old = old_stream(2, 99, 0, 0);
    deserializer in(old, "savegame");
    // In a version 20 stream a posture of 99 would be refused, so reading 0 here shows that the
    // check is skipped along with the value.
    EXPECT_EQ(in.read_object_as<Player>()->posture, 0);
}

// The heroine's version-20 record with the given fields after the creature
// part: speed_x, speed_y, posture, posture_ticks, facing, spell_kind,
// charge_limit, beam_length, underwater_ticks, cast_ticks, cast_phase, aim.
std::string player_record(const std::array<std::int32_t, 12>& fields)
{
    // Unlike old_stream, this leaves the version as the serializer writes it and includes all
    // fields. The position in the array is the field number used by the table of the next test, so
    // the order must stay that of the record.
    std::string bytes;
    serializer out(bytes, "savegame");
    out.write_size(1);
    out.write_string("player");
    for (const std::int32_t v : {800, 640, -1, 0, 0, 0}) // entity, creature
        out.write_int(v);
    for (const std::int32_t v : fields)
        out.write_int(v);
    return bytes;
}

TEST_F(player, SavegameValuesBeyondWhatTheGameMakesFailTheLoad)
{
    // A speed is walked one unit at a time (INT_MAX: a first tick of half an
    // hour), the beam is drawn in parts of 16 pixels (INT_MAX: gigabytes), and
    // ticks count up from 0: each within what the game makes (56 units a tick
    // sideways at most, 70 rising, 128 falling; ten charge levels; 32 ticks
    // under water). The edges of each range still load.
    constexpr std::array<std::int32_t, 12> good = {0, 0, P::standing, 0, 2, P::frost, 0, 0, 0, 0, P::idle, 0};
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    struct row {
        std::size_t field;
        std::int32_t value;
        const char* message; // empty: loads
    };
    // The limits need not be symmetrical: upward speed ends at -70, downward at 128. The longest
    // beam, 5152, is 322 parts of 16 pixels. For posture ticks the rows fix no exact upper limit,
    // just that 1 << 30 loads and the largest value does not.
    const row rows[] = {
        {0, most, "player speed out of range"},
        {0, -57, "player speed out of range"},
        {0, -56, ""},
        {0, 57, "player speed out of range"},
        {0, 56, ""},
        {1, least, "player speed out of range"},
        {1, -71, "player speed out of range"},
        {1, -70, ""},
        {1, 128, ""},
        {1, 129, "player speed out of range"},
        {3, -1, "player posture ticks out of range"},
        {3, most, "player posture ticks out of range"},
        {3, 1 << 30, ""},
        {4, 0, "player facing out of range"},
        {4, 3, "player facing out of range"},
        {4, 6, ""},
        {6, 10, ""},
        {6, 11, "player charge limit out of range"},
        {6, -1, "player charge limit out of range"},
        {7, most, "player beam length out of range"},
        {7, -1, "player beam length out of range"},
        {7, 5152, ""},
        {7, 5153, "player beam length out of range"},
        {8, -5, "player underwater ticks out of range"},
        {8, 32, ""},
        {8, 33, "player underwater ticks out of range"},
        {9, most, "player cast ticks out of range"},
        {10, 5, "player cast phase out of range"},
        {10, -1, "player cast phase out of range"},
        {10, P::recovering, ""},
    };
    for (const row& r : rows) {
        std::array<std::int32_t, 12> fields = good;
        fields[r.field] = r.value;
        const std::string bytes = player_record(fields);
        deserializer in(bytes, "savegame");
        // Stays empty when the load succeeds, which matches the empty message of the rows that
        // must load, so one comparison serves both outcomes.
        std::string error;
        try {
            in.read_object();
        } catch (const deserializer::error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, r.message) << "field " << r.field << " = " << r.value;
    }
}

TEST_F(player, BubbleSavegameRecordIsTheEntityPart)
{
    // Given in pixels and stored in eighths: 12 becomes 96 and -40 becomes -320 in the record
    // below. The third value is written as it is.
    object_ref<Bubble> b(new Bubble(12, -40, -1));
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_object(b.get());
    }
    std::string expected;
    {
        serializer out(expected, "savegame");
        out.write_size(1);
        out.write_string("bubble");
        for (const std::int32_t v : {96, -320, -1})
            out.write_int(v);
    }
    // Comparing whole streams also proves that a bubble adds no fields of its own after the three
    // of the entity.
    EXPECT_EQ(bytes, expected);
    deserializer in(bytes, "savegame");
    const auto copy = in.read_object_as<Bubble>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->px(), 12);
    EXPECT_EQ(copy->py(), -40);
    // Layer and size are not in the record, so the copy can have them just from its class.
    EXPECT_EQ(std::tuple(copy->z_order(), copy->width(), copy->height()), std::tuple(24, 8, 8));
}

} // namespace
} // namespace corvane::quorvin::test
