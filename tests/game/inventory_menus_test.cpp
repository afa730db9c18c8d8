// The inventory box, the shop's buy and sell windows and the free-item window,
// run modally through the interaction runner on a scripted clock that presses
// keys (fire "x", left and right, up and down, escape closes); and the story
// boxes the built-ins open. Texts are drawn in the tests' marker font, so a
// drawn character can be read back from the canvas.

#include "engine/game/inventory_menus.hpp"

#include "../ui/ui_run_support.hpp"
#include "../ui/ui_test_support.hpp"
#include "game_script_support.hpp"
#include "item_test_support.hpp"
#include "log_capture.hpp"

#include "engine/game/game_builtins.hpp"
#include "engine/script/function.hpp"
#include "engine/script/limits.hpp"
#include "engine/ui/story_box.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace corvane::quorvin::test {
namespace {

using corvane::test::marker_at;
using corvane::test::tile_draw;

// Four words of 60 characters, "Aaa...", "Bbb...", "Ccc...", "Ddd...": cut into
// lines of at most 63 characters, one word a line.
std::string four_line_text()
{
    std::string text;
    for (const char c : {'a', 'b', 'c', 'd'})
        text += (text.empty() ? "" : " ") + std::string(1, char(c - 'a' + 'A')) + std::string(59, c);
    return text;
}

// The test items and five plain ones: 17 kinds, so the free-item window has
// two rows. The last, alone in the second row, has a description of four lines.
std::string window_items()
{
    std::string text = test_items();
    for (int i = 0; i < 5; ++i)
        text += "item EXTRA_" + std::to_string(i) + ":\n    appearance items 12\n    text \"" +
                (i == 4 ? four_line_text() : "Extra.") + "\"\n";
    return text;
}

// Where a window's content lies, from the corner pieces of its frame.
struct window_box {
    int x, y, width, height;
};

// The frame drawn last among the recorded draws.
std::optional<window_box> last_window(const std::vector<tile_draw>& draws)
{
    for (std::size_t i = draws.size(); i-- > 3;) {
        if (draws[i].tileset != "border" || draws[i].frame != 5 || draws[i - 3].frame != 2 || draws[i - 2].frame != 3)
            continue;
        const int x = draws[i - 3].x + 8;
        const int y = draws[i - 3].y + 8;
        return window_box{x, y, draws[i].x - x, draws[i - 2].y - y};
    }
    return std::nullopt;
}

class ItemWindows : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        game::reset();
        reset_item_data();
        const std::string root = boost::filesystem::current_path().string();
        corvane::test::write_file(root + "/items.txt", window_items());
        corvane::test::write_file(root + "/tilesets/items.quorvin_tileset", item_tileset_bytes(16));
    }
    void TearDown() override
    {
        game::reset();
        reset_item_data();
        clear_tile_caches();
        ui_run_test::TearDown();
    }

    inventory& carried() { return game::player_inventory(); }

    // The keys one after another, 100 ms apart from `from` on (the windows have
    // slid in by 1000 ms); then escape. The time after the last.
    std::uint32_t keys(std::initializer_list<SDL_Keycode> pressed, std::uint32_t from = 1000)
    {
        for (const SDL_Keycode k : pressed) {
            key_at(from, k);
            from += 100;
        }
        key_at(from, SDLK_ESCAPE);
        return from + 100;
    }

    // Draws the screen at `when` and keeps the top window's place and size.
    void look_at(std::uint32_t when, std::optional<window_box>& box, std::function<void(const window_box&)> check = {})
    {
        at(when, [this, &box, check] {
            tiles->draws.clear();
            interaction_stack().back()->draw();
            box = last_window(tiles->draws);
            if (box && check)
                check(*box);
        });
    }

    // Runs the lines as a script of the game.
    value run(const std::string& source) { return run_game_script(source); }

    // The characters drawn in the marker font from (x, y) on, 8 pixels apart.
    std::string text_at(int x, int y, int length) const
    {
        std::string text;
        for (int i = 0; i < length; ++i) {
            const int code = marker_at(canvas, x + 8 * i, y);
            text += code < 0 ? '?' : char(code);
        }
        return text;
    }
};

