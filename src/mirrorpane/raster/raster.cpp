/*
 * Turns a draw request into one kernel call in two stages. The entry points that take a draw_state
 * first resolve the sources: recoloured pixels from the bitmap's variant cache, or two colours
 * computed from white when the bitmap is null. The dispatchers then derive a variant number from
 * the mode and those sources, draw nothing if the mode has none, and index their family's kernel
 * table with it. They see plain pointers and colours, so a decision of the first stage, such as
 * drawing lit only, reaches them as a value, here a null unlit pointer.
 */
#include "mirrorpane/raster/raster.hpp"

#include <algorithm>

#include "mirrorpane/pixel.hpp"
#include "mirrorpane/raster/mapped_rect_walkers.hpp"
#include "mirrorpane/raster/quad_walkers.hpp"
#include "mirrorpane/raster/rect_kernels.hpp"
#include "mirrorpane/raster/span_kernels.hpp"

namespace corvane::mirrorpane {
namespace {

// The destination of variant k: the light buffer for the light variants.
std::uint32_t* target(raster_variant k, std::uint32_t* dst, std::uint32_t* light)
{
    // Kernels write through their dst parameter alone, so the light variants need the light buffer
    // put there.
    return writes_light(k) ? light : dst;
}

// The whole bitmap as a texel box.
texel_box bitmap_box(const bitmap_data& bitmap) { return {0, 0, bitmap.width(), bitmap.height()}; }

// The texel rectangle a mapping's texture coordinates span (whole texels
// covered, partial ones included), inside the bitmap.
texel_box mapping_box(const bitmap_data& bitmap, const quad& m)
{
    // All four corners are compared because a mirrored or turned mapping can have its smallest u
    // or v at any of them.
    std::int64_t u0 = m[0].u, u1 = m[0].u, v0 = m[0].v, v1 = m[0].v;
    for (std::size_t i = 1; i < 4; ++i) {
        u0 = std::min<std::int64_t>(u0, m[i].u);
        u1 = std::max<std::int64_t>(u1, m[i].u);
        v0 = std::min<std::int64_t>(v0, m[i].v);
        v1 = std::max<std::int64_t>(v1, m[i].v);
    }
    // The low bound rounds down and the high bound rounds up: u from 0x18000 (1.5) to 0x38000
    // (3.5) gives 1 and 0x47FFF >> 16 = 4, so texels 1, 2 and 3 are covered. In 64 bits, adding
    // 0xFFFF cannot overflow for a coordinate near the 32-bit limit.
    const auto lo = [](std::int64_t c) { return c >> 16; };
    const auto hi = [](std::int64_t c) { return (c + 0xFFFF) >> 16; };
    // The upper bounds are exclusive, as in bitmap_box. A mapping that starts at u = -0x8000 has a
    // low bound of -1, which becomes 0 here.
    return {std::int32_t(std::max<std::int64_t>(lo(u0), 0)), std::int32_t(std::max<std::int64_t>(lo(v0), 0)),
            std::int32_t(std::min<std::int64_t>(hi(u1), bitmap.width())),
            std::int32_t(std::min<std::int64_t>(hi(v1), bitmap.height()))};
}

// The two sources of a bitmap draw.
struct sources {
    const std::uint32_t* unlit; // null when drawing lit only
    const std::uint32_t* lit;
};

// Looks up the unlit and lit variants (lit only: both with the lit key) and
// points at texel (x, y) of each.
sources prepare(const bitmap_data& bitmap, const draw_state& st, int x, int y)
{
    // Transform 1 is the lit one and transform 0 the unlit one. Opacity is part of both keys, so
    // the pixels found already include it.
    const bitmap_variant_key lit_key(st.colour_transform(1), st.opacity);
    // A zero unlit transform alone is not enough. Modes 3 to 6 select kernels that read the unlit
    // pointer, so they must not receive the null that the lit-only case returns.
    const bool lit_only = st.colour_transform(0) == colour_transform::zero() && std::uint32_t(st.blend_mode) <= 1;
    // Reusing the lit key avoids asking the bitmap for a zero-transform variant whose pixels this
    // draw would not read.
    const bitmap_variant_key unlit_key = lit_only ? lit_key : bitmap_variant_key(st.colour_transform(0), st.opacity);
    // This reference is still used after the second lookup, so variant() must leave earlier
    // results in place when it adds another.
    const auto& unlit = bitmap.variant(unlit_key);
    const auto& lit = bitmap.variant(lit_key);
    const std::ptrdiff_t at = std::ptrdiff_t(y) * bitmap.width() + x;
    return {lit_only ? nullptr : unlit.data() + unlit.origin_offset() + at, lit.data() + lit.origin_offset() + at};
}

// The two colours of a flat draw: each transform applied to white, scaled
// by the opacity.
std::pair<std::uint32_t, std::uint32_t> colours(const draw_state& st)
{
    // The top byte is transparency, with 0 meaning opaque, so 0x00FFFFFF is opaque white. Opacity
    // enters a flat draw only here: select_colour_variant takes no opacity and judges by the top
    // byte of the unlit result.
    return {scale_pixel_opacity(st.colour_transform(0).apply(0x00FFFFFF), st.opacity),
            scale_pixel_opacity(st.colour_transform(1).apply(0x00FFFFFF), st.opacity)};
}

// The entry points ask this before prepare, so an empty bitmap causes no variant lookup. The
// pointer is dereferenced at once; callers must have ruled out null.
bool drawable(const bitmap_data* bitmap) { return bitmap->width() > 0 && bitmap->height() > 0; }

} // namespace

std::optional<raster_variant> raster_bitmap_variant(std::int32_t mode, std::uint8_t opacity, const std::uint32_t* unlit,
                                                    const std::uint32_t* lit, const bitmap_data& bitmap)
{
    // Addresses are compared, not pixels: two separate variants with identical contents still
    // count as mixed and go through the light buffer.
    const source_relation relation = unlit == nullptr ? source_relation::lit_only
                                     : unlit == lit   ? source_relation::one
                                                      : source_relation::mixed;
    transparency_class cls = transparency_class::opaque;
    // Only these two modes have keyed and translucent forms. For the others the class stays
    // opaque, select_bitmap_variant ignores it, and the bitmap is not queried.
    if (mode == int(blend_mode::normal) || mode == int(blend_mode::light_normal)) {
        // Opacity comes first, so a draw at opacity 200 is translucent without querying the
        // bitmap. At 255, partial transparency has to be ruled out before is_opaque is asked,
        // because the keyed class is for bitmaps whose pixels are either fully opaque or fully
        // transparent.
        if (opacity != 255 || bitmap.has_partial_transparency())
            cls = transparency_class::translucent;
        else if (!bitmap.is_opaque())
            cls = transparency_class::keyed;
    }
    return select_bitmap_variant(mode, relation, cls);
}

void raster_rect_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                 const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                 const std::uint32_t* unlit, const std::uint32_t* lit, std::int32_t source_pitch,
                                 point size)
{
    // This must come before the casts to unsigned below, where a width of -1 would turn into
    // 4294967295 pixels.
    if (size.x <= 0 || size.y <= 0)
        return;
    const auto k = raster_bitmap_variant(mode, opacity, unlit, lit, bitmap);
    // No variant means a mode outside 0 to 6, and *k must not be read or used as a table index
    // then.
    if (!k)
        return;
    raster_rect_bitmap[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, source_pitch, std::uint32_t(size.x),
                                std::uint32_t(size.y));
}

