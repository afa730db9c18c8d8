// Real windows under Xvfb: SDL's x11 driver opens them, and OpenGL there is
// Mesa's software renderer.

// GLEW's header, as the driver includes it: before any other OpenGL header.
#include <GL/glew.h>

#include "display_test_support.hpp"
#include "mirrorpane/display.hpp"

#include <keep_mesa_loaded.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace corvane::mirrorpane {
namespace {

TEST(Windowed, TheVirtualDesktopAndItsWindows)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    forget_desktop_resolution();
    EXPECT_EQ(desktop_resolution(), (point{1280, 1024}));
    display_settings s(64, 48);
    // The test takes the window's SDL surface below, which SDL does not allow to be combined with
    // OpenGL on the same window.
    s.driver = "software";
    // Declared after `video`, so the display is destroyed before the session, also when an
    // assertion returns early.
    display d(s);
    ASSERT_TRUE(d.is_open());
    SDL_Surface* surface = SDL_GetWindowSurface(d.driver()->window());
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 64);
    EXPECT_EQ(surface->h, 48);
    // The state is a set of flags, so only this bit is tested and others may be set beside it.
    EXPECT_TRUE(d.window_state() & window_shown);
}

TEST(Windowed, OpenGlIsMesaSoftware)
{
    test::sdl_session video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    SDL_Window* window =
        SDL_CreateWindow("gl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 48, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    ::test::keep_mesa_loaded();
    // glGetString dates from OpenGL 1.1 and links directly, so no glewInit is needed, only the
    // context that SDL_GL_CreateContext made current.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
    // The context goes before the window it was created for.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

} // namespace
} // namespace corvane::mirrorpane
