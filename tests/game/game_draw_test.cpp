// Drawing the running game: the status bars' geometry read back pixel by pixel
// from a tileset of distinct colours, the water tint of sprites and fills, the
// greyscale of "player_phase", the spell icon, where the overlay text and
// the help hint stand, and the budget of pixels that a frame's entities share.

#include "../ui/ui_test_support.hpp"
#include "counting_archive.hpp"
#include "play_test_support.hpp"
#include "player_test_support.hpp"

#include "engine/entities/corpse.hpp"
#include "engine/entities/monster.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/savegame.hpp"
#include "engine/input/actions.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/text_block.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace corvane::quorvin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::uint32_t background = 0x00010203;
constexpr std::uint32_t clear_pixel = 0xFF000000;

// The colour of status bar tile k.
std::uint32_t bar(int k)
{
    static const std::uint32_t colours[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFF00, 0x00FF00FF, 0x0000FFFF,
                                            0x00804000, 0x00408000, 0x00004080, 0x00800040, 0x00408040, 0x00C0C000};
    return colours[k];
}

// "status_bars": 16 × 16 tiles; 0, 1 and 2 (the rims and the right cap's
// frame) are coloured only in their top row, the others all over.
std::string status_bar_tileset()
{
    corvane::test::bytes b;
    b.i32(1).i32(16).i32(16).i32(12);
    for (int k = 0; k < 12; ++k)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                b.u32(k > 2 || y == 0 ? bar(k) : clear_pixel);
    b.i32(12);
    for (int k = 0; k < 12; ++k)
        b.u16(std::uint16_t(k)).i32(1).u16(std::uint16_t(k + 1)).u8(0);
    return b;
}

const char* const spell_items = R"(item FROST:
    appearance items 0
    text "A spell."
    equip_pos SPELL
)";

// Runs of equal colour along a row: (colour, length).
using runs = std::vector<std::pair<std::uint32_t, int>>;

class GameDraw : public play_test {
protected:
    void SetUp() override
    {
        game.put("tilesets/status_bars.quorvin_tileset", status_bar_tileset());
        game.put("tilesets/items.quorvin_tileset", plain_tileset({0x00E0A020}, 16));
        game.put("items.txt", spell_items);
        canvas = mirrorpane::bitmap(640, 480);
        clear();
        point_render_contexts_at(canvas);
    }

    void clear()
    {
        for (int y = 0; y < 480; ++y)
            std::fill_n(canvas.row_for_write(y), 640, background);
    }

    std::uint32_t at(int x, int y) const { return canvas.pixel({x, y}); }

    runs row(int y, int x0, int x1) const
    {
        runs r;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = at(x, y);
            if (!r.empty() && r.back().first == p)
                ++r.back().second;
            else
                r.emplace_back(p, 1);
        }
        return r;
    }

    // The box of the pixels in rows [y0, y1) that differ from the background:
    // left, top, right, bottom (inclusive); left > right when there are none.
    std::array<int, 4> ink(int y0, int y1) const
    {
        std::array<int, 4> box{640, 480, -1, -1};
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 640; ++x)
                if (at(x, y) != background) {
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
                }
        return box;
    }

    mirrorpane::bitmap canvas;
};

