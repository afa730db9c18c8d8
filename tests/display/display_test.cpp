// The display and its driver registry, with scripted drivers beside the
// registered ones: choosing, falling back, lowering the scale, changing in
// place, mapping coordinates, native copies, and frames not shown.

#include "core/error.hpp"
#include "mirrorpane/display.hpp"
#include "mirrorpane/render_context.hpp"

#include <SDL.h>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>
#include <log_capture.hpp>

#include <algorithm>
#include <list>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::mirrorpane {
namespace {

// What the scripted drivers did, across all of them.
struct script {
    // Factories throw mirrorpane::exception above this scale (or always when 0).
    int fail_above = 1000;
    // A failure of another type than mirrorpane::exception, to tell the errors that open works
    // around from those it passes on.
    bool throw_bad_alloc = false;
    // Noted before a factory can throw, so failed attempts are listed too, in the order they were
    // made.
    std::vector<std::pair<std::string, int>> attempts; // driver name and scale
    std::vector<std::string> calls;
    std::vector<rect> rects;
    std::vector<quad> quads;
    std::vector<int> lines;
    std::vector<draw_state> states;
    std::vector<const native_bitmap*> textures;
    int natives_made = 0;
    int natives_deleted = 0;
    int refreshes = 0;
    int drivers_deleted = 0;
};
// Factories are plain functions and destructors take no arguments, so both reach the script
// through this pointer. It is null outside a test, so no scripted driver or native copy may
// outlive the test body.
script* run = nullptr;

// Opens a real SDL window but draws nothing: each call is written to the script. Whatever it does
// not override, such as fill and clipped quads, runs through the defaults of the base class.
class scripted_driver : public display_impl {
public:
    explicit scripted_driver(const display_settings& s) : display_impl(s)
    {
        // A real window is needed because the tests read its title and size back from SDL.
        window_ = settings_.create_window(0);
        if (!window_)
            throw std::runtime_error(SDL_GetError());
    }
    ~scripted_driver() override { ++run->drivers_deleted; }

    void refresh() override { ++run->refreshes; }
    std::unique_ptr<native_bitmap> create_native_bitmap(bitmap& b) override
    {
        ++run->natives_made;
        // A driver copy with nothing added but the count at its end, so a test can see when the
        // display lets go of it.
        struct counted : driver_bitmap {
            using driver_bitmap::driver_bitmap;
            ~counted() override { ++run->natives_deleted; }
        };
        return std::make_unique<counted>(b.data(), *this);
    }
    void draw_quad(const quad& q, native_bitmap* texture, const draw_state& st) override
    {
        run->calls.push_back("quad");
        run->quads.push_back(q);
        // Null for a flat quad, so the list also shows which draws had no texture.
        run->textures.push_back(texture);
        run->states.push_back(st);
    }
    void present() override { run->calls.push_back("present"); }
    void clear(const clear_flags& f) override { run->calls.push_back("clear " + std::to_string(f.bits)); }
    void render_reflection(const rect& r, int line) override
    {
        run->calls.push_back("reflection");
        run->rects.push_back(r);
        run->lines.push_back(line);
    }
};

// Records fills and clipped quads itself instead of the defaults.
class scripted_fill_driver : public scripted_driver {
public:
    using scripted_driver::scripted_driver;
    void fill(const rect& r, std::uint32_t, const draw_state&) override
    {
        run->calls.push_back("fill");
        run->rects.push_back(r);
    }
    void draw_quad_clipped(const quad& q, native_bitmap*, const draw_state&, const rect& clip) override
    {
        run->calls.push_back("quad clipped");
        run->quads.push_back(q);
        run->rects.push_back(clip);
    }
};

// The factory put in the registry. It notes the attempt, then fails as the script says: with
// fail_above at 1, scales 3 and 2 throw and scale 1 gives a driver.
template <class Driver> std::unique_ptr<display_impl> make(const display_settings& s)
{
    run->attempts.emplace_back(s.driver, s.pixel_scale);
    if (run->throw_bad_alloc)
        throw std::bad_alloc();
    if (s.pixel_scale > run->fail_above || run->fail_above == 0)
        BOOST_THROW_EXCEPTION(exception());
    return std::make_unique<Driver>(s);
}

// Video started, the registered drivers kept aside for the test and given back.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The desktop size may have been cached without video or under another driver, and
        // calibration would then work with the wrong numbers.
        forget_desktop_resolution();
        run = &record;
        // Keeping the head is enough to restore the list, because scripted nodes are put in front
        // by their rank and do not change the links behind it.
        saved = display_driver_registry::head();
    }
    void TearDown() override
    {
        // Must come before the fixture's nodes are destroyed, or the registry would go on pointing
        // at them.
        display_driver_registry::head() = saved;
        run = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        forget_desktop_resolution();
    }
    // Adds a scripted driver in front of the registered ones.
    void add(const char* name, display_factory factory)
    {
        // The registry links the node itself, so its address must not change; a list keeps its
        // elements in place as more are added, where a vector could move them.
        nodes.emplace_back();
        display_driver_registry::add(nodes.back(), factory, name, 10);
    }
    static display_settings settings(const char* driver, int w = 200, int h = 150, int scale = 1)
    {
        display_settings s(w, h);
        s.driver = driver;
        s.pixel_scale = scale;
        return s;
    }

    script record;
    display_driver* saved = nullptr;
    std::list<display_driver> nodes;
};

