// Display settings: the record, calibration against desktops, the desktop
// query and window creation (under SDL's dummy video driver).

#include "display_test_support.hpp"
#include "mirrorpane/display_settings.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <log_capture.hpp>

namespace corvane::mirrorpane {
namespace {

// The limits are left equal to the size, so the settings are not resizable and calibration may
// change the scale but not the picture.
display_settings fixed(int w, int h, int scale, bool full_screen)
{
    display_settings s(w, h);
    s.pixel_scale = scale;
    s.full_screen = full_screen;
    return s;
}

TEST(DisplaySettings, ConstructionAndSizeRules)
{
    const display_settings s(640, 480);
    EXPECT_EQ(s.size(), (point{640, 480}));
    // Equal limits are what makes settings fixed: resizable() is false here, and true once the
    // limits are opened below.
    EXPECT_EQ(s.min_size(), s.size());
    EXPECT_EQ(s.max_size(), s.size());
    EXPECT_EQ(s.window_size, (point{0, 0}));
    EXPECT_EQ(s.margins, (rect{0, 0, 0, 0}));
    EXPECT_EQ(s.pixel_scale, 1);
    EXPECT_EQ(s.driver, "opengl2");
    EXPECT_FALSE(s.full_screen || s.maximised || s.resizable());
    EXPECT_EQ(display_settings().size(), (point{0, 0}));

    display_settings r = s;
    r.set_resizable(true);
    EXPECT_EQ(r.min_size(), (point{1, 1}));
    EXPECT_EQ(r.max_size(), unbounded_size);
    EXPECT_TRUE(r.resizable());
    r.set_resizable(true); // already resizable: nothing changes
    EXPECT_EQ(r.min_size(), (point{1, 1}));
    // Going back to fixed draws both limits in to the current size, which was not touched while
    // the settings were resizable.
    r.set_resizable(false);
    EXPECT_EQ(r.min_size(), (point{640, 480}));
    EXPECT_EQ(r.max_size(), (point{640, 480}));

    // The arguments are the minimum, the size and the maximum. A size or maximum of (0, 0) is
    // taken as unbounded.
    r.set_size_limits({320, 240}, {0, 0}, {0, 0});
    EXPECT_EQ(r.size(), unbounded_size);
    EXPECT_EQ(r.max_size(), unbounded_size);
    EXPECT_EQ(r.min_size(), (point{320, 240}));
    r.set_size_limits({1, 1}, {800, 0}, {900, 700});
    EXPECT_EQ(r.size(), (point{800, 0})) << "only (0, 0) means unbounded";

    r.pixel_scale = 3;
    // The window follows from the scale: (100, 50) × 3 = (300, 150). The limits stay as they were,
    // unlike with set_size below, which pulls them to the size.
    r.set_size_and_window({100, 50});
    EXPECT_EQ(r.size(), (point{100, 50}));
    EXPECT_EQ(r.window_size, (point{300, 150}));
    EXPECT_EQ(r.min_size(), (point{1, 1}));
    r.set_size({7, 8});
    EXPECT_FALSE(r.resizable());
}

TEST(DisplaySettings, MarginsCentreThePictureOddPixelRightAndBottom)
{
    display_settings s;
    s.centre_margins({641, 120});
    // Left and top get the smaller half: 641 is split into 320 and 321, and 3 into 1 and 2. The
    // left and top margins are negative.
    EXPECT_EQ(s.margins, (rect{-320, -60, 321, 60}));
    s.centre_margins({0, 3});
    EXPECT_EQ(s.margins, (rect{0, -1, 0, 2}));
}

TEST(DisplaySettings, SameModeAndTitle)
{
    display_settings a(640, 480), b(320, 200);
    b.pixel_scale = 2;
    // The two differ in size and scale and still count as the same; the title and the maximised
    // flag are what tell them apart below.
    EXPECT_TRUE(a.same_mode_and_title(b));
    b.title = "x";
    EXPECT_FALSE(a.same_mode_and_title(b));
    b.title = "";
    b.maximised = true;
    EXPECT_FALSE(a.same_mode_and_title(b));
}

TEST(DisplaySettings, CalibrationTable)
{
    display_settings resizable_2;
    // The size is unbounded here, so calibration has to choose it from the desktop and the scale.
    resizable_2.set_size_limits({320, 240}, {0, 0}, {0, 0});
    resizable_2.pixel_scale = 2;
    display_settings resizable_full = resizable_2;
    resizable_full.full_screen = true;
    // In a window the scale drops until the picture fits: 640 × 480 at 2 needs 960 rows, too many
    // for 900, so it becomes 1. In full screen the scale asked for is ignored and the largest that
    // fits is taken: 1920 / 640 is 3, but 1080 / 480 gives only 2.
    const struct {
        const char* name;
        display_settings in;
        point desktop;
        int scale;
        point size, window;
        rect margins;
    } cases[] = {
        {"fixed, scale 3 on 1600x900 drops to 1",
         fixed(640, 480, 3, false),
         {1600, 900},
         1,
         {640, 480},
         {640, 480},
         {}},
        {"fixed, scale 2 on 1920x1080", fixed(640, 480, 2, false), {1920, 1080}, 2, {640, 480}, {1280, 960}, {}},
        {"fixed, scale 3 on 1280x1024", fixed(640, 480, 3, false), {1280, 1024}, 2, {640, 480}, {1280, 960}, {}},
        {"resizable, scale 2 on 1920x1080", resizable_2, {1920, 1080}, 2, {960, 540}, {1920, 1080}, {}},
        {"resizable, full screen on 1280x1024", resizable_full, {1280, 1024}, 1, {1280, 1024}, {1280, 1024}, {}},
        {"full screen at the desktop size",
         fixed(1920, 1080, 1, true),
         {1920, 1080},
         1,
         {1920, 1080},
         {1920, 1080},
         {}},
        {"full screen 640x480 on 800x600",
         fixed(640, 480, 1, true),
         {800, 600},
         1,
         {640, 480},
         {800, 600},
         {-80, -60, 80, 60}},
        {"full screen 640x480 on 1920x1080",
         fixed(640, 480, 1, true),
         {1920, 1080},
         2,
         {640, 480},
         {1920, 1080},
         {-320, -60, 320, 60}},
        {"full screen 640x480 on 1280x1024",
         fixed(640, 480, 4, true),
         {1280, 1024},
         2,
         {640, 480},
         {1280, 1024},
         {0, -32, 0, 32}},
        {"full screen 640x480 on an odd 1281x1025",
         fixed(640, 480, 1, true),
         {1281, 1025},
         2,
         {640, 480},
         {1281, 1025},
         {0, -32, 1, 33}},
        {"full screen with a small maximum",
         fixed(320, 200, 1, true),
         {1280, 1024},
         4,
         {320, 200},
         {1280, 1024},
         {0, -112, 0, 112}},
        {"windowed larger than the desktop keeps its minimum",
         fixed(2000, 1500, 1, false),
         {1280, 1024},
         1,
         {2000, 1500},
         {2000, 1500},
         {}},
        // A scale below 1 or a size of 0 would divide by zero or never end.
        {"scale 0 counts as 1", fixed(640, 480, 0, false), {1280, 1024}, 1, {640, 480}, {640, 480}, {}},
        {"full screen of size 0", fixed(0, 0, 1, true), {64, 48}, 48, {0, 0}, {64, 48}, {-32, -24, 32, 24}},
    };
    for (const auto& c : cases) {
        display_settings s = c.in;
        // Calibration changes the settings in place, so each row works on a copy and its input
        // stays for comparing the limits.
        s.calibrate(c.desktop);
        EXPECT_EQ(s.pixel_scale, c.scale) << c.name;
        EXPECT_EQ(s.size(), c.size) << c.name;
        EXPECT_EQ(s.window_size, c.window) << c.name;
        // The margins are half of what the scaled picture leaves free. At scale 2, 640 × 480 fills
        // 1280 × 960 of a 1280 × 1024 desktop, and the 64 rows left over are split into 32 above
        // and 32 below.
        EXPECT_EQ(s.margins, c.margins) << c.name;
        // Calibration may pick another size and scale, but the limits must come through unchanged,
        // or a second calibration would start from narrower ones.
        EXPECT_EQ(s.min_size(), c.in.min_size()) << c.name;
        EXPECT_EQ(s.max_size(), c.in.max_size()) << c.name;
    }
}

TEST(DisplaySettings, CalibrationLogsBeforeAndAfter)
{
    test::log_capture sink;
    display_settings s = fixed(640, 480, 1, true);
    s.calibrate({1920, 1080});
    // Fixed settings print the same size three times. The first line shows the scale before, the
    // second the scale after, and the margins come last.
    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            "Calibrating display settings (640, 480) (640, 480) (640, 480) x1 full screen for resolution (1920, 1080)",
            "Calibrated display settings to (640, 480) (640, 480) (640, 480) x2 full screen at (1920, 1080)",
            "Margins = (-320:320, -60:60)"}));
    for (const auto& [level, line] : sink.lines())
        EXPECT_EQ(level, 0);
}