TEST_F(ItemWindows, TheGridWrapsTheCursorInEveryDirection)
{
    // 17 items in two rows of 16 cells: entries 0..15, and 16 alone in the
    // second row. The cursor moves over all 32 cells, the 15 empty ones too,
    // where fire gives nothing. Fire tells where it stands.
    using keys_t = std::vector<SDL_Keycode>;
    const struct {
        keys_t moves;
        int cell;
        bool listed;
    } cases[] = {
        {{SDLK_LEFT}, 31, false},                                  // left on cell 0: the last cell of the last row
        {{SDLK_LEFT, SDLK_LEFT}, 30, false},                       //
        {{SDLK_LEFT, SDLK_RIGHT}, 0, true},                        // right on the last cell wraps to cell 0
        {{SDLK_RIGHT, SDLK_RIGHT, SDLK_UP}, 16, true},             // up on the first row: the first cell of the last
        {{SDLK_RIGHT, SDLK_RIGHT, SDLK_DOWN}, 18, false},          // down onto an empty cell
        {{SDLK_RIGHT, SDLK_RIGHT, SDLK_DOWN, SDLK_DOWN}, 2, true}, // down on the last row: the same column of the first
        {{SDLK_LEFT, SDLK_UP}, 15, true},                          //
        {{SDLK_UP, SDLK_RIGHT, SDLK_RIGHT, SDLK_LEFT}, 17, false},
    };
    for (const auto& c : cases) {
        game::reset();
        std::uint32_t t = elapsed() + 1000;
        for (const SDL_Keycode k : c.moves) {
            key_at(t, k);
            t += 100;
        }
        std::optional<window_box> box;
        look_at(t, box, [&](const window_box& b) {
            // The cursor's outline, white, at the cell's corners.
            const int x = b.x + c.cell % 16 * 32, y = b.y + c.cell / 16 * 32;
            EXPECT_EQ(pixel(x, y), 0x00FFFFFFu) << "cell " << c.cell;
            EXPECT_EQ(pixel(x + 31, y + 31), 0x00FFFFFFu) << "cell " << c.cell;
            // The description of a listed item, nothing under an empty cell.
            const int first = c.listed ? item_definition_of(c.cell).text.front() : -1;
            EXPECT_EQ(marker_at(canvas, b.x + 4, b.y + 64 + 12), first) << "cell " << c.cell;
        });
        key_at(t + 50, SDLK_x);
        key_at(t + 150, SDLK_ESCAPE);
        run_free_item_cheat_menu(carried());
        ASSERT_TRUE(box);
        for (int item = 0; item < item_count(); ++item)
            EXPECT_EQ(carried()[item].count, c.listed && item == c.cell ? 1 : 0)
                << "cell " << c.cell << ", item " << item;
    }
    std::optional<window_box> box;
    look_at(elapsed() + 900, box);
    keys({SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_x}, elapsed() + 1000);
    run_free_item_cheat_menu(carried());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width, 512);
    EXPECT_EQ(box->height, 104);
    EXPECT_EQ(box->x, 64);
    EXPECT_TRUE(carried()[medal_b].equipped) << "a given item is equipped when its place is free";
}

TEST_F(ItemWindows, ANothingListedBoxStillDrawsItsCursor)
{
    // An empty inventory: one row, the cursor on cell 0 all the same, no
    // description; the arrows move it over the 16 empty cells.
    std::optional<window_box> first, moved;
    look_at(900, first, [this](const window_box& b) {
        EXPECT_EQ(pixel(b.x, b.y), 0x00FFFFFFu);
        EXPECT_EQ(pixel(b.x + 31, b.y + 31), 0x00FFFFFFu);
        EXPECT_EQ(marker_at(canvas, b.x + 4, b.y + 32 + 12), -1);
    });
    look_at(1150, moved, [this](const window_box& b) {
        EXPECT_EQ(pixel(b.x, b.y), 0x00000000u) << "the cursor has left cell 0";
        EXPECT_EQ(pixel(b.x + 15 * 32, b.y), 0x00FFFFFFu) << "left on cell 0: the last cell";
    });
    keys({SDLK_LEFT, SDLK_x});
    run_inventory_menu(carried());
    ASSERT_TRUE(first && moved);
    EXPECT_EQ(first->height, 72);
    for (int item = 0; item < item_count(); ++item)
        EXPECT_EQ(carried()[item].count, 0) << item;
}

