// Drawing monsters and effects, read back pixel by pixel: the draw event's bars
// and threads beside the sprite, the bosses' health bars one row each, doors
// that stand open or are always drawn, where clouds, beams and lightning
// paint, and that a beam or a bolt of any length draws only the pictures that
// show.

#include "../ui/ui_test_support.hpp"
#include "movement_test_support.hpp"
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
#include <functional>
#include <set>
#include <utility>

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

    // Drawn on the canvas at the view (pixels), the effect paints its box
    // (left, top, right, bottom on the screen; none when empty) in opaque
    // black and its 16-pixel pictures over it in `colour`, each where it meets
    // the screen, and nothing else.
    void expect_painted(const entity_ref& e, int view_x, int view_y, const std::array<int, 4>& box,
                        const std::vector<std::pair<int, int>>& pictures, std::uint32_t colour)
    {
        clear();
        draw_context dc;
        dc.view_x = 256 * view_x;
        dc.view_y = 256 * view_y;
        e->draw_subpixel(dc);
        std::vector<std::uint32_t> expected(640 * 480, background);
        const auto paint = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint32_t c) {
            for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < std::min<std::int64_t>(y1, 480); ++y)
                for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < std::min<std::int64_t>(x1, 640); ++x)
                    expected[std::size_t(y * 640 + x)] = c;
        };
        paint(box[0], box[1], box[2], box[3], 0);
        for (const auto& [x, y] : pictures)
            paint(x, y, std::int64_t(x) + 16, std::int64_t(y) + 16, colour);
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (at(x, y) != expected[std::size_t(y * 640 + x)] && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << at(x, y) << " not "
                                  << expected[std::size_t(y * 640 + x)];
        EXPECT_EQ(wrong, 0);
    }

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

// An effect read from its savegame record at pixel (px, py): the entity part,
// then the fields.
entity_ref saved_effect(const char* class_id, int px, int py, const std::function<void(serializer&)>& fields)
{
    std::string bytes;
    {
        serializer out(bytes, "savegame");
        out.write_size(1);
        out.write_string(class_id);
        for (int v : {8 * px, 8 * py, -1})
            out.write_int(v);
        fields(out);
    }
    deserializer in(bytes, "savegame");
    return in.read_object_as<entity>();
}

entity_ref saved_beam(int px, int py, int dir, int length)
{
    return saved_effect("beam", px, py, [=](serializer& out) {
        for (int v : {0, dir, 0, length})
            out.write_int(v);
    });
}

// A bolt of that power whose way from its origin is `travelled` pixels.
entity_ref saved_bolt(int px, int py, int dir, int power, int travelled)
{
    return saved_effect("lightning", px, py, [=](serializer& out) {
        const bool across = dir == 2 || dir == 6;
        for (int v : {dir, power, 0, (across ? px : py) + travelled})
            out.write_int(v);
        out.write_size(0);
        out.write_int(0);
        out.write_bool(false);
    });
}

// Where a 16-pixel picture stands on the screen (its top-left corner).
using place = std::pair<int, int>;

bool shows(const place& p) { return p.first > -16 && p.first < 640 && p.second > -16 && p.second < 480; }
// Within a picture's length of the screen.
bool near_the_screen(const place& p) { return p.first > -32 && p.first < 656 && p.second > -32 && p.second < 496; }

// The pictures that the effect drew, drawn at the view (pixels) under an
// unclipped screen, which records every picture wherever it lands.
std::vector<place> drawn_pictures(const entity_ref& e, int view_x, int view_y)
{
    const corvane::test::unclipped_screen everywhere;
    draw_context dc;
    dc.view_x = 256 * view_x;
    dc.view_y = 256 * view_y;
    e->draw_subpixel(dc);
    std::vector<place> places;
    for (const mirrorpane::point& p : everywhere.bitmap_places())
        places.emplace_back(p.x, p.y);
    return places;
}

