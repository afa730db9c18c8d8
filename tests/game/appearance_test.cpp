/*
 * Checks how a tile reference, made from a tileset name, an index and draw flags, is built,
 * resolved, drawn, parsed from text and carried through a savegame. Marks at the end of the name
 * become flags at construction, while the tile itself is looked up when tile() or a draw asks for
 * it. Lookups go through a shared tileset cache, so a test that puts new files in the archive
 * calls clear_tile_caches() before it expects them to be seen. The drawing tests share a fixture
 * with a tiny tileset and a bitmap target, whose pixels they read back.
 */
#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "log_capture.hpp"

#include "engine/game/appearance.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/token_stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

using ::testing::ElementsAre;

// Marks are taken off the end of the name one after another. The signs - and + toggle their bits,
// 0x040 and 0x080, so a second one, or one whose bit was passed in, clears it.
TEST(Appearance, NameSuffixesSetFlags)
{
    // The flags go into the constructor and expected is what comes out. For "hero!-+" with 0x040,
    // the - clears the bit passed in, and ! and + bring 0x400 and 0x080, giving 0x480.
    const struct {
        const char* name;
        int flags;
        const char* tileset;
        int expected;
    } cases[] = {
        {"hero", 0, "hero", 0},
        {"hero-!", 0, "hero", 0x440},
        {"hero--", 0, "hero", 0},
        {"*", 0, "", 0x005},
        {"hero*", 0x002, "hero", 0x007},
        {"hero+", 0x080, "hero", 0},
        {"hero!-+", 0x040, "hero", 0x480},
        {"a-b", 0, "a-b", 0}, // only the end counts
    };
    for (const auto& c : cases) {
        const appearance a(c.name, 3, c.flags);
        EXPECT_EQ(a.tileset_name(), c.tileset) << c.name;
        EXPECT_EQ(a.draw_flags(), c.expected) << c.name;
        EXPECT_EQ(a.tile_index(), 3);
    }
}

TEST(Appearance, MovingLeavesTheSourceEmpty)
{
    test::game_archive game;
    game.put("tilesets/one.quorvin_tileset",
             test::bytes().i32(1).i32(1).i32(1).i32(1).u32(0x00FFFFFF).i32(1).u16(0).i32(1).u16(1).u8(0));
    appearance a("one!", 0, 0);
    // Resolved before the move, so that the source has a tile to hand over as well as a name.
    ASSERT_NE(a.tile(), nullptr);
    appearance b(std::move(a));
    EXPECT_EQ(b.tileset_name(), "one");
    EXPECT_EQ(b.draw_flags(), 0x400);
    EXPECT_NE(b.tile(), nullptr);
    // Reading the moved-from reference is deliberate: its name must be empty, not merely
    // unspecified.
    EXPECT_EQ(a.tileset_name(), "");
    appearance c;
    c = std::move(b);
    EXPECT_EQ(c.tileset_name(), "one");
    EXPECT_EQ(b.tileset_name(), "");
}

class AppearanceTiles : public ::testing::Test {
protected:
    // Tile records carry their own slot number, so writing only 0 and 2 leaves a hole at slot 1.
    // The two pixels differ so that a mirrored draw can be told from a plain one.
    void SetUp() override
    {
        // 2 × 1 tiles: image 1 = A B; tile 0 = {1}, tile 1 empty, tile 2 = {1}.
        game.put("tilesets/pair.quorvin_tileset", test::bytes()
                                                      .i32(1)
                                                      .i32(2)
                                                      .i32(1)
                                                      .i32(1)
                                                      .u32(0x00112233)
                                                      .u32(0x00445566)
                                                      .i32(2)
                                                      .u16(0)
                                                      .i32(1)
                                                      .u16(1)
                                                      .u8(0)
                                                      .u16(2)
                                                      .i32(1)
                                                      .u16(1)
                                                      .u8(0));
        point_render_contexts_at(target);
    }
    test::game_archive game;
    mirrorpane::bitmap target{640, 480};
};

TEST_F(AppearanceTiles, ResolvesOnceAndKeepsTheTile)
{
    appearance a("pair", 2, 0);
    // The capture starts after construction, so the expected load line also shows that the file is
    // read by the first tile() and not by the constructor.
    test::log_capture sink;
    Tile* t = a.tile();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(a.tile(), t);
    EXPECT_THAT(sink.texts(), ElementsAre("Loading tileset pair..."));
}

