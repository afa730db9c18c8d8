#include "mirrorpane/raster/sw_draw.hpp"

#include <algorithm>
#include <utility>

#include "mirrorpane/raster/raster.hpp"

namespace corvane::mirrorpane {

void sw_fill_rect(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, std::uint32_t colour, const rect& r,
                  const draw_state& st)
{
    if (r.empty())
        return;
    draw_state fill = st;
    const colour_transform tint(colour, 0, 0);
    for (int k = 0; k < 2; ++k)
        fill.colour_transform(k) = colour_transform::compose(tint, st.colour_transform(k));
    const std::ptrdiff_t at = std::ptrdiff_t(r.y0) * stride + r.x0;
    raster_rect(pixels + at, light + at, stride, nullptr, fill, rect{0, 0, r.width(), r.height()});
}

void sw_draw_bitmap(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, const bitmap_data& source,
                    const rect& d, const rect& s, const draw_state& st)
{
    if (d.empty() || s.empty() || source.width() <= 0 || source.height() <= 0)
        return;
    if (!st.flip_x && !st.flip_y && !st.swap && d.width() == s.width() && d.height() == s.height()) {
        // The source rectangle is cut to the bitmap, and the destination alike
        // (the mapped path clamps its samples instead): nothing outside the
        // bitmap is read, and what lies inside is drawn where it was.
        const auto cut = [](std::int64_t s0, std::int64_t s1, std::int64_t limit) {
            return std::pair<std::int64_t, std::int64_t>(std::max<std::int64_t>(0, -s0),
                                                         std::min<std::int64_t>(s1, limit) - s0);
        };
        const auto [skip_x, end_x] = cut(s.x0, s.x1, source.width());
        const auto [skip_y, end_y] = cut(s.y0, s.y1, source.height());
        if (skip_x >= end_x || skip_y >= end_y)
            return;
        const rect ss{int(s.x0 + skip_x), int(s.y0 + skip_y), int(s.x0 + end_x), int(s.y0 + end_y)};
        const std::ptrdiff_t at = (std::ptrdiff_t(d.y0) + skip_y) * stride + d.x0 + skip_x;
        raster_rect(pixels + at, light + at, stride, &source, st, ss);
        return;
    }
    quad mapping = rect_mapping(d, s, st.flip_x, st.flip_y, st.swap);
    std::swap(mapping[2], mapping[3]); // top-left, top-right, bottom-left, bottom-right
    raster_mapped_rect(pixels, light, stride, &source, st, mapping);
}

void sw_draw_quad(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, point size,
                  const bitmap_data* source, const draw_state& st, const quad& q)
{
    sw_draw_quad_clipped(pixels, light, stride, size, source, st, q, rect{0, 0, size.x, size.y});
}

void sw_draw_quad_clipped(std::uint32_t* pixels, std::uint32_t* light, std::int32_t stride, point size,
                          const bitmap_data* source, const draw_state& st, const quad& q, const rect& clip)
{
    // Every quad goes through the clipped walk, held inside the target; for a
    // convex quad that writes the pixels of the unclipped walk.
    const rect inside{std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, size.x), std::min(clip.y1, size.y)};
    if (inside.empty())
        return;
    raster_quad_clipped(pixels, light, stride, source, st, q.data(), 4, inside);
}

namespace {

rect intersection(const rect& a, const rect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

} // namespace

void sw_fill_rect(const sw_target& t, std::uint32_t colour, const rect& r, const draw_state& st)
{
    sw_fill_rect(t.pixels, t.light, t.stride, colour, intersection(r, {0, 0, t.size.x, t.size.y}), st);
}

void sw_draw_bitmap(const sw_target& t, const bitmap_data& source, const rect& d, const rect& s, const draw_state& st)
{
    if (d.empty() || s.empty() || source.width() <= 0 || source.height() <= 0)
        return;
    const rect bounds{0, 0, t.size.x, t.size.y};
    const auto extent = [](int a, int b) { return std::int64_t(b) - a; };
    if (!st.flip_x && !st.flip_y && !st.swap && extent(d.x0, d.x1) == extent(s.x0, s.x1) &&
        extent(d.y0, d.y1) == extent(s.y0, s.y1)) {
        // One to one: cut both rectangles alike, in 64 bits.
        const auto cut = [](std::int64_t d0, std::int64_t d1, std::int64_t s0, std::int64_t limit,
                            std::int64_t texel_limit) {
            const std::int64_t skip = std::max({std::int64_t(0), -d0, -s0});
            const std::int64_t end = std::min({d1 - d0, limit - d0, texel_limit - s0});
            return std::pair<std::int64_t, std::int64_t>(skip, end);
        };
        const auto [skip_x, end_x] = cut(d.x0, d.x1, s.x0, t.size.x, source.width());
        const auto [skip_y, end_y] = cut(d.y0, d.y1, s.y0, t.size.y, source.height());
        if (skip_x >= end_x || skip_y >= end_y)
            return;
        const rect dd{int(d.x0 + skip_x), int(d.y0 + skip_y), int(d.x0 + end_x), int(d.y0 + end_y)};
        const rect ss{int(s.x0 + skip_x), int(s.y0 + skip_y), int(s.x0 + end_x), int(s.y0 + end_y)};
        sw_draw_bitmap(t.pixels, t.light, t.stride, source, dd, ss, st);
        return;
    }
    // The mapped path clamps every sample into the source rectangle it spans,
    // and that into the bitmap; only the destination needs cutting, which the
    // clipped walk does exactly (and safely, whatever the 16.16 range).
    const rect keep = intersection(d, bounds);
    if (keep.empty())
        return;
    quad mapping = rect_mapping(d, s, st.flip_x, st.flip_y, st.swap);
    std::swap(mapping[2], mapping[3]); // top-left, top-right, bottom-left, bottom-right
    raster_mapped_rect_clipped(t.pixels, t.light, t.stride, &source, st, mapping, keep);
}

void sw_draw_quad(const sw_target& t, const bitmap_data* source, const draw_state& st, const quad& q)
{
    sw_draw_quad(t.pixels, t.light, t.stride, t.size, source, st, q);
}

void sw_draw_quad_clipped(const sw_target& t, const bitmap_data* source, const draw_state& st, const quad& q,
                          const rect& clip)
{
    sw_draw_quad_clipped(t.pixels, t.light, t.stride, t.size, source, st, q, clip);
}

} // namespace corvane::mirrorpane
