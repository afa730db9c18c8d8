// One game frame through the software display driver against SDL2's own
// renderer with its software back end, on the same pixels. Names
// display/FRAME/IMPL.
//
// frame640: a 640 × 480 display (SDL's dummy video driver): a full-screen
// fill, 300 tiles of 32 × 32 (half keyed, half partly transparent, drawn
// normally) and 50 sprites of 48 × 48 drawn lit (unlit all black, lit as
// is: every pixel mixes two variants by the light buffer).
// frame1280: the same frame on a 1280 × 960 display through the game
// context, which scales it by 2 (every tile and sprite on the mapped path).
// SDL: SDL_CreateSoftwareRenderer on a surface of the same size, textures
// from the same pixels, SDL_RenderCopy with blend mode BLEND (the sprites
// with a colour modulation), the fill with SDL_RenderFillRect; at 1280 the
// destination rectangles are twice as large.
//
// opengl2: the same frames through the "opengl2" driver and sdl_renderer_gl
// through SDL2's renderer with its OpenGL back end, both in a window (SDL's
// x11 video driver: run under xvfb-run, where OpenGL is Mesa's software
// renderer; without an X display these rows are left out). Each frame ends
// with a present and glFinish, so the time includes the GL work. Counters
// there: fps (wall clock), gl_draws_per_frame and gl_calls_per_frame (the
// driver's own count), and on sdl_renderer_gl fps_ratio = our fps / SDL's.
//
// Counters: ms_per_frame (wall clock) and cpu_ms_per_frame (this thread's
// processor time, steadier on a shared machine); on the SDL rows ours_ratio
// = our processor time / SDL's (the bar is 0.5 or less). Before timing, the frame drawn through the
// driver is checked against the same frame drawn into a bitmap, pixel for
// pixel (within 2 per channel through "opengl2": its blender rounds where the
// rasteriser truncates, by up to 1 for each translucent layer).

#include <GL/glew.h>

#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/display.hpp"
#include "mirrorpane/opengl_util.hpp"
#include "mirrorpane/render_context.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace corvane::mirrorpane;

namespace {

struct assets {
    std::vector<bitmap> tiles;   // 4 keyed, 4 partly transparent
    std::vector<bitmap> sprites; // 4 partly transparent
};

bitmap make_bitmap(int size, std::uint32_t seed, bool keyed)
{
    std::mt19937 rng(seed);
    bitmap b(size, size);
    for (int y = 0; y < size; ++y) {
        unsigned int* row = b.row_for_write(y);
        for (int x = 0; x < size; ++x) {
            const std::uint32_t k = rng() % 100;
            if (k < 70) {
                row[x] = rng() & 0x00FFFFFF;
            } else if (k < 90 || keyed) {
                row[x] = 0xFF000000;
            } else {
                const std::uint32_t t = 1 + rng() % 254, a = 255 - t;
                row[x] = t << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
            }
        }
    }
    return b;
}

assets& shared_assets()
{
    static assets a = [] {
        assets made;
        for (int i = 0; i < 8; ++i)
            made.tiles.push_back(make_bitmap(32, 100 + i, i < 4));
        for (int i = 0; i < 4; ++i)
            made.sprites.push_back(make_bitmap(48, 200 + i, false));
        return made;
    }();
    return a;
}

// Where the 50 sprites go on the logical screen.
std::vector<point> sprite_positions()
{
    std::mt19937 rng(7);
    std::vector<point> p;
    for (int i = 0; i < 50; ++i)
        p.push_back({int(rng() % (640 - 48)), int(rng() % (480 - 48))});
    return p;
}

// The frame through a context over the logical screen.
void draw_frame(const render_context& screen, assets& a, const std::vector<point>& sprites)
{
    screen.fill(0x00102030);
    for (int i = 0; i < 300; ++i) {
        render_context at = screen;
        at.translate((i % 20) * 32, (i / 20) * 32);
        at.draw_at_origin(a.tiles[std::size_t(i % 8)]);
    }
    render_context lit = screen;
    lit.state().set_colour_transform(0, colour_transform::zero());
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        render_context at = lit;
        at.translate(sprites[i]);
        at.draw_at_origin(a.sprites[i % 4], blend_mode::normal);
    }
}

// Light in the light buffer: bands of different light.
void draw_light(const render_context& screen)
{
    screen.clear_light_map();
    for (int i = 0; i < 8; ++i) {
        render_context band = screen;
        band.clip(i * 80, 0, i * 80 + 80, 480);
        band.fill(0x00202020u * std::uint32_t(i), blend_mode::light_add);
    }
}

struct sdl_video {
    sdl_video()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
            std::exit(1);
        }
    }
    ~sdl_video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// SDL's x11 video driver, started once: it does not start again in the same
// process after it stopped.
void x11_video()
{
    static const bool started = [] {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    if (!started) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        std::exit(1);
    }
}

std::map<std::string, double>& ours_ms()
{
    static std::map<std::string, double> m;
    return m;
}

