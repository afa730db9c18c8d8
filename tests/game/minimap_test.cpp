// The minimap: its room files, the colour rules of the room pictures, the
// visited rooms and the highlighted one as set_room leaves them and as they
// are drawn in the top-right corner, pictures that cannot be read, and the
// minimap's part of the savegame record.

#include "../ui/ui_test_support.hpp"
#include "game_archive.hpp"
#include "heap_bytes.hpp"
#include "left_out_lines.hpp"
#include "log_capture.hpp"
#include "minimap_test_support.hpp"

#include "core/told_once.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using room = std::array<int, 4>;
using namespace test;

class MinimapTest : public ::testing::Test {
protected:
    MinimapTest()
    {
        reset_minimap_cache();
        game.put("minimaps/m.bmp", bmp_file(20, two_rooms()));
        game.put("minimaps/m.txt", "0 0 9 9\n10 0 19 9 7 7\n");
        screen.clear({});
        mirrorpane::render_context(screen).fill(background);
        point_render_contexts_at(screen);
    }
    ~MinimapTest() override { reset_minimap_cache(); }

    // A pixel of the screen drawn to, 0xRRGGBB.
    std::uint32_t at(int x, int y) const { return screen.pixel({x, y}) & 0xFFFFFF; }
    // Pixel (x, y) of room 0 or 1 of "m" as drawn: the image sits with its
    // top-right corner at (624, 16), so room 0 starts at x = 604.
    std::uint32_t room_pixel(int r, int x, int y) const { return at(604 + 10 * r + x, 16 + y); }

    corvane::test::game_archive game;
    mirrorpane::bitmap screen{640, 480};
    minimap_state state;
};

// Half of c over the background, per channel, within one step of rounding.
::testing::AssertionResult is_half_over_background(std::uint32_t got, std::uint32_t c)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int want = (int(c >> shift & 0xFF) + int(background >> shift & 0xFF)) / 2;
        const int have = int(got >> shift & 0xFF);
        if (have < want - 2 || have > want + 2)
            return ::testing::AssertionFailure() << std::hex << got << " is not half " << c << " over the background";
    }
    return ::testing::AssertionSuccess();
}

