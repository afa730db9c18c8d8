// The test frame through the software driver, read back from the window, and
// the same frame drawn off-screen into a bitmap. This file runs twice: with
// SDL's dummy video driver (display_tests) and under Xvfb with the x11 driver
// (display_windowed_tests).

#include "display_test_support.hpp"
#include "frame.hpp"
#include "golden.hpp"

#include "mirrorpane/display.hpp"
#include "mirrorpane/sw_driver.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace corvane::mirrorpane {
namespace {

display_settings frame_settings()
{
    display_settings s(test::frame_size);
    s.driver = "software";
    s.title = "frame";
    return s;
}

// The colour channels of every pixel (the screen has no transparency).
std::vector<std::uint32_t> colours(const bitmap& b)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            out.push_back(b.pixel({x, y}) & 0x00FFFFFF);
    return out;
}

// The window surface's own pixels, as the window shows them.
std::vector<std::uint32_t> window_pixels(display& d)
{
    SDL_Surface* s = SDL_GetWindowSurface(d.driver()->window());
    std::vector<std::uint32_t> out;
    if (!s || s->format->BytesPerPixel != 4)
        return out;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(s->pixels) + y * s->pitch);
            Uint8 r, g, b;
            SDL_GetRGB(row[x], s->format, &r, &g, &b);
            out.push_back(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
        }
    return out;
}

TEST(DisplayFrame, TheSoftwareDriverDrawsTheGoldenFrame)
{
    test::sdl_video video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    test::frame_assets assets;
    display d(frame_settings());
    ASSERT_TRUE(d.is_open());
    EXPECT_EQ(d.settings().driver, "software");
    const render_context screen(d);
    test::draw_frame_body(screen, assets);
    const bitmap body = d.screenshot();
    sw_reflection_phase() = 0;
    test::draw_frame_reflection(screen);
    const bitmap frame = d.screenshot();
    EXPECT_TRUE(frame.is_opaque());
    EXPECT_TRUE(test::matches_golden("frame", frame));
    d.present();
    const std::vector<std::uint32_t> shown = window_pixels(d);
    if (!shown.empty()) {
        EXPECT_EQ(shown, colours(frame)) << "the window surface holds the frame";
    }

    // Off screen: the same drawing into a bitmap gives the same pixels.
    bitmap offscreen(test::frame_size);
    test::draw_frame_body(render_context(offscreen), assets);
    EXPECT_EQ(colours(offscreen), colours(body));
    test::draw_frame_reflection(render_context(offscreen));
    EXPECT_EQ(colours(offscreen), colours(body)) << "bitmaps have no reflection";
}

TEST(DisplayFrame, EachFrameStartsFromWhatTheRunnerLeft)
{
    // Present, then fill black: the next frame starts black, the light map
    // keeps its light until cleared.
    test::sdl_video video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    display d(frame_settings());
    test::frame_assets assets;
    render_context screen(d);
    test::draw_frame_body(screen, assets);
    screen.draw_at_origin(assets.light, blend_mode::light_add);
    d.present();
    screen.fill(0x00000000);
    const bitmap black = d.screenshot();
    for (std::uint32_t p : colours(black))
        ASSERT_EQ(p, 0u);
    render_context lit = screen;
    lit.state().set_colour_transform(0, colour_transform::zero());
    lit.draw_at_origin(assets.tile);
    const bitmap shot = d.screenshot();
    EXPECT_EQ(shot.pixel({0, 0}) & 0xFFFFFF, 0u) << "no light at the corner";
    EXPECT_NE(shot.pixel({16, 16}) & 0xFFFFFF, 0u) << "the light blob's centre";
    d.clear(clear_flags{clear_flags::light | clear_flags::screen});
    lit.draw_at_origin(assets.tile);
    EXPECT_EQ(d.screenshot().pixel({16, 16}) & 0xFFFFFF, 0u);
}

} // namespace
} // namespace corvane::mirrorpane
