// Drawing monsters and effects, read back pixel by pixel: the draw event's bars
// and threads beside the sprite, the bosses' health bars one row each, doors
// that stand open or are always drawn, and where clouds, beams and lightning
// paint.

#include "play_test_support.hpp"

#include "engine/entities/corpse.hpp"
#include "engine/entities/effects.hpp"
#include "engine/entities/monster.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/ui_tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace corvane::quorvin::test {
namespace {

constexpr std::uint32_t background = 0x00010203;
constexpr std::uint32_t grey = 0x00808080;
constexpr std::uint32_t green = 0x0000C000;

class MonsterDraw : public play_test {
protected:
    void SetUp() override
    {
        reset_monster_descriptions();
        canvas = mirrorpane::bitmap(640, 480);
        clear();
        point_render_contexts_at(canvas);
    }

    void clear()
    {
        for (int y = 0; y < 480; ++y)
            std::fill_n(canvas.row_for_write(y), 640, background);
    }
    void TearDown() override { reset_monster_descriptions(); }

    std::uint32_t at(int x, int y) const { return canvas.pixel({x, y}); }

    // The box of the pixels in rows [y0, y1) that differ from the background:
    // left, top, right, bottom (inclusive); left > right when there are none.
    std::array<int, 4> ink(int y0, int y1) const
    {
        std::array<int, 4> box{640, 480, -1, -1};
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 640; ++x)
                if (at(x, y) != background)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        return box;
    }

    mirrorpane::bitmap canvas;
};

TEST_F(MonsterDraw, TheDrawEventPaintsBarsAndThreadsBesideTheSprite)
{
    game.put("monsters/spider.txt", "appearance t 1\n"
                                    "on draw:\n    draw_bar(0, -4, 10, 2, 0xff0000)\n    draw_thread(20)\n");
    const entity_ref spider = create_monster(100, 100, "spider", value());
    spider->draw_subpixel(draw_context{});
    // The sprite's top-left is (84, 84): the bar 4 pixels above it, the thread
    // 2 pixels wide from 16 - 1 pixels right of its left edge, from y 20 - 16
    // down to the sprite.
    EXPECT_EQ(at(100, 100), green);
    EXPECT_EQ(at(84, 80), 0x00FF0000u);
    EXPECT_EQ(at(93, 81), 0x00FF0000u);
    EXPECT_EQ(at(94, 80), background);
    EXPECT_EQ(at(84, 82), background);
    EXPECT_EQ(at(99, 4), 0x00FFFFFFu);
    EXPECT_EQ(at(100, 83), 0x00FFFFFFu);
    EXPECT_EQ(at(99, 3), background);
    EXPECT_EQ(at(101, 50), background);
    EXPECT_EQ(ink(0, 84), (std::array<int, 4>{84, 4, 100, 83}));
}

// A monster drawn frame after frame whose appearance names a tileset the game
// does not have: nothing drawn, nothing hit, one line in the log.
TEST_F(MonsterDraw, AMissingTilesetIsLoggedOnceAndDrawsNothing)
{
    game.put("monsters/ghost.txt", "appearance nosuch 1\n");
    const entity_ref ghost = create_monster(100, 100, "ghost", value());
    auto& body = dynamic_cast<creature&>(*ghost);
    for (int frame = 0; frame < 5; ++frame) {
        draw_context dc;
        dc.frame = frame;
        ghost->draw_subpixel(dc);
        EXPECT_FALSE(body.pixel_opaque(100, 100));
    }
    EXPECT_EQ(ink(0, 480)[2], -1);
    EXPECT_EQ(errors(), std::vector<std::string>{"Unable to find file 'tilesets/nosuch.quorvin_tileset'."});
}

// An interface tile source that asks the tileset cache, as the game's does.
class cache_tile_source : public ui_tile_source {
public:
    std::shared_ptr<const ui_tile> tile(const std::string& tileset, int index) override
    {
        get_tileset(tileset)->find_tile(index);
        return nullptr;
    }
};

// A monster whose draw event names a new portrait at every frame, and one
// whose update makes corpses of new tilesets by the hundred: the tileset
// cache keeps none of the names, each place is told once, and the corpses are
// made, invisible.
TEST_F(MonsterDraw, NamesOfNothingKeepNothingAndAreToldOncePerPlace)
{
    set_ui_tile_source(std::make_shared<cache_tile_source>());
    std::string hundred = "[0";
    for (int i = 1; i < 100; ++i)
        hundred += ", " + std::to_string(i);
    hundred += "]";
    game.put("monsters/teller.txt",
             "always_active\non draw:\n    story_box(0, \"x\", [\"p\", rand(1000000000), rand(1000000000)], 0)\n");
    game.put("monsters/maker.txt", "always_active\non update:\n    for a in " + hundred +
                                       ":\n        create_corpse(0, 0, -1, 0, 0, [a, rand(1000000000)], 0)\n");
    const entity_ref teller = create_monster(100, 100, "teller", value());
    const entity_ref maker = create_monster(100, 100, "maker", value());
    const std::size_t kept = tileset_cache_size();
    for (int frame = 0; frame < 10000; ++frame) {
        const frame_drawing drawing;
        teller->draw_subpixel(draw_context{});
    }
    EXPECT_EQ(tileset_cache_size(), kept) << "after 10,000 frames";
    for (int tick = 0; tick < 40; ++tick)
        maker->update();
    EXPECT_EQ(tileset_cache_size(), kept) << "after 4,000 corpses";

    std::vector<entity_ref> corpses;
    for (const entity_ref& e : game::state().entities)
        if (dynamic_cast<Corpse*>(e.get()) != nullptr)
            corpses.push_back(e);
    ASSERT_EQ(corpses.size(), 4000u);
    clear();
    for (const auto& c : corpses) {
        EXPECT_EQ(c->width(), 0);
        c->draw_subpixel(draw_context{});
    }
    EXPECT_EQ(ink(0, 480)[2], -1) << "invisible";
    // The draw's refusal comes before any lookup, and is told once; the
    // corpses' tilesets, looked up outside the script, are told for the first
    // few names only, not for each of the 4,000.
    const std::vector<std::string> lines = log.texts();
    EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& t) { return t.rfind("Unable to find file 'tilesets/", 0) == 0; }),
              32);
    EXPECT_LE(lines.size(), 70u);
    set_ui_tile_source(nullptr);
}

