// The windowed test set-up itself: a test marked XVFB runs under its own X
// server with SDL's x11 driver, and OpenGL there is Mesa's software renderer.

#include <SDL.h>
#include <SDL_opengl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Ties SDL's lifetime to one test. The destructor runs even when an ASSERT leaves the test early,
// so the next test starts from an SDL that has been shut down. SDL_Quit may also be called after a
// failed SDL_Init.
struct sdl_video {
    sdl_video() { ok = SDL_Init(SDL_INIT_VIDEO) == 0; }
    ~sdl_video() { SDL_Quit(); }
    bool ok = false;
};

TEST(Windowed, AWindowOpensOnTheVirtualServer)
{
    sdl_video video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    EXPECT_EQ(desktop.w, 1280);
    EXPECT_EQ(desktop.h, 1024);
    SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 48, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // The surface belongs to the window: SDL_DestroyWindow releases it, so the test must not free
    // it.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 64);
    EXPECT_EQ(surface->h, 48);
    SDL_DestroyWindow(window);
}

TEST(Windowed, OpenGlIsMesaSoftware)
{
    sdl_video video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    SDL_Window* window =
        SDL_CreateWindow("gl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 48, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    // glGetString needs a current context and returns null without one; SDL_GL_CreateContext has
    // just made this one current.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    // Mesa adds details such as the LLVM version after the name, hence a search and not an exact
    // match.
    EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

} // namespace