TEST_F(AppearanceTiles, EmptySlotsAreLookedUpAgainAndDrawNothing)
{
    appearance a("pair", 1, 0);
    test::log_capture sink;
    EXPECT_EQ(a.tile(), nullptr);
    a.draw(10, 10, 0, 0, 255);
    EXPECT_EQ(target.pixel({10, 10}), 0xFF000000u);
    EXPECT_THAT(sink.texts_from(3), ElementsAre("Attempted to access missing tile: pair:1"));

    // A tileset whose slot 1 holds a tile, loaded after the cache was emptied.
    game.put("tilesets/pair.quorvin_tileset", test::bytes()
                                                  .i32(1)
                                                  .i32(1)
                                                  .i32(1)
                                                  .i32(1)
                                                  .u32(0x00FFFFFF)
                                                  .i32(2)
                                                  .u16(0)
                                                  .i32(1)
                                                  .u16(1)
                                                  .u8(0)
                                                  .u16(1)
                                                  .i32(1)
                                                  .u16(1)
                                                  .u8(0));
    // The old tileset has to leave the cache before the new file can be read; the reference itself
    // must not hold on to its earlier null result.
    clear_tile_caches();
    EXPECT_NE(a.tile(), nullptr);
}

// A tileset that is not found is not kept by the cache, so a reference to it
// remembers that it has no tiles: however many references of names of
// nothing a frame draws, none looks in the archive again until the cache is
// emptied (a file put in the archive meanwhile is not seen before that).
TEST_F(AppearanceTiles, AMissingTilesetIsNotLookedUpAgainUntilTheCacheIsEmptied)
{
    std::vector<appearance> refs;
    for (int i = 0; i < 100; ++i)
        refs.emplace_back("gone" + std::to_string(i), 0, 0);
    for (int frame = 0; frame < 3; ++frame)
        for (appearance& a : refs)
            EXPECT_EQ(a.tile(), nullptr);
    EXPECT_EQ(tileset_cache_size(), 0u);
    // The files exist from here on, so a tile found by the next loop would prove that the archive
    // was asked again.
    for (int i = 0; i < 100; ++i)
        game.put("tilesets/gone" + std::to_string(i) + ".quorvin_tileset",
                 test::bytes().i32(1).i32(1).i32(1).i32(1).u32(0x00FFFFFF).i32(1).u16(0).i32(1).u16(1).u8(0));
    for (appearance& a : refs)
        EXPECT_EQ(a.tile(), nullptr) << "looked up again";
    clear_tile_caches();
    for (appearance& a : refs)
        EXPECT_NE(a.tile(), nullptr);
    appearance moved = std::move(refs.front());
    EXPECT_NE(moved.tile(), nullptr);
}

// Sprites are looked up again at every draw (monsters copy their parts each
// frame): a reference that cannot resolve draws nothing, never raises, and its
// fault is logged once however often it is drawn.
TEST_F(AppearanceTiles, UnresolvableReferencesDrawNothingAndAreLoggedOnce)
{
    // The tileset pair spans slots 0 to 2: slot 1 exists but is empty, whereas 7 and -1 lie
    // outside it, and the two faults have different messages.
    const struct {
        const char* name;
        int index;
        const char* logged;
    } cases[] = {
        {"pair", 1, "Attempted to access missing tile: pair:1"},
        {"pair", 7, "Attempted to access out-of-bounds tile: pair:7"},
        {"pair", -1, "Attempted to access out-of-bounds tile: pair:-1"},
        // The stand-in for a missing file adds nothing to the load's line.
        {"nosuch", 7, "Unable to find file 'tilesets/nosuch.quorvin_tileset'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ":" + std::to_string(c.index));
        clear_tile_caches();
        test::log_capture sink;
        for (int frame = 0; frame < 3; ++frame) {
            // A new reference each frame means that logging once cannot rest on state kept in the
            // reference: nine calls over three frames give one line.
            appearance a(c.name, c.index, 0);
            EXPECT_NO_THROW(a.draw(10, 10, frame, 0, 255));
            // In 1/256 pixel units 2560 is pixel 10 and 256 is one pixel, so this aims at the same
            // pixel (10, 10) as the draw above.
            EXPECT_NO_THROW(a.draw_part_fixed(2560, 2560, frame, 0, 0, 0, 256, 256, 255));
            EXPECT_EQ(a.tile(), nullptr);
        }
        EXPECT_EQ(target.pixel({10, 10}), 0xFF000000u);
        // The load's own progress line is left out by texts_from(3).
        EXPECT_THAT(sink.texts_from(3), ElementsAre(c.logged));
    }
}

TEST_F(AppearanceTiles, DrawsAddItsFlags)
{
    appearance a("pair-", 0, 0);
    a.draw(10, 10, 0, 0, 255);
    EXPECT_EQ(target.pixel({10, 10}), 0x00445566u) << "mirrored by its name";
    EXPECT_EQ(target.pixel({11, 10}), 0x00112233u);
    // Toggling would cancel the mirror and put 0x00112233 at x 20.
    a.draw(20, 10, 0, draw_mirror_x, 255);
    EXPECT_EQ(target.pixel({20, 10}), 0x00445566u) << "OR-ed in: the mirror stays";
    // The part's offset 1 counts in the tile as mirrored, B A, so it picks A.
    a.draw_part(30, 10, 0, 0, 1, 0, 1, 1, 255);
    EXPECT_EQ(target.pixel({30, 10}), 0x00112233u) << "the mirrored tile's right pixel, placed at x";
    EXPECT_EQ(target.pixel({31, 10}), 0xFF000000u);
    // 40 * 256 + 128 is 10368, or 40.5 pixels, which must land at 40 and not round up to 41.
    a.draw_fixed(40 * 256 + 128, 10 * 256, 0, 0, 255);
    EXPECT_EQ(target.pixel({40, 10}), 0x00445566u) << "1/256 pixel positions are floored";
}

} // namespace
} // namespace corvane::quorvin

