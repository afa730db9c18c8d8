// A 16-bit screen: the window surface is not 32-bit, so the software driver
// draws into its own XRGB8888 surface and converts it at present.

#include "frame.hpp"
#include "golden.hpp"

#include "mirrorpane/display.hpp"
#include "mirrorpane/sw_driver.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace corvane::mirrorpane {
namespace {

TEST(Depth16, TheFrameIsDrawnIn32BitsAndShownConverted)
{
    // The subsystem is counted by SDL, so this needs the matching quit at the end, after the inner
    // block has destroyed the display and its window.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        display_settings s(test::frame_size);
        s.driver = "software";
        display d(s);
        SDL_Surface* window = SDL_GetWindowSurface(d.driver()->window());
        ASSERT_NE(window, nullptr);
        // The whole test depends on a screen of two bytes per pixel; on any other the comparison
        // below would read the wrong bytes, so it stops here.
        ASSERT_EQ(window->format->BytesPerPixel, 2) << SDL_GetPixelFormatName(window->format->format);

        test::frame_assets assets;
        const render_context screen(d);
        test::draw_frame_body(screen, assets);
        // The ripple moves with each reflection drawn, so its phase is set to a known start to
        // make the frame repeatable.
        sw_reflection_phase() = 0;
        test::draw_frame_reflection(screen);
        // Taken before present, so it holds the 32-bit frame and not the converted one.
        const bitmap frame = d.screenshot();
        EXPECT_TRUE(test::matches_golden("frame", frame)) << "the same frame as on a 32-bit screen";
        d.present();
        int wrong = 0;
        for (int y = 0; y < window->h; ++y)
            for (int x = 0; x < window->w; ++x) {
                const std::uint32_t want = frame.pixel({x, y});
                const Uint16 shown = *reinterpret_cast<const Uint16*>(static_cast<const char*>(window->pixels) +
                                                                      y * window->pitch + 2 * x);
                // The expected value comes from SDL's own mapping of each pixel, so the conversion
                // must match it exactly, with no dithering.
                const Uint32 mapped = SDL_MapRGB(window->format, Uint8(want >> 16), Uint8(want >> 8), Uint8(want));
                // Mismatches are counted, which gives one failure for the frame rather than one
                // for each pixel.
                wrong += shown != mapped;
            }
        EXPECT_EQ(wrong, 0) << "the window shows the frame in its own format";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace corvane::mirrorpane