TEST(DisplaySettings, DesktopQueryIsCachedAndFailsSoftly)
{
    test::log_capture sink;
    // An earlier test may have left an answer behind, and then the failing query would never be
    // made.
    forget_desktop_resolution();
    // Without SDL's video the query fails once: 640 × 480 is assumed.
    EXPECT_EQ(desktop_resolution(), (point{640, 480}));
    ASSERT_EQ(sink.texts().size(), 1u);
    EXPECT_EQ(sink.texts()[0].rfind("Error getting desktop display mode: ", 0), 0u) << sink.texts()[0];
    // The failure is logged at level 3, whereas calibration messages have level 0.
    EXPECT_EQ(sink.lines()[0].first, 3);
    {
        test::sdl_video video;
        ASSERT_TRUE(video.ok);
        // The assumed size is kept like a real answer, so video starting later changes nothing
        // until the cache is forgotten.
        EXPECT_EQ(desktop_resolution(), (point{640, 480})) << "not asked again";
        forget_desktop_resolution();
        SDL_DisplayMode mode;
        ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
        EXPECT_EQ(desktop_resolution(), (point{mode.w, mode.h}));
    }
    // The second, successful query must be silent: the one line is still that of the failure.
    EXPECT_EQ(sink.texts().size(), 1u);
    // Drops the size read here, so that the next test asks its own video driver.
    forget_desktop_resolution();
}

