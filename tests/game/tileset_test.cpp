#include "archive_writer.hpp"
#include "counting_archive.hpp"
#include "cpu_time.hpp"
#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "heap_bytes.hpp"
#include "heap_peak.hpp"
#include "log_capture.hpp"

#include "../audio/audio_test_support.hpp"

#include "audio/opus.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/game_bounds.hpp"
#include "engine/ui/runner.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/lzma.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace corvane::quorvin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Version 1, 2 × 2 tiles. Image 1: opaque A B / C D; image 2: half see-through.
// Tiles: 0 = {1}, 2 = {1, 2, 0}, 3 = {5} (an image it does not have); slot 1 empty.
constexpr std::uint32_t A = 0x00102030, B = 0x00FFFFFF, C = 0x00000000, D = 0x00C86400;
std::string small_tileset()
{
    return corvane::test::bytes()
        .i32(1)
        .i32(2)
        .i32(2)
        .i32(2)
        .u32(A)
        .u32(B)
        .u32(C)
        .u32(D)
        .u32(0x7F404040)
        .u32(0xFF000000)
        .u32(0x00000000)
        .u32(0x10FFFFFF)
        .i32(3)
        .u16(0)
        .i32(1)
        .u16(1)
        .u8(0)
        .u16(2)
        .i32(3)
        .u16(1)
        .u16(2)
        .u16(0)
        .u8(4)
        .u16(3)
        .i32(1)
        .u16(5)
        .u8(0);
}

TEST(TileSet, LoadsOnceAndLogs)
{
    corvane::test::game_archive game;
    game.put("tilesets/small.quorvin_tileset", small_tileset());
    corvane::test::log_capture sink;
    const auto t = get_tileset("small");
    EXPECT_EQ(get_tileset("small"), t);
    EXPECT_THAT(sink.texts(), ElementsAre("Loading tileset small..."));
    EXPECT_EQ(t->name(), "small");
    EXPECT_EQ(t->tile_width(), 2);
    EXPECT_EQ(t->image_count(), 2);
    EXPECT_EQ(t->size(), 4);
    EXPECT_EQ(t->tile(2)->frames(), (std::vector<std::uint16_t>{1, 2, 0}));
    EXPECT_EQ(t->tile(2)->attribute(), 4);
    EXPECT_EQ(t->tile(2)->width(), 2);
    EXPECT_EQ(t->image(1).pixel({1, 1}), D);
}

TEST(TileSet, MissingAndDamagedFilesGiveEmptyTilesets)
{
    corvane::test::game_archive game;
    game.put("tilesets/cut.quorvin_tileset", small_tileset().substr(0, 30));
    corvane::test::log_capture sink;
    for (const char* name : {"nosuch", "cut"}) {
        const auto t = get_tileset(name);
        EXPECT_EQ(t->size(), 0);
        EXPECT_EQ(t->image_count(), 0);
        // A damaged tileset of the data keeps its stand-in; a name of no file
        // keeps nothing, and is looked up again (told once all the same).
        if (std::string(name) == "cut")
            EXPECT_EQ(get_tileset(name), t) << "remembered, so logged once";
        else
            EXPECT_EQ(get_tileset(name)->size(), 0);
    }
    EXPECT_THAT(sink.texts_from(3),
                ElementsAre("Unable to find file 'tilesets/nosuch.quorvin_tileset'.",
                            "Invalid tileset 'cut': 2 images of 16 bytes exceed the 14 bytes left"));
}

TEST(TileSet, TileLookupErrorsNameTheTilesetAndTile)
{
    corvane::test::game_archive game;
    game.put("tilesets/small.quorvin_tileset", small_tileset());
    const auto t = get_tileset("small");
    corvane::test::log_capture sink;
    EXPECT_EQ(t->tile(1), nullptr);
    EXPECT_EQ(t->tile(1), nullptr);
    EXPECT_EQ(t->find_tile(1), nullptr);
    for (int index : {4, -1, 4}) {
        try {
            t->tile(index);
            ADD_FAILURE() << index;
        } catch (const data_error& e) {
            EXPECT_EQ(corvane::test::description_of(e),
                      "Tile " + std::to_string(index) + " of tileset 'small' does not exist: the tileset has 4 tiles");
        }
        EXPECT_EQ(t->find_tile(index), nullptr) << index;
    }
    EXPECT_NE(t->find_tile(2), nullptr);
    // Each fault once per tileset and index: sprites repeat their lookups every frame.
    EXPECT_THAT(sink.texts_from(3), ElementsAre("Attempted to access missing tile: small:1",
                                                "Attempted to access out-of-bounds tile: small:4",
                                                "Attempted to access out-of-bounds tile: small:-1"));
}