// Every picture of the effect that shows on the screen is drawn, and nothing
// else but pictures of the effect within a picture's length of the screen, in
// the effect's order.
void expect_only_what_shows(const std::vector<place>& drawn, const std::vector<place>& pictures)
{
    for (const place& p : pictures) {
        if (shows(p)) {
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), p), drawn.end())
                << "not drawn: (" << p.first << ", " << p.second << ")";
        }
    }
    auto next = pictures.begin();
    for (const place& d : drawn) {
        EXPECT_TRUE(near_the_screen(d)) << "drawn at (" << d.first << ", " << d.second << ")";
        next = std::find(next, pictures.end(), d);
        EXPECT_NE(next, pictures.end()) << "not a picture of the effect, or out of order: (" << d.first << ", "
                                        << d.second << ")";
        if (next == pictures.end())
            return;
        ++next;
    }
}

// A beam at its longest (2,032 pixels, 127 pictures, as long as a beam grows
// and a savegame holds) and a bolt of the greatest power (a body of 19
// pictures): far off the screen they draw nothing, and across it they draw
// the pictures that show and a few beside, not those beyond; what shows is
// painted as the effect's box says.
TEST_F(MonsterDraw, BeamsAndBoltsDrawOnlyWhatShows)
{
    game.put("tilesets/light_beam.quorvin_tileset", plain_tileset({green, green}, 16));
    for (const char* name : {"lightning_head", "lightning_body"})
        game.put(std::string("tilesets/") + name + ".quorvin_tileset", plain_tileset({grey, grey}, 16));

    // A beam's pictures: one every 16 pixels from its box's near end while a
    // whole one more fits before the last 15 pixels, then one ending at the
    // far end unless they already do.
    const auto beam_pictures = [](const entity_ref& beam, int length, bool vertical, int view_x, int view_y) {
        const int left = beam->left() - view_x, top = beam->top() - view_y;
        std::vector<int> offsets;
        int offset = 0;
        for (; offset + 16 < length - 15; offset += 16)
            offsets.push_back(offset);
        if (offset != length)
            offsets.push_back(length - 16);
        std::vector<place> places;
        for (const int o : offsets)
            places.emplace_back(vertical ? left : left + o, vertical ? top + o : top);
        return places;
    };
    const int longest = beam_length.hi;
    const struct {
        const char* what;
        int px, py, dir, length;
        int view_x, view_y;
    } beams[] = {
        {"far right of the screen", 200000, 100, 2, longest, 0, 0},
        {"far below the screen, across its width", -700, 100000, 2, longest, 0, 0},
        {"across the screen from far left to far right", -700, 100, 2, longest, 0, 0},
        {"ending on the screen", -1700, 100, 2, longest - 200, 0, 0},
        {"leftwards, starting on the screen", 300, 200, 6, longest, 0, 0},
        {"upwards through the screen", 100, 1500, 0, longest, 0, 0},
        {"downwards, the view far along it", 100, 1000, 4, longest, 50, 2000},
        {"short, on the screen", 100, 100, 2, 40, 0, 0},
    };
    for (const auto& b : beams) {
        SCOPED_TRACE(b.what);
        const entity_ref beam = saved_beam(b.px, b.py, b.dir, b.length);
        ASSERT_TRUE(beam);
        const bool vertical = b.dir == 0 || b.dir == 4;
        ASSERT_EQ(vertical ? beam->height() : beam->width(), b.length);
        const std::vector<place> drawn = drawn_pictures(beam, b.view_x, b.view_y);
        const std::vector<place> pictures = beam_pictures(beam, b.length, vertical, b.view_x, b.view_y);
        expect_only_what_shows(drawn, pictures);
        EXPECT_LE(drawn.size(), 45u);
        if (std::none_of(pictures.begin(), pictures.end(), shows)) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        // On the canvas: each picture where it meets the screen, nothing else.
        expect_painted(beam, b.view_x, b.view_y, {}, pictures, green);
    }

    // A bolt moving left (its head at the box's left end, the body behind it
    // to the right) or down (the head at the bottom): the head 4 pixels ahead
    // and 2 aside, the body every 32 pixels from 16 on, the tail 16 pixels
    // before the box's far end at full length.
    const auto bolt_pictures = [](const entity_ref& bolt, int power, int view_x, int view_y, bool down) {
        const int left = bolt->left() - view_x, top = bolt->top() - view_y;
        std::vector<place> places;
        const auto at = [&](int along, int aside) {
            places.emplace_back(down ? left + aside : left + along, down ? top + along : top + aside);
        };
        if (down)
            at(-16 + 16 * power, -2);
        else
            at(-4, -2);
        for (int k = 0; power > 3 && k < power / 2 - 1; ++k)
            at(16 + 32 * k, 0);
        at(down ? -16 : -16 + 16 * power, 0);
        return places;
    };
    const int strongest = lightning_power.hi;
    const struct {
        const char* what;
        int px, py, dir, power, travelled;
        int view_x, view_y;
    } bolts[] = {
        {"far off the screen", 300000, 300000, 6, strongest, 1000, 0, 0},
        {"far above the screen, across it", -10, -5000, 6, strongest, 1000, 0, 0},
        {"across the screen", -10, 300, 6, strongest, 1000, 0, 0},
        {"its head on the screen", 500, 300, 6, strongest, 1000, 0, 0},
        {"down through the screen", 200, 700, 4, strongest, 1000, 0, 0},
        {"a short one", 500, 300, 6, 5, 48, 0, 0},
    };
    for (const auto& b : bolts) {
        SCOPED_TRACE(b.what);
        const entity_ref bolt = saved_bolt(b.px, b.py, b.dir, b.power, b.travelled);
        ASSERT_TRUE(bolt);
        const std::vector<place> drawn = drawn_pictures(bolt, b.view_x, b.view_y);
        const bool down = b.dir == 4;
        // Down, the body runs from the box's top: its pictures stand from the
        // tail end, as a bolt going down draws them.
        std::vector<place> pictures = bolt_pictures(bolt, b.power, b.view_x, b.view_y, down);
        expect_only_what_shows(drawn, pictures);
        EXPECT_LE(drawn.size(), 45u);
        if (std::none_of(pictures.begin(), pictures.end(), shows)) {
            EXPECT_TRUE(drawn.empty());
        }
        // The box behind the head in black, the pictures over it.
        const std::array<int, 4> box{bolt->left() - b.view_x, bolt->top() - b.view_y, bolt->right() - b.view_x,
                                     bolt->bottom() - b.view_y};
        expect_painted(bolt, b.view_x, b.view_y, box, pictures, grey);
    }
}

