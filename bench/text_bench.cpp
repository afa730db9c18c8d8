// Text through our fonts against SDL2_ttf. Names text/CASE/IMPL.
//
// paragraph: a 2 KB paragraph with colour runs, laid out wrapped at 400
// pixels and drawn into a 400-pixel-wide bitmap with VeraSeBd.ttf at 16
// pixels, every iteration from the text (the font, with its glyph cache,
// stays open, as both programs keep it). SDL2_ttf renders the same text
// without the mark-up (it has no colour runs) with
// TTF_RenderUTF8_Blended_Wrapped at 400 pixels into a new surface.
// menu: a menu of ten lines whose labels are laid out again at every draw
// (dynamic items), drawn into the 640 × 480 logical screen.
//
// Counters: ms_per_frame (wall clock) and cpu_ms_per_frame (this thread's
// processor time); on the SDL2_ttf row ours_ratio = our processor time /
// SDL2_ttf's (the bar is 1.0 or less).

#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/freetype_font.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/text_block.hpp"
#include "files.hpp"
#include "mirrorpane/bitmap.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

using namespace corvane;
using namespace corvane::quorvin;

namespace {

const char* const vera_path = "/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf";

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return corvane::test::read_all(in);
}

// About 2 KB of prose with a coloured stretch in every sentence or so.
std::string paragraph(bool markup)
{
    const char* const sentences[] = {
        "The road to the old mill winds through the birch wood, past the ford where the ferryman once kept his "
        "boat. ",
        "\"Mind the {ff8000:lanterns}\", said the keeper, \"they go out when the wind turns.\" ",
        "Beyond the mill the path climbs to the {80e0ff:watchtower}, whose bell has not rung in forty years. ",
        "Travellers who reach it at dusk see the whole valley: fields, the river and the {40ff40:green roofs} of "
        "the village. ",
        "Nobody in the village remembers who built the tower, but everyone has a story about it. ",
    };
    std::string text;
    for (int i = 0; text.size() < 2048; ++i)
        text += sentences[i % 5];
    text.resize(2048);
    if (markup)
        return text;
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{')
            i += 7;
        else if (text[i] != '}')
            plain += text[i];
    }
    return plain;
}

std::map<std::string, double>& ours_ms()
{
    static std::map<std::string, double> m;
    return m;
}

// Pixels with any colour: a check that the drawing reached the canvas.
long lit_pixels(const mirrorpane::bitmap& b)
{
    long n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += (b.pixel({x, y}) & 0x00FFFFFFu) != 0;
    return n;
}

double cpu_now()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class stopwatch {
public:
    stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpu_now()) {}
    void report(benchmark::State& state, const std::string& name, bool ours)
    {
        const double n = double(state.iterations());
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
        const double cpu = (cpu_now() - cpu_) / n;
        state.counters["ms_per_frame"] = wall / n;
        state.counters["cpu_ms_per_frame"] = cpu;
        if (ours)
            ours_ms()[name] = cpu;
        else if (const auto it = ours_ms().find(name); it != ours_ms().end())
            state.counters["ours_ratio"] = it->second / cpu;
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

void paragraph_ours(benchmark::State& state)
{
    const std::string text = paragraph(true);
    const std::shared_ptr<font> f = freetype_font::from_bytes(read_file(vera_path), 16);
    const text_block probe(text, 400, f);
    mirrorpane::bitmap canvas(400, probe.height());
    game_context = mirrorpane::render_context(canvas);
    probe.draw(0, 0, 0xffffffffu);
    state.counters["height"] = probe.height();
    state.counters["lit_pixels"] = double(lit_pixels(canvas));
    stopwatch watch;
    for (auto _ : state) {
        const text_block block(text, 400, f);
        block.draw(0, 0, 0xffffffffu);
        benchmark::DoNotOptimize(canvas.pixel({0, 0}));
    }
    watch.report(state, "paragraph", true);
    game_context = mirrorpane::render_context();
}

void paragraph_sdl_ttf(benchmark::State& state)
{
    const std::string text = paragraph(false);
    if (TTF_Init() != 0) {
        state.SkipWithError(TTF_GetError());
        return;
    }
    TTF_Font* f = TTF_OpenFont(vera_path, 16);
    if (!f) {
        state.SkipWithError(TTF_GetError());
        TTF_Quit();
        return;
    }
    stopwatch watch;
    for (auto _ : state) {
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, 400);
        benchmark::DoNotOptimize(s);
        state.counters["height"] = s ? s->h : 0;
        SDL_FreeSurface(s);
    }
    watch.report(state, "paragraph", false);
    TTF_CloseFont(f);
    TTF_Quit();
}

void menu_ours(benchmark::State& state)
{
    // The font cache reads "fonts/VeraSeBd.ttf" from a scratch folder.
    const boost::filesystem::path root =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("text-bench-%%%%%%");
    boost::filesystem::create_directories(root / "fonts");
    boost::filesystem::copy_file(vera_path, root / "fonts" / "VeraSeBd.ttf");
    fs::resource_archive.clear();
    fs::resource_archive.add_dir_archive(root.string());
    {
        const char* const labels[] = {"Continue", "New game",   "Load game",  "Save game", "Options",
                                      "Controls", "Sound: 80%", "Music: 60%", "Credits",   "Quit"};
        menu m;
        for (const char* label : labels)
            m.add_item(
                std::make_shared<dynamic_text_menu_item>(constant_function<std::string>(label), always_true, 12));
        m.selected = 4;
        mirrorpane::bitmap canvas(logical_width, logical_height);
        point_render_contexts_at(canvas);
        m.draw(240, 140);
        state.counters["lit_pixels"] = double(lit_pixels(canvas));
        stopwatch watch;
        for (auto _ : state) {
            m.draw(240, 140);
            benchmark::DoNotOptimize(canvas.pixel({260, 150}));
        }
        watch.report(state, "menu", true);
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
    }
    clear_font_cache();
    fs::resource_archive.clear();
    boost::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(paragraph_ours)->Name("text/paragraph/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(paragraph_sdl_ttf)->Name("text/paragraph/sdl_ttf")->Unit(benchmark::kMillisecond);
BENCHMARK(menu_ours)->Name("text/menu/ours")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