TEST_F(ItemWindows, ALongDescriptionRunsOnUnderTheGridWithoutGrowingTheWindow)
{
    // Up from cell 0 to the last item, cell 16: its four lines 8 pixels apart
    // from 12 below the grid, in a window of two rows (104 high) whatever the
    // description's length.
    std::optional<window_box> box;
    look_at(1050, box, [this](const window_box& b) {
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(marker_at(canvas, b.x + 4, b.y + 64 + 12 + 8 * j), 'A' + j) << "line " << j;
    });
    keys({SDLK_UP});
    run_free_item_cheat_menu(carried());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height, 2 * 32 + 40);
}

TEST_F(ItemWindows, TheInventoryBoxMarksEquipmentAndCounts)
{
    carried().add(ring_a, 1);
    carried().auto_equip(ring_a);
    carried().add(ring_b, 1);
    carried().auto_equip(ring_b);
    carried().add(medal_a, 1);
    carried().auto_equip(medal_a);
    carried().add(potion, 3);
    carried().add(trinket, -2);
    std::optional<window_box> box;
    look_at(900, box, [this](const window_box& b) {
        // Listed in item order: RING_A, RING_B, MEDAL_A, POTION, TRINKET.
        const auto cell_text = [&](int i, int dx, int dy, int n) { return text_at(b.x + 32 * i + dx, b.y + dy, n); };
        EXPECT_EQ(cell_text(0, 20, 12, 1), "L");
        EXPECT_EQ(cell_text(1, 20, 12, 1), "R");
        EXPECT_EQ(cell_text(2, 20, 12, 1), "E");
        EXPECT_EQ(cell_text(3, 4, 20, 3), "  3");
        EXPECT_EQ(marker_at(canvas, b.x + 4, b.y + 20), -1) << "no count for one";
        EXPECT_EQ(marker_at(canvas, b.x + 32 * 4 + 4, b.y + 20), -1) << "no count for a negative one";
        // The description of the item under the cursor, and no funds.
        EXPECT_EQ(text_at(b.x + 4, b.y + 32 + 12, 16), "The item RING_A.");
        EXPECT_EQ(marker_at(canvas, b.x + 4, b.y + 32 + 4), -1);
    });
    keys({});
    run_inventory_menu(carried());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height, 72);
}

TEST_F(ItemWindows, TheInventoryKeyTappedAgainWhileTheBoxSlidesInIsLost)
{
    // Return, the inventory key, closes the box once it runs; tapped while it
    // slides in, it reaches no update, and the box is still there to use the
    // potion with fire after the slide.
    carried().add(potion, 2);
    key_at(200, SDLK_RETURN);
    keys({SDLK_x}, 1200);
    run_inventory_menu(carried());
    EXPECT_EQ(carried()[potion].count, 1);
}

