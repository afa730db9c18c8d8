// The software rasteriser against pixman, SDL2's blitter and memcpy on the
// same fixed-seed data: 70 % opaque, 20 % fully transparent, 10 % partially
// transparent premultiplied pixels. Names raster/CASE/IMPL.
//
// Counters: ns_per_px (nanoseconds per destination pixel drawn) and, on the
// peers, ours_ratio = our time / the peer's time for the same case (below
// 1.0: ours is faster). Our case must run before the peers', as registered.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mirrorpane/raster/mapped_rect_walkers.hpp"
#include "mirrorpane/raster/quad_walkers.hpp"
#include "mirrorpane/raster/rect_kernels.hpp"

using namespace corvane::mirrorpane;

namespace {

constexpr int W = 640, H = 480;

// Our pixels: 0xTTRRGGBB, TT = 255 − alpha, premultiplied.
std::vector<std::uint32_t> make_pixels(std::size_t n, std::uint32_t seed)
{
    // The fixed seed makes the pixels repeat from run to run. k picks the class: 0 to 69 opaque,
    // 70 to 89 fully transparent, 90 to 99 partial.
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> v(n);
    for (auto& p : v) {
        const std::uint32_t k = rng() % 100;
        if (k < 70) {
            p = rng() & 0x00FFFFFF;
        } else if (k < 90) {
            p = 0xFF000000;
        } else {
            // t runs from 1 to 254, so a partial pixel is never fully opaque or fully transparent.
            // Each channel is at most a, as premultiplied colour must be: t = 200 gives a = 55 and
            // channels from 0 to 55.
            const std::uint32_t t = 1 + rng() % 254, a = 255 - t;
            p = t << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        }
    }
    return v;
}

// Random colours with a zero top byte, used as the starting contents of the light buffer.
std::vector<std::uint32_t> make_light(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> v(n);
    for (auto& p : v)
        p = rng() & 0x00FFFFFF;
    return v;
}

// The same pixels in pixman's and SDL's a8r8g8b8 (alpha in the top byte).
std::vector<std::uint32_t> to_argb(const std::vector<std::uint32_t>& v)
{
    // Flipping the top byte's bits turns 255 − alpha into alpha, as 255 − t equals t ^ 0xFF: 0x7F
    // becomes 0x80. Premultiplied colours stay as they are, and a fully transparent 0xFF000000
    // becomes 0.
    std::vector<std::uint32_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = v[i] ^ 0xFF000000u;
    return out;
}

// The _argb vectors are converted from the ones declared above them, so they must stay last. Both
// sides thus draw the same pixels, each in its own format.
struct data {
    std::vector<std::uint32_t> frame = make_pixels(W * H, 1), frame2 = make_pixels(W * H, 2);
    std::vector<std::uint32_t> light = make_light(W * H, 3);
    std::vector<std::uint32_t> half = make_pixels(W / 2 * H / 2, 4);
    std::vector<std::uint32_t> tile = make_pixels(32 * 32, 5);
    std::vector<std::uint32_t> dst = make_pixels(W * H, 6);
    std::vector<std::uint32_t> frame_argb = to_argb(frame), half_argb = to_argb(half), tile_argb = to_argb(tile),
                               dst_argb = to_argb(dst);
};

// Built on first use, which in each benchmark comes before measure starts its clock. Returned
// non-const because the pixman and SDL wrappers take pointers to mutable pixels.
data& shared()
{
    static data d;
    return d;
}

// Nanoseconds per pixel of our latest run of each case, keyed by the case name. measure writes it
// for "ours" and reads it for the peers.
std::map<std::string, double>& ours_ns()
{
    static std::map<std::string, double> m;
    return m;
}

// Runs body per iteration on a fresh copy of the destination and records ns
// per pixel; peers also get the ratio of our time to theirs.
void measure(benchmark::State& state, const std::string& name, double pixels, std::vector<std::uint32_t>& target,
             const std::vector<std::uint32_t>& initial, const std::function<void()>& body)
{
    // Done once per call, before the clock starts. pix and surf objects already point into
    // target's storage, so initial must have the same size: the copy then reuses that storage
    // instead of moving it.
    target = initial;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        // These two make the compiler treat the pixels as read, so that the drawing cannot be
        // dropped as unused.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Average over the whole loop: 1 ms per iteration on the full frame of 307200 pixels gives
    // about 3.26 ns per pixel.
    const double per_px = ns / double(state.iterations()) / pixels;
    state.counters["ns_per_px"] = per_px;
    state.SetItemsProcessed(std::int64_t(state.iterations() * pixels));
    // Splits at the last slash: "copy/pixman" gives the case "copy" and the implementation
    // "pixman". The case part must be spelt alike for ours and the peers, or no ratio is found.
    const auto slash = name.rfind('/');
    const std::string kase = name.substr(0, slash), impl = name.substr(slash + 1);
    if (impl == "ours") {
        ours_ns()[kase] = per_px;
    } else if (auto it = ours_ns().find(kase); it != ours_ns().end()) {
        state.counters["ours_ratio"] = it->second / per_px;
    }
}

// Destination buffers (kept between iterations: blending onto the result of
// the previous iteration is the same work).
std::vector<std::uint32_t> g_dst(W*H), g_light(W*H);

void ours_frame(benchmark::State& state, raster_variant k)
{
    data& d = shared();
    // Indexed by the variant's integer value, so the positions must follow the enum. Variants with
    // a null entry must not be passed in, since a std::string cannot be built from a null pointer.
    static const char* names[] = {"copy",  "keyed_copy", "blend", "add",   nullptr,     nullptr, nullptr, "mixed_blend",
                                  nullptr, nullptr,      nullptr, nullptr, "lit_blend", nullptr, nullptr, "light_add"};
    // Chooses which buffer is drawn into and reset by measure. When it is g_dst, g_light keeps
    // whatever an earlier benchmark left there, so cases that read the light call set_light first.
    const bool light_dst = writes_light(k);
    std::vector<std::uint32_t>& target = light_dst ? g_light : g_dst;
    measure(state, std::string(names[int(k)]) + "/ours", W * H, target, light_dst ? d.light : d.dst, [&] {
        raster_rect_bitmap[int(k)](target.data(), g_light.data(), W, d.frame.data(), d.frame2.data(), W, W, H);
    });
}

// Restores the light to its starting contents, so that a case reading it does not depend on which
// benchmarks ran before. Called ahead of measure, it is not timed.
void set_light() { g_light = shared().light; }

// pixman images over our buffers.
struct pix {
    // The image refers to the vector's pixels without copying them, so the vector must outlive it
    // and must not reallocate. The stride is given in bytes, hence w * 4.
    pixman_image_t* img;
    pix(std::vector<std::uint32_t>& v, int w, int h)
        : img(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, v.data(), w * 4))
    {}
    ~pix() { pixman_image_unref(img); }
};