TEST_F(GameDraw, StatusBarGeometry)
{
    const std::uint32_t bg = background;
    const struct {
        const char* what;
        int max, value;
        // Row 8 of the bar (the fill) and row 0 (the rims), from x = 0 to 140.
        runs fill;
    } cases[] = {
        // Left cap 16..31, body 32..116 (85 pixels), right cap from 117.
        {"life 40 of 100", 100, 40, {{bg, 16}, {bar(3), 16}, {bar(4), 40}, {bg, 68}}},
        {"full: the body and 15 pixels of the right cap",
         100,
         100,
         {{bg, 16}, {bar(3), 16}, {bar(4), 85}, {bar(5), 15}, {bg, 8}}},
        {"max - 15 leaves the right cap empty", 100, 85, {{bg, 16}, {bar(3), 16}, {bar(4), 85}, {bg, 23}}},
        {"max - 14 fills one pixel of it", 100, 86, {{bg, 16}, {bar(3), 16}, {bar(4), 85}, {bar(5), 1}, {bg, 22}}},
        {"empty", 100, 0, {{bg, 16}, {bar(3), 16}, {bg, 108}}},
        // Max 10: no body; the right cap at 27 over the left one, its fill 15 pixels.
        {"a bar shorter than its caps", 10, 10, {{bg, 16}, {bar(3), 11}, {bar(5), 15}, {bg, 98}}},
    };
    for (const auto& c : cases) {
        clear();
        game::draw_status_bar(16, 16, 0, false, c.max, c.value);
        EXPECT_EQ(row(24, 0, 140), c.fill) << c.what;
    }
    clear();
    game::draw_status_bar(16, 16, 0, false, 100, 40);
    EXPECT_EQ(row(16, 0, 140), (runs{{bg, 16}, {bar(3), 16}, {bar(0), 16}, {bar(1), 69}, {bar(2), 16}, {bg, 7}}));

    // A boss bar, right-aligned at 624: from 624 - 100 - 17 = 507.
    clear();
    game::draw_status_bar(624, 100, 2, true, 100, 100);
    EXPECT_EQ(row(108, 500, 640), (runs{{bg, 7}, {bar(9), 16}, {bar(10), 85}, {bar(11), 15}, {bg, 17}}));

    // A huge maximum draws what the screen shows and ends.
    clear();
    game::draw_status_bar(16, 16, 0, false, 2000000000, 2000000000);
    EXPECT_EQ(row(24, 0, 640), (runs{{bg, 16}, {bar(3), 16}, {bar(4), 608}}));
}

// The status bars' tileset is only drawn: in a tick whose reading budget is
// spent the bars draw nothing and ask again, and are drawn from the frame it
// is read in. It is kept for the run: however many other tilesets pass
// through a small budget meanwhile, it is read once.
TEST_F(GameDraw, TheStatusBarsTilesetIsReadOnceForTheRun)
{
    const auto data = std::make_shared<corvane::test::counting_archive>("game");
    fs::resource_archive.clear();
    fs::resource_archive.add_archive(data);
    const std::string bars = "tilesets/status_bars.quorvin_tileset";
    for (int i = 0; i < 4; ++i)
        game.put("tilesets/other" + std::to_string(i) + ".quorvin_tileset", status_bar_tileset());

    data_budget::set_tick_budget(1000);
    data_budget::new_frame();
    ASSERT_EQ(data_budget::admit("another picture", 1000, 0, read_need::shown), admission::admitted);
    for (int frame = 0; frame < 3; ++frame) {
        game::draw_status_bar(16, 16, 0, false, 100, 40);
        const auto box = ink(0, 480);
        EXPECT_GT(box[0], box[2]) << "nothing drawn while it waits";
    }
    EXPECT_EQ(data->reads(bars), 0);

    data_budget::reset();
    data_budget::new_frame();
    game::draw_status_bar(16, 16, 0, false, 100, 40);
    EXPECT_EQ(at(16, 24), bar(3)) << "drawn from the tick it is read in";
    get_tileset("other0");
    // Room for two tilesets and a half (the bars' and another) in the caches,
    // beside the bars in use.
    cached_base::set_budget(cached_base::total_bytes() * 5 / 4);
    for (int frame = 0; frame < 30; ++frame) {
        data_budget::new_frame();
        clear();
        game::draw_status_bar(16, 16, 0, false, 100, 40);
        EXPECT_EQ(at(16, 24), bar(3)) << frame;
        get_tileset("other" + std::to_string(frame % 4));
        EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget());
    }
    EXPECT_EQ(data->reads(bars), 1);
}