void raster_rect_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, std::int32_t mode,
                                 std::uint32_t unlit, std::uint32_t lit, point size)
{
    if (size.x <= 0 || size.y <= 0)
        return;
    const auto k = select_colour_variant(mode, unlit, lit);
    if (!k)
        return;
    raster_rect_colour[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, std::uint32_t(size.x),
                                std::uint32_t(size.y));
}

void raster_mapped_rect_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                        const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                        const std::uint32_t* unlit, const std::uint32_t* lit, std::int32_t source_pitch,
                                        const quad& mapping, const rect* clip)
{
    const auto k = raster_bitmap_variant(mode, opacity, unlit, lit, bitmap);
    if (!k)
        return;
    // The box is the part of the bitmap the mapping spans, not the whole bitmap as for quads, so a
    // sample that lands just past the edge cannot pick up texels of a neighbouring image. A null
    // clip means unclipped.
    raster_mapped_rect_bitmap[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, source_pitch,
                                       mapping_box(bitmap, mapping), mapping.data(), clip);
}

void raster_mapped_rect_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, std::int32_t mode,
                                        std::uint32_t unlit, std::uint32_t lit, const quad& mapping, const rect* clip)
{
    const auto k = select_colour_variant(mode, unlit, lit);
    if (!k)
        return;
    raster_mapped_rect_colour[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, mapping.data(), clip);
}