// Where a level wraps, a picture shows again one map's width further left:
// a beam's pictures that show there are drawn too, each once.
TEST_F(MonsterDraw, BeamsOnAWrappingLevelDrawWhatShowsInEitherPlace)
{
    game.put("tilesets/light_beam.quorvin_tileset", plain_tileset({green, green}, 16));
    // 32 columns: 1024 pixels.
    enter_rows({std::string(32, '.'), std::string(32, '.')}, Level::wrap_h_flag);
    const entity_ref beam = saved_beam(-300, 40, 2, beam_length.hi);
    ASSERT_TRUE(beam);
    const std::vector<place> drawn = drawn_pictures(beam, 0, 0);
    // Each picture drawn lands in both places; the pictures are those that
    // show in either.
    std::vector<place> firsts;
    for (std::size_t i = 0; i < drawn.size(); i += 2) {
        firsts.push_back(drawn[i]);
        ASSERT_LT(i + 1, drawn.size());
        EXPECT_EQ(drawn[i + 1], (place{drawn[i].first - 1024, drawn[i].second}));
    }
    std::vector<place> pictures;
    for (int offset = 0; offset + 16 < beam_length.hi - 15; offset += 16)
        pictures.emplace_back(-300 + offset, 32);
    for (const place& p : pictures) {
        const bool seen = std::find(firsts.begin(), firsts.end(), p) != firsts.end();
        const bool in_either = shows(p) || shows({p.first - 1024, p.second});
        const bool near_either = near_the_screen(p) || near_the_screen({p.first - 1024, p.second});
        if (in_either) {
            EXPECT_TRUE(seen) << p.first;
        }
        if (seen) {
            EXPECT_TRUE(near_either) << p.first;
        }
    }
    EXPECT_LE(firsts.size(), 100u);
    // Drawn once each: no picture twice.
    std::set<place> once(firsts.begin(), firsts.end());
    EXPECT_EQ(once.size(), firsts.size());
    game::set_current_level(nullptr);
}

} // namespace
} // namespace corvane::quorvin::test
