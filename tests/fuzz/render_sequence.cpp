// Random render-context operations into small bitmaps: translations, scales,
// mirrors, turns, clips and mapped rectangles, colour transforms and
// opacity, then bitmap draws (every blend mode including the invalid 7, the
// target itself as a source), fills, quads with float and 16.16 vertices,
// reflections and light-map clears. Coordinates that no int can hold raise
// the rounding error the context documents; an empty content rectangle the
// rational's error. Nothing may be written outside a bitmap (the sanitizer
// watches its storage), the storage keeps its size and light values keep a
// zero top byte.

#include "fuzz_bytes.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/render_context.hpp"

#include <boost/math/policies/error_handling.hpp>
#include <boost/rational.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz_render_sequence {

using namespace corvane::mirrorpane;

class bytes : public fuzz_bytes {
public:
    using fuzz_bytes::fuzz_bytes;
    float coordinate() { return float(in(-40, 40)) + float(u8()) / 256.0f; }
    rational ratio() { return rational(in(-8, 8), in(1, 8)); }
};

bitmap make_source(bytes& in)
{
    const int w = in.in(0, 9), h = in.in(0, 9);
    bitmap b(w, h);
    const std::uint32_t base = in.u32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t kind = in.u8();
            std::uint32_t p = (kind % 5 == 0) ? 0xFF000000u : (base * std::uint32_t(kind + 1)) & 0x00FFFFFF;
            if (kind % 7 == 1) {
                const std::uint32_t t = in.u8(), a = 255 - t;
                p = t << 24 | (in.u8() % (a + 1)) << 16 | (in.u8() % (a + 1)) << 8 | (in.u8() % (a + 1));
            }
            b.row_for_write(y)[x] = p;
        }
    b.set_origin({in.in(-4, 4), in.in(-4, 4)});
    return b;
}

void check(const bitmap& b)
{
    const std::size_t n = std::size_t(b.width()) * std::size_t(b.height());
    const auto& pixels = b.data().pixels().elements();
    const auto& light = b.data().light().elements();
    if (!pixels.empty() && pixels.size() != n)
        std::abort();
    if (!light.empty() && light.size() != n)
        std::abort();
    for (std::uint32_t l : light)
        if (l >> 24)
            std::abort();
}

void step(bytes& in, render_context& c, const render_context& base, std::array<bitmap, 4>& bitmaps)
{
    bitmap& source = bitmaps[std::size_t(in.in(0, 3))];
    const blend_mode mode = blend_mode(in.in(0, 7));
    switch (in.in(0, 19)) {
    case 0: c.translate(in.in(-30, 30), in.in(-30, 30)); break;
    case 1: c.translate(rational_point{in.ratio(), in.ratio()}); break;
    case 2: {
        const rational r = in.ratio();
        if (r.numerator() != 0)
            c.scale(r, in.u8() % 2 ? r : rational(in.in(1, 4)));
        break;
    }
    case 3: c.flip_x(); break;
    case 4: c.flip_y(); break;
    case 5: c.rotate(in.in(0, 3)); break;
    case 6: c.clip(in.in(-10, 30), in.in(-10, 30), in.in(-10, 30), in.in(-10, 30)); break;
    case 7:
        c.map_rect(rect{in.in(-5, 20), in.in(-5, 20), in.in(-5, 30), in.in(-5, 30)},
                   rect{in.in(-5, 10), in.in(-5, 10), in.in(-5, 20), in.in(-5, 20)});
        break;
    case 8: c.apply_colour_transform(colour_transform(in.u32(), in.u32() & 0x3F3F3F, in.u32() & 0x3F3F3F)); break;
    case 9: c.multiply_opacity(in.u8()); break;
    case 10: c.draw(source, mode); break;
    case 11: c.draw(source, point{in.in(-20, 30), in.in(-20, 30)}, mode); break;
    case 12: c.fill(in.u32(), mode); break;
    case 13: {
        std::array<vertex_f, 4> v;
        for (auto& p : v)
            p = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        c.draw_quad(v, in.u8() % 2 ? &source : nullptr, mode);
        break;
    }
    case 14: {
        quad q;
        for (auto& p : q.vertices)
            p = {in.in(-40, 40) * 65536 + in.u8() * 256, in.in(-40, 40) * 65536 + in.u8() * 256, in.in(-4, 12) * 65536,
                 in.in(-4, 12) * 65536};
        c.draw_quad(q, in.u8() % 2 ? &source : nullptr, mode);
        break;
    }
    case 15: c.render_reflection(in.in(-10, 40)); break;
    case 16: c.target().clear(clear_flags{std::uint8_t(in.in(0, 7))}); break;
    case 17: c = base; break;
    case 18: draw_frame(c, rect{in.in(-5, 30), in.in(-5, 30), in.in(-5, 30), in.in(-5, 30)}, in.u32()); break;
    default:
        c.apply_colour_transforms(colour_transform(in.u32(), 0, 0), colour_transform(0, 0, in.u32()));
        if (in.u8() % 2)
            c.copy_lit_transform();
        break;
    }
}

} // namespace fuzz_render_sequence

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fuzz_render_sequence;
    bytes in(data, size);
    std::array<bitmap, 4> bitmaps = {bitmap(in.in(1, 24), in.in(1, 24)), make_source(in), make_source(in),
                                     make_source(in)};
    // The first is the target; draws may read it as their source too.
    render_context base(bitmaps[0]);
    render_context c = base;
    for (int n = 0; n < 64 && !in.empty(); ++n) {
        try {
            step(in, c, base, bitmaps);
        } catch (const boost::math::rounding_error&) {
            c = base; // coordinates beyond an int: the documented error
        } catch (const boost::bad_rational&) {
            c = base; // an empty content rectangle
        }
        check(bitmaps[0]);
    }
    return 0;
}