TEST_F(DisplayTest, TheRegistryHoldsExactlyTheTwoDriversInOrder)
{
    EXPECT_EQ(display::driver_names(), (std::vector<std::string>{"opengl2", "software"}));
    EXPECT_NE(display_driver_registry::find("software"), nullptr);
    // Names match exactly, capitals included, and an empty name finds nothing.
    EXPECT_EQ(display_driver_registry::find("Software"), nullptr);
    EXPECT_EQ(display_driver_registry::find(""), nullptr);
    // Whatever order nodes are added in, the ranks order the list.
    display_driver_registry::clear();
    // The three are added with ranks 1, 5 and 3, and the highest comes first whatever the order of
    // adding.
    display_driver low, high, mid;
    display_driver_registry::add(low, make<scripted_driver>, "low", 1);
    display_driver_registry::add(high, make<scripted_driver>, "high", 5);
    display_driver_registry::add(mid, make<scripted_driver>, "mid", 3);
    EXPECT_EQ(display::driver_names(), (std::vector<std::string>{"high", "mid", "low"}));
}

TEST_F(DisplayTest, AnUnknownDriverFallsBackToSoftware)
{
    display d;
    d.open(settings("no such driver"));
    ASSERT_TRUE(d.is_open());
    // The settings name the driver that opened, not the one asked for, so a caller can see that it
    // got the fallback.
    EXPECT_EQ(d.settings().driver, "software");
    EXPECT_EQ(d.size(), (point{200, 150}));
}

TEST_F(DisplayTest, WithoutOpenGlTheDisplayFallsBackToSoftware)
{
    // SDL's dummy video driver has no OpenGL: "opengl2" cannot make its window.
    test::log_capture sink;
    display d(settings("opengl2"));
    ASSERT_TRUE(d.is_open());
    EXPECT_EQ(d.settings().driver, "software");
    // One line for the one failed attempt at scale 1; the fallback opens without adding another.
    EXPECT_EQ(sink.count("Failed to open window."), 1);
}

TEST_F(DisplayTest, TheScaleIsLoweredUntilADriverOpens)
{
    add("fussy", make<scripted_driver>);
    // Only scale 1 will open, so the request for 3 has to come down twice.
    record.fail_above = 1;
    display d(settings("fussy", 200, 150, 3));
    ASSERT_TRUE(d.is_open());
    // The driver asked for is tried at each lower scale before any other name is, so no attempt
    // for another driver appears.
    EXPECT_EQ(record.attempts, (std::vector<std::pair<std::string, int>>{{"fussy", 3}, {"fussy", 2}, {"fussy", 1}}));
    EXPECT_EQ(d.settings().driver, "fussy");
    EXPECT_EQ(d.settings().pixel_scale, 1);
    // Calibration ran once, at scale 3: 200 × 3 = 600 and 150 × 3 = 450. Lowering the scale
    // afterwards does not shrink the window.
    EXPECT_EQ(d.settings().window_size, (point{600, 450})) << "the window calibrated for scale 3";
}

