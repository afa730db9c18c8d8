/*
 * Draws axis-aligned mapped rectangles by joining a shared walker to the span kernels.
 * walk_mapped_rect takes the vertices and clip and calls back with span jobs; the lambda turns a
 * job's row and column into buffer addresses and runs the kernel of variant K. Callers enter
 * through the two tables, so the variant is picked once per rectangle and is a compile-time
 * constant inside the loops.
 */
#include "mirrorpane/raster/mapped_rect_walkers.hpp"

#include <utility>

#include "mirrorpane/raster/walkers.hpp"

namespace corvane::mirrorpane {
namespace {

using namespace raster_detail;

template <raster_variant K>
void mapped_bitmap(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, const std::uint32_t* unlit,
                   const std::uint32_t* lit, std::int32_t source_pitch, const texel_box& box, const vertex* mapping,
                   const rect* clip)
{
    walk_mapped_rect(mapping, clip, [&](const span_job& s) {
        // The row is widened before the multiply so that a large buffer cannot overflow 32 bits.
        const std::ptrdiff_t o = std::ptrdiff_t(s.row) * pitch + s.column;
        // Only variants that read light offset that pointer; the others pass null on.
        row_sampled<K>(dst + o, reads_light(K) ? light + o : nullptr, unlit, lit, source_pitch, box, s.u, s.v, s.du,
                       s.dv, std::uint32_t(s.count));
    });
}

template <raster_variant K>
void mapped_colour(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, std::uint32_t unlit,
                   std::uint32_t lit, const vertex* mapping, const rect* clip)
{
    walk_mapped_rect(mapping, clip, [&](const span_job& s) {
        const std::ptrdiff_t o = std::ptrdiff_t(s.row) * pitch + s.column;
        colour_run<K>(dst + o, reads_light(K) ? light + o : nullptr, unlit, lit, std::uint32_t(s.count));
    });
}

} // namespace

const std::array<raster_mapped_rect_bitmap_walker, raster_variant_count> raster_mapped_rect_bitmap =
    make_variant_table<raster_mapped_rect_bitmap_walker>([]<raster_variant K>() { return &mapped_bitmap<K>; });
const std::array<raster_mapped_rect_colour_walker, raster_variant_count> raster_mapped_rect_colour =
    make_variant_table<raster_mapped_rect_colour_walker>([]<raster_variant K>() { return &mapped_colour<K>; });

} // namespace corvane::mirrorpane