TEST(TileSet, OpacityQueries)
{
    corvane::test::game_archive game;
    game.put("tilesets/small.quorvin_tileset", small_tileset());
    const auto t = get_tileset("small");
    const auto tile = t->tile(2);
    EXPECT_EQ(tile->alpha_at(0, 0, 0), 255);
    EXPECT_EQ(tile->alpha_at(0, 0, 1), 128) << "image 2's pixel 0x7F...";
    EXPECT_EQ(tile->alpha_at(1, 0, 1), 0);
    EXPECT_EQ(tile->alpha_at(1, 1, 1), 0xEF);
    EXPECT_EQ(tile->alpha_at(0, 0, 2), 0) << "an empty frame";
    EXPECT_EQ(tile->alpha_at(0, 0, 4), 128) << "frame 4 of three is entry 1";
    EXPECT_EQ(tile->alpha_at(2, 0, 0), 0) << "outside the tile";
    EXPECT_EQ(tile->alpha_at(0, -1, 0), 0);
    EXPECT_EQ(t->tile(3)->alpha_at(0, 0, 0), 0) << "an image the tileset does not have";
    EXPECT_EQ(t->image_alpha_at(0, 0, 0), 0);
    EXPECT_EQ(t->image_alpha_at(3, 0, 0), 0);
    EXPECT_EQ(t->image_alpha_at(1, 1, 1), 255);
}

// A tileset made from what its file held takes its images' pixels over, as
// they are; an image of another size than the tiles' (a writer's slip) is
// made blank, its size the tiles'.
TEST(TileSet, MadeFromItsContentsTakesItsPixelsOverAndBlanksAnImageOfTheWrongSize)
{
    tileset_contents contents;
    contents.tile_width = 2;
    contents.tile_height = 2;
    contents.images = {{A, B, C, D}, {A, B, C}};
    const std::uint32_t* first = contents.images[0].data();
    const auto t = TileSet::make("made", std::move(contents));
    ASSERT_EQ(t->image_count(), 2);
    const mirrorpane::bitmap& image = t->image(1);
    EXPECT_EQ(image.pixel({1, 0}), B);
    EXPECT_EQ(image.pixel({0, 1}), C);
    EXPECT_EQ(image.row(0), first) << "copied, not taken over";
    const mirrorpane::bitmap& blank = t->image(2);
    EXPECT_EQ(blank.width(), 2);
    EXPECT_EQ(blank.height(), 2);
    EXPECT_EQ(blank.pixel({1, 1}), 0xFF000000u) << "see-through";
}

// Drawing through the software rasteriser into a 640 × 480 bitmap.
class TileDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.put("tilesets/small.quorvin_tileset", small_tileset());
        point_render_contexts_at(target);
        tileset = get_tileset("small");
    }
    std::uint32_t at(int x, int y) { return target.pixel({x, y}); }
    // A fresh, fully transparent target.
    void clean()
    {
        target = mirrorpane::bitmap(640, 480);
        point_render_contexts_at(target);
    }
    // The 2 × 2 block at (10, 10): top-left, top-right, bottom-left, bottom-right.
    std::vector<std::uint32_t> block() { return {at(10, 10), at(11, 10), at(10, 11), at(11, 11)}; }

    corvane::test::game_archive game;
    mirrorpane::bitmap target{640, 480};
    std::shared_ptr<TileSet> tileset;
};

TEST_F(TileDraw, PlainDrawCopiesTheImage)
{
    tileset->tile(0)->draw(10, 10, 0, 0, 255);
    EXPECT_THAT(block(), ElementsAre(A, B, C, D));
    EXPECT_EQ(at(9, 10), 0xFF000000u);
    EXPECT_EQ(at(12, 11), 0xFF000000u);
}

TEST_F(TileDraw, MirrorsAndTurns)
{
    const struct {
        int flags;
        std::uint16_t frame;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {draw_mirror_x, 1, {B, A, D, C}},
        {draw_mirror_y, 1, {C, D, A, B}},
        {draw_mirror_x | draw_mirror_y, 1, {D, C, B, A}},
        // The quarter turn of the drawing helpers (swap with flip_y) reflects the
        // image across its anti-diagonal; with a mirror it is a clockwise turn.
        {draw_turn, 1, {D, B, C, A}},
        {0, 0xA001, {D, B, C, A}},             // the frame's own turn
        {0, 0x8001, {C, A, D, B}},             // bit 15 alone: turned clockwise
        {draw_turn, 0xA001, {D, C, B, A}},     // turn twice: both mirrors
        {0, 0x2001, {B, A, D, C}},             // the frame's own mirror
        {draw_mirror_x, 0x2001, {A, B, C, D}}, // cancelled by the caller's
    };
    for (const auto& c : cases) {
        clean();
        const auto tile = std::make_shared<Tile>(tileset, std::vector<std::uint16_t>{c.frame}, 0);
        tile->draw(10, 10, 0, c.flags, 255);
        EXPECT_EQ(block(), c.expected) << std::hex << "flags " << c.flags << " frame " << c.frame;
    }
}