TEST_F(MonsterDraw, BossBarsStandOneRowEach)
{
    std::vector<std::uint32_t> colours(12, grey);
    game.put("tilesets/status_bars.quorvin_tileset", plain_tileset(colours, 16));
    game.put("monsters/boss.txt", "boss\non init:\n    hp = arg\n");
    game.put("monsters/minion.txt", "on init:\n    hp = 500\n");
    const entity_ref first = create_monster(0, 0, "boss", value(40));
    const entity_ref minion = create_monster(0, 0, "minion", value());
    const entity_ref second = create_monster(0, 0, "boss", value(60));
    EXPECT_TRUE(first->always_active());
    EXPECT_FALSE(minion->always_active());
    game::state().boss_bar_row = 0;
    for (const entity_ref& m : {first, minion, second})
        m->draw_overlay(draw_context{});
    EXPECT_EQ(game::state().boss_bar_row, 2);
    // Right-aligned at 624: from 624 - max hp - 17, to the same right end.
    const std::array<int, 4> upper = ink(16, 32);
    const std::array<int, 4> lower = ink(32, 48);
    EXPECT_EQ(ink(0, 16)[2], -1);
    EXPECT_EQ(upper[0], 567);
    EXPECT_EQ(lower[0], 547);
    EXPECT_EQ(upper[2], lower[2]);
    EXPECT_LT(upper[2], 624);
    EXPECT_EQ(upper[1], 16);
    EXPECT_EQ(lower[1], 32);
    EXPECT_EQ(ink(48, 480)[2], -1);
}

TEST_F(MonsterDraw, DoorsStandOpenUnlessTheyCannotOpen)
{
    game.put("tilesets/door.quorvin_tileset", plain_tileset({grey, green}));
    struct row {
        bool no_open;
        int open_ticks;
        bool drawn;
    };
    for (const row& r : {row{false, 0, true}, row{false, 5, false}, row{true, 5, true}, row{true, 0, true}}) {
        // Doors open only through their saved countdown.
        std::string bytes;
        {
            serializer out(bytes, "savegame");
            out.write_size(1);
            out.write_string("door");
            for (int v : {8 * 100, 8 * 100, -1})
                out.write_int(v);
            out.write_string("door");
            out.write_int(1);
            out.write_bool(r.no_open);
            out.write_string("");
            out.write_int(0);
            out.write_string("");
            out.write_int(r.open_ticks);
        }
        deserializer in(bytes, "savegame");
        const entity_ref door = in.read_object_as<entity>();
        ASSERT_TRUE(door);
        clear();
        door->draw_subpixel(draw_context{});
        // The picture's top-left is (84, 68).
        EXPECT_EQ(at(90, 90), r.drawn ? green : background) << r.no_open << " " << r.open_ticks;
    }
    // A door made by the game is closed.
    make_door(300, 100, -1, 0, false, "", 0, "")->draw_subpixel(draw_context{});
    EXPECT_EQ(at(300, 90), grey);
}

TEST_F(MonsterDraw, EffectsPaintTheirBoxes)
{
    game.put("tilesets/light_beam.quorvin_tileset", plain_tileset({green, green}, 16));
    for (const char* name : {"lightning_head", "lightning_body"})
        game.put(std::string("tilesets/") + name + ".quorvin_tileset", plain_tileset({grey, grey}, 16));
    // A cloud of size 0: its 64 × 64 box in 0x0000ff80.
    launch_cloud(100, 100, 0);
    // A light beam to the right, 16 pixels long until it grows.
    launch_beam(300, 100, 0, 2);
    // A bolt 48 pixels on its way left: the black box behind the head, and the pictures.
    launch_lightning(500, 300, 6, 4, 0);
    for (const entity_ref& e : game::all_objects())
        if (e->x_offset() == 0 && e->width() == 0)
            for (int t = 0; t < 3; ++t)
                e->update();
    // Drawn where they stand at the end of the tick.
    for (const entity_ref& e : game::all_objects()) {
        e->preupdate();
        e->draw_subpixel(draw_context{});
    }
    EXPECT_EQ(at(68, 68), 0x0000FF80u);
    EXPECT_EQ(at(131, 131), 0x0000FF80u);
    EXPECT_EQ(at(132, 100), background);
    EXPECT_EQ(ink(92, 108), (std::array<int, 4>{68, 92, 315, 107}));
    // The bolt's box: 452..500 × 296..304; the head at its left end, 4 and 2 pixels out.
    EXPECT_EQ(at(448, 294), grey);
    EXPECT_EQ(at(447, 294), background);
    EXPECT_EQ(ink(280, 320)[0], 448);
}

} // namespace
} // namespace corvane::quorvin::test