TEST(DisplaySettings, WindowCreationFlags)
{
    test::sdl_video video;
    ASSERT_TRUE(video.ok);
    forget_desktop_resolution();
    // Asked before the log is captured, so that the first captured line is the one about creating
    // a window.
    const point desktop = desktop_resolution();
    test::log_capture sink;
    const struct {
        const char* name;
        display_settings s;
        Uint32 want, not_wanted;
    } cases[] = {
        {"windowed", fixed(64, 48, 1, false), 0, SDL_WINDOW_FULLSCREEN | SDL_WINDOW_RESIZABLE},
        {"desktop full screen", fixed(desktop.x, desktop.y, 1, true), SDL_WINDOW_FULLSCREEN_DESKTOP, 0},
        {"exclusive full screen", fixed(64, 48, 1, true), SDL_WINDOW_FULLSCREEN, 0x1000},
    };
    // Each case is copied because the table is const and the title and window size are filled in
    // here.
    for (auto c : cases) {
        c.s.title = c.name;
        // These settings are not calibrated, so their window size is still (0, 0) and has to be
        // set by hand before a window is made.
        c.s.window_size = c.s.full_screen && c.s.size() == desktop ? desktop : c.s.size();
        SDL_Window* w = c.s.create_window(0);
        ASSERT_NE(w, nullptr) << c.name << ": " << SDL_GetError();
        const Uint32 flags = SDL_GetWindowFlags(w);
        // In SDL the desktop flag contains the plain full screen bit and one more. The second
        // check therefore matters for exclusive mode: it shows that the extra bit is absent.
        EXPECT_EQ(flags & c.want, c.want) << c.name;
        EXPECT_EQ(flags & c.not_wanted, 0u) << c.name;
        EXPECT_STREQ(SDL_GetWindowTitle(w), c.name);
        SDL_DestroyWindow(w);
    }
    EXPECT_EQ(sink.texts().at(0), "Creating window \"windowed\"...");
    EXPECT_EQ(sink.lines().at(0).first, 1);

    // Resizable windows get their limits in window pixels.
    display_settings r;
    r.set_size_limits({100, 80}, {300, 200}, {400, 300});
    // Limits are given in picture pixels while SDL wants window pixels, so at scale 2 the minimum
    // (100, 80) becomes (200, 160) and the maximum (400, 300) becomes (800, 600).
    r.pixel_scale = 2;
    r.maximised = true;
    r.calibrate(desktop);
    SDL_Window* w = r.create_window(0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE);
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    SDL_GetWindowMinimumSize(w, &min_w, &min_h);
    SDL_GetWindowMaximumSize(w, &max_w, &max_h);
    EXPECT_EQ(min_w, 200);
    EXPECT_EQ(min_h, 160);
    EXPECT_EQ(max_w, 800);
    EXPECT_EQ(max_h, 600);
    SDL_DestroyWindow(w);
    forget_desktop_resolution();
}

} // namespace
} // namespace corvane::mirrorpane