TEST_F(DisplayTest, WhenEveryNameFailsOpenThrowsAndTheDisplayIsClosed)
{
    // Takes out the real software driver, which would otherwise open as the fallback and hide the
    // failure.
    display_driver_registry::clear();
    add("software", make<scripted_driver>);
    add("other", make<scripted_driver>);
    display d(settings("other"));
    ASSERT_TRUE(d.is_open());
    // From here every factory call throws, whatever the scale, while the driver already open is
    // not affected until the next open.
    record.fail_above = 0;
    record.attempts.clear();
    EXPECT_THROW(d.open(settings("software", 100, 80, 2)), exception);
    // The driver that was working before is gone as well: a failed open does not bring it back.
    EXPECT_FALSE(d.is_open());
    // The name asked for is also the fallback, so scales 2 and 1 are tried once and not a second
    // time.
    EXPECT_EQ(record.attempts, (std::vector<std::pair<std::string, int>>{{"software", 2}, {"software", 1}}))
        << "\"software\" is tried once";
    EXPECT_THROW(d.settings(), exception);
    record.attempts.clear();
    EXPECT_THROW(d.open(settings("")), exception);
    EXPECT_EQ(record.attempts, (std::vector<std::pair<std::string, int>>{{"software", 1}})) << "empty: software alone";
}

TEST_F(DisplayTest, OtherErrorsLeaveOpenAtOnce)
{
    add("greedy", make<scripted_driver>);
    record.throw_bad_alloc = true;
    display d;
    EXPECT_THROW(d.open(settings("greedy", 100, 80, 3)), std::bad_alloc);
    // Scale 3 was asked for, yet there is a single attempt: running out of memory leads neither to
    // a lower scale nor to the fallback.
    EXPECT_EQ(record.attempts.size(), 1u);
    EXPECT_FALSE(d.is_open());
}

TEST_F(DisplayTest, ReopeningChangesTheDriverInPlaceWhereItCan)
{
    add("fake", make<scripted_driver>);
    test::log_capture sink;
    display_settings s = settings("fake");
    s.title = "one";
    display d(s);
    // Kept to compare with later: the same address after open means that the driver was changed
    // and not replaced.
    const display_impl* driver = d.driver();
    EXPECT_EQ(d.title(), "one");
    sink.clear();
    const int refreshes = record.refreshes;
    d.open(s);
    EXPECT_EQ(d.driver(), driver);
    // Equal settings still cost one refresh, but no message about reopening.
    EXPECT_EQ(record.refreshes, refreshes + 1);
    // The desktop query may log; reopening with equal settings does not.
    EXPECT_EQ(sink.count("Reopening display..."), 0);

    s.title = "two";
    d.open(s);
    EXPECT_EQ(d.driver(), driver);
    EXPECT_STREQ(SDL_GetWindowTitle(driver->window()), "two");
    std::vector<std::string> reopen;
    // Calibration may log as well; its lines are left out so that the order of the reopening
    // messages can be compared exactly.
    for (const std::string& t : sink.texts())
        if (t.find("Calibrat") == std::string::npos && t.find("Margins") == std::string::npos)
            reopen.push_back(t);
    EXPECT_EQ(reopen, (std::vector<std::string>{"Reopening display...", "Setting window title to \"two\".",
                                                "Successfully reopened display."}));

    // set_size keeps the settings fixed, so the window can simply be given its new size, 300 × 200
    // at scale 1.
    s.set_size({300, 200});
    d.open(s);
    EXPECT_EQ(d.driver(), driver);
    int w = 0, h = 0;
    SDL_GetWindowSize(driver->window(), &w, &h);
    EXPECT_EQ((point{w, h}), (point{300, 200}));
    EXPECT_EQ(d.size(), (point{300, 200}));

    // Resizable settings cannot be reached in place: a new driver.
    sink.clear();
    s.set_resizable(true);
    d.open(s);
    EXPECT_EQ(sink.count("Failed: cannot toggle resizable state."), 1);
    // Replacement is checked by the count of drivers destroyed, since a new driver could be placed
    // at the address of the old one.
    EXPECT_EQ(record.drivers_deleted, 1);
    EXPECT_TRUE(d.settings().resizable());
}