void raster_quad_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                 const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                 const std::uint32_t* unlit, const std::uint32_t* lit, std::int32_t source_pitch,
                                 const vertex* vertices, std::int32_t count)
{
    // The walkers require at least one vertex, and raster_quad passes its count on unchecked, so
    // this test is what enforces it.
    if (count < 1)
        return;
    const auto k = raster_bitmap_variant(mode, opacity, unlit, lit, bitmap);
    if (!k)
        return;
    raster_quad_bitmap[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, source_pitch, bitmap_box(bitmap),
                                vertices, count);
}

void raster_quad_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, std::int32_t mode,
                                 std::uint32_t unlit, std::uint32_t lit, const vertex* vertices, std::int32_t count)
{
    if (count < 1)
        return;
    const auto k = select_colour_variant(mode, unlit, lit);
    if (!k)
        return;
    raster_quad_colour[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, vertices, count);
}

void raster_quad_clipped_bitmap_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                         const bitmap_data& bitmap, std::int32_t mode, std::uint8_t opacity,
                                         const std::uint32_t* unlit, const std::uint32_t* lit,
                                         std::int32_t source_pitch, const vertex* vertices, std::int32_t count,
                                         const rect& clip)
{
    if (count < 1)
        return;
    const auto k = raster_bitmap_variant(mode, opacity, unlit, lit, bitmap);
    if (!k)
        return;
    // The clip is handed on untrimmed, so the caller must already have kept it inside the buffers.
    raster_quad_clipped_bitmap[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, source_pitch,
                                        bitmap_box(bitmap), vertices, count, clip);
}

void raster_quad_clipped_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch,
                                         std::int32_t mode, std::uint32_t unlit, std::uint32_t lit,
                                         const vertex* vertices, std::int32_t count, const rect& clip)
{
    if (count < 1)
        return;
    const auto k = select_colour_variant(mode, unlit, lit);
    if (!k)
        return;
    raster_quad_clipped_colour[int(*k)](target(*k, dst, light), light, pitch, unlit, lit, vertices, count, clip);
}

void raster_span_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t, const bitmap_data& bitmap,
                          std::int32_t mode, std::uint8_t opacity, const std::uint32_t* unlit, const std::uint32_t* lit,
                          std::int32_t source_pitch, point start, point step, std::uint32_t count)
{
    const auto k = raster_bitmap_variant(mode, opacity, unlit, lit, bitmap);
    if (!k)
        return;
    // dst already points at the first pixel of the run, so no pitch is needed. start holds (u, v)
    // and step holds (du, dv): from u = 0 with a step of 0x8000, each texel serves two pixels.
    raster_span_bitmap[int(*k)](target(*k, dst, light), light, unlit, lit, source_pitch, bitmap_box(bitmap), start.x,
                                start.y, step.x, step.y, count);
}

void raster_span_colour_dispatch(std::uint32_t* dst, std::uint32_t* light, std::int32_t, std::int32_t mode,
                                 std::uint32_t unlit, std::uint32_t lit, std::uint32_t count)
{
    const auto k = select_colour_variant(mode, unlit, lit);
    if (!k)
        return;
    raster_span_colour[int(*k)](target(*k, dst, light), light, unlit, lit, count);
}

