// The entity base: drawing between ticks, pixel and tile positions, level flags,
// script attributes and methods, the savegame record and a failing draw.

#include "engine/entities/entity.hpp"

#include "log_capture.hpp"
#include "world_test_support.hpp"

#include "engine/entities/speech_bubble.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/string_object.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {

// A registered kind for the savegame round trip.
class saved_entity : public recording_entity {
public:
    saved_entity(int px, int py, int flag_id) : recording_entity(px, py, flag_id) {}
    // Writes the base entity's record first and then extra; read_fields takes them back in the
    // same order, so a field added to one must be added at the same place in the other.
    void serialize(serializer& out) const override
    {
        entity::serialize(out);
        out.write_int(extra);
    }
    void read_fields(deserializer& in)
    {
        entity::read_fields(in);
        extra = in.read_int();
    }
    std::int32_t extra = 0;

private:
    // Builds the blank object that deserialize_object fills through read_fields; it is private, so
    // the friend declaration below is what lets that function reach it.
    saved_entity() : recording_entity(0, 0) {}
    friend object_ref<object> deserialize_object<saved_entity>(deserializer&);
};

} // namespace corvane::quorvin::test

QUORVIN_REGISTER_CLASS(corvane::quorvin::test::saved_entity, "test_saved_entity");

