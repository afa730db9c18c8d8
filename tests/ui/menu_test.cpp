// Menus and their items: selection with wrap-around and auto-repeat, choosing,
// disabled items, actions, sizes, colours, and the entry points run in
// windows with key presses.

#include "engine/ui/font_cache.hpp"
#include "engine/ui/menu.hpp"
#include "ui_run_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

using a = input_action;

// Whether a pixel of anti-aliased text shows the RGB colour c: the same
// proportions between the channels, and at least the brightness of flat ink
// (192 / 255 of the colour).
::testing::AssertionResult shows(std::uint32_t p, std::uint32_t c)
{
    const int pc[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    const int cc[3] = {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    const int pmax = std::max({pc[0], pc[1], pc[2]}), cmax = std::max({cc[0], cc[1], cc[2]});
    bool ok = pmax <= cmax && pmax * 255 >= cmax * 190;
    for (int k = 0; k < 3; ++k)
        ok = ok && std::abs(pc[k] * cmax - cc[k] * pmax) <= 3 * 255;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel 0x" << p << " does not show 0x" << c;
}

class Menu : public test::ui_run_test {
protected:
    // The brightest pixel of a rectangle of the canvas.
    std::uint32_t brightest(int x0, int y0, int x1, int y1) const
    {
        std::uint32_t best = 0;
        int best_sum = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = pixel(x, y);
                const int sum = int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
                if (sum > best_sum) {
                    best_sum = sum;
                    best = p;
                }
            }
        return best;
    }
};

TEST_F(Menu, UpAndDownWrapAround)
{
    menu m({"one", "two", "three"}, 0);
    pump_with({a::up});
    EXPECT_EQ(m.update(), 0);
    EXPECT_EQ(m.selected, 2);
    pump_with({});
    pump_with({a::down});
    EXPECT_EQ(m.update(), 0);
    EXPECT_EQ(m.selected, 0);
    // Both held: no vertical input.
    pump_with({});
    pump_with({a::up, a::down});
    m.update();
    EXPECT_EQ(m.selected, 0);
}

TEST_F(Menu, UpAndDownStopOnDisabledItemsToo)
{
    // Each press moves one row, whether the row can be chosen or not, wrapping
    // round at either end; a disabled row then takes no accept.
    const struct {
        std::vector<bool> enabled;
        int from;
        input_action key;
        int to;
    } cases[] = {
        {{true, false, true}, 0, a::down, 1},
        {{true, false, true}, 2, a::up, 1},
        {{true, true, false}, 1, a::down, 2},
        {{false, true, true}, 1, a::up, 0},
        {{true, false, false, false}, 0, a::up, 3},
        {{true, false, false, false}, 3, a::down, 0},
        {{false, false, false}, 0, a::down, 1},
        {{false, false, false}, 0, a::up, 2},
        {{false}, 0, a::down, 0},
    };
    for (const auto& c : cases) {
        menu m;
        for (std::size_t i = 0; i < c.enabled.size(); ++i)
            m.add_text("row " + std::to_string(i), c.enabled[i]);
        m.selected = c.from;
        pump_with({});
        pump_with({c.key});
        EXPECT_EQ(m.update(), 0);
        EXPECT_EQ(m.selected, c.to) << "from " << c.from << (c.key == a::up ? " up" : " down") << " over "
                                    << ::testing::PrintToString(c.enabled);
    }
    // Joystick setup without a joystick: the cursor rests on it, and accept
    // there neither chooses nor moves.
    menu m;
    m.add_text("Select controller");
    m.add_item(std::make_shared<dynamic_text_menu_item>(
        constant_function<std::string>("Joystick setup"), [] { return false; }, 0));
    m.add_text("Keyboard setup");
    MenuInteraction window("", m);
    pump_with({});
    pump_with({a::down});
    EXPECT_EQ(window.update(), 0);
    EXPECT_EQ(window.content().selected, 1);
    pump_with({});
    pump_with({a::inventory});
    EXPECT_EQ(window.update(), 0);
    EXPECT_EQ(window.content().selected, 1);
    pump_with({});
    pump_with({a::down});
    EXPECT_EQ(window.update(), 0);
    pump_with({});
    pump_with({a::inventory});
    EXPECT_EQ(window.update(), 3) << "Keyboard setup chosen: index + 1";
}

TEST_F(Menu, HoldingDownRepeatsEverySixteenTicks)
{
    menu m({"a", "b", "c"}, 0);
    std::vector<int> moves;
    for (int tick = 0; tick < 40; ++tick) {
        pump_with({a::down});
        const int before = m.selected;
        m.update();
        if (m.selected != before)
            moves.push_back(tick);
    }
    EXPECT_EQ(moves, (std::vector<int>{0, 16, 32}));
    EXPECT_EQ(m.selected, 0) << "three moves from 0 wrap back to 0";
}

TEST_F(Menu, AcceptChoosesRunsActionsAndPassesOverDisabledItems)
{
    int ran = 0;
    menu m;
    m.add_text("plain");
    m.add_text("disabled", false);
    m.add_action("action", [&] { ++ran; });
    MenuInteraction window("", m);
    pump_with({a::inventory});
    EXPECT_EQ(window.update(), 1) << "item 0 chosen: index + 1";

    window.content().selected = 1;
    pump_with({a::fire});
    EXPECT_EQ(window.update(), 0);
    EXPECT_EQ(window.content().selected, 1);

    window.content().selected = 2;
    pump_with({a::inventory});
    EXPECT_EQ(window.update(), 0) << "an action keeps the menu open";
    EXPECT_EQ(ran, 1);
    pump_with({a::inventory});
    EXPECT_EQ(window.update(), 0) << "held, not pressed again";
    EXPECT_EQ(ran, 1);

    pump_with({});
    pump_with({a::jump});
    EXPECT_EQ(window.update(), -1);
    pump_with({});
    pump_with({a::menu});
    EXPECT_EQ(window.update(), -1);
    EXPECT_EQ(m.selected, 0) << "the caller's menu is a separate copy";
}

TEST_F(Menu, AnEmptyMenuCanOnlyBeCancelled)
{
    menu m;
    pump_with({a::down, a::inventory});
    EXPECT_EQ(m.update(), 0);
    EXPECT_EQ(m.width(), 16);
    EXPECT_EQ(m.height(), 2);
    m.draw(0, 0);
    EXPECT_TRUE(tiles->draws.empty()) << "no cursor without items";
    pump_with({});
    pump_with({a::jump});
    EXPECT_EQ(m.update(), -1);
}

TEST_F(Menu, SizesAndTheCursorPosition)
{
    // Rows are ascent + descent of VeraSeBd.ttf at 16: 16 + 3.
    EXPECT_EQ(menu_row_height(), 19);
    const std::shared_ptr<font> f = get_font("VeraSeBd.ttf", 16);
    const int wide = text_block("Longer label", 512, f).width(), narrow = text_block("Yes", 512, f).width();
    menu m({"Yes", "Longer label"}, 1);
    EXPECT_EQ(m.width(), wide + 16);
    EXPECT_EQ(m.height(), 2 * 19 + 2);
    MenuInteraction untitled("", m);
    EXPECT_EQ(untitled.width(), wide + 16);
    EXPECT_EQ(untitled.height(), 40);
    MenuInteraction titled("A title wider than both labels", m);
    const text_block title("A title wider than both labels", 512, f);
    EXPECT_EQ(titled.width(), title.width());
    EXPECT_EQ(titled.height(), title.height() + 40);
    EXPECT_GT(wide, narrow);

    m.draw(100, 50);
    ASSERT_EQ(tiles->draws.size(), 1u);
    EXPECT_EQ(tiles->draws[0].tileset, "misc16x16");
    EXPECT_EQ(tiles->draws[0].index, 1);
    EXPECT_EQ(tiles->draws[0].x, 100);
    EXPECT_EQ(tiles->draws[0].y, 50 + 19 + 1) << "one pixel below the selected row's top";
    // Labels start 16 pixels right of the cursor: the selected one white.
    EXPECT_TRUE(shows(brightest(116, 69, 116 + wide, 88), 0xFFFFFF));
    EXPECT_TRUE(shows(brightest(116, 50, 116 + narrow, 69), 0xFFC000)) << "gold";
}

// An item that records its draws and the questions a menu asks it; it
// reaches `reach` pixels below its top.
struct counted_item : menu_item {
    counted_item(int index, std::int32_t reach, std::vector<std::pair<int, int>>& drawn, int& measured)
        : index(index), reach(reach), drawn(drawn), measured(measured)
    {}
    void draw(std::int32_t, std::int32_t y, std::int32_t) override { drawn.emplace_back(index, y); }
    std::int32_t width() override
    {
        ++measured;
        return 10 + index % 7;
    }
    std::int32_t drawn_height() override
    {
        ++measured;
        return reach;
    }
    bool update() override { return false; }
    bool is_enabled() override { return true; }

    int index;
    std::int32_t reach;
    std::vector<std::pair<int, int>>& drawn;
    int& measured;
};

// A menu of many items (a script's answers, a long list) costs a frame what
// fits on the screen: each item is measured once, and only the items whose
// drawing reaches the screen are drawn, in order, where they always were.
TEST_F(Menu, OnlyTheItemsThatReachTheScreenAreDrawnAndEachIsMeasuredOnce)
{
    const int row = menu_row_height();
    struct tall {
        int index;
        std::int32_t reach;
    };
    const struct {
        const char* what;
        int count;
        // The menu's top.
        std::int64_t top;
        // Items that reach further than a row or two below their top.
        std::vector<tall> tall_items;
        // How far the others reach (0: a row and 3 pixels, a line of text).
        std::int32_t usual_reach = 0;
    } cases[] = {
        {"100,000 items from the screen's top", 100000, 0, {}},
        {"100,000 items, item 50,000 at the top", 100000, -50000LL * row, {}},
        {"100,000 items, the last ones at the bottom", 100000, 480 - 100000LL * row, {}},
        {"a menu below the screen", 100000, 600, {}},
        {"a menu far above the screen", 100000, -200000LL * row, {}},
        {"tall items above the screen reach into it, or not",
         100000,
         -50000LL * row,
         {{10, 60000 * row}, {20, 100 * row}, {49990, 20 * row}, {30, INT32_MAX}}},
        {"100,000 items each five rows tall, one of forty",
         100000,
         -99000LL * row,
         {{98990, 40 * row}, {500, 1000 * row}},
         5 * row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, int>> drawn;
        int measured = 0;
        menu m;
        std::vector<std::int32_t> reach(std::size_t(c.count), c.usual_reach == 0 ? row + 3 : c.usual_reach);
        for (const tall& t : c.tall_items)
            reach[std::size_t(t.index)] = t.reach;
        for (int i = 0; i < c.count; ++i)
            m.add_item(std::make_shared<counted_item>(i, reach[std::size_t(i)], drawn, measured));
        m.selected = c.count / 2;

        for (int frame = 0; frame < 3; ++frame) {
            drawn.clear();
            m.draw(0, std::int32_t(c.top));
            EXPECT_EQ(m.width(), 16 + 16) << "the widest item, 16, and the cursor's 16";
            // Every item whose rows meet the screen is drawn where it stands.
            std::vector<std::pair<int, int>> showing;
            for (int i = 0; i < c.count; ++i) {
                const std::int64_t y = c.top + std::int64_t(i) * row;
                const std::int64_t bottom = y + reach[std::size_t(i)];
                if (y < 480 && bottom > 0)
                    showing.emplace_back(i, int(y));
            }
            for (const auto& item : showing)
                EXPECT_NE(std::find(drawn.begin(), drawn.end(), item), drawn.end()) << "item " << item.first;
            EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
            // And a few rows around them at most.
            EXPECT_LE(drawn.size(), showing.size() + 10) << "frame " << frame;
        }
        EXPECT_EQ(measured, 2 * c.count) << "width and reach asked once of each item";
    }
}

// Labels whose text changes (the flag viewer's, the settings lines) are laid
// out once to be measured, when the menu first measures them; a frame then
// asks for the text of the rows that show only, and draws each whole, the
// lines it gained since it was measured too.
TEST_F(Menu, ChangingLabelsAreMeasuredOnceAndAskedForOnlyWhereTheyShow)
{
    const int row = menu_row_height();
    const int count = 100000;
    std::vector<int> asked(count, 0);
    menu m;
    for (int i = 0; i < count; ++i)
        m.add_item(std::make_shared<dynamic_text_menu_item>(
            [&asked, i] {
                ++asked[std::size_t(i)];
                // Item 70 is forty lines long.
                return i == 70 ? std::string(39, '\n') + "x" : "flag " + std::to_string(i) + " = 0";
            },
            always_true, 32));
    EXPECT_EQ(m.width(), 16 * 32 + 16);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), count) << "each laid out once, to be measured";

    const struct {
        const char* what;
        std::int64_t top;
        // Rows [first, last) show.
        int first, last;
    } frames[] = {
        {"the first rows", 0, 0, 26},
        {"rows from 50,000", -50000LL * row, 50000, 50026},
        {"the last rows", 480 - std::int64_t(count) * row, count - 26, count},
        // Item 70 reaches 39 rows below its top, into the screen.
        {"item 70 above the screen, reaching into it", -100LL * row, 100, 126},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        std::fill(asked.begin(), asked.end(), 0);
        m.draw(0, std::int32_t(f.top));
        for (int i = f.first; i < f.last; ++i)
            EXPECT_EQ(asked[std::size_t(i)], 1) << "row " << i;
        const std::int64_t total = std::count(asked.begin(), asked.end(), 1);
        EXPECT_LE(total, f.last - f.first + 10);
        EXPECT_EQ(asked[70], f.first == 100 ? 1 : 0) << "item 70";
    }

    // Measured with one line, a label whose text has grown draws all its
    // lines, as one never measured does; so does an empty text, measured as a
    // line. The flag viewer's rows and the settings lines alike, in a menu.
    std::string text = "ab";
    dynamic_text_menu_item measured([&text] { return text; }, always_true, 4);
    dynamic_text_menu_item unmeasured([&text] { return text; }, always_true, 4);
    config_menu_item setting(
        "Sound", [&text] { return text; }, [] { return std::string("on"); }, {}, always_true);
    EXPECT_EQ(measured.drawn_height(), text_block("ab", 512, get_font("VeraSeBd.ttf", 16)).height());
    EXPECT_EQ(setting.drawn_height(), text_block("ab", 512, get_font("VeraSeBd.ttf", 16)).height());
    text = "";
    dynamic_text_menu_item empty([&text] { return text; }, always_true, 4);
    EXPECT_EQ(empty.drawn_height(), row + 3);
    menu grown;
    grown.add_item(std::make_shared<dynamic_text_menu_item>([&text] { return text; }, always_true, 4));
    grown.add_item(std::make_shared<dynamic_text_menu_item>(constant_function<std::string>("q"), always_true, 4));
    EXPECT_EQ(grown.width(), 16 * 4 + 16) << "measured with the empty text";
    text = "ab\ncd\nef";
    // The glyphs drawn, their tops: a line of each at its line's place.
    const auto tops = [](const std::function<void()>& draw) {
        const test::unclipped_screen everywhere;
        draw();
        return everywhere.bitmap_tops();
    };
    const std::int32_t spacing = get_font("VeraSeBd.ttf", 16)->line_spacing();
    for (const auto& [what, draw] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"measured", [&] { measured.draw(0, 0, 0); }},
             {"never measured", [&] { unmeasured.draw(0, 0, 0); }},
             {"measured empty", [&] { empty.draw(0, 0, 0); }},
         }) {
        SCOPED_TRACE(what);
        const std::vector<int> drawn = tops(draw);
        ASSERT_EQ(drawn.size(), 6u);
        EXPECT_GE(*std::max_element(drawn.begin(), drawn.end()), 2 * spacing) << "the third line";
    }
    EXPECT_EQ(tops([&] { setting.draw(0, 0, 0); }).size(), 5u + 6u + 2u) << "Sound, the value's lines, on";
    // In its menu the first row draws its three lines (over the second's row),
    // right of the cursor.
    std::vector<int> in_menu;
    {
        const test::unclipped_screen everywhere;
        grown.draw(0, 100);
        for (const mirrorpane::point& p : everywhere.bitmap_places())
            if (p.x >= 16)
                in_menu.push_back(p.y);
    }
    EXPECT_EQ(in_menu.size(), 6u + 1u);
    EXPECT_GE(*std::max_element(in_menu.begin(), in_menu.end()), 100 + 2 * spacing);
    // A settings line is as tall as its tallest column.
    config_menu_item line(
        "Sound", [] { return std::string("on"); }, [] { return std::string("x\ny\nz"); }, {}, always_true);
    EXPECT_EQ(line.drawn_height(), text_block("x\ny\nz", 512, get_font("VeraSeBd.ttf", 16)).height());
}