// What the player sees first is read whatever the rest of the data holds in
// use: with monsters' sprite sheets held in use until nothing more of theirs
// may be shown (the data's memory guard), the heroine, her bars and her
// spell's icon are read and drawn all the same.
TEST_F(GameDraw, TheHeroineHerBarsAndTheInterfaceAreReadPastTheMemoryGuard)
{
    put_heroine_tilesets(game);
    // Monsters' sheets, and small pictures that fill what they leave.
    const std::string sheet = plain_tileset({0x00400040, 0x00400040, 0x00400040, 0x00400040}, 64);
    const std::string small = plain_tileset({0x00400040}, 4);
    for (int i = 0; i < 64; ++i)
        game.put("tilesets/beast" + std::to_string(i) + ".quorvin_tileset", sheet);
    for (int i = 0; i < 256; ++i)
        game.put("tilesets/bit" + std::to_string(i) + ".quorvin_tileset", small);
    // A room of empty cells over the tileset "t", which the level holds.
    map("open", room_map("t", 20, 15, [](int, int) { return room_cell{-1}; }));
    area("field", "room r:\n    layer open primary\n");
    const auto start = [] {
        reset_all();
        clear_tile_caches();
        game::set_current_level(get_level("field/r"));
        game::state().max_life = game::state().life = 50;
        game::create_player(300, 200, 2);
        inventory& carried = game::player_inventory();
        carried.add("FROST", 1);
        carried.equip(item_index("FROST"));
    };
    const auto frame = [this] {
        data_budget::new_frame();
        clear();
        game::draw(draw_context{});
    };
    // The heroine's body, opaque in the middle of her tiles.
    const auto heroine_drawn = [this] {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (at(x, y) == 0x00804020u)
                    return true;
        return false;
    };
    // What the level and the view keep.
    start();
    const std::size_t level = cached_base::total_bytes();
    frame();
    ASSERT_TRUE(heroine_drawn());
    const std::size_t view = cached_base::total_bytes() - level;

    // A guard that monsters' sheets in use fill.
    start();
    data_budget::set_memory_guard(3 * (view + level));
    cached_base::set_budget(view + level);
    std::vector<appearance> beasts;
    const auto fill = [&beasts](const char* prefix, int most) {
        for (int i = 0; i < most; ++i) {
            beasts.emplace_back(prefix + std::to_string(i), 0, 0);
            if (!beasts.back().tile(read_need::shown))
                return i;
        }
        return most;
    };
    ASSERT_GT(fill("beast", 64), 3);
    ASSERT_LT(fill("bit", 256), 256);
    EXPECT_TRUE(get_tileset(beasts.back().tileset_name(), read_need::shown)->waits_for_memory())
        << "the guard is reached";
    frame();
    EXPECT_TRUE(heroine_drawn());
    EXPECT_EQ(at(16, 24), bar(3)) << "her life's bar";
    EXPECT_EQ(at(16, 40), bar(6)) << "her mana's bar";
    EXPECT_EQ(at(20, 56), 0x00E0A020u) << "her spell's icon";
    EXPECT_LE(cached_base::bytes_in_use(), data_budget::memory_guard() + view);
    EXPECT_LE(cached_base::total_bytes() - cached_base::bytes_in_use(), cached_base::budget());
    beasts.back().draw(400, 400, 0, 0, 255);
    EXPECT_NE(at(400, 400), 0x00400040u) << "a monster's sheet past the guard waits";

    // What her update reads of the world is the world's: a corpse of a sheet
    // of its own under her, measured as up asks what she stands on for an
    // answer, is read past the guard as what the game's state needs is.
    game.put("tilesets/remains.quorvin_tileset", sheet);
    const std::size_t before = cached_base::total_bytes();
    game::add_object(
        entity_ref(new Corpse(game::player()->px(), game::player()->py(), 0, 0, appearance("remains", 0, 0), -1)));
    begin_input_pump();
    set_action_source(input_action::up, 1, true);
    end_input_pump();
    game::player()->update();
    EXPECT_GT(cached_base::total_bytes(), before) << "the corpse's sheet read past the guard";
}

// Bosses past the screen's last row of bars (a savegame may hold thousands)
// draw nothing of theirs; a bar whose row shows draws its pieces.
TEST_F(GameDraw, BarsBelowTheScreenDrawNothing)
{
    const auto pictures = [](int y) {
        const corvane::test::unclipped_screen everywhere;
        game::draw_status_bar(624, y, 2, true, 600, 300);
        return everywhere.bitmap_tops().size();
    };
    EXPECT_GE(pictures(464), 600u / 16);
    EXPECT_EQ(pictures(480), 0u);
    EXPECT_EQ(pictures(16 * 4096), 0u);
}