TEST_F(DisplayTest, ANewDriverComesOnlyAfterEveryNativeCopyIsReleased)
{
    add("fake", make<scripted_driver>);
    add("other", make<scripted_driver>);
    display d(settings("fake"));
    bitmap a(4, 4), b(2, 2);
    render_context screen(d);
    // The first draw of a bitmap asks the driver for a native copy, and later draws use it again.
    screen.draw(a);
    screen.draw(b);
    EXPECT_EQ(record.natives_made, 2);
    EXPECT_NE(a.native(), nullptr);
    screen.draw(a);
    EXPECT_EQ(record.natives_made, 2) << "made once, then kept";
    d.open(settings("other"));
    // A native copy belongs to the driver that made it, so both must go before that driver does,
    // although the bitmaps themselves live on.
    EXPECT_EQ(record.natives_deleted, 2);
    EXPECT_EQ(a.native(), nullptr);
    EXPECT_TRUE(native_bitmap_list().empty());
    screen = render_context(d);
    screen.draw(a);
    // The bitmap kept its pixels, so the new driver can make a copy afresh at the next draw.
    EXPECT_NE(a.native(), nullptr);
    d.close();
    EXPECT_EQ(a.native(), nullptr);
    EXPECT_FALSE(d.is_open());
    d.open(settings("fake"));
    screen.draw(b);
    {
        display gone(settings("fake"));
        // The display created last becomes the current one, although the first is still open.
        EXPECT_EQ(display::current(), &gone);
        render_context(gone).draw(a);
    }
    EXPECT_EQ(a.native(), nullptr) << "destroying a display releases every native copy";
    // This copy was made for the first display and is released all the same: the list of native
    // copies is common to all displays.
    EXPECT_EQ(b.native(), nullptr);
    // The first display is still open at this point, but it does not become the current one again.
    EXPECT_EQ(display::current(), nullptr);
}

TEST_F(DisplayTest, CoordinatesAreMappedToWindowPixels)
{
    add("fake", make<scripted_fill_driver>);
    // 320 × 240 in full screen on the dummy desktop (1024 × 768): scale 3,
    // margins (-32, -24, 32, 24).
    display_settings s = settings("fake", 320, 240);
    s.full_screen = true;
    display d(s);
    // Both 1024 / 320 and 768 / 240 are 3.2, so the scale is 3. The picture takes 960 × 720, and
    // the 64 columns and 48 rows left over are halved.
    ASSERT_EQ(d.settings().pixel_scale, 3);
    ASSERT_EQ(d.settings().margins, (rect{-32, -24, 32, 24}));
    // Without a rectangle the picture is filled and not the bars around it: from (32, 24) to (32 +
    // 960, 24 + 720) = (992, 744).
    d.fill(0x00FFFFFF, std::nullopt, draw_state());
    // Each coordinate is multiplied by 3 and moved by the margin: x goes from 1 to 35 and from 3
    // to 41, y from 2 to 30 and from 4 to 36.
    d.fill(0x00FFFFFF, rect{1, 2, 3, 4}, draw_state());
    EXPECT_EQ(record.rects.at(0), (rect{32, 24, 992, 744}));
    EXPECT_EQ(record.rects.at(1), (rect{35, 30, 41, 36}));
    // Mapping must only read the margins; a call that changed them would shift every later draw.
    EXPECT_EQ(d.settings().margins, (rect{-32, -24, 32, 24}));

    // Quads and their clips are scaled and take the margins too.
    record.quads.clear();
    record.rects.clear();
    quad q;
    // Here 0x8000 is half a pixel, which becomes one and a half pixels at scale 3. The texture
    // coordinates 7 and 9 must pass through untouched, since the texture is not scaled.
    q[1] = {1 << 16, 0x8000, 7, 9};
    d.draw_quad_clipped(q, nullptr, draw_state(), rect{0, 0, 10, 10});
    EXPECT_EQ(record.quads.at(0)[0], (vertex{32 << 16, 24 << 16, 0, 0}));
    EXPECT_EQ(record.quads.at(0)[1], (vertex{35 << 16, (24 << 16) + 3 * 0x8000, 7, 9}));
    // The clip goes the same way as a fill: 10 × 3 = 30, plus 32 across and 24 down.
    EXPECT_EQ(record.rects.at(0), (rect{32, 24, 62, 54}));

    // A reflection maps its rectangle and its line alike.
    record.rects.clear();
    // Row 100 becomes 100 × 3 + 24 = 324, both as the top of the rectangle and as the line. If
    // only one of them took the margin, the mirror image would be out of place.
    d.render_reflection(rect{0, 100, 320, 200}, 100);
    EXPECT_EQ(record.rects.at(0), (rect{32, 324, 992, 624}));
    EXPECT_EQ(record.lines.at(0), 324);
}