TEST_F(TileDraw, ColourModesAndTintsAgainstWorkedPixels)
{
    // B is white (255, 255, 255), C black, D (200, 100, 0).
    const struct {
        int flags;
        std::uint32_t white, black, orange;
    } cases[] = {
        {1, 0x00FEFDFD, 0x003F7FC0, 0}, // weights 191/126/61 of 255, plus c
        {2, 0x00FFFE00, 0x00FF0000, 0},
        {3, 0x00FEFF00, 0x0000FF00, 0},
        {4, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}, // white silhouette
        {5, 0x00000000, 0x00000000, 0x00000000}, // black silhouette
        {7, 0x00FDFDFE, 0x00C0C03F, 0},          // dark to yellow, light to white
        {draw_underwater, 0x007FBFBF, 0x00004040, 0},
        {draw_monochrome, 0x00FEFEFE, 0x00000000, 0x00777777},
        {draw_darken, 0x007F7F7F, 0x00000000, 0x00633100},
    };
    for (const auto& c : cases) {
        clean();
        tileset->tile(0)->draw(10, 10, 0, c.flags, 255);
        EXPECT_EQ(at(11, 10), c.white) << std::hex << c.flags;
        EXPECT_EQ(at(10, 11), c.black) << std::hex << c.flags;
        if (c.orange) {
            EXPECT_EQ(at(11, 11), c.orange) << std::hex << c.flags;
        }
    }
}

TEST_F(TileDraw, OpacityFlagsAndAdditiveBlending)
{
    tileset->tile(0)->draw(10, 10, 0, draw_translucent, 255);
    EXPECT_EQ(at(11, 10), 0x7F808080u) << "white at 128 of 255";
    clean();
    tileset->tile(0)->draw(10, 10, 0, draw_faint, 255);
    EXPECT_EQ(at(11, 10), 0xBF404040u) << "64 of 255";
    target.fill(0x00102030u, std::nullopt, mirrorpane::draw_state()); // opaque
    tileset->tile(0)->draw(10, 10, 0, draw_additive, 255);
    EXPECT_EQ(at(10, 10), 0x00204060u) << "A added to the same colour";
    EXPECT_EQ(at(11, 10), 0x00FFFFFFu) << "saturates";
}

TEST_F(TileDraw, GlobalFlagsReachEveryDraw)
{
    const int saved = exchange_global_draw_flags(draw_monochrome);
    tileset->tile(0)->draw(10, 10, 0, 0, 255);
    restore_global_draw_flags(saved);
    EXPECT_EQ(at(11, 11), 0x00777777u);
    tileset->tile(0)->draw(20, 20, 0, 0, 255);
    EXPECT_EQ(target.pixel({21, 21}), D);
}

TEST_F(TileDraw, GlowModeDrawsTheRingedImage)
{
    // The glow of image 1 is 32 pixels larger; drawn whole from (100, 100).
    tileset->draw_image_px(100, 100, 1, glow_colour_mode, 0, 0, 34, 34, 255);
    EXPECT_EQ(at(116, 116), 0xFF000000u) << "the image itself is a hole";
    EXPECT_EQ(at(115, 116), glow_ring_colours[0]);
    EXPECT_EQ(at(114, 116), glow_ring_colours[1]);
    EXPECT_EQ(at(116 + 2 + 15, 116), glow_ring_colours[15]);
    EXPECT_EQ(at(116 + 2 + 16, 116), 0xFF000000u);
}

TEST_F(TileDraw, FramesAndPartsAndNothingForEmptyFrames)
{
    const auto tile = tileset->tile(2);
    tile->draw(10, 10, 2, 0, 255);
    EXPECT_THAT(block(), Contains(0xFF000000u).Times(4)) << "frame 2 is empty";
    tile->draw(10, 10, -1, 0, 255);
    EXPECT_THAT(block(), ElementsAre(A, B, C, D)) << "-1 of three frames is entry 0";
    clean();
    tile->draw(10, 10, 7, 0, 255);
    EXPECT_EQ(at(10, 10), 0x7F404040u) << "7 of three is entry 1, image 2";
    clean();
    tile->draw_part(10, 10, 0, 0, 1, 0, 1, 2, 255);
    EXPECT_THAT(block(), ElementsAre(B, 0xFF000000u, D, 0xFF000000u)) << "the right column, placed at x";
    clean();
    tileset->tile(3)->draw(10, 10, 0, 0, 255); // names image 5 of 2: nothing, no error
    EXPECT_THAT(block(), Contains(0xFF000000u).Times(4));
}

} // namespace
} // namespace corvane::quorvin

namespace corvane::quorvin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tilesets within the budgets of what the data costs, read through an
// archive that counts its reads.
class TileSetBudgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = std::make_shared<corvane::test::counting_archive>("game");
        fs::resource_archive.clear();
        fs::resource_archive.add_archive(data);
        point_render_contexts_at(target);
    }
    static std::string file(const std::string& name) { return "tilesets/" + name + ".quorvin_tileset"; }
    // Whether the sprite drew its colour at (x, y).
    bool drew(int x, int y, std::uint32_t colour) const { return target.pixel({x, y}) == colour; }

    // Resets the budgets and the caches when it goes.
    corvane::test::game_archive game;
    std::shared_ptr<corvane::test::counting_archive> data;
    mirrorpane::bitmap target{640, 480};
};