TEST_F(Menu, ItemColoursFollowEnabledAndSelected)
{
    EXPECT_EQ(plain_item_colour(true, false), 0xffc000ffu);
    EXPECT_EQ(plain_item_colour(true, true), 0xffffffffu);
    EXPECT_EQ(plain_item_colour(false, false), 0x808080ffu);
    EXPECT_EQ(plain_item_colour(false, true), 0xc0c0c0ffu);

    std::string value = "on", reference = "on";
    bool enabled = true;
    config_menu_item line(
        "Sound", [&] { return value; }, [&] { return reference; }, {}, [&] { return enabled; });
    EXPECT_EQ(line.width(), 512);
    struct example {
        const char* value;
        bool enabled;
        int distance;
        std::uint32_t colour;
    };
    const std::vector<example> examples = {
        {"on", true, 1, 0x00FFC000},  {"on", true, 0, 0x00FFFFFF},   {"off", true, 1, 0x00FF8000},
        {"off", true, 0, 0x00FF8F8F}, {"off", false, 1, 0x00808080}, {"off", false, 0, 0x00C0C0C0},
    };
    for (const example& e : examples) {
        canvas = mirrorpane::bitmap(640, 480);
        point_render_contexts_at(canvas);
        value = e.value;
        enabled = e.enabled;
        line.draw(10, 10, e.distance);
        // The three columns: label, value at 224, reference at 368.
        EXPECT_TRUE(shows(brightest(10, 10, 200, 30), e.colour)) << e.value << e.enabled << e.distance;
        EXPECT_TRUE(shows(brightest(234, 10, 370, 30), e.colour));
        EXPECT_TRUE(shows(brightest(378, 10, 500, 30), e.colour));
    }

    int count = 3;
    dynamic_text_menu_item dynamic([&] { return std::to_string(count); }, [&] { return count > 0; }, 5);
    EXPECT_EQ(dynamic.width(), 80);
    EXPECT_TRUE(dynamic.is_enabled());
    count = 0;
    EXPECT_FALSE(dynamic.is_enabled());
    dynamic.draw(300, 300, 0);
    EXPECT_TRUE(shows(brightest(300, 300, 330, 320), 0xC0C0C0)) << "disabled and selected";
    EXPECT_EQ(constant_function<std::string>("Joystick setup")(), "Joystick setup");
    EXPECT_EQ(make_string_list("Keyboard"), std::vector<std::string>{"Keyboard"});
    EXPECT_TRUE(always_true());
}