void pixman_frame(benchmark::State& state, const char* kase, pixman_op_t op)
{
    data& d = shared();
    pix src(d.frame_argb, W, H), dst(g_dst, W, H);
    measure(state, std::string(kase) + "/pixman", W * H, g_dst, d.dst_argb,
            [&] { pixman_image_composite32(op, src.img, nullptr, dst.img, 0, 0, 0, 0, 0, 0, W, H); });
}

// Like pix, a view of the vector's pixels with the pitch in bytes. Freeing the surface leaves the
// pixels to the vector.
struct surf {
    SDL_Surface* s;
    surf(std::vector<std::uint32_t>& v, int w, int h)
        : s(SDL_CreateRGBSurfaceWithFormatFrom(v.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888))
    {}
    ~surf() { SDL_FreeSurface(s); }
};

void sdl_frame(benchmark::State& state, const char* kase, SDL_BlendMode mode, bool key)
{
    data& d = shared();
    surf src(d.frame_argb, W, H), dst(g_dst, W, H);
    SDL_SetSurfaceBlendMode(src.s, mode);
    // The key 0 is what to_argb makes of a fully transparent pixel, so the keyed copy leaves those
    // out.
    if (key)
        SDL_SetColorKey(src.s, SDL_TRUE, 0x00000000);
    measure(state, std::string(kase) + "/sdl", W * H, g_dst, d.dst_argb, [&] {
        // Set up anew for each blit because SDL writes the clipped rectangle back into it.
        SDL_Rect r{0, 0, W, H};
        SDL_BlitSurface(src.s, nullptr, dst.s, &r);
    });
}

void memcpy_frame(benchmark::State& state)
{
    data& d = shared();
    // A plain copy of 1228800 bytes, a yardstick for the copy case. No format matters here, so it
    // uses our own pixels.
    measure(state, "copy/memcpy", W * H, g_dst, d.dst, [&] { std::memcpy(g_dst.data(), d.frame.data(), W * H * 4); });
}

// 300 tiles of 32 × 32 covering the frame, blended.
void tiles_ours(benchmark::State& state)
{
    data& d = shared();
    // 20 columns by 15 rows of tiles fill 640 × 480 exactly. Tile 45 is in row 2, column 5, so it
    // starts at pixel (160, 64), offset 64 × 640 + 160 = 41120.
    measure(state, "tiles/ours", 300 * 32 * 32, g_dst, d.dst, [&] {
        for (int t = 0; t < 300; ++t)
            raster_rect_bitmap[int(raster_variant::blend)](g_dst.data() + (t / 20) * 32 * W + (t % 20) * 32, nullptr, W,
                                                           d.tile.data(), nullptr, 32, 32, 32);
    });
}