TEST_F(ItemWindows, UsingItemsFromTheInventoryBox)
{
    // MEDAL_A, SPELL_A (the current spell): the medallion toggles, the spell stays.
    carried().add(medal_a, 1);
    carried().add(spell_a, 1);
    carried().equip(spell_a);
    std::vector<bool> worn;
    keys({SDLK_x, SDLK_x, SDLK_x, SDLK_RIGHT, SDLK_x});
    for (std::uint32_t t : {1050u, 1150u, 1250u})
        at(t, [&] { worn.push_back(carried()[medal_a].equipped); });
    corvane::test::log_capture sink;
    run_inventory_menu(carried());
    EXPECT_EQ(worn, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(carried()[spell_a].equipped);
    EXPECT_EQ(traces(sink), (std::vector<std::string>{"equip MEDAL_A", "unequip MEDAL_A", "equip MEDAL_A"}));
}

TEST_F(ItemWindows, APotionWhoseScriptSaysSoClosesTheBox)
{
    carried().add(potion, 2);
    game::game_flag("potion_closes") = 1;
    key_at(1000, SDLK_x);
    key_at(4000, SDLK_ESCAPE);
    run_inventory_menu(carried());
    EXPECT_LT(elapsed(), 4000u);
    EXPECT_EQ(carried()[potion].count, 1);
}

TEST_F(ItemWindows, AfterTheLastOfAKindTheCursorStandsOnTheNextEntry)
{
    // RING_A, POTION, TONIC x 2. The last potion goes: the cursor stands on the
    // tonic; the last tonic goes: no entry follows, the cursor goes to the last
    // one, RING_A, which fire then puts on.
    carried().add(ring_a, 1);
    carried().add(potion, 1);
    carried().add(tonic, 2);
    keys({SDLK_RIGHT, SDLK_x, SDLK_x, SDLK_x, SDLK_x});
    run_inventory_menu(carried());
    EXPECT_EQ(carried()[potion].count, 0);
    EXPECT_EQ(carried()[tonic].count, 0);
    EXPECT_TRUE(carried()[ring_a].equipped);
}

TEST_F(ItemWindows, BuyingTakesTheGoldAndWarnsAboutASecondRing)
{
    std::optional<window_box> box;
    std::optional<window_box> message;
    int stack_depth = 0;
    // Without gold nothing happens; then with 200: a ring, the same ring again
    // (the message, dismissed by "x"), and a tonic, which has no price.
    keys({SDLK_x, SDLK_x, SDLK_x, SDLK_x, SDLK_RIGHT, SDLK_x});
    at(1050, [&] { carried().add(gold_coin, 200); });
    // The cursor's right edge crosses the last character of its cell's price,
    // so each price is read while the cursor stands elsewhere.
    look_at(950, box, [this](const window_box& b) {
        EXPECT_EQ(text_at(b.x + 32 + 8, b.y + 12, 3), "$-1");
        EXPECT_EQ(text_at(b.x + 4, b.y + 20, 3), "  0") << "the count shows 0 too";
        EXPECT_EQ(text_at(b.x + 4, b.y + 32 + 4, 16), "Current funds: 0");
    });
    std::optional<window_box> later;
    look_at(1450, later, [this](const window_box& b) {
        EXPECT_EQ(text_at(b.x + 8, b.y + 12, 3), "$60");
        EXPECT_EQ(text_at(b.x + 4, b.y + 20, 3), "  2");
        EXPECT_EQ(text_at(b.x + 4, b.y + 32 + 4, 17), "Current funds: 80");
    });
    look_at(1280, message, [&](const window_box&) { stack_depth = int(interaction_stack().size()); });
    run_buy_menu(carried(), {"RING_A", "TONIC"});
    ASSERT_TRUE(box && later);
    EXPECT_EQ(box->height, 72);
    EXPECT_EQ(carried()[ring_a].count, 2);
    EXPECT_TRUE(carried()[ring_a].equipped);
    EXPECT_EQ(carried()[tonic].count, 1);
    EXPECT_EQ(carried()[gold_coin].count, 200 - 60 - 60 + 1);
    // The message box is the one of that text.
    EXPECT_EQ(stack_depth, 2);
    ASSERT_TRUE(message);
    const TextBoxInteraction expected("You already have one and there's no point in buying another.");
    EXPECT_EQ(message->width, expected.text().width());
    EXPECT_EQ(message->height, expected.text().height());
}

TEST_F(ItemWindows, TheBuyListKeepsEveryNameAScriptGives)
{
    std::string call = "buy_menu(";
    for (int i = 0; i < 40; ++i)
        call += i == 0 ? "\"PEBBLE\"" : ", \"PEBBLE\"";
    std::optional<window_box> box;
    look_at(1500, box);
    // Down twice reaches the last row: entry 32 is a pebble too.
    carried().add(gold_coin, 5);
    keys({SDLK_DOWN, SDLK_DOWN, SDLK_x}, 1600);
    EXPECT_FALSE(run(call + ")\n").is_object());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height, 3 * 32 + 40);
    EXPECT_EQ(carried()[pebble].count, 1);
    EXPECT_EQ(carried()[gold_coin].count, 4);

    tiles->draws.clear();
    EXPECT_THROW(run_buy_menu(carried(), {"PEBBLE", "NOPE"}), std::runtime_error);
    EXPECT_TRUE(tiles->draws.empty()) << "no window for an unknown name";
}