TEST_F(GameDraw, TheStatusDisplay)
{
    game::state().max_life = 100;
    game::state().life = 40;
    game::state().max_mana = 20;
    game::state().mana = 20;
    const std::uint32_t bg = background;
    const struct {
        int difficulty;
        runs life, mana;
    } cases[] = {
        {1,
         {{bg, 16}, {bar(3), 16}, {bar(4), 40}, {bg, 68}},
         {{bg, 16}, {bar(6), 16}, {bar(7), 5}, {bar(8), 15}, {bg, 88}}},
        // Easy: every bar at half its numbers (life 20 of 50, mana 10 of 10).
        {0, {{bg, 16}, {bar(3), 16}, {bar(4), 20}, {bg, 88}}, {{bg, 16}, {bar(6), 11}, {bar(8), 15}, {bg, 98}}},
    };
    for (const auto& c : cases) {
        clear();
        game::game_flag("difficulty") = c.difficulty;
        game::draw(draw_context{});
        EXPECT_EQ(row(24, 0, 140), c.life) << c.difficulty;
        EXPECT_EQ(row(40, 0, 140), c.mana) << c.difficulty;
        EXPECT_EQ(row(56, 0, 40), (runs{{bg, 40}})) << "no spell, no icon";
    }
    inventory& carried = game::player_inventory();
    carried.add("FROST", 1);
    carried.equip(item_index("FROST"));
    clear();
    game::draw(draw_context{});
    EXPECT_EQ(row(56, 0, 40), (runs{{bg, 16}, {0x00E0A020, 16}, {bg, 8}}));
}

class WaterDrawing : public GameDraw {
protected:
    void SetUp() override
    {
        GameDraw::SetUp();
        // Water from row 5 (y = 160) down.
        map("pool", room_map("t", 20, 15, [](int, int r) { return room_cell{0, 0, r >= 5 ? 1 : 0}; }));
        area("pool", "room side:\n    layer pool primary\nroom land:\n    layer pool primary\n    overland\n");
    }
};

TEST_F(WaterDrawing, SpritesAndFillsBelowTheWaterLine)
{
    const struct {
        const char* room;
        bool tinted;
    } cases[] = {{"pool/side", true}, {"pool/land", false}};
    for (const auto& c : cases) {
        game::set_current_level(get_level(c.room));
        clear();
        appearance green("t", 1, 0);
        draw_context dc;
        dc.view_x = 10 * 256;
        // 144..175: 16 rows above the water, 16 below.
        dc.draw_appearance(green, 100 * 256, 144 * 256, 0, 0, 255);
        EXPECT_EQ(at(90, 144), 0x0000C000u) << c.room;
        EXPECT_EQ(at(90, 159), 0x0000C000u) << c.room;
        EXPECT_EQ(at(90, 160) != 0x0000C000u, c.tinted) << c.room;
        EXPECT_EQ(at(90, 175) != 0x0000C000u, c.tinted) << c.room;
        EXPECT_EQ(at(90, 176), background) << c.room;

        clear();
        dc.fill_rect_with_water_tint(200 * 256, 150 * 256, 8 * 256, 20 * 256, 0x00C08040);
        EXPECT_EQ(at(190, 159), 0x00C08040u) << c.room;
        EXPECT_EQ(at(190, 160), c.tinted ? 0x00608060u : 0x00C08040u) << c.room;
        EXPECT_EQ(at(190, 169), c.tinted ? 0x00608060u : 0x00C08040u) << c.room;
        EXPECT_EQ(at(190, 170), background) << c.room;
    }
    game::set_current_level(get_level("pool/side"));
    EXPECT_EQ(game::water_line(5 * 8192, 0, 10 * 8192), 5 * 8192);
    EXPECT_EQ(game::water_line(5 * 8192, 6 * 8192 + 7, 10 * 8192), 6 * 8192 + 7) << "clamped to the top";
    EXPECT_EQ(game::water_line(5 * 8192, 0, 4 * 8192), 4 * 8192) << "none within";
    EXPECT_EQ(game::water_line(-1, 0, 10 * 8192), 10 * 8192) << "left of the map";
}