// Wall and processor time of a run of frames.
class stopwatch {
public:
    stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpu_now()) {}
    void report(benchmark::State& state, const std::string& frame, bool ours) const
    {
        const double n = double(state.iterations());
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
        const double cpu = (cpu_now() - cpu_) / n;
        state.counters["ms_per_frame"] = wall / n;
        state.counters["cpu_ms_per_frame"] = cpu;
        if (ours)
            ours_ms()[frame] = cpu;
        else if (auto it = ours_ms().find(frame); it != ours_ms().end())
            state.counters["ours_ratio"] = it->second / cpu;
    }

private:
    static double cpu_now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

void ours(benchmark::State& state, int scale)
{
    sdl_video video;
    assets& a = shared_assets();
    const auto sprites = sprite_positions();
    display_settings s(640 * scale, 480 * scale);
    s.driver = "software";
    display d(s);
    corvane::quorvin::point_render_contexts_at(d);
    const render_context screen = corvane::quorvin::game_context;
    draw_light(screen);

    // The driver's frame equals the frame drawn into a bitmap.
    bitmap offscreen(640 * scale, 480 * scale);
    corvane::quorvin::point_render_contexts_at(offscreen);
    draw_light(corvane::quorvin::game_context);
    draw_frame(corvane::quorvin::game_context, a, sprites);
    draw_frame(screen, a, sprites);
    const bitmap shot = d.screenshot();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel({x, y}) ^ offscreen.pixel({x, y})) & 0x00FFFFFF) {
                state.SkipWithError("the driver's frame differs from the off-screen frame");
                return;
            }

    const stopwatch watch;
    for (auto _ : state)
        draw_frame(screen, a, sprites);
    watch.report(state, "frame" + std::to_string(640 * scale), true);
    corvane::quorvin::screen_context = render_context();
    corvane::quorvin::game_context = render_context();
}

// A texture of a bitmap's pixels (alpha = 255 - transparency).
SDL_Texture* texture_of(SDL_Renderer* r, const bitmap& b)
{
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, b.width(), b.height());
    std::vector<std::uint32_t> argb(std::size_t(b.width()) * b.height());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            argb[std::size_t(y) * b.width() + x] = b.pixel({x, y}) ^ 0xFF000000u;
    SDL_UpdateTexture(t, nullptr, argb.data(), b.width() * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

void sdl_renderer(benchmark::State& state, int scale)
{
    sdl_video video;
    assets& a = shared_assets();
    const auto sprites = sprite_positions();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640 * scale, 480 * scale, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    std::vector<SDL_Texture*> tiles, sprite_textures;
    for (const bitmap& b : a.tiles)
        tiles.push_back(texture_of(r, b));
    for (const bitmap& b : a.sprites) {
        sprite_textures.push_back(texture_of(r, b));
        SDL_SetTextureColorMod(sprite_textures.back(), 200, 180, 160);
    }
    const int k = scale;
    const auto frame = [&] {
        SDL_SetRenderDrawColor(r, 0x10, 0x20, 0x30, 255);
        const SDL_Rect all{0, 0, 640 * k, 480 * k};
        SDL_RenderFillRect(r, &all);
        for (int i = 0; i < 300; ++i) {
            const SDL_Rect to{(i % 20) * 32 * k, (i / 20) * 32 * k, 32 * k, 32 * k};
            SDL_RenderCopy(r, tiles[std::size_t(i % 8)], nullptr, &to);
        }
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            const SDL_Rect to{sprites[i].x * k, sprites[i].y * k, 48 * k, 48 * k};
            SDL_RenderCopy(r, sprite_textures[i % 4], nullptr, &to);
        }
    };
    frame();
    const stopwatch watch;
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(surface->pixels);
    }
    watch.report(state, "frame" + std::to_string(640 * scale), false);
    for (SDL_Texture* t : tiles)
        SDL_DestroyTexture(t);
    for (SDL_Texture* t : sprite_textures)
        SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

// Frames per second and, for our driver, GL calls per frame.
void report_gl(benchmark::State& state, const std::string& frame, std::chrono::steady_clock::time_point start,
               std::uint64_t draws, std::uint64_t calls, bool ours)
{
    const double n = double(state.iterations());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = n / seconds;
    state.counters["fps"] = fps;
    state.counters["ms_per_frame"] = 1e3 / fps;
    static std::map<std::string, double> our_fps;
    if (ours) {
        our_fps[frame] = fps;
        state.counters["gl_draws_per_frame"] = double(draws) / n;
        state.counters["gl_calls_per_frame"] = double(calls) / n;
    } else if (auto it = our_fps.find(frame); it != our_fps.end()) {
        state.counters["fps_ratio"] = it->second / fps;
    }
}

