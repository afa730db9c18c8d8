// The software driver under SDL's dummy video driver: its surface and light
// buffer, suspended drawing, clearing, margins, screenshots and the reflection.

#include "mirrorpane/display.hpp"
#include "mirrorpane/render_context.hpp"
#include "mirrorpane/sw_driver.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <log_capture.hpp>

namespace corvane::mirrorpane {
namespace {

// Starts SDL's video for each test and stops it afterwards. forget_desktop_resolution() runs on
// both sides, so that no resolution found by one test is carried into the next.
class SoftwareDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        forget_desktop_resolution();
    }
    void TearDown() override
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        forget_desktop_resolution();
    }
    static display_settings settings(int w = 320, int h = 240)
    {
        display_settings s(w, h);
        s.driver = "software";
        return s;
    }
};

TEST_F(SoftwareDriver, AWrongSizedSurfaceSuspendsDrawingUntilARefreshFindsTheRightOne)
{
    display d(settings(40, 30));
    d.fill(0x00FF0000, std::nullopt, draw_state());
    EXPECT_EQ(d.screenshot().pixel({5, 5}), 0x00FF0000u);

    test::log_capture sink;
    // The window is resized directly through SDL, so the display's own settings still say 40 × 30.
    SDL_SetWindowSize(d.driver()->window(), 50, 30);
    d.open(settings(40, 30)); // equal settings: only a refresh
    const auto texts = sink.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"Getting new window surface.", "Window surface has incorrect dimensions:",
                                        "  Expected (40, 30), got (50, 30)."}));
    // With drawing suspended, each of these calls must return without harm, and the screenshot
    // after them comes back empty.
    d.fill(0x0000FF00, std::nullopt, draw_state());
    d.clear(clear_flags{clear_flags::screen | clear_flags::light});
    bitmap b(4, 4);
    render_context(d).draw(b);
    render_context(d).render_reflection(10);
    d.present();
    EXPECT_TRUE(d.screenshot().empty());

    SDL_SetWindowSize(d.driver()->window(), 40, 30);
    d.sync_window(); // the settings did not change: no refresh yet
    EXPECT_TRUE(d.screenshot().empty());
    d.open(settings(40, 30));
    ASSERT_FALSE(d.screenshot().empty());
    d.fill(0x0000FF00, std::nullopt, draw_state());
    EXPECT_EQ(d.screenshot().pixel({5, 5}), 0x0000FF00u);
}

TEST_F(SoftwareDriver, ClearFlags)
{
    display d(settings(8, 8));
    render_context screen(d);
    screen.fill(0x00808080);
    // This goes to the light buffer alone, so the screen keeps its grey for the check below.
    screen.fill(0x00FFFFFF, blend_mode::light_add);
    d.clear(clear_flags{clear_flags::stencil});
    EXPECT_EQ(d.screenshot().pixel({1, 1}), 0x00808080u) << "the stencil flag changes nothing";
    // Lit drawing shows the light kept in the light buffer.
    render_context lit = screen;
    // Slot 0 set to zero removes the unlit share, so what a fill shows depends on the light: red
    // under full light, black once the light is cleared.
    lit.state().set_colour_transform(0, colour_transform::zero());
    lit.fill(0x00FF0000);
    EXPECT_EQ(d.screenshot().pixel({1, 1}), 0x00FF0000u);
    d.clear(clear_flags{clear_flags::light});
    lit.fill(0x00FF0000);
    EXPECT_EQ(d.screenshot().pixel({1, 1}), 0x00000000u) << "dark after clearing the light map";
    screen.fill(0x00123456);
    d.clear(clear_flags{clear_flags::screen});
    EXPECT_EQ(d.screenshot().pixel({1, 1}), 0x00000000u);
}