// A shop of thousands of entries, far taller than the screen, costs a frame
// what fits on it: sliding in and resting, a frame draws as many pictures
// (cells, letters, the frame's pieces) for 512 entries as for 256, give or
// take a row or two.
TEST_F(ItemWindows, AShopOfThousandsOfEntriesDrawsWhatFitsOnTheScreen)
{
    const auto drawn = [&](int entries) {
        std::vector<std::size_t> counts;
        const std::uint32_t from = elapsed();
        for (const std::uint32_t when : {1500u, 4000u})
            at(from + when, [&counts] {
                const corvane::test::unclipped_screen everywhere;
                interaction_stack().back()->draw();
                counts.push_back(everywhere.bitmap_tops().size());
            });
        key_at(from + 4500, SDLK_ESCAPE);
        run_buy_menu(carried(), std::vector<std::string>(std::size_t(entries), "PEBBLE"));
        return counts;
    };
    const std::vector<std::size_t> few = drawn(256), many = drawn(512);
    ASSERT_EQ(few.size(), 2u);
    ASSERT_EQ(many.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "sliding in" : "resting");
        EXPECT_GE(few[i], 16u * 12) << "a screenful of cells";
        EXPECT_LE(many[i], few[i] + 256);
    }
}

// An item whose description (a data file's text) runs to a thousand lines:
// with the cursor on it, a frame draws the lines that reach the screen, not
// the thousand.
TEST_F(ItemWindows, ALongDescriptionDrawsTheLinesThatShow)
{
    std::string tale;
    for (int i = 0; i < 1000; ++i)
        tale += (tale.empty() ? "" : " ") + std::string(60, char('a' + i % 26));
    const std::string root = boost::filesystem::current_path().string();
    corvane::test::write_file(root + "/items.txt",
                              window_items() + "item LONG_TALE:\n    appearance items 12\n    text \"" + tale + "\"\n");
    reset_item_data();
    std::vector<int> tops;
    at(1500, [&tops] {
        const corvane::test::unclipped_screen everywhere;
        interaction_stack().back()->draw();
        tops = everywhere.bitmap_tops();
    });
    key_at(2000, SDLK_ESCAPE);
    run_buy_menu(carried(), {"LONG_TALE"});
    // The lines' letters from the grid's foot to the screen's bottom, 60 a
    // line, besides the frame, the cell and the funds.
    const auto letters = std::count_if(tops.begin(), tops.end(), [](int top) { return top >= 40; });
    EXPECT_GE(letters, 30 * 60);
    EXPECT_LE(tops.size(), 62u * 60u + 300u);
    EXPECT_LE(*std::max_element(tops.begin(), tops.end()), 480 + 16);
}

// Each answer of a story box's menu is charged as its text and the menu item
// it becomes: 65,536 empty answers are past a run's steps before anything
// shows, where their texts alone cost nothing and the list and its spreading
// take two thirds of the steps.
TEST_F(ItemWindows, StoryBoxAnswersAreChargedAsTheItemsTheyBecome)
{
    for (std::uint32_t t = 1000; t < 590000; t += 200) {
        key_at(t, SDLK_x);
        key_at(t + 100, SDLK_ESCAPE);
    }
    reset_guarded_scripts();
    corvane::test::log_capture log{int(log_level::error)};
    const std::uint64_t updates = interaction_updates();
    game::game_flag("after") = 0;
    run_game_script_guarded("e = [\"\"]\n"
                            "for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]:\n"
                            "    e.append(*e)\n"
                            "story_box_menu(0xff8000, \"Which?\", *e)\n"
                            "$after = 1\n",
                            "talk");
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Script stopped (t.txt line 1, event 'talk'): Step limit exceeded"});
    EXPECT_EQ(interaction_updates(), updates) << "something showed";
    EXPECT_EQ(game::game_flag("after"), 0);
}