TEST_F(DisplayTest, BitmapsDrawThroughTheirNativeCopy)
{
    add("fake", make<scripted_driver>);
    display_settings s = settings("fake", 100, 80, 2);
    display d(s);
    bitmap b(8, 4);
    // The source has no width here, and in the next call it is the destination; either one alone
    // is enough to skip the draw.
    d.draw_bitmap(b, rect{1, 1, 5, 5}, rect{0, 0, 0, 4}, draw_state());
    d.draw_bitmap(b, rect{1, 1, 1, 5}, rect{0, 0, 4, 4}, draw_state());
    EXPECT_EQ(b.native(), nullptr) << "an empty rectangle makes no native copy";
    EXPECT_TRUE(record.calls.empty());
    draw_state mirrored;
    mirrored.flip_x = true;
    d.draw_bitmap(b, rect{1, 1, 5, 3}, rect{2, 0, 6, 2}, mirrored);
    ASSERT_NE(b.native(), nullptr);
    // The default native draw: rect_mapping of the window rectangle, itself as texture.
    ASSERT_EQ(record.quads.size(), 1u);
    // The destination is doubled by the scale, from (1, 1, 5, 3) to (2, 2, 10, 6), while the
    // source stays in bitmap pixels. Of the three flags only the mirror in x is set.
    EXPECT_EQ(record.quads[0], rect_mapping(rect{2, 2, 10, 6}, rect{2, 0, 6, 2}, true, false, false));
    EXPECT_EQ(record.textures[0], b.native());
    EXPECT_TRUE(record.states[0].flip_x);

    // The default fill: a flat quad with the colour composed into both transforms.
    record.quads.clear();
    record.states.clear();
    // The rectangle of 2 × 1 becomes 4 × 2 in window pixels, which gives the corners expected
    // below.
    d.fill(0x00FF0000, rect{0, 0, 2, 1}, draw_state());
    ASSERT_EQ(record.quads.size(), 1u);
    quad want;
    want[0] = {0, 0, 0, 0};
    want[1] = {4 << 16, 0, 0, 0};
    want[2] = {4 << 16, 2 << 16, 0, 0};
    want[3] = {0, 2 << 16, 0, 0};
    EXPECT_EQ(record.quads[0], want);
    EXPECT_EQ(record.textures.back(), nullptr);
    // A flat quad carries no colour of its own, so the fill colour has to reach the driver through
    // the state.
    EXPECT_EQ(record.states[0].colour_transform(0), colour_transform(0xFF0000, 0, 0));

    // The default clipped quad warns and draws unclipped.
    test::log_capture sink;
    d.draw_quad_clipped(want, &b, draw_state(), rect{0, 0, 1, 1});
    EXPECT_EQ(sink.count("Clipping not implemented yet."), 1);
    EXPECT_EQ(record.textures.back(), b.native());
}

