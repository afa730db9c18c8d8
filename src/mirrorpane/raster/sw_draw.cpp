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
        const std::ptrdiff_t at = std::ptrdiff_t(d.y0) * stride + d.x0;
        raster_rect(pixels + at, light + at, stride, &source, st, s);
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

} // namespace corvane::mirrorpane