namespace corvane::quorvin::test {
namespace {

using entity_test = world_test;

// The drawing position of an entity with sprite offsets 0 for a move from
// (px0, py0) to (px1, py1) in 1/8 pixel, drawn at fraction f.
std::pair<int, int> drawn_at(int fine_x0, int fine_x1, int fraction)
{
    // Only x is varied; y stays at 0, so the tests look at the first of the pair.
    recording_entity e(0, 0);
    e.x_off = e.y_off = 0;
    e.set_fine_x(fine_x0);
    // Stands between the two moves so that fine_x0 becomes the previous position and fine_x1 the
    // current one; without it there would be no move to interpolate.
    e.preupdate();
    e.set_fine_x(fine_x1);
    draw_context dc;
    dc.tick_fraction = fraction;
    e.draw_subpixel(dc);
    return {e.drawn_x, e.drawn_y};
}

TEST_F(entity_test, DrawSubpixelInterpolatesAndRoundsStillEntities)
{
    struct row {
        int from, to, fraction, expected;
    };
    // Positions are in 1/8 pixel and results in 1/256 pixel. A still 12 is 1.5 pixels and goes to
    // 2, 11 is 1.375 and goes to 1, -5 is -0.625 and goes to -1. A moving entity is not rounded: 0
    // to 80 at 128 gives 80 * 128 / 8 = 1280, which is 5 * 256, and 3 to 4 at 256 ends on the half
    // pixel 128.
    const row rows[] = {
        // Standing still: the nearest whole pixel.
        {12, 12, 0, 2 * 256},
        {11, 11, 0, 1 * 256},
        {12, 12, 200, 2 * 256},
        {-5, -5, 0, -1 * 256},
        // Moving 10 pixels: previous · 32 + the fraction of the move.
        {0, 80, 0, 0},
        {0, 80, 128, 5 * 256},
        {0, 80, 256, 10 * 256},
        {80, 0, 128, 5 * 256},
        {3, 4, 256, 128},
    };
    for (const row& r : rows)
        EXPECT_EQ(drawn_at(r.from, r.to, r.fraction).first, r.expected)
            << r.from << " -> " << r.to << " at " << r.fraction;
}

TEST_F(entity_test, DrawSubpixelSubtractsTheSpriteOffset)
{
    recording_entity e(100, 50); // offsets 16, 16
    e.draw_subpixel(draw_context{});
    EXPECT_EQ(e.drawn_x, (100 - 16) * 256);
    EXPECT_EQ(e.drawn_y, (50 - 16) * 256);
    // draw_x gives the entity's own position, without the sprite offset that draw_subpixel takes
    // off.
    EXPECT_EQ(e.draw_x(draw_context{}), 100 * 256);
}

TEST_F(entity_test, NegativePositionsRoundDownToPixelsTruncateToTiles)
{
    struct row {
        int fine, pixel, tile;
    };
    // The tile comes from the pixel already rounded down, not from the fine position: -249 is
    // pixel -32 and so tile -1, though -249 / 256 would truncate to 0. Pixels -31 to -1 truncate
    // to tile 0.
    const row rows[] = {{-1, -1, 0}, {-8, -1, 0},  {-9, -2, 0},  {-255, -32, -1}, {-256, -32, -1},
                        {0, 0, 0},   {255, 31, 0}, {256, 32, 1}, {-249, -32, -1}, {-248, -31, 0}};
    for (const row& r : rows) {
        recording_entity e(0, 0);
        e.set_fine_x(r.fine);
        e.set_fine_y(r.fine);
        EXPECT_EQ(e.px(), r.pixel) << r.fine;
        EXPECT_EQ(e.py(), r.pixel) << r.fine;
        EXPECT_EQ(e.tile_x(), r.tile) << r.fine;
    }
}

TEST_F(entity_test, PixelPositionsSaturate)
{
    recording_entity e(0, 0);
    // 300000000 pixels are 2400000000 eighths, more than a 32-bit int holds, so the result stops
    // at the limit instead of wrapping.
    e.set_x(300000000);
    e.set_y(-300000000);
    EXPECT_EQ(e.x(), 2147483647);
    EXPECT_EQ(e.y(), -2147483647 - 1);
    recording_entity far(400000000, 0);
    EXPECT_EQ(far.x(), 2147483647);
    // The constructor limits the previous position too, so a new entity starts without a move.
    EXPECT_EQ(far.prev_x(), 2147483647);
}

TEST_F(entity_test, LevelFlagRules)
{
    game::state().current_level_name = "cavern/hollow";
    {
        object_ref<recording_entity> e(new recording_entity(0, 0, 40));
        EXPECT_TRUE(game::level_flag(40));
        EXPECT_TRUE(e->flag());
        // Dying ends the entity but keeps its level flag raised; deactivate is what clears the
        // flag.
        e->die();
        EXPECT_FALSE(e->alive());
        EXPECT_TRUE(game::level_flag(40));
        e->deactivate();
        EXPECT_FALSE(game::level_flag(40));
    }
    {
        object_ref<recording_entity> e(new recording_entity(0, 0, 41));
        e->deactivate();
        EXPECT_FALSE(e->alive());
        EXPECT_FALSE(game::level_flag(41));
        // Giving a new id raises that id's flag, even on an entity that is no longer alive.
        e->set_flag_id(42);
        EXPECT_TRUE(game::level_flag(42));
        e->set_flag(false);
        EXPECT_FALSE(game::level_flag(42));
    }
    {
        // With id -1 there is no flag to raise: set_flag changes nothing and no entry for the
        // level is left behind.
        object_ref<recording_entity> e(new recording_entity(0, 0, -1));
        e->set_flag(true);
        e->deactivate();
        EXPECT_FALSE(e->flag());
        EXPECT_EQ(game::state().level_flags.count("cavern/hollow"), 0u);
    }
}

TEST_F(entity_test, ScriptMethodsAndAttributes)
{
    game::state().current_level_name = "cavern/hollow";
    object_ref<recording_entity> e(new recording_entity(100, 50, 7));
    e->w = 20;
    e->h = 40;
    e->x_off = 5;
    e->y_off = 30;
    const auto call = [&](const char* name) { return e->call_method(qstring(name), {}); };
    struct row {
        const char* method;
        int result;
    };
    // The box starts at the position less the offset: left is 100 - 5 = 95 and right 95 + 20 =
    // 115, top is 50 - 30 = 20 and bottom 20 + 40 = 60.
    const row rows[] = {{"x", 100},     {"y", 50},      {"left", 95}, {"right", 115},  {"top", 20},
                        {"bottom", 60}, {"flag_id", 7}, {"flag", 1},  {"alignment", 0}};
    for (const row& r : rows)
        EXPECT_EQ(call(r.method).to_int(), r.result) << r.method;
    EXPECT_EQ(call("class_name").to_string(), "");

    // Scripts set whole pixels, stored as eighths: -3 becomes -24. The previous position stays at
    // 100 * 8 = 800.
    e->set_attribute(qstring("x"), value(-3));
    e->set_attribute(qstring("y"), value(9));
    EXPECT_EQ(e->x(), -24);
    EXPECT_EQ(e->y(), 72);
    EXPECT_EQ(e->prev_x(), 800);
    e->set_attribute(qstring("flag"), value(0));
    EXPECT_EQ(call("flag").to_int(), 0);
    e->set_attribute(qstring("flag"), value("any object counts as true"));
    EXPECT_EQ(call("flag").to_int(), 1);
    e->set_attribute(qstring("flag_id"), value(8));
    EXPECT_TRUE(game::level_flag(8));

    call("die");
    EXPECT_FALSE(e->alive());
    EXPECT_TRUE(game::level_flag(8));
    call("deactivate");
    EXPECT_FALSE(game::level_flag(8));

    EXPECT_THROW(call("fly"), scripting_error);
    EXPECT_THROW(e->set_attribute(qstring("speed"), value(1)), scripting_error);
}

TEST_F(entity_test, SpeakWithOneArgumentRemovesEveryBubble)
{
    game::state().speech_bubbles.resize(3);
    recording_entity e(0, 0);
    // The three bubbles go and none is added for the text.
    e.call_method(qstring("speak"), {value("Hello")});
    EXPECT_TRUE(game::state().speech_bubbles.empty());
}

TEST_F(entity_test, AFailingDrawIsLoggedAndTheFrameGoesOn)
{
    corvane::test::log_capture sink;
    recording_entity broken(0, 0);
    broken.throw_in_draw = true;
    recording_entity fine(0, 0);
    broken.draw_subpixel(draw_context{});
    fine.draw_subpixel(draw_context{});
    EXPECT_EQ(fine.draws, 1);
    const std::vector<std::string> errors = sink.texts_from(3);
    // Must stop the test on failure, since the lines below read errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Exception in ", 0), 0u);
    EXPECT_NE(errors[0].find("recording_entity"), std::string::npos);
    // The ending is 18 characters long; the text between it and the prefix is left open except for
    // the class name.
    EXPECT_EQ(errors[0].substr(errors[0].size() - 18), "::draw_subpixel...");
}

TEST_F(entity_test, EntityPartRoundTripsThroughASavegameStream)
{
    game::state().current_level_name = "cavern/hollow";
    object_ref<saved_entity> e(new saved_entity(-3, 70, 12));
    e->set_fine_x(-17);
    e->extra = 99;
    std::string bytes;
    {
        // The inner scope ends the serializer before the bytes are read.
        serializer out(bytes, "savegame");
        out.write_object(e.get());
    }
    // Reading leaves the level flags alone.
    game::state().level_flags.clear();
    deserializer in(bytes, "savegame");
    const entity_ref read = read_entity_ref(in);
    ASSERT_TRUE(read);
    auto& copy = dynamic_cast<saved_entity&>(*read);
    EXPECT_EQ(copy.x(), -17);
    EXPECT_EQ(copy.y(), 560);
    // The entity was built at -24 and then moved to -17; the copy's previous position equals its
    // current one, so it does not appear to slide after loading.
    EXPECT_EQ(copy.prev_x(), -17);
    EXPECT_EQ(copy.flag_id(), 12);
    EXPECT_EQ(copy.extra, 99);
    EXPECT_TRUE(copy.alive());
    EXPECT_FALSE(game::level_flag(12));
}

TEST_F(entity_test, ReadEntityRefRefusesOtherObjects)
{
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        object_ref<string_object> text(new string_object("not an entity"));
        out.write_object(text.get());
    }
    deserializer in(bytes, "savegame");
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared as well.
    try {
        read_entity_ref(in);
        FAIL() << "read a string as an entity";
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "deserialized object has incorrect type");
    }
}

} // namespace
} // namespace corvane::quorvin::test