TEST_F(DisplayTest, FramesNotShownReachNoDriverButMakeTheirNativeCopies)
{
    add("fake", make<scripted_fill_driver>);
    display d(settings("fake"));
    EXPECT_TRUE(d.frames_shown());
    // From here on the display holds back draws, fills, clears and presents from the driver.
    d.show_frames(false);
    bitmap b(8, 4), texture(2, 2);
    d.draw_bitmap(b, rect{0, 0, 8, 4}, rect{0, 0, 8, 4}, draw_state());
    d.fill(0x00FFFFFF, std::nullopt, draw_state());
    d.draw_quad(quad(), &texture, draw_state());
    d.draw_quad_clipped(quad(), nullptr, draw_state(), rect{0, 0, 1, 1});
    d.clear(clear_flags{clear_flags::screen});
    d.present();
    // The first call is read only if the check fails, because the streamed message is not
    // evaluated when it holds; on an empty list there would be nothing to read.
    EXPECT_TRUE(record.calls.empty()) << record.calls.front();
    // One for the bitmap drawn and one for the quad's texture; the clipped quad has no texture and
    // so makes none.
    EXPECT_EQ(record.natives_made, 2);
    EXPECT_NE(b.native(), nullptr);
    EXPECT_NE(texture.native(), nullptr);
    // A reflection is drawn still: the driver turns its ripple at each.
    d.render_reflection(rect{0, 0, 10, 10}, 5);
    EXPECT_EQ(record.calls, (std::vector<std::string>{"reflection"}));

    d.show_frames(true);
    d.draw_bitmap(b, rect{0, 0, 8, 4}, rect{0, 0, 8, 4}, draw_state());
    d.present();
    // The list goes on from the reflection. Nothing held back earlier is replayed: only the two
    // calls made after frames were shown again are added.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"reflection", "quad", "present"}));
    EXPECT_EQ(record.natives_made, 2) << "the copies made while not shown are used";
    EXPECT_EQ(record.textures.back(), b.native());
}

TEST_F(DisplayTest, ResizeSyncTitleIconAndState)
{
    add("fake", make<scripted_driver>);
    display d;
    // A closed display answers every question with a zero or an empty value, so these calls need
    // no check before them.
    EXPECT_EQ(d.window_state(), 0);
    EXPECT_EQ(d.size(), (point{0, 0}));
    EXPECT_TRUE(d.screenshot().empty());
    d.resize({10, 10}); // closed: nothing
    d.clear(clear_flags{1});
    d.present();
    EXPECT_TRUE(record.calls.empty());

    d.open(settings("fake", 100, 80, 2));
    EXPECT_TRUE(d.window_state() & window_shown);
    test::log_capture sink;
    // The size is in picture pixels, so at scale 2 the window becomes 120 × 80.
    d.resize({60, 40});
    EXPECT_EQ(sink.count("Resizing to (60, 40)"), 1);
    EXPECT_EQ(d.size(), (point{60, 40}));
    EXPECT_EQ(d.settings().window_size, (point{120, 80}));
    // The new size lies below the old minimum: resize does not hold to the limits or move them,
    // unlike set_size.
    EXPECT_EQ(d.settings().min_size(), (point{100, 80})) << "limits unchanged";
    int w = 0, h = 0;
    SDL_GetWindowSize(d.driver()->window(), &w, &h);
    EXPECT_EQ((point{w, h}), (point{120, 80}));

    // The user resizes the window: the settings follow.
    SDL_SetWindowSize(d.driver()->window(), 150, 90);
    // Read before the sync, so that only the refreshes it causes are counted.
    const int refreshes = record.refreshes;
    d.sync_window();
    EXPECT_EQ(d.size(), (point{150, 90}));
    EXPECT_EQ(d.settings().window_size, (point{300, 180}));
    EXPECT_EQ(record.refreshes, refreshes + 1);
    d.sync_window();
    EXPECT_EQ(record.refreshes, refreshes + 1) << "nothing changed: no refresh";

    d.set_title("Tessarin");
    EXPECT_STREQ(SDL_GetWindowTitle(d.driver()->window()), "Tessarin");
    EXPECT_EQ(sink.count("Setting window title to \"Tessarin\"..."), 1);
    bitmap icon(16, 16);
    icon.fill(0x00FF0000, std::nullopt, draw_state());
    d.set_icon(icon);
    // An empty bitmap has no pixels to make an icon from; the call must still return without
    // throwing.
    d.set_icon(bitmap());
}

} // namespace
} // namespace corvane::mirrorpane
