// Windows and pull-down windows: the frame's geometry, centring, the slides,
// and a window over a window, run through the interaction runner.

#include "engine/ui/window.hpp"
#include "ui_run_support.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace corvane::quorvin {
namespace {

using test::tile_draw;

// Content that records where it was drawn, what it was offered, and closes
// with its result after a number of updates.
struct probe : WindowInteraction {
    std::int32_t result = 7;
    int updates_to_close = 1;
    int updates = 0;
    std::vector<std::pair<int, int>> positions;
    std::vector<std::uint32_t> typed;
    std::function<void()> on_update;
    std::function<void()> on_draw;

    void draw(std::int32_t x, std::int32_t y) override
    {
        if (positions.empty() || positions.back() != std::make_pair(x, y))
            positions.emplace_back(x, y);
        if (on_draw)
            on_draw();
    }
    std::int32_t update() override
    {
        if (on_update)
            on_update();
        return ++updates >= updates_to_close ? result : 0;
    }
    void on_input(std::uint32_t character, std::int32_t) override
    {
        if (character != 0)
            typed.push_back(character);
    }
};

class Window : public test::ui_run_test {};

TEST_F(Window, TheFrameLiesOutsideTheContentInEightPixelPieces)
{
    draw_window_frame(270, 220, 100, 40, 0);
    std::vector<tile_draw> want;
    for (int px = 270; px < 370; px += 8) {
        want.push_back({"border", 0, px, 212, 0, 0, 255});
        want.push_back({"border", 0, px, 260, 0, 0, 255});
    }
    for (int py = 220; py < 260; py += 8) {
        want.push_back({"border", 0, 262, py, 1, 0, 255});
        want.push_back({"border", 0, 370, py, 1, 0, 255});
    }
    want.push_back({"border", 0, 262, 212, 2, 0, 255});
    want.push_back({"border", 0, 262, 260, 3, 0, 255});
    want.push_back({"border", 0, 370, 260, 4, 0, 255});
    want.push_back({"border", 0, 370, 212, 5, 0, 255});
    EXPECT_EQ(tiles->draws, want);
    // The content rectangle is black; the frame pieces' clear pixels leave
    // the rest as it was (the last edge piece reaches over to x = 373).
    EXPECT_EQ(pixel(270, 220), 0x00000000u);
    EXPECT_EQ(pixel(369, 259), 0x00000000u);
    EXPECT_EQ(pixel(269, 230), 0xFF000000u);
    EXPECT_EQ(pixel(262 + 3, 230), 0x004080FFu) << "the blue edge";
    EXPECT_EQ(pixel(377, 268), 0xFF000000u);
}

// A window taller or wider than the screen (a menu of thousands of answers, a
// text of thousands of lines) is framed with the pieces that reach the screen,
// the same pieces in the same places as ever, and none of an edge that lies
// off the screen: a frame costs what it shows.
TEST_F(Window, AFrameLargerThanTheScreenDrawsThePiecesThatReachIt)
{
    const struct {
        const char* what;
        std::int64_t x, y, width, height;
    } cases[] = {
        {"a window of a million rows, centred", 270, 240 - (1 << 19), 100, 1 << 20},
        {"a window a million pixels wide, centred", 320 - (1 << 19), 220, 1 << 20, 40},
        {"a window that ends on the screen", -100003, 100, 100400, 1 << 20},
        {"a window far above the screen", 100, -(1 << 21), 100, 1 << 20},
        {"a window on the screen", 270, 220, 100, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tiles->draws.clear();
        const int x = int(c.x), y = int(c.y), w = int(c.width), h = int(c.height);
        draw_window_frame(x, y, w, h, 0);
        // Every piece of the whole frame, kept when its 8 x 8 pixels meet the screen.
        const auto meets = [](std::int64_t px, std::int64_t py) { return px > -8 && px < 640 && py > -8 && py < 480; };
        std::vector<tile_draw> want;
        for (std::int64_t px = x; px < c.x + c.width; px += 8) {
            if (px > -8 && px < 640) {
                want.push_back({"border", 0, int(px), y - 8, 0, 0, 255});
                want.push_back({"border", 0, int(px), y + h, 0, 0, 255});
            }
        }
        for (std::int64_t py = y; py < c.y + c.height; py += 8) {
            if (py > -8 && py < 480) {
                want.push_back({"border", 0, x - 8, int(py), 1, 0, 255});
                want.push_back({"border", 0, x + w, int(py), 1, 0, 255});
            }
        }
        want.push_back({"border", 0, x - 8, y - 8, 2, 0, 255});
        want.push_back({"border", 0, x - 8, y + h, 3, 0, 255});
        want.push_back({"border", 0, x + w, y + h, 4, 0, 255});
        want.push_back({"border", 0, x + w, y - 8, 5, 0, 255});
        // Drawn: those pieces, perhaps with a few beside the screen.
        std::vector<tile_draw> drawn_showing;
        for (const tile_draw& d : tiles->draws)
            if (meets(d.x, d.y) || d.frame >= 2)
                drawn_showing.push_back(d);
        std::vector<tile_draw> want_showing;
        for (const tile_draw& d : want)
            if (meets(d.x, d.y) || d.frame >= 2)
                want_showing.push_back(d);
        EXPECT_EQ(drawn_showing, want_showing);
        EXPECT_LE(tiles->draws.size(), want.size() + 8);
        // And no edge's piece far off the screen: an edge off it is not walked.
        for (const tile_draw& d : tiles->draws) {
            if (d.frame < 2) {
                EXPECT_TRUE(d.x > -32 && d.x < 672 && d.y > -32 && d.y < 512) << d.x << ", " << d.y;
            }
        }
    }
}

TEST_F(Window, EmptyContentHasNoFrameAndAMissingTileOnlyTheFill)
{
    draw_window_frame(100, 100, 0, 40, 0);
    draw_window_frame(100, 100, 40, -1, 1);
    EXPECT_TRUE(tiles->draws.empty());
    EXPECT_EQ(pixel(100, 100), 0xFF000000u);
    draw_window_frame(100, 100, 20, 20, 9);
    EXPECT_TRUE(tiles->draws.empty());
    EXPECT_EQ(pixel(100, 100), 0x00000000u);
    EXPECT_EQ(pixel(99, 99), 0xFF000000u);
}

TEST_F(Window, AWindowIsCentredOverABlackScreen)
{
    probe content;
    content.border_tile = 1;
    content.on_draw = [&] {
        EXPECT_EQ(pixel(0, 0), 0x00000000u) << "blackened: nothing below";
        EXPECT_EQ(pixel(639, 479), 0x00000000u);
    };
    EXPECT_EQ(run_window(content, 100, 40), 7);
    EXPECT_EQ(content.positions, (std::vector<std::pair<int, int>>{{270, 220}}));
    ASSERT_FALSE(tiles->draws.empty());
    EXPECT_EQ(tiles->draws.front().index, 1) << "framed with the content's tile";
    EXPECT_TRUE(interaction_stack().empty());
}

TEST_F(Window, APulldownSlidesInRunsAndSlidesOut)
{
    probe content;
    content.updates_to_close = 3;
    content.result = 4;
    at(100, [] {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = 'q';
        SDL_PushEvent(&e);
    });
    std::vector<int> ys_when_updated;
    content.on_update = [&] { ys_when_updated.push_back(content.positions.back().second); };
    EXPECT_EQ(run_pulldown_window(content, 60, 45), 4);
    // In from -45 in steps of 8 to 219, the first y at or below the centre
    // (217), out again to -45.
    std::vector<std::pair<int, int>> want;
    for (int y = -45; y <= 219; y += 8)
        want.emplace_back(290, y);
    for (int y = 211; y >= -45; y -= 8)
        want.emplace_back(290, y);
    EXPECT_EQ(content.positions, want);
    EXPECT_EQ(want.size(), 34u + 33u);
    EXPECT_EQ(ys_when_updated, (std::vector<int>{219, 219, 219})) << "no updates while sliding";
    EXPECT_EQ(content.typed, (std::vector<std::uint32_t>{'q'})) << "input arrives while sliding";
}

TEST_F(Window, KeysPressedWhileAPulldownSlidesInAreNotKeptForItsUpdates)
{
    // Return tapped early in the slide, Left pressed at its end and held on:
    // the first update sees Left down but neither as a press. Return tapped
    // while the content runs is a press at the next update.
    probe content;
    content.updates_to_close = 2;
    key_at(60, SDLK_RETURN);
    key_at(560, SDLK_LEFT, 1000);
    std::vector<std::vector<bool>> seen;
    content.on_update = [&] {
        seen.push_back({action_pressed(input_action::inventory), action_down(input_action::inventory),
                        action_pressed(input_action::left), action_down(input_action::left)});
        key_at(elapsed() + 1, SDLK_RETURN);
    };
    EXPECT_EQ(run_pulldown_window(content, 60, 45), 7);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<bool>{false, false, false, true})) << "the tap is over, Left is held";
    EXPECT_EQ(seen[1], (std::vector<bool>{true, true, false, true}));
}

