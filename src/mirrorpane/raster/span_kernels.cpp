/*
 * Instantiates one bitmap and one colour wrapper per raster variant and gathers their addresses in
 * two tables, so the variant is chosen once per span by index, not per pixel.
 */
#include "mirrorpane/raster/span_kernels.hpp"

#include <utility>

namespace corvane::mirrorpane {
namespace {

template <raster_variant K>
void span_bitmap(std::uint32_t* dst, const std::uint32_t* light, const std::uint32_t* unlit, const std::uint32_t* lit,
                 std::int32_t source_pitch, const texel_box& box, std::int32_t u, std::int32_t v, std::int32_t du,
                 std::int32_t dv, std::uint32_t count)
{
    raster_detail::row_sampled<K>(dst, light, unlit, lit, source_pitch, box, u, v, du, dv, count);
}

template <raster_variant K>
void span_colour(std::uint32_t* dst, const std::uint32_t* light, std::uint32_t unlit, std::uint32_t lit,
                 std::uint32_t count)
{
    // Tests the constant colour once per run: keyed_copy with unlit equal to transparent_pixel
    // writes nothing.
    raster_detail::colour_run<K>(dst, light, unlit, lit, count);
}

} // namespace

// K is a template argument because each kernel's address needs its variant fixed at compile time.
const std::array<raster_span_bitmap_kernel, raster_variant_count> raster_span_bitmap =
    make_variant_table<raster_span_bitmap_kernel>([]<raster_variant K>() { return &span_bitmap<K>; });
const std::array<raster_span_colour_kernel, raster_variant_count> raster_span_colour =
    make_variant_table<raster_span_colour_kernel>([]<raster_variant K>() { return &span_colour<K>; });

} // namespace corvane::mirrorpane