void raster_rect(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                 const draw_state& st, const rect& area)
{
    // The size is tested before the sources are prepared, so an empty area never reaches the
    // variant cache.
    const point size{area.x1 - area.x0, area.y1 - area.y0};
    if (size.x <= 0 || size.y <= 0)
        return;
    if (bitmap) {
        if (!drawable(bitmap))
            return;
        // A one-to-one draw has no texture coordinates, so the source corner goes into the
        // pointers. For area (3, 2) to (7, 5) in a bitmap 10 wide, both sources start 2 * 10 + 3 =
        // 23 texels after the origin and the size is 4 by 3.
        const sources s = prepare(*bitmap, st, area.x0, area.y0);
        raster_rect_bitmap_dispatch(dst, light, pitch, *bitmap, std::int32_t(st.blend_mode), st.opacity, s.unlit, s.lit,
                                    bitmap->width(), size);
    } else {
        const auto [unlit, lit] = colours(st);
        raster_rect_colour_dispatch(dst, light, pitch, std::int32_t(st.blend_mode), unlit, lit, size);
    }
}

namespace {

void mapped_rect(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                 const draw_state& st, const quad& mapping, const rect* clip)
{
    if (bitmap) {
        if (!drawable(bitmap))
            return;
        // The pointers stay at texel (0, 0) because the mapping's coordinates count from the
        // bitmap's corner; an offset here would be applied twice.
        const sources s = prepare(*bitmap, st, 0, 0);
        raster_mapped_rect_bitmap_dispatch(dst, light, pitch, *bitmap, std::int32_t(st.blend_mode), st.opacity, s.unlit,
                                           s.lit, bitmap->width(), mapping, clip);
    } else {
        const auto [unlit, lit] = colours(st);
        raster_mapped_rect_colour_dispatch(dst, light, pitch, std::int32_t(st.blend_mode), unlit, lit, mapping, clip);
    }
}

} // namespace

void raster_mapped_rect(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                        const draw_state& st, const quad& mapping)
{
    mapped_rect(dst, light, pitch, bitmap, st, mapping, nullptr);
}

void raster_mapped_rect_clipped(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                                const draw_state& st, const quad& mapping, const rect& clip)
{
    // An empty clip has to stop here. It cannot be passed on as null, which would draw the whole
    // mapping.
    if (!clip.empty())
        mapped_rect(dst, light, pitch, bitmap, st, mapping, &clip);
}

void raster_quad(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                 const draw_state& st, const vertex* vertices, std::int32_t count)
{
    if (bitmap) {
        if (!drawable(bitmap))
            return;
        const sources s = prepare(*bitmap, st, 0, 0);
        // A count below 1 is caught only in the dispatcher, after the sources have been prepared.
        raster_quad_bitmap_dispatch(dst, light, pitch, *bitmap, std::int32_t(st.blend_mode), st.opacity, s.unlit, s.lit,
                                    bitmap->width(), vertices, count);
    } else {
        const auto [unlit, lit] = colours(st);
        raster_quad_colour_dispatch(dst, light, pitch, std::int32_t(st.blend_mode), unlit, lit, vertices, count);
    }
}

void raster_quad_clipped(std::uint32_t* dst, std::uint32_t* light, std::int32_t pitch, const bitmap_data* bitmap,
                         const draw_state& st, const vertex* vertices, std::int32_t count, const rect& clip)
{
    if (bitmap) {
        if (!drawable(bitmap))
            return;
        const sources s = prepare(*bitmap, st, 0, 0);
        raster_quad_clipped_bitmap_dispatch(dst, light, pitch, *bitmap, std::int32_t(st.blend_mode), st.opacity,
                                            s.unlit, s.lit, bitmap->width(), vertices, count, clip);
    } else {
        // When both transforms give white the same result the colours are equal, and
        // select_colour_variant then picks a one-source kernel that does not read the light
        // buffer.
        const auto [unlit, lit] = colours(st);
        raster_quad_clipped_colour_dispatch(dst, light, pitch, std::int32_t(st.blend_mode), unlit, lit, vertices, count,
                                            clip);
    }
}

} // namespace corvane::mirrorpane
