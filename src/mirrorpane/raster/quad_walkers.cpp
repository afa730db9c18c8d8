/*
 * Draws quads by handing walk_quad a small function object that paints one span at a time. The
 * walker works on the vertices alone and knows nothing of buffers; the span object holds the
 * buffers and sources and calls the kernel of variant K. Four tables, bitmap or colour and clipped
 * or not, give callers one function per variant, so no variant test is left to run for each pixel.
 */
#include "mirrorpane/raster/quad_walkers.hpp"

#include <utility>

#include "mirrorpane/raster/walkers.hpp"

namespace corvane::mirrorpane {
namespace {

using namespace raster_detail;

template <raster_variant K> struct bitmap_span {
    std::uint32_t* dst;
    const std::uint32_t* light;
    std::int32_t pitch;
    const std::uint32_t* unlit;
    const std::uint32_t* lit;
    std::int32_t source_pitch;
    // Held by reference, so the span object must not outlive the caller's box; here it lives only
    // for the walk_quad call.
    const texel_box& box;

    void operator()(const span_job& s) const
    {
        // Offsets count pixels, not bytes: row 2, column 5 at pitch 640 gives 1285. Widening the
        // row first keeps the product out of 32-bit overflow.
        const std::ptrdiff_t o = std::ptrdiff_t(s.row) * pitch + s.column;
        // Nothing here checks bounds, and the cast would turn a negative count into a huge one, so
        // spans must arrive with a count of at least 0 and inside the buffer.
        row_sampled<K>(dst + o, reads_light(K) ? light + o : nullptr, unlit, lit, source_pitch, box, s.u, s.v, s.du,
                       s.dv, std::uint32_t(s.count));
    }
};

template <raster_variant K> struct colour_span {
    std::uint32_t* dst;
    const std::uint32_t* light;
    std::int32_t pitch;
    std::uint32_t unlit, lit;

    void operator()(const span_job& s) const
    {
        // The same address as for bitmaps, but u, v and their steps go unused because a constant
        // colour needs no texel.
        const std::ptrdiff_t o = std::ptrdiff_t(s.row) * pitch + s.column;
        colour_run<K>(dst + o, reads_light(K) ? light + o : nullptr, unlit, lit, std::uint32_t(s.count));
    }
};

template <raster_variant K>
void quad_bitmap(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, const std::uint32_t* unlit,
                 const std::uint32_t* lit, std::int32_t source_pitch, const texel_box& box, const vertex* vertices,
                 std::int32_t count)
{
    // With no clip, and no buffer size passed to the walker, the caller must keep the quad inside
    // the buffer.
    walk_quad<false>(vertices, count, nullptr, bitmap_span<K>{dst, light, pitch, unlit, lit, source_pitch, box});
}

template <raster_variant K>
void quad_colour(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, std::uint32_t unlit,
                 std::uint32_t lit, const vertex* vertices, std::int32_t count)
{
    walk_quad<false>(vertices, count, nullptr, colour_span<K>{dst, light, pitch, unlit, lit});
}

template <raster_variant K>
void quad_clipped_bitmap(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, const std::uint32_t* unlit,
                         const std::uint32_t* lit, std::int32_t source_pitch, const texel_box& box,
                         const vertex* vertices, std::int32_t count, const rect& clip)
{
    // The clip is a reference, so the clipping walker always gets a rectangle.
    walk_quad<true>(vertices, count, &clip, bitmap_span<K>{dst, light, pitch, unlit, lit, source_pitch, box});
}

template <raster_variant K>
void quad_clipped_colour(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, std::uint32_t unlit,
                         std::uint32_t lit, const vertex* vertices, std::int32_t count, const rect& clip)
{
    walk_quad<true>(vertices, count, &clip, colour_span<K>{dst, light, pitch, unlit, lit});
}

} // namespace

const std::array<raster_quad_bitmap_walker, raster_variant_count> raster_quad_bitmap =
    make_variant_table<raster_quad_bitmap_walker>([]<raster_variant K>() { return &quad_bitmap<K>; });
const std::array<raster_quad_colour_walker, raster_variant_count> raster_quad_colour =
    make_variant_table<raster_quad_colour_walker>([]<raster_variant K>() { return &quad_colour<K>; });
const std::array<raster_quad_clipped_bitmap_walker, raster_variant_count> raster_quad_clipped_bitmap =
    make_variant_table<raster_quad_clipped_bitmap_walker>([]<raster_variant K>() { return &quad_clipped_bitmap<K>; });
const std::array<raster_quad_clipped_colour_walker, raster_variant_count> raster_quad_clipped_colour =
    make_variant_table<raster_quad_clipped_colour_walker>([]<raster_variant K>() { return &quad_clipped_colour<K>; });

} // namespace corvane::mirrorpane