TEST_F(ItemWindows, SellingGivesHalfTheValue)
{
    carried().add(pebble, 2);
    carried().add(trinket, 2);
    carried().add(tonic, 3);
    // PEBBLE and TRINKET; the tonic has no price. Each price is read while the
    // cursor, whose right edge crosses it, stands on another cell.
    std::optional<window_box> box;
    look_at(950, box, [this](const window_box& b) {
        EXPECT_EQ(text_at(b.x + 32 + 16, b.y + 12, 2), "$2");
        EXPECT_EQ(text_at(b.x + 32 + 4, b.y + 20, 3), "  2");
        EXPECT_EQ(text_at(b.x + 4, b.y + 32 + 4, 16), "Current funds: 0");
        EXPECT_EQ(marker_at(canvas, b.x + 64 + 16, b.y + 12), -1);
    });
    std::optional<window_box> after_one;
    look_at(1150, after_one, [this](const window_box& b) {
        EXPECT_EQ(text_at(b.x + 16, b.y + 12, 2), "$0");
        EXPECT_EQ(marker_at(canvas, b.x + 4, b.y + 20), -1) << "no count for one";
    });
    std::optional<window_box> sold_out;
    look_at(1450, sold_out, [this](const window_box& b) {
        EXPECT_EQ(marker_at(canvas, b.x + 32 + 16, b.y + 12), -1) << "a sold-out item is not drawn";
    });
    // A pebble (value 1: nothing); the trinket twice (value 5: 2 each); fire on
    // the sold-out trinket does nothing; the last pebble.
    keys({SDLK_x, SDLK_RIGHT, SDLK_x, SDLK_x, SDLK_x, SDLK_LEFT, SDLK_x});
    EXPECT_EQ(run("return sell_menu()\n").to_int(), 1);
    EXPECT_TRUE(box && after_one && sold_out);
    EXPECT_EQ(carried()[pebble].count, 0);
    EXPECT_EQ(carried()[trinket].count, 0);
    EXPECT_EQ(carried()[tonic].count, 3);
    EXPECT_EQ(carried()[gold_coin].count, 4);

    // Only the tonic is left: no window.
    tiles->draws.clear();
    EXPECT_FALSE(run_sell_menu(carried()));
    EXPECT_EQ(run("return sell_menu()\n").to_int(), 0);
    EXPECT_TRUE(tiles->draws.empty());
    EXPECT_FALSE(run_sell_menu(*std::make_unique<inventory>()));
}

// A game whose items lack "GOLD_COIN" has shops that cannot pay: buying or
// selling, the script that asks for the shop is told as it is for a ware the
// items lack ("Illegal item name"), goes no further, and no window shows.
// With nothing to sell, the sell window needs no coin: 0, as always.
TEST_F(ItemWindows, AShopWithoutItsCoinIsTheCallingScriptsError)
{
    const std::string root = boost::filesystem::current_path().string();
    corvane::test::write_file(root + "/items.txt", "item PEBBLE:\n    appearance items 12\n    value 1\n"
                                                   "item TONIC:\n    appearance items 12\n");
    reset_item_data();
    key_at(1000, SDLK_ESCAPE);
    const struct {
        const char* call;
        const char* told;
    } shops[] = {
        {"buy_menu(\"PEBBLE\")", "Illegal item name: 'GOLD_COIN'"},
        {"buy_menu(\"PEBBLE\", \"TONIC\", \"PEBBLE\")", "Illegal item name: 'GOLD_COIN'"},
        {"sell_menu()", "Illegal item name: 'GOLD_COIN'"},
        // The ware the items lack, told first.
        {"buy_menu(\"PEBBLE\", \"NOPE\")", "Illegal item name: 'NOPE'"},
    };
    carried().add(item_index("PEBBLE"), 2);
    for (const auto& shop : shops) {
        SCOPED_TRACE(shop.call);
        reset_guarded_scripts();
        corvane::test::log_capture log{int(log_level::error)};
        const std::uint64_t updates = interaction_updates();
        tiles->draws.clear();
        game::game_flag("after") = 0;
        run_game_script_guarded(std::string("n = ") + shop.call + "\n$after = 1\n", "shop");
        ASSERT_EQ(log.texts().size(), 1u) << ::testing::PrintToString(log.texts());
        EXPECT_NE(log.texts()[0].find(shop.told), std::string::npos) << log.texts()[0];
        EXPECT_EQ(game::game_flag("after"), 0) << "the script went on";
        EXPECT_EQ(interaction_updates(), updates) << "a window ran";
        EXPECT_TRUE(tiles->draws.empty()) << "something was drawn";
        EXPECT_EQ(carried()[item_index("PEBBLE")].count, 2);
    }
    // Nothing with a price: no window, no coin needed.
    carried().add(item_index("PEBBLE"), -2);
    carried().add(item_index("TONIC"), 1);
    EXPECT_EQ(run("return sell_menu()\n").to_int(), 0);
}