TEST_F(GameDraw, PlayerPhaseGreysTheLevelNotTheDisplay)
{
    map("green", room_map("t", 20, 15, [](int, int) { return room_cell{1}; }));
    area("field", "room r:\n    layer green primary\n");
    game::set_current_level(get_level("field/r"));
    game::state().max_life = game::state().life = 50;
    const auto grey = [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
    };
    game::game_flag("player_phase") = 1;
    game::draw(draw_context{});
    EXPECT_TRUE(grey(at(300, 300))) << std::hex << at(300, 300);
    EXPECT_EQ(at(20, 24), bar(3));
    EXPECT_EQ(global_draw_flags(), 0);
    game::game_flag("player_phase") = 0;
    game::draw(draw_context{});
    EXPECT_EQ(at(300, 300), 0x0000C000u);
}

TEST_F(GameDraw, OverlayAndHelpHint)
{
    // Where each text's ink lies when its block is drawn with the top-left at
    // (0, 0); drawn by the game, the ink must be that box moved to the block's
    // place: the overlay centred on (320, 240), the hint centred across with
    // its top at 456.
    const auto ink_at_origin = [this](const std::string& text) {
        clear();
        const text_block block(text, 600, get_font("VeraSeBd.ttf", 16));
        block.draw(0, 0, 0xffffffffu);
        return std::make_pair(ink(0, 480), block);
    };
    const auto [title_ink, title] = ink_at_origin("The Hollow");
    const auto [hint_ink, hint] = ink_at_origin("Press F1 for help");
    const int title_x = title.width() / -2 + 320;
    const int title_y = title.height() / -2 + 240;
    const int hint_x = hint.width() / -2 + 320;

    clear();
    game::set_overlay_text("The Hollow", 10);
    game::state().help_hint_countdown = 5;
    game::draw(draw_context{});
    EXPECT_THAT(ink(60, 400), ElementsAre(title_ink[0] + title_x, title_ink[1] + title_y, title_ink[2] + title_x,
                                          title_ink[3] + title_y));
    EXPECT_THAT(ink(400, 480),
                ElementsAre(hint_ink[0] + hint_x, hint_ink[1] + 456, hint_ink[2] + hint_x, hint_ink[3] + 456));
    EXPECT_NEAR(title_x + title.width() / 2.0, 320, 1);

    // The game's notice stands in the overlay text's place while it lasts.
    const auto [notice_ink, notice] = ink_at_origin(game::save_failed_message);
    const int notice_x = notice.width() / -2 + 320;
    const int notice_y = notice.height() / -2 + 240;
    clear();
    game::show_save_failed();
    game::state().help_hint_countdown = 0;
    game::draw(draw_context{});
    EXPECT_THAT(ink(60, 400), ElementsAre(notice_ink[0] + notice_x, notice_ink[1] + notice_y, notice_ink[2] + notice_x,
                                          notice_ink[3] + notice_y));
    clear();
    game::clear_notice();
    game::draw(draw_context{});
    EXPECT_THAT(ink(60, 400), ElementsAre(title_ink[0] + title_x, title_ink[1] + title_y, title_ink[2] + title_x,
                                          title_ink[3] + title_y))
        << "the overlay text again";

    clear();
    game::state().overlay_countdown = 0;
    game::draw(draw_context{});
    EXPECT_GT(ink(60, 480)[0], ink(60, 480)[2]) << "neither drawn";
}

TEST_F(GameDraw, TheContextInterpolatesTheView)
{
    game::state().prev_view_x = 10;
    game::state().view_x = 20;
    game::state().prev_view_y = 5;
    game::state().view_y = -3;
    game::state().frame = 7;
    const draw_context dc = draw_context::of_game(128);
    EXPECT_EQ(dc.view_x, 15 * 256);
    EXPECT_EQ(dc.view_y, 1 * 256);
    EXPECT_EQ(dc.frame, 7);
    EXPECT_EQ(dc.tick_fraction, 128);
}