void ours_gl(benchmark::State& state, int scale)
{
    x11_video();
    assets& a = shared_assets();
    const auto sprites = sprite_positions();
    display_settings s(640 * scale, 480 * scale);
    s.driver = "opengl2";
    display d(s);
    if (d.settings().driver != "opengl2") {
        state.SkipWithError("the opengl2 driver did not open");
        return;
    }
    corvane::quorvin::point_render_contexts_at(d);
    const render_context screen = corvane::quorvin::game_context;
    d.clear(clear_flags{clear_flags::screen | clear_flags::light});
    draw_light(screen);

    bitmap offscreen(640 * scale, 480 * scale);
    corvane::quorvin::point_render_contexts_at(offscreen);
    draw_light(corvane::quorvin::game_context);
    draw_frame(corvane::quorvin::game_context, a, sprites);
    draw_frame(screen, a, sprites);
    const bitmap shot = d.screenshot();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            for (int shift : {0, 8, 16}) {
                const int got = int((shot.pixel({x, y}) >> shift) & 255);
                const int want = int((offscreen.pixel({x, y}) >> shift) & 255);
                if (std::abs(got - want) > 2) {
                    static std::string error;
                    error = "the driver's frame differs from the off-screen frame at (" + std::to_string(x) + ", " +
                            std::to_string(y) + "): " + std::to_string(got) + " for " + std::to_string(want);
                    state.SkipWithError(error.c_str());
                    corvane::quorvin::screen_context = render_context();
                    corvane::quorvin::game_context = render_context();
                    return;
                }
            }

    const std::uint64_t draws = gl_call_count("glDrawArrays"), calls = gl_call_total();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw_frame(screen, a, sprites);
        d.present();
        glFinish();
    }
    report_gl(state, "frame" + std::to_string(640 * scale), start, gl_call_count("glDrawArrays") - draws,
              gl_call_total() - calls, true);
    corvane::quorvin::screen_context = render_context();
    corvane::quorvin::game_context = render_context();
}

void sdl_renderer_gl(benchmark::State& state, int scale)
{
    x11_video();
    assets& a = shared_assets();
    const auto sprites = sprite_positions();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Window* window = SDL_CreateWindow("sdl_renderer_gl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640 * scale, 480 * scale, SDL_WINDOW_OPENGL);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (!r || SDL_GetRendererInfo(r, &info) != 0 || std::string(info.name) != "opengl") {
        state.SkipWithError("SDL's OpenGL renderer did not open");
        if (r)
            SDL_DestroyRenderer(r);
        if (window)
            SDL_DestroyWindow(window);
        return;
    }
    std::vector<SDL_Texture*> tiles, sprite_textures;
    for (const bitmap& b : a.tiles)
        tiles.push_back(texture_of(r, b));
    for (const bitmap& b : a.sprites) {
        sprite_textures.push_back(texture_of(r, b));
        SDL_SetTextureColorMod(sprite_textures.back(), 200, 180, 160);
    }
    const int k = scale;
    const auto frame = [&] {
        SDL_SetRenderDrawColor(r, 0x10, 0x20, 0x30, 255);
        const SDL_Rect all{0, 0, 640 * k, 480 * k};
        SDL_RenderFillRect(r, &all);
        for (int i = 0; i < 300; ++i) {
            const SDL_Rect to{(i % 20) * 32 * k, (i / 20) * 32 * k, 32 * k, 32 * k};
            SDL_RenderCopy(r, tiles[std::size_t(i % 8)], nullptr, &to);
        }
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            const SDL_Rect to{sprites[i].x * k, sprites[i].y * k, 48 * k, 48 * k};
            SDL_RenderCopy(r, sprite_textures[i % 4], nullptr, &to);
        }
        SDL_RenderPresent(r);
        glFinish();
    };
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    report_gl(state, "frame" + std::to_string(640 * scale), start, 0, 0, false);
    for (SDL_Texture* t : tiles)
        SDL_DestroyTexture(t);
    for (SDL_Texture* t : sprite_textures)
        SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
}

} // namespace

int main(int argc, char** argv)
{
    const auto reg = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    };
    reg("display/frame640/ours", [](benchmark::State& s) { ours(s, 1); });
    reg("display/frame640/sdl_renderer", [](benchmark::State& s) { sdl_renderer(s, 1); });
    reg("display/frame1280/ours", [](benchmark::State& s) { ours(s, 2); });
    reg("display/frame1280/sdl_renderer", [](benchmark::State& s) { sdl_renderer(s, 2); });
    // The windowed rows need an X display: without one they are left out, and
    // said to be.
    if (std::getenv("DISPLAY")) {
        reg("display/frame640/opengl2", [](benchmark::State& s) { ours_gl(s, 1); });
        reg("display/frame640/sdl_renderer_gl", [](benchmark::State& s) { sdl_renderer_gl(s, 1); });
        reg("display/frame1280/opengl2", [](benchmark::State& s) { ours_gl(s, 2); });
        reg("display/frame1280/sdl_renderer_gl", [](benchmark::State& s) { sdl_renderer_gl(s, 2); });
    } else {
        std::fprintf(stderr, "display_bench: no X display: the opengl2 and sdl_renderer_gl rows are left out "
                             "(bench/check --xvfb runs them under xvfb-run)\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