// A picture only drawn waits for a tick whose budget has room: a stand-in
// that nothing keeps or tells answers meanwhile, the sprite draws nothing,
// and draws its tileset from the tick it is read in. What the world measures
// is read when asked, whatever the tick has read: its cost past the budget is
// owed by the ticks after, and what waited for it is drawn at once.
TEST_F(TileSetBudgets, AShownReadWaitsForTheTicksBudgetWhatIsMeasuredIsReadWhenAsked)
{
    game.put(file("small"), small_tileset());
    game.put(file("measured"), small_tileset());
    corvane::test::log_capture sink;
    // A tick whose budget is spent.
    const auto spent_tick = [] {
        data_budget::reset();
        data_budget::set_tick_budget(1000);
        data_budget::new_frame();
        data_budget::charge(1000);
    };
    spent_tick();
    appearance sprite("small", 0, 0);
    for (int frame = 0; frame < 3; ++frame) {
        sprite.draw(10, 10, 0, 0, 255);
        EXPECT_TRUE(drew(10, 10, 0xFF000000u)) << "nothing drawn while it waits";
        EXPECT_EQ(sprite.tile(read_need::shown), nullptr);
        const auto t = get_tileset("small", read_need::shown);
        EXPECT_TRUE(t->waiting());
        EXPECT_FALSE(t->waits_for_memory());
        EXPECT_EQ(t->size(), 0);
        EXPECT_NE(get_tileset("small", read_need::shown), t) << "not remembered";
    }
    EXPECT_EQ(data->reads(file("small")), 0) << "not read while it waits";
    EXPECT_THAT(sink.texts(), IsEmpty());
    // A later tick with room for it.
    data_budget::reset();
    data_budget::new_frame();
    sprite.draw(10, 10, 0, 0, 255);
    EXPECT_TRUE(drew(10, 10, A));
    EXPECT_EQ(data->reads(file("small")), 1);

    // Measured in a tick whose budget is spent: read at once, past it.
    spent_tick();
    appearance drawn("measured", 0, 0);
    drawn.draw(20, 20, 0, 0, 255);
    EXPECT_TRUE(drew(20, 20, 0xFF000000u));
    appearance measured("measured", 2, 0);
    ASSERT_NE(measured.tile(), nullptr);
    EXPECT_EQ(measured.tile()->width(), 2);
    EXPECT_EQ(get_tileset("measured")->tile_height(), 2);
    EXPECT_GT(data_budget::spent(), data_budget::tick_budget());
    drawn.draw(20, 20, 0, 0, 255);
    EXPECT_TRUE(drew(20, 20, A)) << "drawn from the tick it was read in";
    EXPECT_EQ(data->reads(file("measured")), 1);
    EXPECT_THAT(sink.texts(), ElementsAre("Loading tileset small...", "Loading tileset measured..."));
}