// Monsters whose pictures and draw events' fills together reach far past
// what a frame's entities may draw, read back from a target that records
// each draw with the rectangle it covers on the screen.
class EntityPixelBudget : public GameDraw {
protected:
    void SetUp() override
    {
        GameDraw::SetUp();
        reset_monster_descriptions();
        // "big": one tile of 640 × 480, the screen's size.
        corvane::test::bytes b;
        b.i32(1).i32(640).i32(480).i32(1);
        for (int i = 0; i < 640 * 480; ++i)
            b.u32(0x00C08040);
        b.i32(1).u16(0).i32(1).u16(1).u8(0);
        game.put("tilesets/big.quorvin_tileset", b);
        // 64 parts of it; a draw event filling the whole screen.
        std::string parts = "big 0";
        for (int i = 1; i < 64; ++i)
            parts += " | big 0";
        game.put("monsters/giant.txt", "width 640\nheight 480\nx_offset 0\ny_offset 0\nappearance " + parts + "\n");
        game.put("monsters/painter.txt", "width 1\nheight 1\non draw:\n    draw_bar(-1000, -1000, 4000, 4000, 0xff)\n");
        // 20 × 15 cells of 32 pixels: the screen's size.
        map("plain", room_map("t", 20, 15, [](int, int) { return room_cell{-1}; }));
        area("budget", "room still:\n    layer plain primary\nroom round:\n    layer plain primary\n    wrap_h\n"
                       "    wrap_v\n");
        point_render_contexts_at(screen);
    }
    void TearDown() override
    {
        point_render_contexts_at(mirrorpane::null_target);
        reset_monster_descriptions();
    }

    // The draws of the last frame, each the pixels it covers.
    std::vector<std::int64_t> draws() const
    {
        std::vector<std::int64_t> pixels;
        for (const corvane::test::recorded_call& c : screen.calls) {
            const mirrorpane::rect r = c.kind == corvane::test::recorded_call::fill && c.area ? *c.area : c.destination;
            if (c.kind == corvane::test::recorded_call::draw_bitmap || c.kind == corvane::test::recorded_call::fill)
                pixels.push_back(std::int64_t(r.x1 - r.x0) * (r.y1 - r.y0));
        }
        return pixels;
    }

    corvane::test::recording_target screen;
};

TEST_F(EntityPixelBudget, PastTheBudgetTheRestOfTheFramesEntitiesAreLeftOut)
{
    const std::string told = "The entities of a frame reached the budget of " + std::to_string(frame_entity_pixels) +
                             " pixels: the rest of them are not drawn";
    const struct {
        const char* what;
        const char* room;
        const char* monster;
        // Where the monsters stand (their pictures' top-left corner).
        int x, y;
        // The draws of one monster, and what each covers of the screen.
        std::int64_t draws_each, pixels_each;
        // How many stand there; 0: more than the budget holds.
        std::int64_t monsters;
    } cases[] = {
        {"pictures, cut by the screen's edges", "budget/still", "giant", -100, -50, 64, 540 * 430, 0},
        {"fills of draw events over the whole screen", "budget/still", "painter", 0, 0, 1, 640 * 480, 0},
        // Each part in four places, each showing a quarter of the screen.
        {"pictures repeated by a level wrapping both ways", "budget/round", "giant", 320, 240, 4 * 64, 320 * 240, 0},
        {"within the budget: all drawn", "budget/still", "giant", -100, -50, 64, 540 * 430, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game::reset();
        forget_all_told_places();
        log.clear();
        game::set_current_level(get_level(c.room));
        const std::int64_t fit = frame_entity_pixels / c.pixels_each;
        const std::int64_t monsters = c.monsters != 0 ? c.monsters : fit / c.draws_each + 3;
        for (std::int64_t i = 0; i < monsters; ++i)
            game::add_object(create_monster(c.x, c.y, c.monster, value()));
        const std::int64_t made = monsters * c.draws_each;
        for (int frame = 0; frame < 3; ++frame) {
            screen.calls.clear();
            draw_context dc;
            dc.frame = frame;
            game::draw_objects(dc);
            const std::vector<std::int64_t> drawn = draws();
            EXPECT_EQ(std::int64_t(drawn.size()), std::min(made, fit)) << "frame " << frame;
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), c.pixels_each), std::int64_t(drawn.size()));
        }
        const std::vector<std::string> lines = errors();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), told), made > fit ? 1 : 0) << "told once";
        EXPECT_EQ(lines.size(), made > fit ? 1u : 0u);
    }
}

} // namespace
} // namespace corvane::quorvin::test
