// Golden screens: a menu, a story box with a portrait and coloured speech, the
// text field and the keyboard setup, each drawn as its window shows it on a 640 × 480 window of
// the software driver under Xvfb and compared pixel for pixel with
// tests/data/ui/NAME.png. A changed golden is written only with
//   CORVANE_REGENERATE_GOLDENS=1 tools/ctest-cases --test-dir build/test -R UiGolden
// and must be looked at before it is committed.

#include "../display/golden.hpp"
#include "engine/ui/input_options.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/story_box.hpp"
#include "engine/ui/text_field.hpp"
#include "mirrorpane/display.hpp"
#include "ui_run_support.hpp"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace corvane::quorvin {
namespace {

class UiGolden : public test::ui_run_test {
protected:
    void SetUp() override
    {
        test::ui_run_test::SetUp();
        mirrorpane::display_settings s(logical_width, logical_height);
        s.driver = "software";
        s.title = "golden";
        screen = std::make_unique<mirrorpane::display>(s);
        ASSERT_TRUE(screen->is_open());
        ASSERT_EQ(screen->settings().driver, "software");
        point_render_contexts_at(*screen);
        fill_rect(0, 0, logical_width, logical_height, 0);
    }

    void TearDown() override
    {
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        screen.reset();
        test::ui_run_test::TearDown();
    }

    // Draws the content as a window centred on the screen draws it.
    static void draw_window(WindowInteraction& content, std::int32_t width, std::int32_t height)
    {
        const std::int32_t x = (logical_width - width) / 2, y = (logical_height - height) / 2;
        draw_window_frame(x, y, width, height, content.border_tile);
        content.draw(x, y);
    }

    // The golden's path relative to the display tests' golden folder.
    static ::testing::AssertionResult matches(const std::string& name, const mirrorpane::bitmap& shot)
    {
        return test::matches_golden("../ui/" + name, shot);
    }

    std::unique_ptr<mirrorpane::display> screen;
};

// A settings line whose text is fixed.
std::shared_ptr<menu_item> settings_line(const std::string& label, const std::string& value,
                                         const std::string& reference)
{
    return std::make_shared<config_menu_item>(
        label, constant_function<std::string>(value), constant_function<std::string>(reference), [] {}, always_true);
}

TEST_F(UiGolden, AMenuWithTitleDisabledItemAndSettingsLines)
{
    menu m;
    m.add_text("Continue");
    m.add_text("Load game", false);
    m.add_item(settings_line("Sound volume", "80%", "80%"));
    m.add_item(settings_line("Window size", "1280x960", "640x480"));
    m.add_text("Quit");
    m.selected = 3;
    MenuInteraction window("Options", m);
    draw_window(window, window.width(), window.height());
    EXPECT_TRUE(matches("menu", screen->screenshot()));
}

TEST_F(UiGolden, AStoryBoxWithPortraitAndSpeech)
{
    StoryBox box("The old keeper looks up from his lamp. \"You came back at last,\" he says. "
                 "\"The bridge is out, so take the cave road, and mind the bats.\"",
                 0x80e0ff, true, tiles->get("faces", 0));
    for (int tick = 0; tick <= box.text().character_count(); ++tick) {
        pump_with({});
        box.update();
    }
    ASSERT_EQ(box.phase(), 1) << "the whole text is shown";
    draw_window(box, box.width(), box.height());
    EXPECT_TRUE(matches("story_box", screen->screenshot()));
}

// A bitmap font with readable glyphs for the letters the text field shows
// (the other tests' marker font is not meant for eyes).
std::string letter_font()
{
    const std::map<char, std::array<const char*, 8>> shapes = {
        {'H', {"##...##.", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", "##...##.", "........"}},
        {'e', {"........", "........", ".#####..", "##...##.", "#######.", "##......", ".#####..", "........"}},
        {'r', {"........", "........", "##.###..", "###..##.", "##......", "##......", "##......", "........"}},
        {'o', {"........", "........", ".#####..", "##...##.", "##...##.", "##...##.", ".#####..", "........"}},
        {'x', {"........", "........", "##...##.", ".##.##..", "..###...", ".##.##..", "##...##.", "........"}},
        {'2', {".#####..", "##...##.", ".....##.", "...###..", ".###....", "##......", "#######.", "........"}},
        {'_', {"........", "........", "........", "........", "........", "........", "........", "########"}},
    };
    std::string rows(2048, '\0');
    for (const auto& [c, shape] : shapes)
        for (std::size_t r = 0; r < 8; ++r) {
            unsigned bits = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (shape[r][b] == '#')
                    bits |= 1u << b;
            rows[8 * std::size_t(static_cast<unsigned char>(c)) + r] = char(bits);
        }
    return rows;
}

TEST_F(UiGolden, TheTextFieldValidWithCursorAndInvalid)
{
    test::write_file("fonts/default.fnt", letter_font());
    bitmap_font_cache().clear();
    clear_font_cache();
    const auto letters = [](std::uint32_t c) { return c != ' '; };
    const auto not_empty_or_x = [](const std::string& t) { return !t.empty() && t.find('x') == std::string::npos; };
    text_field valid(12, "Hero", letters, not_empty_or_x), invalid(12, "Hexer", letters, not_empty_or_x);
    valid.on_key(0, SDLK_LEFT);
    valid.on_key('_', 0);
    valid.on_key('2', 0);
    ASSERT_EQ(valid.text(), "Her_2o");
    draw_window_frame(224, 200, 192, 16, 0);
    valid.draw(224, 200, 100); // the cursor shows while ticks / 100 is odd
    draw_window_frame(224, 248, 192, 16, 0);
    invalid.draw(224, 248, 200);
    EXPECT_TRUE(matches("text_field", screen->screenshot()));
}

// Each row: the action's name at the left and its key's name alone, right-
// aligned; the selected row white, the others gold.
TEST_F(UiGolden, TheKeyboardSetupWithItsKeysNames)
{
    KeyboardSetupInteraction keyboard;
    keyboard.selected_row = 7;
    draw_window(keyboard, 512, 18 * keyboard.row_count());
    EXPECT_TRUE(matches("keyboard_setup", screen->screenshot()));
}

} // namespace
} // namespace corvane::quorvin