// What the world measures waits only where no ordinary game goes: past the
// hang line of a tick's reads, or while what is in use fills the data's
// memory to its hard bound (a game ended first where one runs). Then it measures nothing (a size of 0, no pixel), the wait is told
// once, nothing is remembered, and each measure asks again: the first once
// the wait is over reads the tileset.
TEST_F(TileSetBudgets, WhatIsMeasuredWaitsOnlyPastTheHangLineOrTheMemoryToldOnceAndAskedAgain)
{
    game.put(file("small"), small_tileset());
    game.put(file("other"), small_tileset());
    // A draw's wait for a later frame comes by itself and is not told; one
    // for the data's memory, which may never end, is told once too.
    const struct {
        const char* why;
        bool memory;
        std::vector<std::string> told;
    } cases[] = {
        {"past the hang line in a draw, where no frame can hold the world",
         false,
         {"Tileset 'small' waits: this frame has read as much as one frame may; what the world measures of it is "
          "nothing until it is read"}},
        {"the data's memory full",
         true,
         {"Tileset 'small' waits: the memory of the game's data is full; what the world measures of it is nothing "
          "until it is read",
          "Tileset 'small' waits: the memory of the game's data is full; it is drawn as nothing until it is read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        clear_tile_caches();
        forget_all_told_places();
        data_budget::reset();
        cached_base::reset_budget();
        std::shared_ptr<TileSet> in_use;
        if (c.memory) {
            // What is in use fills the memory guard and its hard bound (no
            // game runs to end).
            in_use = get_tileset("other");
            cached_base::set_budget(cached_base::total_bytes());
            data_budget::set_memory_guard(cached_base::total_bytes());
            data_budget::set_memory_hard_bound(cached_base::total_bytes());
        } else {
            data_budget::set_hang_guard(1000);
            data_budget::new_frame();
            data_budget::charge(1000);
        }
        const int reads = data->reads(file("small"));
        corvane::test::log_capture sink;
        appearance sprite("small", 2, 0);
        {
            std::optional<frame_drawing> drawing;
            if (!c.memory)
                drawing.emplace();
            for (int ask = 0; ask < 3; ++ask) {
                EXPECT_EQ(sprite.tile(), nullptr);
                EXPECT_EQ(tileset_to_measure("small"), nullptr);
                const auto t = get_tileset("small");
                EXPECT_TRUE(t->waiting());
                EXPECT_EQ(t->waits_for_memory(), c.memory);
                sprite.draw(10, 10, 0, 0, 255);
            }
        }
        EXPECT_EQ(data->reads(file("small")), reads);
        EXPECT_EQ(sink.texts(), c.told) << "each told once";

        // Once the wait is over, the next measure reads it.
        in_use.reset();
        cached_base::reset_budget();
        data_budget::reset();
        data_budget::new_frame();
        ASSERT_NE(sprite.tile(), nullptr);
        EXPECT_EQ(sprite.tile()->width(), 2);
        ASSERT_NE(tileset_to_measure("small"), nullptr);
        EXPECT_EQ(data->reads(file("small")), reads + 1);
    }
}

// What a tileset keeps is counted at no less than the heap it takes: a
// sheet with the copies the software drawing makes of its images for each
// tint and opacity (a sprite fading out, one under water) and the glows
// made; a tileset of the most images a file may hold, each of one pixel.
TEST_F(TileSetBudgets, WhatATilesetKeepsIsCountedAtNoLessThanItsMemory)
{
    const struct {
        const char* what;
        int images, width, height;
        // Each image drawn with its tints, opacities and glow.
        bool varied;
    } cases[] = {
        {"a sheet drawn every way", 8, 48, 40, true},
        {"8191 images of one pixel", int(tileset_images.most), 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_tile_caches();
        game.put(file("sheet"), corvane::test::tileset_bytes(c.images, c.width, c.height, false));
        // Whatever a first load and draw leaves behind once (the told lines,
        // the cache's entry) is not the tileset's.
        get_tileset("sheet")->tile(0)->draw(0, 0, 0, 0, 255);
        clear_tile_caches();
        const std::size_t before = corvane::test::heap_bytes_in_use();
        const std::size_t counted_before = cached_base::total_bytes();
        const auto sheet = get_tileset("sheet");
        ASSERT_EQ(sheet->image_count(), c.images);
        const std::size_t counted_read = cached_base::total_bytes() - counted_before;
        for (int k = 0; k < c.images; ++k) {
            const auto tile = sheet->tile(k);
            tile->draw(10, 10, 0, 0, 255);
            if (!c.varied)
                continue;
            for (int opacity = 223; opacity > 0; opacity -= 32)
                tile->draw(10, 10, 0, 0, opacity);
            tile->draw(10, 10, 0, draw_underwater, 255);
            tile->draw(10, 10, 0, glow_colour_mode, 255);
        }
        const std::size_t held = corvane::test::heap_bytes_in_use() - before;
        const std::size_t counted = cached_base::total_bytes() - counted_before;
        EXPECT_EQ(counted, sheet->kept_bytes());
        EXPECT_GE(counted, held);
        if (c.varied) {
            EXPECT_GT(counted, counted_read) << "the copies and glows made count";
        }
    }
}

// Making an image or a tile costs far more than its pixels: a tileset is
// charged for each (load_rates::tile_image) once its counts are read, before
// any is made. A read that then waits (a picture only drawn, in a tick whose
// budget, after another picture, has room for the file but not for its
// images) is not read again for nothing: its next ask is charged all of it
// at once, and waits unread while that does not fit.
TEST_F(TileSetBudgets, ATilesetIsChargedForEachImageAndTileAndAReadThatWaitsIsNotReadAgainForNothing)
{
    const int most = int(tileset_images.most);
    game.put(file("tiny"), corvane::test::tileset_bytes(most, 1, 1, false));
    // The same pixels as one image.
    game.put(file("one"), corvane::test::tileset_bytes(1, most, 1, false));
    game.put(file("small"), small_tileset());
    const auto charge_of = [](const std::string& name) {
        clear_tile_caches();
        data_budget::reset();
        data_budget::new_frame();
        get_tileset(name);
        return data_budget::spent();
    };
    const load_cost tiny = charge_of("tiny");
    const load_cost one = charge_of("one");
    const load_cost small = charge_of("small");
    // 8190 images and 8190 tiles more; their records' 9 bytes each are read
    // too, each at most at a raw byte's and a pixel's rate.
    const load_cost units = 2 * load_cost(most - 1) * load_rates::tile_image;
    EXPECT_GE(tiny - one, units);
    EXPECT_LE(tiny - one, units + load_cost(most - 1) * 9 * (load_rates::raw_per_byte + load_rates::pixel));

    // A budget with room for the file of the tiny images and a small one,
    // not for its images and tiles.
    clear_tile_caches();
    data_budget::reset();
    data_budget::set_tick_budget(tiny - units + small + units / 2);
    appearance sprite("tiny", 0, 0);
    const auto drawn = [&] {
        target = mirrorpane::bitmap(640, 480);
        point_render_contexts_at(target);
        sprite.draw(10, 10, 0, 0, 255);
        return drew(10, 10, corvane::test::colour(0));
    };
    game.put(file("small2"), small_tileset());
    const int reads = data->reads(file("tiny"));
    data_budget::new_frame();
    get_tileset("small", read_need::shown);
    EXPECT_FALSE(drawn());
    EXPECT_EQ(data->reads(file("tiny")), reads + 1) << "read, its counts learned";
    EXPECT_LE(data_budget::spent(), data_budget::tick_budget());
    // Another picture asked first: the tiny images, which waited before it,
    // are read first, whole, alone at the tick, and drawn; the other waits
    // its turn.
    data_budget::new_frame();
    EXPECT_TRUE(get_tileset("small2", read_need::shown)->waiting());
    EXPECT_TRUE(drawn());
    EXPECT_EQ(data->reads(file("tiny")), reads + 2) << "read again once, for all of it";
    EXPECT_GE(data_budget::spent(), tiny);
    data_budget::new_frame();
    EXPECT_FALSE(get_tileset("small2", read_need::shown)->waiting());
}

// The processor time of the quickest of three runs of `work`, each after
// `prepare`, in nanoseconds.
double quickest_ns(const std::function<void()>& work, const std::function<void()>& prepare)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        prepare();
        const auto start = corvane::test::thread_cpu_time();
        work();
        const double ns = double((corvane::test::thread_cpu_time() - start).count());
        best = run == 0 ? ns : std::min(best, ns);
    }
    return best;
}

// A large picture is charged at least what its first use takes, stored raw
// and stored as xz of redundant bytes (a picture of one colour, of which xz
// keeps a few hundredths of a percent: what it costs is the bytes it gives),
// read from a packed archive, made and drawn. Most of that is the first
// touch of the memory it makes (its file's bytes or the inflater's window
// and output, its pixels, the display's copy): at least 4 ns a byte of it in
// all where the data's rates were measured (load_rates.hpp), which the charge
// covers, counted by the sanitizer's allocation hooks. The inflating's own
// work is timed alone, in liblzma, which the sanitizers do not slow, into
// memory touched before, against a calibrating
// work whose charge the data bench (world_bench's data/rates/) holds to its
// time in the game's build: decoding an Opus effect, in libopus. The engine's
// own part of the work (the pixels made and drawn) is not timed here, where
// the sanitizers slow it several times over; the bench compares both
// pictures with their time in the game's build.
TEST_F(TileSetBudgets, ALargePictureRawOrOfRedundantXzIsChargedAtLeastWhatItsFirstUseTakes)
{
    constexpr double first_touch_ns = 4;
    // The calibration: the charge of decoding an effect for its time.
    const std::string effect = audio::testing::fixture("fanfare_10s.opus");
    std::uint64_t values = 0;
    const double decoding_ns = quickest_ns(
        [&] {
            const auto source = audio::make_opus_clip(effect)->create_source();
            std::vector<std::int16_t> buffer(1 << 16);
            values = 0;
            for (std::size_t n; (n = source->read(buffer.data(), buffer.size())) > 0;)
                values += n;
        },
        [] {});
    ASSERT_GT(values, 900000u);
    const double decoding_charge =
        double(values * load_rates::opus_per_value + effect.size() * load_rates::opus_per_byte);

    const std::string picture = corvane::test::tileset_bytes(1, 2048, 1024, false);
    const std::string packed = lzma_compress(picture);
    ASSERT_LT(packed.size() * 1000, picture.size()) << "redundant";
    {
        std::ofstream out("pictures.res", std::ios::binary);
        corvane::mkres::archive_writer writer(out, 1);
        writer.add_stored(file("raw"), picture, std::uint32_t(picture.size()), false);
        writer.add_stored(file("packed"), packed, std::uint32_t(picture.size()), true);
        writer.finish();
    }
    fs::resource_archive.clear();
    ASSERT_TRUE(fs::resource_archive.add_res_archive("pictures.res"));
    const auto let_go = [] {
        clear_tile_caches();
        data_budget::reset();
    };
    for (const std::string name : {"raw", "packed"}) {
        SCOPED_TRACE(name);
        load_cost charge = 0;
        const auto first_use = [&] {
            const auto tileset = get_tileset(name);
            charge = data_budget::spent();
            ASSERT_EQ(tileset->image_count(), 1);
            tileset->draw_image_whole(0, 0, 1, 0, 255);
        };
        let_go();
        std::size_t made = 0;
        if (corvane::test::heap_peak::available()) {
            const corvane::test::heap_peak peak;
            first_use();
            made = peak.bytes();
        }
        EXPECT_TRUE(drew(0, 0, corvane::test::colour(0)));
        EXPECT_GE(double(charge), double(made) * first_touch_ns) << made << " bytes made";
        EXPECT_GE(made, picture.size() * 2) << "its pixels and the display's copy at least";
        if (name == "packed") {
            // Its inflating's own work, in liblzma as the decoding is in
            // libopus, into memory touched before: charged per nanosecond at
            // least as the decoding is, on top of the first touch of all it
            // makes (the bytes it gives among them). A machine slower than the
            // rates' (its decoding charged less than its time) is allowed as
            // much slower an inflating. The first touch is left to its own
            // bound: a busy machine slows it far more than it slows decoding.
            std::string given(picture.size(), '\0');
            const double inflating_ns = quickest_ns(
                [&] {
                    std::uint64_t memory = lzma_memory_limit;
                    std::size_t in = 0;
                    std::size_t out = 0;
                    ASSERT_EQ(lzma_stream_buffer_decode(
                                  &memory, 0, nullptr, reinterpret_cast<const std::uint8_t*>(packed.data()), &in,
                                  packed.size(), reinterpret_cast<std::uint8_t*>(given.data()), &out, given.size()),
                              LZMA_OK);
                    ASSERT_EQ(out, picture.size());
                },
                [] {});
            EXPECT_EQ(given, picture);
            const double speed = std::min(1.0, decoding_charge / decoding_ns);
            EXPECT_GE(double(charge), inflating_ns * speed + double(made) * first_touch_ns)
                << "charged " << charge / 1000000 << " ms for inflating in " << inflating_ns / 1e6 << " ms and " << made
                << " bytes made; decoding charged " << decoding_charge / 1e6 << " ms for " << decoding_ns / 1e6
                << " ms";
        }
    }
}

// A sprite holds the tileset it names while it is shown, whatever its tile:
// sprites naming a tile past their tilesets, or an empty slot, keep their
// tilesets in use, so that each is read once over many frames however many
// others are asked for meanwhile; beyond what the data's memory holds, the
// rest wait, unread. Each fault is told once for the program's life, also
// when the tileset was let go and read again.
TEST_F(TileSetBudgets, ASpriteHoldsItsTilesetWhateverItsTileAndItsFaultIsToldOnce)
{
    const auto name = [](const char* prefix, int i) { return prefix + std::to_string(i); };
    // Two images of 32 x 32; the second tile renumbered 2, leaving slot 1 empty.
    std::string sheet = corvane::test::tileset_bytes(2, 32, 32, false);
    sheet.replace(sheet.size() - 9, 2, std::string("\x02\x00", 2));
    for (int i = 0; i < 4; ++i) {
        game.put(file(name("small", i)), sheet);
        game.put(file(name("other", i)), sheet);
    }
    get_tileset("other0");
    const std::size_t one = cached_base::total_bytes();
    const struct {
        int index;
        const char* told;
    } cases[] = {
        {9, "Attempted to access out-of-bounds tile: small0:9"},
        {-1, "Attempted to access out-of-bounds tile: small0:-1"},
        {1, "Attempted to access missing tile: small0:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        clear_tile_caches();
        forget_all_told_places();
        // Room for three tilesets and a half in the data's memory guard,
        // and in its hard bound for what is asked for meanwhile.
        cached_base::set_budget(one * 7 / 2);
        data_budget::set_memory_guard(one * 7 / 2);
        data_budget::set_memory_hard_bound(one * 7 / 2);
        std::vector<int> reads;
        for (int i = 0; i < 4; ++i)
            reads.push_back(data->reads(file(name("small", i))));
        const auto read = [&](int i) { return data->reads(file(name("small", i))) - reads[std::size_t(i)]; };
        corvane::test::log_capture sink;
        {
            std::vector<appearance> sprites;
            for (int i = 0; i < 4; ++i)
                sprites.emplace_back(name("small", i), c.index, 0);
            for (int frame = 0; frame < 30; ++frame) {
                data_budget::new_frame();
                for (appearance& sprite : sprites) {
                    sprite.draw(10, 10, frame, 0, 255);
                    EXPECT_EQ(sprite.tile(read_need::shown), nullptr);
                }
                get_tileset(name("other", frame % 4));
                EXPECT_LE(cached_base::total_bytes(), data_budget::memory_guard());
            }
            EXPECT_TRUE(drew(10, 10, 0xFF000000u));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(read(i), i < 3 ? 1 : 0) << i;
        }
        // Shown no more, it is let go, and read again when shown again.
        for (int i = 0; i < 4; ++i) {
            data_budget::new_frame();
            get_tileset(name("other", i));
        }
        data_budget::new_frame();
        appearance again("small0", c.index, 0);
        again.draw(10, 10, 0, 0, 255);
        EXPECT_EQ(read(0), 2);
        EXPECT_EQ(sink.count(c.told), 1);
        EXPECT_EQ(sink.count("Loading tileset small0..."), 1);
    }
}

// A folder archive whose members say they are stored as xz at about the
// largest share of their bytes the archive's packer keeps so (40%: what xz
// shrinks less is stored raw): what the budgets charge for an ordinary
// picture stored at its costliest.
class packed_at_worst : public corvane::test::counting_archive {
public:
    using counting_archive::counting_archive;
    std::optional<fs::member_facts> facts(const std::string& name) override
    {
        std::optional<fs::member_facts> f = counting_archive::facts(name);
        if (f) {
            f->stored = f->size / 5 * 2;
            f->compressed = true;
        }
        return f;
    }
};

// Ordinary pictures are read, never refused: a boss's sprite sheet of 64
// images of 96 x 96 (2.4 MB) and a background of 1536 x 1536 pixels (9 MiB)
// stored raw fit one tick's budget together. Stored as xz at its costliest,
// the background costs more than a tick's budget, and less than one file
// may: drawn, it waits in a tick that has read what is shown, and
// is read alone at the next, a hitch at its first use; measured, it is read
// at once. Its glow, which costs more than a tick's budget too, is made
// alone at a tick; a sheet's glow waits for a tick with room for it. No line
// tells of any of it.
TEST_F(TileSetBudgets, OrdinaryPicturesAreReadNeverRefusedTheLargestAloneAtATick)
{
    game.put(file("boss"), corvane::test::tileset_bytes(64, 96, 96, false));
    game.put(file("background"), corvane::test::tileset_bytes(1, 1536, 1536, false));
    game.put(file("small"), small_tileset());
    corvane::test::log_capture sink{int(log_level::warning)};
    data_budget::new_frame();
    const auto boss = get_tileset("boss", read_need::shown);
    ASSERT_FALSE(boss->waiting());
    const auto background = get_tileset("background", read_need::shown);
    ASSERT_FALSE(background->waiting());
    EXPECT_LE(data_budget::spent(), data_budget::tick_budget());
    ASSERT_EQ(boss->size(), 64);
    ASSERT_EQ(background->size(), 1);
    boss->tile(63)->draw(10, 10, 0, 0, 255);
    EXPECT_TRUE(drew(10, 10, corvane::test::colour(63)));
    background->tile(0)->draw(-1000, -1000, 0, 0, 255);
    EXPECT_TRUE(drew(0, 0, corvane::test::colour(0)));

    // The glow of a sheet's image waits for a tick with room for it.
    target = mirrorpane::bitmap(640, 480);
    point_render_contexts_at(target);
    data_budget::reset();
    data_budget::new_frame();
    data_budget::charge(data_budget::tick_budget());
    for (int frame = 0; frame < 3; ++frame) {
        boss->tile(5)->draw(100, 100, 0, glow_colour_mode, 255);
        EXPECT_TRUE(drew(115, 116, 0xFF000000u)) << "nothing drawn while the glow waits";
    }
    data_budget::new_frame();
    boss->tile(5)->draw(100, 100, 0, glow_colour_mode, 255);
    EXPECT_EQ(target.pixel({115, 116}), glow_ring_colours[0]);

    // The background's glow: 1568 x 1568 pixels, 16 passes, alone at a tick.
    // Its innermost ring, left of the picture's top-left corner.
    const auto glow_drawn = [&] { return target.pixel({15, 16}) == glow_ring_colours[0]; };
    get_tileset("small", read_need::shown);
    background->tile(0)->draw(0, 0, 0, glow_colour_mode, 255);
    EXPECT_FALSE(glow_drawn()) << "waits in a tick that has read";
    data_budget::new_frame();
    background->tile(0)->draw(0, 0, 0, glow_colour_mode, 255);
    EXPECT_TRUE(glow_drawn());
    EXPECT_GT(data_budget::spent(), data_budget::tick_budget()) << "a hitch";
    EXPECT_THAT(sink.texts(), IsEmpty());

    // Stored as xz at its costliest.
    const auto packed = std::make_shared<packed_at_worst>("game");
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(packed);
    const struct {
        const char* asked;
        read_need need;
    } asks[] = {{"drawn", read_need::shown}, {"measured", read_need::state}};
    for (const auto& a : asks) {
        SCOPED_TRACE(a.asked);
        clear_tile_caches();
        data_budget::reset();
        data_budget::new_frame();
        get_tileset("small", read_need::shown);
        const int reads = packed->reads(file("background"));
        const auto first = get_tileset("background", a.need);
        if (a.need == read_need::shown) {
            EXPECT_TRUE(first->waiting()) << "waits in a tick that has read what is shown";
            EXPECT_EQ(packed->reads(file("background")), reads);
            data_budget::new_frame();
        }
        const auto read = a.need == read_need::shown ? get_tileset("background", a.need) : first;
        ASSERT_FALSE(read->waiting());
        EXPECT_EQ(read->size(), 1);
        EXPECT_GT(data_budget::spent(), data_budget::tick_budget());
        EXPECT_EQ(packed->reads(file("background")), reads + 1);
    }
    EXPECT_THAT(sink.texts(), IsEmpty());
    EXPECT_LE(cached_base::total_bytes(), cached_base::budget());
}

} // namespace
} // namespace corvane::quorvin