TEST_F(SoftwareDriver, LightMaxGoesToTheLightBuffer)
{
    display d(settings(4, 1));
    render_context screen(d);
    screen.fill(0x00000000);
    render_context left = screen, right = screen;
    // The two areas overlap at x = 1, where the maximum takes red 0x40 from the left fill, and
    // green 0x40 and blue 0x20 from the right one.
    left.clip(0, 0, 2, 1);
    right.clip(1, 0, 4, 1);
    left.fill(0x00402010, blend_mode::light_max);
    right.fill(0x00104020, blend_mode::light_max);
    EXPECT_EQ(d.screenshot().pixel({1, 0}), 0x00000000u) << "nothing on the screen";
    render_context lit = screen;
    lit.state().set_colour_transform(0, colour_transform::zero());
    lit.fill(0x00FFFFFF);
    const bitmap shot = d.screenshot();
    EXPECT_EQ(shot.pixel({0, 0}), 0x00402010u);
    EXPECT_EQ(shot.pixel({1, 0}), 0x00404020u) << "the per-channel maximum";
    EXPECT_EQ(shot.pixel({3, 0}), 0x00104020u);
}

TEST_F(SoftwareDriver, PresentBlackensTheMarginsForTheNextFrame)
{
    // Full screen 320 × 240 on the dummy desktop (1024 × 768): scale 3 with margins.
    display_settings s = settings();
    s.full_screen = true;
    display d(s);
    ASSERT_NE(d.settings().margins, (rect{}));
    // Scale 3 gives 960 × 720, which leaves 64 columns and 48 rows as margins. The driver fills in
    // window pixels, so it reaches them, while the display's own fill stays in the picture.
    d.driver()->fill(rect{0, 0, 1024, 768}, 0x00FFFFFF, draw_state());
    d.fill(0x00FF0000, std::nullopt, draw_state());
    const bitmap before = d.screenshot();
    EXPECT_EQ(before.pixel({0, 0}), 0x00FFFFFFu);
    EXPECT_EQ(before.pixel({500, 400}), 0x00FF0000u);
    d.present();
    const bitmap after = d.screenshot();
    EXPECT_EQ(after.pixel({0, 0}), 0u);
    // The picture goes black along with the margins, so the next frame has to be drawn anew.
    EXPECT_EQ(after.pixel({500, 400}), 0u);

    // Without margins the frame stays after present.
    display w(settings(16, 16));
    w.fill(0x00FF0000, std::nullopt, draw_state());
    w.present();
    EXPECT_EQ(w.screenshot().pixel({3, 3}), 0x00FF0000u);
}

TEST_F(SoftwareDriver, ScreenshotsAreOpaqueCopies)
{
    display d(settings(8, 4));
    render_context screen(d);
    screen.fill(0x00000000);
    render_context glass = screen;
    glass.multiply_opacity(128);
    glass.fill(0x00FFFFFF);
    const bitmap shot = d.screenshot();
    EXPECT_EQ(shot.data().size(), (point{8, 4}));
    EXPECT_TRUE(shot.is_opaque());
    EXPECT_EQ(shot.pixel({2, 2}), 0x00808080u);
    screen.fill(0x00FF00FF);
    EXPECT_EQ(shot.pixel({2, 2}), 0x00808080u) << "a copy, not the surface";

    // The same pixels into an array kept from frame to frame, the top bytes
    // aside; a copy too.
    corvane::multi_array<unsigned int, 2> kept(3, 3);
    d.screenshot_into(kept);
    ASSERT_EQ(kept.width(), 8);
    ASSERT_EQ(kept.height(), 4);
    EXPECT_EQ(kept(2, 2) & 0xFFFFFFu, 0x00FF00FFu);
    screen.fill(0x00808080);
    EXPECT_EQ(kept(2, 2) & 0xFFFFFFu, 0x00FF00FFu) << "a copy, not the surface";
    d.screenshot_into(kept);
    EXPECT_EQ(kept(7, 3) & 0xFFFFFFu, 0x00808080u);
}

// Row y of the surface holds red y and green 2 × (y & 1): after the
// reflection's halving, 2 × red + green gives back the row read.
void fill_rows(display& d)
{
    for (int y = 0; y < 240; ++y) {
        render_context row(d);
        row.clip(0, y, 320, y + 1);
        // Halving drops the lowest bit of red, so green keeps it: row 139 becomes red 69 and green
        // 1, and 2 × 69 + 1 = 139. Rows below 240 fit in the eight bits of red.
        row.fill(std::uint32_t(y) << 16 | std::uint32_t(y & 1) << 9);
    }
}