namespace corvane::quorvin {
namespace {

// Lexer and parser errors pass to the caller; tokens left after the appearance are not checked.
appearance parse(const std::string& text)
{
    token_vector tokens;
    tokenize(text, "test.txt", tokens);
    token_stream in(tokens);
    return parse_appearance(in);
}

TEST(AppearanceText, MarksAndIndex)
{
    // Marks add up: additive 0x800 with - 0x040 gives 0x840. An unknown word in brackets, such as
    // sparkle, adds no flag and is no error.
    const struct {
        const char* text;
        const char* tileset;
        int flags, index;
    } cases[] = {
        {"items 12", "items", 0, 12},
        {"hero [ additive ] - 12", "hero", 0x840, 12},
        {"hero [ sparkle ] - 12", "hero", 0x040, 12},
        {"hero [mono] 0x1F", "hero", 0x010, 31},
        {"hero ! + * 3", "hero", 0x485, 3},
        {"hero - - 4", "hero", 0, 4},
        {"hero -7", "hero", 0x040, 7}, // the sign is a mark, not part of the number
    };
    for (const auto& c : cases) {
        const appearance a = parse(c.text);
        EXPECT_EQ(a.tileset_name(), c.tileset) << c.text;
        EXPECT_EQ(a.draw_flags(), c.flags) << c.text;
        EXPECT_EQ(a.tile_index(), c.index) << c.text;
    }
}

TEST(AppearanceText, SuffixesInsideTheWordAreNotRead)
{
    // "hero!" is the word "hero" and the symbol "!": the same as a mark.
    EXPECT_EQ(parse("hero! 2").draw_flags(), 0x400);
    EXPECT_EQ(parse("hero! 2").tileset_name(), "hero");
}

TEST(AppearanceText, MissingPartsAreTheStreamsParseErrors)
{
    // In turn: no name, no index, a bracket never closed, and a word where the index belongs.
    for (const char* text : {"12", "hero", "hero [ additive 3", "hero ! x"}) {
        try {
            parse(text);
            ADD_FAILURE() << text;
        } catch (const parse_error& e) {
            EXPECT_THAT(std::string(e.what()), ::testing::HasSubstr("Parse error")) << text;
        }
    }
}

TEST(AppearanceSavegame, NameAndIndexTravelTheFlagsStay)
{
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        // The - is turned into a flag at construction, so the reference holds the name "hero" and
        // flags 0x045, and neither the mark nor the flags may show up in the bytes.
        write_appearance(out, appearance("hero-", 9, 0x005));
    }
    // After the header: the string "hero" (length 4) and the int 9, as LEB128.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x04hero\x09", 6));
    deserializer in(bytes, "savegame");
    // All three values differ from the written ones, so each check below tells whether a value was
    // read or stayed.
    appearance back("other", 1, 0x200);
    read_appearance(in, back);
    EXPECT_EQ(back.tileset_name(), "hero");
    EXPECT_EQ(back.tile_index(), 9);
    EXPECT_EQ(back.draw_flags(), 0x200) << "the reader's own flags";
}

} // namespace
} // namespace corvane::quorvin