TEST_F(ItemWindows, StoryBoxesShowAPortraitOnlyWithBothArguments)
{
    const auto portraits = [this] {
        int n = 0;
        for (const tile_draw& d : tiles->draws)
            n += d.tileset == "faces";
        return n;
    };
    key_at(1000, SDLK_SPACE);
    run("story_box(0xff8000, \"Hello\", \"faces\")\n");
    EXPECT_EQ(portraits(), 0);
    key_at(elapsed() + 1000, SDLK_SPACE);
    EXPECT_EQ(run("return story_box(0xff8000, \"Hello\", \"faces\", 0)\n").to_int(), 0);
    EXPECT_GT(portraits(), 0);

    key_at(elapsed() + 1000, SDLK_DOWN);
    key_at(elapsed() + 1200, SDLK_x);
    EXPECT_EQ(run("return story_box_menu(0xff8000, \"Which?\", \"this\", \"that\")\n").to_int(), 1);
}

TEST_F(ItemWindows, WaitingForThePlayerCostsAScriptNothing)
{
    // The player presses fire every 150 ms: each box is read and closed.
    for (std::uint32_t t = 1000; t < 590000; t += 150)
        key_at(t, SDLK_x);
    const auto run_guarded = [](const std::string& source) {
        reset_guarded_scripts();
        run_game_script_guarded(source, "talk");
        reset_guarded_scripts();
    };
    const std::string two_hundred = "t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
                                    "l = []\n"
                                    "for a in [1, 2]:\n"
                                    "    for b in t:\n"
                                    "        l.append(*t)\n";
    corvane::test::log_capture log{int(log_level::error)};

    // A dialogue of 200 boxes, and of 200 questions, runs to its end.
    run_guarded(two_hundred + "for a in l:\n    story_box(0xff8000, \"Well met.\")\n    $boxes = $boxes + 1\n");
    EXPECT_EQ(game::game_flag("boxes"), 200);
    run_guarded(two_hundred +
                "for a in l:\n    $answers = $answers + 1 + story_box_menu(0xff8000, \"Again?\", \"yes\")\n");
    EXPECT_EQ(game::game_flag("answers"), 200);
    EXPECT_EQ(log.texts(), std::vector<std::string>{});

    // The code between the boxes keeps to the run's budget.
    run_guarded("story_box(0xff8000, \"And now...\")\n"
                "t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
                "l = []\n"
                "for a in t:\n"
                "    l.append(*t)\n"
                "for a in l:\n"
                "    for b in l:\n"
                "        for c in l:\n"
                "            $spun = $spun + 1\n");
    // A built-in that shows nothing (nothing to sell) is no wait: a loop of them
    // ends as a runaway does.
    run_guarded(two_hundred + "for a in l:\n    sell_menu()\n    $sold = $sold + 1\n");
    EXPECT_LT(game::game_flag("sold"), 64);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Script stopped (t.txt line 1, event 'talk'): Step limit exceeded",
                                        "Script stopped (t.txt line 1, event 'talk'): Step limit exceeded"}));
}