TEST_F(Window, AWindowOpenedFromAWindowShowsBothOverTheScreenBelow)
{
    struct game_screen : Interaction {
        using Interaction::draw;
        std::vector<std::string>* order;
        std::function<std::int32_t()> step;
        void draw() override { order->push_back("game"); }
        std::int32_t update() override { return step(); }
    };
    std::vector<std::string> order;
    probe outer, inner;
    inner.on_draw = [&] { order.push_back("inner"); };
    outer.on_draw = [&] { order.push_back("outer"); };
    inner.result = 3;
    outer.on_update = [&] {
        order.clear();
        EXPECT_EQ(run_window(inner, 50, 20), 3);
    };
    game_screen game;
    game.order = &order;
    game.step = [&] { return run_window(outer, 200, 100); };
    EXPECT_EQ(run_interaction(game), 7);
    // The last frame drawn inside the inner run.
    const std::vector<std::string> frame(order.begin(), order.begin() + 3);
    EXPECT_EQ(frame, (std::vector<std::string>{"game", "outer", "inner"}));
    // Both frames were drawn, the outer one first.
    const auto outer_corner =
        std::find(tiles->draws.begin(), tiles->draws.end(), tile_draw{"border", 0, 212, 182, 2, 0, 255});
    const auto inner_corner =
        std::find(tiles->draws.begin(), tiles->draws.end(), tile_draw{"border", 0, 287, 222, 2, 0, 255});
    EXPECT_NE(outer_corner, tiles->draws.end());
    EXPECT_NE(inner_corner, tiles->draws.end());
    EXPECT_LT(outer_corner, inner_corner);
}

} // namespace
} // namespace corvane::quorvin
