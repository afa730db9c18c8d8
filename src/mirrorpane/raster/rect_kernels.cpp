/*
 * Draws rectangles row by row, with one template instance per raster variant collected into two
 * tables indexed by variant number. The bitmap kernel switches to an AVX2 loop when the build, the
 * variant and the use_avx2 check all allow it, and otherwise runs the general row operation; the
 * colour kernel repeats a constant run.
 */
#include "mirrorpane/raster/rect_kernels.hpp"

#include <utility>

#include "mirrorpane/raster/row_ops.hpp"
#include "mirrorpane/raster/simd_level.hpp"

namespace corvane::mirrorpane {
namespace {

using raster_detail::colour_run;
using raster_detail::row_from_arrays;

#if CORVANE_RASTER_AVX2
// Takes neither light nor lit, so it suits only variants that read the unlit source alone. Call it
// only after use_avx2() has returned true.
template <raster_variant K>
CORVANE_TARGET_AVX2 void rect_bitmap_wide(std::uint32_t* dst, std::int32_t pitch, const std::uint32_t* unlit,
                                          std::int32_t source_pitch, std::uint32_t w, std::uint32_t h)
{
    for (std::uint32_t y = 0; y < h; ++y)
        raster_detail::row_from_arrays_wide<K>(dst + std::ptrdiff_t(y) * pitch,
                                               unlit + std::ptrdiff_t(y) * source_pitch, w);
}
#endif

template <raster_variant K>
void rect_bitmap(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, const std::uint32_t* unlit,
                 const std::uint32_t* lit, std::int32_t source_pitch, std::uint32_t w, std::uint32_t h)
{
    if (w == 0 || h == 0)
        return;
#if CORVANE_RASTER_AVX2
    // The compile-time test keeps the wide loop from being instantiated for variants without a
    // wide rule; the processor is checked at run time.
    if constexpr (raster_detail::has_wide_rule<K>) {
        if (raster_detail::use_avx2())
            return rect_bitmap_wide<K>(dst, pitch, unlit, source_pitch, w, h);
    }
#endif
    for (std::uint32_t y = 0; y < h; ++y) {
        // Destination and source advance separately: with pitches 640 and 32, row 2 starts at 1280
        // and 64.
        const std::ptrdiff_t o = std::ptrdiff_t(y) * pitch, so = std::ptrdiff_t(y) * source_pitch;
        // Unread pointers may be null, and offsetting a null pointer is undefined, so the offset
        // is added only for buffers the variant reads.
        row_from_arrays<K>(dst + o, reads_light(K) ? light + o : nullptr,
                           raster_detail::uses_unlit(K) ? unlit + so : nullptr,
                           raster_detail::uses_lit(K) ? lit + so : nullptr, w);
    }
}

template <raster_variant K>
void rect_colour(std::uint32_t* dst, const std::uint32_t* light, std::int32_t pitch, std::uint32_t unlit,
                 std::uint32_t lit, std::uint32_t w, std::uint32_t h)
{
    if (w == 0 || h == 0)
        return;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::ptrdiff_t o = std::ptrdiff_t(y) * pitch;
        colour_run<K>(dst + o, reads_light(K) ? light + o : nullptr, unlit, lit, w);
    }
}

} // namespace

const std::array<raster_rect_bitmap_kernel, raster_variant_count> raster_rect_bitmap =
    make_variant_table<raster_rect_bitmap_kernel>([]<raster_variant K>() { return &rect_bitmap<K>; });
const std::array<raster_rect_colour_kernel, raster_variant_count> raster_rect_colour =
    make_variant_table<raster_rect_colour_kernel>([]<raster_variant K>() { return &rect_colour<K>; });

} // namespace corvane::mirrorpane