void tiles_pixman(benchmark::State& state)
{
    data& d = shared();
    pix src(d.tile_argb, 32, 32), dst(g_dst, W, H);
    measure(state, "tiles/pixman", 300 * 32 * 32, g_dst, d.dst_argb, [&] {
        // Same tile positions as in tiles_ours, given as destination coordinates instead of a
        // pointer offset.
        for (int t = 0; t < 300; ++t)
            pixman_image_composite32(PIXMAN_OP_OVER, src.img, nullptr, dst.img, 0, 0, 0, 0, (t % 20) * 32,
                                     (t / 20) * 32, 32, 32);
    });
}

void tiles_sdl(benchmark::State& state)
{
    data& d = shared();
    surf src(d.tile_argb, 32, 32), dst(g_dst, W, H);
    SDL_SetSurfaceBlendMode(src.s, SDL_BLENDMODE_BLEND);
    measure(state, "tiles/sdl", 300 * 32 * 32, g_dst, d.dst_argb, [&] {
        for (int t = 0; t < 300; ++t) {
            SDL_Rect r{(t % 20) * 32, (t / 20) * 32, 32, 32};
            SDL_BlitSurface(src.s, nullptr, dst.s, &r);
        }
    });
}

// Whole pixels to 16.16 fixed point. The result must fit an int, so p has to stay below 32768; 640
// gives 41943040.
constexpr int fx(int p) { return p * 65536; }

// 320 × 240 into 640 × 480, blended.
void upscale_ours(benchmark::State& state)
{
    data& d = shared();
    // Each vertex is a screen position followed by a texture position. The corners go row by row:
    // top left, top right, bottom left, bottom right, unlike rotated_quad, which goes round the
    // outline.
    const vertex m[4] = {
        {0, 0, 0, 0}, {fx(W), 0, fx(W / 2), 0}, {0, fx(H), 0, fx(H / 2)}, {fx(W), fx(H), fx(W / 2), fx(H / 2)}};
    const texel_box box{0, 0, W / 2, H / 2};
    measure(state, "upscale2x/ours", W * H, g_dst, d.dst, [&] {
        raster_mapped_rect_bitmap[int(raster_variant::blend)](g_dst.data(), nullptr, W, d.half.data(), nullptr, W / 2,
                                                              box, m, nullptr);
    });
}

void upscale_pixman(benchmark::State& state)
{
    data& d = shared();
    pix src(d.half_argb, W / 2, H / 2), dst(g_dst, W, H);
    pixman_transform_t t;
    // pixman's transform maps destination to source, so doubling the size takes a factor of 0.5:
    // destination x = 100 reads near source x = 50.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(src.img, &t);
    pixman_image_set_filter(src.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
    measure(state, "upscale2x/pixman", W * H, g_dst, d.dst_argb,
            [&] { pixman_image_composite32(PIXMAN_OP_OVER, src.img, nullptr, dst.img, 0, 0, 0, 0, 0, 0, W, H); });
}

void upscale_sdl(benchmark::State& state)
{
    data& d = shared();
    surf src(d.half_argb, W / 2, H / 2), dst(g_dst, W, H);
    SDL_SetSurfaceBlendMode(src.s, SDL_BLENDMODE_BLEND);
    measure(state, "upscale2x/sdl", W * H, g_dst, d.dst_argb, [&] {
        SDL_Rect r{0, 0, W, H};
        SDL_BlitScaled(src.s, nullptr, dst.s, &r);
    });
}

// A 320 × 240 texture drawn as a square of side 350 turned by 30 degrees
// about the frame's centre: about 40 % of the frame.
constexpr double side = 350, angle = 0.5235987755982988;

// Turns the corners (±175, ±175) about the frame's centre (320, 240), going round the outline. The
// first lands at about (255.9, 0.9); no corner is further than 239.1 from the centre in x or y, so
// the quad just fits the frame.
std::array<vertex, 4> rotated_quad()
{
    std::array<vertex, 4> q;
    const double c = std::cos(angle), s = std::sin(angle);
    const double cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        const double x = cx[i] * side / 2, y = cy[i] * side / 2;
        // The far texture edges stop one fixed-point unit short of 320 and 240, so that the corner
        // itself still falls in the last texel, 319 or 239.
        q[i] = {int((W / 2 + x * c - y * s) * 65536), int((H / 2 + x * s + y * c) * 65536),
                cx[i] < 0 ? 0 : fx(W / 2) - 1, cy[i] < 0 ? 0 : fx(H / 2) - 1};
    }
    return q;
}

void quad_ours(benchmark::State& state)
{
    data& d = shared();
    const auto q = rotated_quad();
    const texel_box box{0, 0, W / 2, H / 2};
    const rect clip{0, 0, W, H};
    // Pixels are counted as the quad's area, 350 × 350 = 122500, not as the whole frame.
    measure(state, "quad/ours", side * side, g_dst, d.dst, [&] {
        raster_quad_clipped_bitmap[int(raster_variant::blend)](g_dst.data(), nullptr, W, d.half.data(), nullptr, W / 2,
                                                               box, q.data(), 4, clip);
    });
}