// The strings of the cases below: s of 35,840 bytes, m a list of fifteen
// references to a list of ten of s (its text form 5 MB, and the form of the
// list inside it 350 KB, past a string's size), w of 65,536 bytes (a string's
// size) and c a list of 400 references to w.
const char* const long_texts = "s = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                               "for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]:\n"
                               "    s = s + s\n"
                               "t = [s, s, s, s, s, s, s, s, s, s]\n"
                               "m = [t, t, t, t, t, t, t, t, t, t, t, t, t, t, t]\n"
                               "w = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                               "for a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]:\n"
                               "    w = w + w\n"
                               "ten = [w, w, w, w, w, w, w, w, w, w]\n"
                               "h = []\n"
                               "for a in ten:\n"
                               "    h.append(*ten)\n"
                               "c = []\n"
                               "for a in [1, 2, 3, 4]:\n"
                               "    c.append(*h)\n";

// What a built-in that waits for the player shows is made of its arguments
// before it waits, under the script's limits: a text form past a string's size
// stops the script ("String too long"), and so do copies of long strings past
// the run's steps, before anything shows. (sell_menu takes no arguments.)
TEST_F(ItemWindows, AWaitingBuiltInsArgumentsAreMadeBeforeItWaitsUnderTheScriptsLimits)
{
    corvane::test::write_file(boost::filesystem::current_path().string() + "/cutscenes/film.txt", "advance 5\n");
    // A player who closes whatever shows.
    for (std::uint32_t t = 1000; t < 590000; t += 200) {
        key_at(t, SDLK_x);
        key_at(t + 100, SDLK_ESCAPE);
    }
    struct row {
        const char* call;
        const char* stop;
    };
    const row rows[] = {
        {"story_box(0xff8000, m)", "String too long"},
        {"story_box(0xff8000, \"Hello\", m, 0)", "String too long"},
        {"story_box_menu(0xff8000, m, \"yes\")", "String too long"},
        {"story_box_menu(0xff8000, \"Which?\", \"this\", t)", "String too long"},
        {"story_box_menu(0xff8000, \"Which?\", *c)", "Step limit exceeded"},
        {"play_cutscene(m)", "String too long"},
        {"buy_menu(\"PEBBLE\", m)", "String too long"},
        {"buy_menu(*c)", "Step limit exceeded"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.call);
        reset_guarded_scripts();
        corvane::test::log_capture log{int(log_level::error)};
        const std::uint64_t updates = interaction_updates();
        const std::int64_t memory = script_memory_used();
        game::game_flag("after") = 0;
        run_game_script_guarded(std::string(long_texts) + r.call + "\n$after = 1\n", "talk");
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{std::string("Script stopped (t.txt line 1, event 'talk'): ") + r.stop});
        EXPECT_EQ(interaction_updates(), updates) << "something showed";
        EXPECT_EQ(game::game_flag("after"), 0);
        EXPECT_EQ(script_memory_used(), memory);
    }
}

// The text shown is counted in the script's memory while it shows, and given
// back after.
TEST_F(ItemWindows, TheTextAWaitingBuiltInShowsIsCountedWhileItShows)
{
    std::int64_t during = 0;
    at(1000, [&] { during = script_memory_used(); });
    // Page after page until the box closes.
    for (std::uint32_t t = 1100; t < 60000; t += 150)
        key_at(t, SDLK_x);
    corvane::test::log_capture log{int(log_level::error)};
    reset_guarded_scripts();
    const std::int64_t before = script_memory_used();
    // w: 4,096 bytes.
    run_game_script_guarded("w = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                            "for a in [1, 2, 3, 4, 5, 6]:\n"
                            "    w = w + w\n"
                            "story_box(0xff8000, w)\n"
                            "$shown = 1\n",
                            "talk");
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
    EXPECT_EQ(game::game_flag("shown"), 1);
    EXPECT_GE(during - before, 2 * 4096) << "w and the text shown";
    EXPECT_EQ(script_memory_used(), before);
}

} // namespace
} // namespace corvane::quorvin::test
