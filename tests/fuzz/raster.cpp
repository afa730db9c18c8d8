// Random render sequences into a small target: fills, one-to-one and
// mapped bitmap draws (every flip and swap), quads and clipped quads, in
// every blend mode (invalid ones too), with arbitrary opacities, colour
// transforms and source pixels. The target sits inside a guarded buffer:
// nothing outside it may change, and the light buffer's top byte stays 0.

#include "fuzz_bytes.hpp"

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mirrorpane/raster/sw_draw.hpp"

namespace fuzz_raster {

using namespace corvane::mirrorpane;

// Input bytes act as a script: they pick the target and source sizes, then the source pixels, then
// up to 24 drawing operations, each with a fresh draw state from make_state. The pixel and light
// buffers share one layout, so a single offset or stride serves both, and px and lt point at the
// target's first cell in each. The guard cells are compared once, after the last operation. Adding
// or removing a read shifts the meaning of all later bytes, so saved corpus files would then
// exercise different drawings.
class bytes : public fuzz_bytes {
public:
    using fuzz_bytes::fuzz_bytes;
    // A 16.16 coordinate from lo to hi pixels with a random fraction.
    int fixed(int lo, int hi) { return in(lo, hi) * 65536 + (int(u8()) << 8); }
};

// Cells on every side of the target. Running off the right edge crosses 4 guard cells and then the
// next row's 4 left ones; the ninth cell is target again and goes unnoticed.
constexpr int guard = 4;
// A stray write of this very value cannot be told from an untouched guard cell.
constexpr std::uint32_t guard_word = 0x5A5A5A5A;

// Sorting the corners keeps x0 <= x1 and y0 <= y1, but equal draws leave an empty rectangle, which
// the draw calls must accept.
rect inside(bytes& in, int w, int h)
{
    int x0 = in.in(0, w), x1 = in.in(0, w), y0 = in.in(0, h), y1 = in.in(0, h);
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    return {x0, y0, x1, y1};
}

draw_state make_state(bytes& in)
{
    draw_state st;
    st.blend_mode = blend_mode(in.in(0, 8));
    // Three quarters of the byte values give full opacity; only the others spend a second byte on
    // an arbitrary one.
    st.opacity = in.u8() % 4 == 0 ? in.u8() : 255;
    for (int k = 0; k < 2; ++k) {
        switch (in.u8() % 4) {
        case 0: break; // identity
        case 1: st.colour_transform(k) = colour_transform::zero(); break;
        case 2: st.colour_transform(k) = colour_transform(in.u32(), in.u32() & 0x3F3F3F, in.u32()); break;
        default: {
            std::array<std::uint8_t, 12> b;
            for (auto& x : b)
                x = in.u8();
            st.colour_transform(k) = colour_transform(b);
        }
        }
    }
    // Half the byte values make both transforms equal, which independent draws would rarely do.
    if (in.u8() % 2 == 0)
        st.set_colour_transform(1, st.colour_transform(0));
    const std::uint8_t flags = in.u8();
    st.flip_x = flags & 1;
    st.flip_y = flags & 2;
    st.swap = flags & 4;
    return st;
}

} // namespace fuzz_raster

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_raster;
    bytes in(data, size);
    const int w = in.in(1, 24), h = in.in(1, 24);
    const int sw = in.in(1, 12), sh = in.in(1, 12);
    const int stride = w + 2 * guard, rows = h + 2 * guard;
    std::vector<std::uint32_t> pixels(std::size_t(stride) * rows, guard_word);
    std::vector<std::uint32_t> light(pixels.size(), guard_word);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With w = 10 the stride is 18, so cell (0, 0) is at 4 * 18 + 4 = 76, the same offset
            // px and lt start from.
            const std::size_t o = std::size_t(y + guard) * stride + x + guard;
            pixels[o] = 0xFF000000;
            light[o] = 0;
        }
    std::uint32_t* px = pixels.data() + guard * stride + guard;
    std::uint32_t* lt = light.data() + guard * stride + guard;

    boost::intrusive_ptr<bitmap_data> source(new bitmap_data(sw, sh));
    source->materialise();
    const std::uint8_t palette = in.u8();
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // Mostly premultiplied words of every class; some arbitrary ones.
            const std::uint8_t kind = in.u8();
            // The mask keeps the top byte 0: kind 3 with palette 2 gives 0x060C12.
            std::uint32_t p = (kind % 4 == 0) ? 0xFF000000 : (std::uint32_t(kind) * 0x010203 * palette) & 0xFFFFFF;
            if (kind % 7 == 1)
                p = in.u32();
            // This overrides both choices above. Each channel stays at or below 255 - t, so t =
            // 200 allows 0 to 55, and t = 255 takes the remainder by 1, never by 0.
            if (kind % 11 == 2) {
                const std::uint32_t t = in.u8(), a = 255 - t;
                p = t << 24 | (in.u8() % (a + 1)) << 16 | (in.u8() % (a + 1)) << 8 | (in.u8() % (a + 1));
            }
            source->row(y)[x] = p;
        }
    source->invalidate();

    for (int op = 0; op < 24 && !in.empty(); ++op) {
        const draw_state st = make_state(in);
        switch (in.u8() % 4) {
        case 0: sw_fill_rect(px, lt, stride, in.u32(), inside(in, w, h), st); break;
        case 1: {
            const rect s = inside(in, sw, sh);
            rect d = inside(in, w, h);
            // Takes the source's size for a one-to-one draw, cut at the target's edge: with w =
            // 10, x0 = 7 and a source 5 wide, x1 is 10, not 12. Otherwise the sizes are unrelated
            // and the bitmap is mapped.
            if (in.u8() % 2)
                d = {d.x0, d.y0, std::min(w, d.x0 + s.width()), std::min(h, d.y0 + s.height())};
            sw_draw_bitmap(px, lt, stride, *source, d, s, st);
            break;
        }
        default: {
            quad q;
            // Both pairs reach well past the target and the source, so quads may lie partly or
            // wholly outside.
            for (auto& v : q.vertices)
                v = {in.fixed(-40, 64), in.fixed(-40, 64), in.fixed(-20, 40), in.fixed(-20, 40)};
            const bitmap_data* src = in.u8() % 3 ? source.get() : nullptr;
            if (in.u8() % 2) {
                sw_draw_quad(px, lt, stride, point{w, h}, src, st, q);
            } else {
                // The corners are left unsorted, so the clip may be inverted or off the target.
                rect clip{in.in(-8, 30), in.in(-8, 30), in.in(-8, 30), in.in(-8, 30)};
                sw_draw_quad_clipped(px, lt, stride, point{w, h}, src, st, q, clip);
            }
        }
        }
    }

    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < stride; ++x) {
            const std::size_t o = std::size_t(y) * stride + x;
            const bool target = y >= guard && y < guard + h && x >= guard && x < guard + w;
            if (!target && (pixels[o] != guard_word || light[o] != guard_word))
                std::abort();
            if (target && (light[o] >> 24) != 0)
                std::abort();
        }
    return 0;
}