void quad_pixman(benchmark::State& state)
{
    data& d = shared();
    pix src(d.half_argb, W / 2, H / 2), dst(g_dst, W, H);
    // Destination to source: translate to the centre, turn back, scale to the
    // texture, offset to its corner.
    const double c = std::cos(angle), s = std::sin(angle), sx = (W / 2) / side, sy = (H / 2) / side;
    // Each call adds a step applied after the earlier ones, so their order matters. The frame's
    // centre (320, 240) goes to (0, 0), is unmoved by the turn and the scaling, and ends at the
    // texture's centre (160, 120).
    pixman_f_transform_t f;
    pixman_f_transform_init_identity(&f);
    pixman_f_transform_translate(&f, nullptr, -W / 2.0, -H / 2.0);
    // The negative sine turns the opposite way to rotated_quad, since this maps from the screen
    // back to the texture.
    pixman_f_transform_rotate(&f, nullptr, c, -s);
    pixman_f_transform_scale(&f, nullptr, sx, sy);
    pixman_f_transform_translate(&f, nullptr, W / 4.0, H / 4.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src.img, &t);
    // Takes one texel per pixel without interpolation. Samples outside the texture are transparent
    // by pixman's default, so blending leaves the box's corners around the quad unchanged.
    pixman_image_set_filter(src.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // The quad's bounding box.
    const int half = int(std::ceil(side / 2 * (c + s)));
    // half is 239.06 rounded up to 240, so the box spans x 80 to 560 and y 0 to 480. The source
    // origin repeats the destination origin because the transform expects screen coordinates. Time
    // is still divided by the quad's area, to compare with quad_ours.
    measure(state, "quad/pixman", side * side, g_dst, d.dst_argb, [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, src.img, nullptr, dst.img, W / 2 - half, H / 2 - half, 0, 0,
                                 W / 2 - half, H / 2 - half, 2 * half, 2 * half);
    });
}

// Benchmarks run in the order they are registered, so within each case "ours" comes first and its
// time is there when the peers look it up.
void register_all()
{
    using enum raster_variant;
    // The auto parameter lets both lambdas and plain functions be registered.
    const auto reg = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    };
    reg("raster/copy/ours", [](benchmark::State& s) { ours_frame(s, copy); });
    reg("raster/copy/pixman", [](benchmark::State& s) { pixman_frame(s, "copy", PIXMAN_OP_SRC); });
    reg("raster/copy/sdl", [](benchmark::State& s) { sdl_frame(s, "copy", SDL_BLENDMODE_NONE, false); });
    reg("raster/copy/memcpy", memcpy_frame);
    reg("raster/keyed_copy/ours", [](benchmark::State& s) { ours_frame(s, keyed_copy); });
    reg("raster/keyed_copy/sdl", [](benchmark::State& s) { sdl_frame(s, "keyed_copy", SDL_BLENDMODE_NONE, true); });
    reg("raster/blend/ours", [](benchmark::State& s) { ours_frame(s, blend); });
    reg("raster/blend/pixman", [](benchmark::State& s) { pixman_frame(s, "blend", PIXMAN_OP_OVER); });
    reg("raster/blend/sdl", [](benchmark::State& s) { sdl_frame(s, "blend", SDL_BLENDMODE_BLEND, false); });
    reg("raster/add/ours", [](benchmark::State& s) { ours_frame(s, add); });
    reg("raster/add/pixman", [](benchmark::State& s) { pixman_frame(s, "add", PIXMAN_OP_ADD); });
    reg("raster/add/sdl", [](benchmark::State& s) { sdl_frame(s, "add", SDL_BLENDMODE_ADD, false); });
    reg("raster/mixed_blend/ours", [](benchmark::State& s) {
        set_light();
        ours_frame(s, mix_blend);
    });
    reg("raster/lit_blend/ours", [](benchmark::State& s) {
        set_light();
        ours_frame(s, lit_blend);
    });
    reg("raster/light_add/ours", [](benchmark::State& s) { ours_frame(s, light_add); });
    reg("raster/tiles/ours", tiles_ours);
    reg("raster/tiles/pixman", tiles_pixman);
    reg("raster/tiles/sdl", tiles_sdl);
    reg("raster/upscale2x/ours", upscale_ours);
    reg("raster/upscale2x/pixman", upscale_pixman);
    reg("raster/upscale2x/sdl", upscale_sdl);
    reg("raster/quad/ours", quad_ours);
    reg("raster/quad/pixman", quad_pixman);
}

} // namespace

int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains is a mistake, and the program
    // stops before running anything.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