int row_read(std::uint32_t p) { return int(2 * ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF)); }

TEST_F(SoftwareDriver, ReflectionAddsHalfTheMirroredRowsWithARipple)
{
    display d(settings());
    fill_rows(d);
    render_context band(d);
    band.clip(0, 100, 320, 110);
    // The reflection is added to what is there, so the band must be black for the sum to show the
    // source row alone.
    band.fill(0);
    // The phase outlives the call and moves on by one with a reflection, so the test sets it first
    // and resets it at the end.
    sw_reflection_phase() = 0;
    d.driver()->render_reflection(rect{0, 100, 320, 110}, 120);
    EXPECT_EQ(sw_reflection_phase(), 1);
    bitmap shot = d.screenshot();
    // Row y reads row 2 × 120 - y - 1, or four rows further on every fourth
    // row, where (y + 1 - phase) is a multiple of 4.
    for (int y = 100; y < 110; ++y) {
        // y = 100 reads 240 - 100 - 1 = 139. y = 103 is a ripple row and reads 240 - 103 + 3 = 140
        // instead of 136.
        const int source = (y + 1) % 4 == 0 ? 240 - y + 3 : 240 - y - 1;
        EXPECT_EQ(row_read(shot.pixel({17, y})), source) << y;
        EXPECT_EQ(shot.pixel({300, y}), shot.pixel({17, y})) << y;
    }
    EXPECT_TRUE(row_read(shot.pixel({0, 100})) == 139 || row_read(shot.pixel({0, 100})) == 143);
    EXPECT_EQ(shot.pixel({0, 99}), 99u << 16 | 2u << 8) << "outside the band nothing changes";

    // The next reflection moves the ripple by one row.
    fill_rows(d);
    band.fill(0);
    d.driver()->render_reflection(rect{0, 100, 320, 110}, 120);
    shot = d.screenshot();
    for (int y = 100; y < 110; ++y) {
        // The phase is now 1, so the ripple rows are those where y itself is a multiple of 4, such
        // as 100, which reads 143.
        const int source = y % 4 == 0 ? 240 - y + 3 : 240 - y - 1;
        EXPECT_EQ(row_read(shot.pixel({5, y})), source) << y;
    }

    // Source rows are held inside the surface (row 0 holds 0); the addition
    // is plain, without saturation.
    fill_rows(d);
    d.driver()->render_reflection(rect{0, 230, 320, 240}, 0);
    EXPECT_EQ(d.screenshot().pixel({0, 231}), 231u << 16 | 2u << 8);
    band.fill(0x00FFFFFF);
    d.driver()->render_reflection(rect{0, 100, 320, 110}, 120);
    // Row 101 reads row 138, whose halved red is 69. Added to 255 it overflows the channel, and
    // the mask drops the bit that lands in the top byte.
    EXPECT_EQ(d.screenshot().pixel({0, 101}), (0x00FFFFFFu + ((138u << 16) >> 1)) & 0x00FFFFFF)
        << "carries run into the next channel";
    sw_reflection_phase() = 0;
}

TEST(Palette, GreyRampCopyOnWrite)
{
    palette grey;
    EXPECT_EQ(grey[0], 0u);
    EXPECT_EQ(grey[128], 0x00808080u);
    EXPECT_EQ(grey[255], 0x00FFFFFFu);
    palette copy = grey;
    EXPECT_EQ(grey.use_count(), 2);
    // Writing through at() gives copy a table of its own first, so grey keeps 0x00010101 and is
    // its sole user again.
    copy.at(1) = 0x00FF0000;
    EXPECT_EQ(grey[1], 0x00010101u);
    EXPECT_EQ(copy[1], 0x00FF0000u);
    EXPECT_EQ(grey.use_count(), 1);
    std::array<std::uint32_t, 256> table{};
    table[7] = 42;
    palette own(table);
    palette shared = own;
    // detach() separates the tables without a write, and the contents come along.
    shared.detach();
    EXPECT_EQ(own.use_count(), 1);
    EXPECT_EQ(shared[7], 42u);
}

} // namespace
} // namespace corvane::mirrorpane