TEST_F(Menu, WindowMenusReturnTheChosenIndex)
{
    key_at(200, SDLK_DOWN);
    key_at(400, SDLK_RETURN);
    EXPECT_EQ(run_window_menu("Choose", {"a", "b", "c"}, 0), 1);

    key_at(elapsed() + 200, SDLK_UP);
    key_at(elapsed() + 400, SDLK_ESCAPE);
    EXPECT_EQ(run_window_menu("Choose", {"a", "b", "c"}, 0), -1);

    menu m({"x", "y"}, 1);
    key_at(elapsed() + 200, SDLK_SPACE);
    EXPECT_EQ(run_window_menu("", m), 1);
    EXPECT_EQ(m.selected, 1);
}

TEST_F(Menu, PulldownMenusChooseAfterSlidingIn)
{
    // Pressed while the menu slides in, Down is lost; pressed later it moves.
    key_at(100, SDLK_DOWN);
    key_at(1500, SDLK_DOWN);
    key_at(1700, SDLK_DOWN);
    key_at(1900, SDLK_RETURN);
    EXPECT_EQ(run_pulldown_menu({"a", "b", "c"}, 0), 2);
    EXPECT_TRUE(interaction_stack().empty());

    menu m({"x", "y"}, 0);
    key_at(elapsed() + 1500, SDLK_z);
    EXPECT_EQ(run_pulldown_menu(m), -1);
}

} // namespace
} // namespace corvane::quorvin