TEST(MinimapRooms, GroupsOfFourNumbers)
{
    const struct {
        const char* text;
        std::vector<room> rooms;
    } cases[] = {
        {"0 0 9 9 10 0 19 9", {{0, 0, 9, 9}, {10, 0, 19, 9}}},
        {"0 0 9 9 10 0 19", {{0, 0, 9, 9}}},
        {"\t1\n2  3\r\n4\n", {{1, 2, 3, 4}}},
        {"+1 -2 3 4", {{1, -2, 3, 4}}},
        {"1 2 3 4 5 x 7 8 9 10 11 12", {{1, 2, 3, 4}}},
        {"1 2 3 4z 5 6 7 8", {}},
        {"1 2 3 99999999999", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_minimap_rooms(c.text), c.rooms) << c.text;
}

TEST(MinimapRooms, ColourRules)
{
    const struct {
        std::uint32_t pixel;
        std::uint32_t normal;
        std::uint32_t highlighted;
    } rules[] = {
        {0x000000, 0xFF000000, 0xFF000000}, {0xFF00FF, 0x000000, 0x000080}, {0x000080, 0x000000, 0x000080},
        {0x123456, 0x123456, 0x123456},     {0x000001, 0x000001, 0x000001}, {0xFF00FE, 0xFF00FE, 0xFF00FE},
    };
    for (const auto& r : rules) {
        EXPECT_EQ(minimap_normal_colour(r.pixel), r.normal) << std::hex << r.pixel;
        EXPECT_EQ(minimap_highlight_colour(r.pixel), r.highlighted) << std::hex << r.pixel;
    }
}

TEST_F(MinimapTest, TheImageIsCutIntoRooms)
{
    const minimap_picture p = load_minimap("m");
    EXPECT_EQ(p.width, 20);
    EXPECT_EQ(p.height, 10);
    EXPECT_EQ(p.room_count, 2u);
    ASSERT_EQ(p.rooms.size(), 2u);
    EXPECT_EQ(p.rooms[1].number, 1u);
    EXPECT_EQ(p.rooms[1].x, 10);
    EXPECT_EQ(p.rooms[1].y, 0);
    for (const minimap_room& r : p.rooms) {
        EXPECT_EQ(r.width, 10);
        EXPECT_EQ(r.height, 10);
    }
    ASSERT_EQ(p.normal.width(), 20);
    ASSERT_EQ(p.normal.height(), 10);
    ASSERT_EQ(p.highlighted.width(), 20);
    EXPECT_EQ(p.normal.pixel({10, 0}), room1_colour);
    EXPECT_EQ(p.normal.pixel({11, 1}), 0u);
    EXPECT_EQ(p.highlighted.pixel({11, 1}), dark_blue);
    EXPECT_EQ(p.highlighted.pixel({12, 2}), dark_blue);
    EXPECT_EQ(p.normal.pixel({13, 3}), 0xFF000000u);

    // Rectangles are clipped to the image; one left empty keeps its number
    // and is not kept.
    game.put("minimaps/m.txt", "-5 -5 2 1  15 5 40 40  30 0 40 5  5 5 4 4  3 3 3 3");
    const minimap_picture clipped = load_minimap("m");
    EXPECT_EQ(clipped.room_count, 5u);
    ASSERT_EQ(clipped.rooms.size(), 3u);
    const struct {
        std::size_t number;
        int x, y, w, h;
    } want[] = {{0, 0, 0, 3, 2}, {1, 15, 5, 5, 5}, {4, 3, 3, 1, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clipped.rooms[i].number, want[i].number);
        EXPECT_EQ(clipped.rooms[i].x, want[i].x);
        EXPECT_EQ(clipped.rooms[i].y, want[i].y);
        EXPECT_EQ(clipped.rooms[i].width, want[i].w);
        EXPECT_EQ(clipped.rooms[i].height, want[i].h);
    }
}

// Pictures saved run-length encoded (as SDL reads them too) give the same rooms.
TEST_F(MinimapTest, RunLengthPicturesGiveTheSameRooms)
{
    game.put("minimaps/packed.bmp", rle8_bmp_file(20, two_rooms()));
    game.put("minimaps/packed.txt", "0 0 9 9\n10 0 19 9 7 7\n");
    const minimap_picture plain = load_minimap("m");
    const minimap_picture packed = load_minimap("packed");
    EXPECT_EQ(packed.width, 20);
    EXPECT_EQ(packed.height, 10);
    ASSERT_EQ(packed.rooms.size(), plain.rooms.size());
    ASSERT_EQ(packed.normal.width(), 20);
    ASSERT_EQ(packed.normal.height(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(packed.normal.pixel({x, y}), plain.normal.pixel({x, y}));
            EXPECT_EQ(packed.highlighted.pixel({x, y}), plain.highlighted.pixel({x, y}));
        }
}

TEST_F(MinimapTest, VisitedRoomsAndTheCurrentOne)
{
    // Only room 1, highlighted.
    state.set_room("m", 1);
    state.draw();
    EXPECT_EQ(state.visited(), (std::map<std::string, std::uint32_t>{{"m", 2}}));
    EXPECT_EQ(room_pixel(0, 0, 0), background);
    EXPECT_TRUE(is_half_over_background(room_pixel(1, 0, 0), room1_colour));
    EXPECT_TRUE(is_half_over_background(room_pixel(1, 1, 1), dark_blue));
    EXPECT_TRUE(is_half_over_background(room_pixel(1, 2, 2), dark_blue));
    EXPECT_EQ(room_pixel(1, 3, 3), background) << "black is see-through";

    // Room 0 highlighted, room 1 plain.
    mirrorpane::render_context(screen).fill(background);
    state.set_room("m", 0);
    state.draw();
    EXPECT_TRUE(is_half_over_background(room_pixel(0, 1, 1), dark_blue));
    EXPECT_TRUE(is_half_over_background(room_pixel(0, 0, 0), room0_colour));
    EXPECT_TRUE(is_half_over_background(room_pixel(1, 1, 1), 0));
    EXPECT_TRUE(is_half_over_background(room_pixel(1, 2, 2), 0));

    // -1: the visited rooms stay, none highlighted.
    mirrorpane::render_context(screen).fill(background);
    state.set_room("m", -1);
    state.draw();
    EXPECT_EQ(state.visited().at("m"), 3u);
    EXPECT_TRUE(is_half_over_background(room_pixel(0, 1, 1), 0));
    EXPECT_TRUE(is_half_over_background(room_pixel(1, 1, 1), 0));

    // No name: nothing marked, nothing drawn.
    mirrorpane::render_context(screen).fill(background);
    state.set_room("", 4);
    state.draw();
    EXPECT_EQ(state.visited(), (std::map<std::string, std::uint32_t>{{"m", 3}}));
    EXPECT_EQ(room_pixel(0, 0, 0), background);
    EXPECT_EQ(room_pixel(1, 0, 0), background);

    // Room 33 shares the bit of room 1; a minimap without visits draws nothing.
    state.set_room("other", 33);
    EXPECT_EQ(state.visited().at("other"), 2u);
    state.set_room("m", 40);
    EXPECT_EQ(state.visited().at("m"), 3u | 1u << 8);
    state.reset();
    EXPECT_THAT(state.visited(), IsEmpty());
    EXPECT_EQ(state.current_name(), "");
    EXPECT_EQ(state.current_room(), 0);
}

// Scripts may name any text as a minimap (set_room with ever new names): the
// visited rooms of at most max_minimaps minimaps, named in at most
// max_kept_name_bytes, are remembered, so that the game still saves. Past the bounds
// a name still becomes the current minimap, unremembered, and one line says so.
TEST(MinimapBounds, RememberedMinimapsStopAtTheirBoundsWithOneLine)
{
    corvane::test::log_capture log;
    minimap_state state;
    const std::string longest(max_kept_name_bytes, 'n');
    state.set_room(longest, 3);
    for (std::size_t i = 1; i < max_minimaps; ++i)
        state.set_room("map " + std::to_string(i), 0);
    EXPECT_EQ(state.visited().size(), max_minimaps);
    EXPECT_THAT(log.texts_from(3), IsEmpty());

    state.set_room("one more", 2);
    EXPECT_EQ(state.visited().count("one more"), 0u);
    EXPECT_EQ(state.current_name(), "one more");
    EXPECT_EQ(state.current_room(), 2);
    state.set_room("and another", 2);
    EXPECT_THAT(log.texts_from(3),
                ElementsAre("Visited rooms are remembered for 256 minimaps named in 256 bytes at most: no more"));
    // The remembered ones go on being marked.
    state.set_room(longest, 4);
    EXPECT_EQ(state.visited().at(longest), 1u << 3 | 1u << 4);

    minimap_state fresh;
    fresh.set_room(longest + "n", 1);
    EXPECT_THAT(fresh.visited(), IsEmpty()) << "a name too long";
    fresh.set_room(longest, 1);
    EXPECT_EQ(fresh.visited().size(), 1u);
}

TEST_F(MinimapTest, TheImagesRightEdgeIsAt624)
{
    std::vector<std::uint32_t> pixels(100 * 10, room0_colour);
    game.put("minimaps/wide.bmp", bmp_file(100, pixels));
    game.put("minimaps/wide.txt", "0 0 9 9");
    state.set_room("wide", -1);
    state.set_room("wide", 5);
    state.set_room("wide", 0);
    state.draw();
    EXPECT_EQ(at(523, 16), background);
    EXPECT_TRUE(is_half_over_background(at(524, 16), room0_colour));
    EXPECT_TRUE(is_half_over_background(at(533, 25), room0_colour));
    EXPECT_EQ(at(534, 16), background);
    EXPECT_EQ(at(524, 15), background);
    EXPECT_EQ(at(524, 26), background);
}

// A room file of 20,000 rooms over a picture 20,000 pixels wide, every room
// visited: a frame draws the 624 rooms on the screen (the picture's right
// edge at 624), not the 20,000.
TEST_F(MinimapTest, ManyRoomsDrawTheRoomsThatShow)
{
    const int width = 20000;
    game.put("minimaps/long.bmp", bmp_file(width, std::vector<std::uint32_t>(std::size_t(2 * width), room0_colour)));
    std::string rooms;
    for (int x = 0; x < width; ++x)
        rooms += std::to_string(x) + " 0 " + std::to_string(x) + " 1\n";
    game.put("minimaps/long.txt", rooms);
    for (int r = 0; r < 32; ++r)
        state.set_room("long", r);
    state.set_room("long", -1);
    {
        const corvane::test::unclipped_screen everywhere;
        state.draw();
        const std::vector<mirrorpane::point> drawn = everywhere.bitmap_places();
        ASSERT_EQ(drawn.size(), 624u);
        for (std::size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(drawn[i], (mirrorpane::point{int(i), 16})) << "in order, where they stand";
    }
    state.draw();
    for (int x = 0; x < 624; ++x)
        EXPECT_TRUE(is_half_over_background(at(x, 17), room0_colour)) << x;
    EXPECT_EQ(at(624, 16), background);
}

// One room for each pixel: "x y x y" on a line of its own.
std::string one_pixel_rooms(int width, int height)
{
    std::string rooms;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rooms +=
                std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(x) + ' ' + std::to_string(y) + '\n';
    return rooms;
}

// A room file that cuts its picture into one-pixel rooms costs about the
// picture, not a bitmap or two for each room: what a minimap holds is the
// part of its picture that can show (its top-right 624 x 464 pixels) in both
// looks, 8 bytes a pixel, and the rooms that reach it, 16 bytes each, so 24
// bytes for each pixel that shows. That part of a wide or tall picture shows
// where it did.
TEST_F(MinimapTest, OnePixelRoomsCostAboutThePicture)
{
    const struct {
        const char* name;
        int width, height;
        // The pixels that can show.
        std::int64_t shown;
    } pictures[] = {
        {"square", 200, 100, 200 * 100},
        // Its rooms' file (a room a pixel) within the bound of a data text file.
        {"wide", 1000, 40, 624 * 40},
        {"tall", 20, 1000, 20 * 464},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::string name = p.name;
        game.put("minimaps/" + name + ".bmp",
                 bmp_file(p.width, std::vector<std::uint32_t>(std::size_t(p.width * p.height), room0_colour)));
        game.put("minimaps/" + name + ".txt", one_pixel_rooms(p.width, p.height));
        // Once, so that what reading the files leaves behind is not counted.
        // The rooms kept are those that show. Each read in a tick of its own.
        data_budget::new_frame();
        EXPECT_EQ(std::int64_t(load_minimap(name).rooms.size()), p.shown);
        data_budget::new_frame();
        const std::size_t before = corvane::test::heap_bytes_in_use();
        std::int64_t held = 0;
        {
            const minimap_picture picture = load_minimap(name);
            held = std::int64_t(corvane::test::heap_bytes_in_use()) - std::int64_t(before);
        }
        EXPECT_LE(held, 24 * p.shown + 4096) << "bytes held for " << p.shown << " pixels that show";

        // Every room visited: the picture shows whole where it did, right
        // edge at 624, top at 16, nothing below the screen's last row.
        data_budget::new_frame();
        mirrorpane::render_context(screen).fill(background);
        for (int r = 0; r < 32; ++r)
            state.set_room(name, r);
        state.set_room(name, -1);
        state.draw();
        const int left = std::max(0, 624 - p.width), bottom = std::min(479, 16 + p.height - 1);
        for (const auto& [x, y] : {std::pair(left, 16), std::pair(623, 16), std::pair(left, bottom),
                                   std::pair(623, bottom), std::pair((left + 623) / 2, (16 + bottom) / 2)})
            EXPECT_TRUE(is_half_over_background(at(x, y), room0_colour)) << x << ", " << y;
        if (left > 0) {
            EXPECT_EQ(at(left - 1, 16), background);
        }
        EXPECT_EQ(at(624, 16), background);
    }
}

// Rooms that outnumber the pixels that show (they can only lie on one
// another), or that cover more pixels in all than a frame draws of a minimap
// (2^24), make no minimap: the minimap is told once, draws nothing, and the
// game goes on with the others. Rooms that cannot show count for neither.
TEST_F(MinimapTest, RoomsBeyondTheBoundsMakeNoMinimap)
{
    const auto repeated = [](const std::string& room, int n) {
        std::string rooms;
        for (int i = 0; i < n; ++i)
            rooms += room + '\n';
        return rooms;
    };
    const struct {
        const char* name;
        int width, height;
        std::string rooms;
        // The log's line, or "" for a minimap that loads.
        std::string refusal;
    } cases[] = {
        {"full", 2, 2, repeated("0 0 1 1", 4), ""},
        {"crowded", 2, 2, repeated("0 0 0 0", 3) + "1 1 1 1\n1 1 5 5\n",
         "Unable to load minimap 'crowded': corvane::data_error: more of its rooms show than the 4 pixels that show"},
        {"hidden", 625, 1, repeated("0 0 0 0", 1000) + repeated("1 0 624 0", 624) + "-9 1 700 9\n", ""},
        {"one more", 625, 1, repeated("0 0 0 0", 1000) + repeated("1 0 624 0", 625),
         "Unable to load minimap 'one more': corvane::data_error: more of its rooms show than the 624 pixels that "
         "show"},
        {"deep", 100, 100, repeated("-5 -5 200 200", 1677), ""},
        {"deeper", 100, 100, repeated("-5 -5 200 200", 1678),
         "Unable to load minimap 'deeper': corvane::data_error: its rooms that show cover more than 16777216 "
         "pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        game.put("minimaps/" + name + ".bmp",
                 bmp_file(c.width, std::vector<std::uint32_t>(std::size_t(c.width * c.height), room1_colour)));
        game.put("minimaps/" + name + ".txt", c.rooms);
        corvane::test::log_capture log;
        mirrorpane::render_context(screen).fill(background);
        state.set_room(name, 0);
        state.draw();
        state.draw();
        if (c.refusal.empty()) {
            EXPECT_THAT(log.texts_from(3), IsEmpty());
            EXPECT_FALSE(cached_minimap(name)->rooms.empty());
        } else {
            EXPECT_THAT(log.texts_from(3), ElementsAre(c.refusal));
            EXPECT_TRUE(cached_minimap(name)->rooms.empty());
            for (int x = 0; x < 640; x += 7)
                for (int y = 0; y < 480; y += 7)
                    ASSERT_EQ(at(x, y), background) << x << ", " << y;
        }
    }
    // The game goes on: another minimap draws.
    state.set_room("m", 0);
    state.draw();
    EXPECT_TRUE(is_half_over_background(room_pixel(0, 0, 0), room0_colour));
}

// A minimap whose reading does not fit in what the tick has left draws
// nothing that frame, is told nothing and remembered nowhere, and is drawn
// from the tick it is read in.
TEST_F(MinimapTest, AReadThatWaitsDrawsNothingAndIsDrawnFromALaterTick)
{
    corvane::test::log_capture log;
    state.set_room("m", 0);
    data_budget::set_tick_budget(data_budget::spent());
    for (int frame = 0; frame < 3; ++frame) {
        state.draw();
        EXPECT_EQ(room_pixel(0, 0, 0), background);
    }
    EXPECT_EQ(cached_minimap_count(), 0u);
    EXPECT_THAT(log.texts_from(3), IsEmpty());
    data_budget::reset();
    data_budget::new_frame();
    state.draw();
    EXPECT_TRUE(is_half_over_background(room_pixel(0, 0, 0), room0_colour));
    EXPECT_EQ(cached_minimap_count(), 1u);
    EXPECT_THAT(log.texts_from(3), IsEmpty());
}

TEST_F(MinimapTest, AMinimapThatCannotBeReadIsLoggedOnceAndDrawsNothing)
{
    game.put("minimaps/broken.bmp", "BM and nothing else");
    game.put("minimaps/broken.txt", "0 0 9 9");
    game.put("minimaps/textless.bmp", bmp_file(20, two_rooms()));
    for (const char* name : {"broken", "textless", "missing", "../minimaps/m"}) {
        SCOPED_TRACE(name);
        corvane::test::log_capture log;
        state.set_room(name, 0);
        state.draw();
        state.draw();
        EXPECT_THAT(log.texts_from(3), ElementsAre(HasSubstr(std::string("Unable to load minimap '") + name)));
        for (int x = 0; x < 640; x += 7)
            for (int y = 0; y < 480; y += 7)
                ASSERT_EQ(at(x, y), background) << x << ", " << y;
    }
}

// Names of minimaps come from savegames too, and may name anything: the cache
// keeps only the pictures of the game's own minimaps, however many names of
// nothing are drawn, and each is logged as it comes, up to the files of the
// data told in a run (max_told_data_files); the rest are counted.
TEST_F(MinimapTest, NamesOfNothingAreNotKept)
{
    corvane::test::log_capture log;
    state.set_room("m", 0);
    state.draw();
    // As many as a game remembers (256 minimaps).
    for (int i = 0; i < 200; ++i) {
        state.set_room("gone" + std::to_string(i), 0);
        state.draw();
        state.draw();
    }
    EXPECT_EQ(cached_minimap_count(), 1u);
    EXPECT_EQ(log.count("Unable to load minimap"), int(max_told_data_files));
    state.set_room("m", 1);
    state.draw();
    EXPECT_EQ(cached_minimap(std::string("m"))->rooms.size(), 2u);
    EXPECT_EQ(cached_minimap_count(), 1u);
}

// A script that switches between two missing minimaps every update has each
// drawn every frame: each is told once (they were a line a frame: 70 MB an
// hour), the repeats counted; neither is kept, the data holding no such file. A name as long
// as the game keeps is quoted by its first 64 bytes.
TEST_F(MinimapTest, TwoMissingMinimapsSwitchedEveryUpdateAreToldOnceEach)
{
    corvane::test::log_capture log;
    const corvane::test::left_out_lines left_out;
    const std::string long_name(max_kept_name_bytes, 'x');
    for (int update = 0; update < 1000; ++update) {
        state.set_room(update % 2 == 0 ? "gone" : long_name, 0);
        state.draw();
    }
    EXPECT_THAT(log.texts_from(3),
                ElementsAre("Unable to load minimap 'gone': Unable to find file 'minimaps/gone.bmp'.",
                            "Unable to load minimap '" + std::string(64, 'x') + "...': Unable to find file 'minimaps/" +
                                std::string(55, 'x') + "...'."));
    EXPECT_EQ(left_out.counted(), 998u);
    EXPECT_EQ(cached_minimap_count(), 0u);
    // The names are told again once the cache is emptied.
    reset_minimap_cache();
    state.draw();
    EXPECT_EQ(log.count("Unable to load minimap"), 3);
}

TEST(MinimapRecord, SavesAndLoadsTheState)
{
    minimap_state saved;
    saved.set_room("deep", 2);
    saved.set_room("cave", 31);
    saved.set_room("cave", -1);
    std::string bytes;
    {
        serializer out(bytes, "m");
        saved.serialize(out);
    }
    // After the header: 2 entries, "cave" with bit 31 (5 bytes of unsigned
    // LEB128), "deep" with bit 2; the current name, the room -1.
    const std::string body("\x02\x04"
                           "cave\x80\x80\x80\x80\x08\x04"
                           "deep\x04\x04"
                           "cave\x7f",
                           23);
    EXPECT_EQ(bytes.substr(bytes.size() - body.size()), body);

    minimap_state loaded;
    loaded.set_room("old", 1);
    deserializer in(bytes, "m");
    loaded.deserialize(in);
    EXPECT_EQ(loaded.visited(), saved.visited());
    EXPECT_EQ(loaded.current_name(), "cave");
    EXPECT_EQ(loaded.current_room(), -1);

    // A count beyond the bytes fails and leaves the state as it was.
    std::string cut = bytes.substr(0, bytes.size() - body.size()) + "\x7e";
    deserializer bad(cut, "m");
    EXPECT_THROW(loaded.deserialize(bad), deserializer::error);
    EXPECT_EQ(loaded.current_room(), -1);
    EXPECT_EQ(loaded.visited().size(), 2u);
}

} // namespace
} // namespace corvane::quorvin
