#pragma once

// The geometry walks of the mapped-rectangle, quad and clipped-quad
// families, written once and handed the span operation of each variant.
// Internal to the rasteriser.

#include <algorithm>
#include <cstdint>

#include "mirrorpane/geometry.hpp"
#include "mirrorpane/raster/row_ops.hpp"

namespace corvane::mirrorpane::raster_detail {

// One span of a walk: row, first column, pixel count (≥ 1), texture start
// and step per pixel (16.16).
struct span_job {
    std::int32_t row, column, count;
    std::int32_t u, v, du, dv;
};

// Covers the rectangle of a 16.16 mapping (V0 top-left, V1 top-right, V2
// bottom-left, V3 bottom-right) row by row. Rows whose span is empty are
// skipped. A clip rectangle (or null) keeps rows and columns inside it; the
// pixels left are those of the unclipped walk, texels included.
template <class Span> void walk_mapped_rect(const vertex* m, const rect* clip, Span&& span)
{
    const std::int32_t top = m[0].y >> 16;
    const std::int32_t rows = (m[2].y >> 16) - top;
    if (rows <= 0)
        return;
    const auto step = [&](const vertex& a, const vertex& b) {
        return vertex{floor_div(wrap_sub(b.x, a.x), rows), floor_div(wrap_sub(b.y, a.y), rows),
                      floor_div(wrap_sub(b.u, a.u), rows), floor_div(wrap_sub(b.v, a.v), rows)};
    };
    const vertex ls = step(m[0], m[2]), rs = step(m[1], m[3]);
    vertex l = m[0], r = m[1];
    l.u = wrap_add(l.u, ls.u >> 1);
    l.v = wrap_add(l.v, ls.v >> 1);
    r.u = wrap_add(r.u, rs.u >> 1);
    r.v = wrap_add(r.v, rs.v >> 1);
    const auto advance = [](vertex& p, const vertex& s, std::int32_t k) {
        p.x = wrap_add(p.x, wrap_mul(s.x, k));
        p.y = wrap_add(p.y, wrap_mul(s.y, k));
        p.u = wrap_add(p.u, wrap_mul(s.u, k));
        p.v = wrap_add(p.v, wrap_mul(s.v, k));
    };
    std::int64_t first = 0, last = rows;
    if (clip) {
        first = std::max<std::int64_t>(0, std::int64_t(clip->y0) - top);
        last = std::min<std::int64_t>(rows, std::int64_t(clip->y1) - top);
        if (first >= last)
            return;
        advance(l, ls, std::int32_t(first));
        advance(r, rs, std::int32_t(first));
    }
    for (std::int64_t i = first; i < last; ++i) {
        const std::int32_t c = l.x >> 16;
        const std::int32_t n = (r.x >> 16) - c;
        if (n > 0) {
            span_job job{std::int32_t(top + i),           c, n, l.u, l.v, floor_div(wrap_sub(r.u, l.u), n),
                         floor_div(wrap_sub(r.v, l.v), n)};
            bool draw = true;
            if (clip) {
                std::int64_t col = c, w = n;
                if (col < clip->x0) {
                    const std::int64_t skip = clip->x0 - col;
                    w -= skip;
                    col = clip->x0;
                    if (w > 0) {
                        job.u = wrap_add(job.u, wrap_mul(job.du, std::int32_t(skip)));
                        job.v = wrap_add(job.v, wrap_mul(job.dv, std::int32_t(skip)));
                    }
                }
                w = std::min<std::int64_t>(w, std::int64_t(clip->x1) - col);
                draw = w > 0;
                job.column = std::int32_t(col);
                job.count = std::int32_t(w);
            }
            if (draw)
                span(job);
        }
        advance(l, ls, 1);
        advance(r, rs, 1);
    }
}

// Scan-converts a polygon of count vertices from its top vertex down along
// the backward and the forward chain, one span per row from the smaller to
// the larger chain x. With a clip rectangle the walk starts no higher than
// its top, aligns every edge to the current row at set-up, stops at its
// bottom and cuts every span to its columns, moving the texture start along
// by whole steps.
template <bool Clipped, class Span> void walk_quad(const vertex* vs, std::int32_t count, const rect* clip, Span&& span)
{
    if (count < 1)
        return;
    struct edge {
        std::int32_t index, end_row;
        vertex pos, step;
    };
    std::int32_t top = 0;
    for (std::int32_t i = 1; i < count; ++i)
        if (vs[i].y < vs[top].y)
            top = i;
    std::int32_t row = vs[top].y >> 16;
    std::int64_t cx0 = 0, cx1 = 0, cy1 = 0;
    if constexpr (Clipped) {
        cx0 = clip->x0;
        cx1 = clip->x1;
        cy1 = clip->y1;
        row = std::max<std::int32_t>(row, clip->y0);
    }
    edge back{top, vs[top].y >> 16, {}, {}}, fwd = back;
    bool first_pass = true;

    const auto set_up = [&](edge& e, std::int32_t next) {
        const vertex& a = vs[e.index];
        const vertex& b = vs[next];
        e.index = next;
        const std::int32_t ra = a.y >> 16, rb = b.y >> 16;
        e.end_row = rb;
        if (ra == rb)
            return;
        const std::int32_t r = rb - ra;
        e.step = vertex{floor_div(wrap_sub(b.x, a.x), r), floor_div(wrap_sub(b.y, a.y), r),
                        floor_div(wrap_sub(b.u, a.u), r), floor_div(wrap_sub(b.v, a.v), r)};
        e.pos = vertex{wrap_add(a.x, e.step.x >> 1), wrap_add(a.y, e.step.y >> 1), wrap_add(a.u, e.step.u >> 1),
                       wrap_add(a.v, e.step.v >> 1)};
        if constexpr (Clipped) {
            if (ra < row) {
                const std::int32_t k = std::int32_t(std::uint32_t(row) - std::uint32_t(ra));
                e.pos.x = wrap_add(e.pos.x, wrap_mul(e.step.x, k));
                e.pos.y = wrap_add(e.pos.y, wrap_mul(e.step.y, k));
                e.pos.u = wrap_add(e.pos.u, wrap_mul(e.step.u, k));
                e.pos.v = wrap_add(e.pos.v, wrap_mul(e.step.v, k));
            }
        }
    };
    // False when the chains have met and the walk is over.
    const auto may_set_up = [&] {
        if (back.index != fwd.index)
            return true;
        if (!first_pass)
            return false;
        first_pass = false;
        return true;
    };

    for (;;) {
        while (row >= back.end_row) {
            if (!may_set_up())
                return;
            set_up(back, back.index == 0 ? count - 1 : back.index - 1);
        }
        while (row >= fwd.end_row) {
            if (!may_set_up())
                return;
            set_up(fwd, fwd.index == count - 1 ? 0 : fwd.index + 1);
        }
        std::int64_t rows = std::int64_t(std::min(back.end_row, fwd.end_row)) - row;
        if constexpr (Clipped) {
            rows = std::min(rows, cy1 - row);
            if (rows <= 0)
                return;
        }
        for (; rows > 0; --rows, ++row) {
            const bool back_left = back.pos.x < fwd.pos.x;
            const vertex& l = back_left ? back.pos : fwd.pos;
            const vertex& r = back_left ? fwd.pos : back.pos;
            const std::int32_t c = l.x >> 16;
            const std::int32_t n = (r.x >> 16) - c;
            if (n > 0) {
                span_job job{row, c, n, l.u, l.v, trunc_div(wrap_sub(r.u, l.u), n), trunc_div(wrap_sub(r.v, l.v), n)};
                bool draw = true;
                if constexpr (Clipped) {
                    std::int64_t col = c, w = n;
                    if (col < cx0) {
                        const std::int64_t skip = cx0 - col;
                        w -= skip;
                        col = cx0;
                        if (w > 0) {
                            job.u = wrap_add(job.u, wrap_mul(job.du, std::int32_t(skip)));
                            job.v = wrap_add(job.v, wrap_mul(job.dv, std::int32_t(skip)));
                        }
                    }
                    w = std::min(w, cx1 - col);
                    draw = w > 0;
                    job.column = std::int32_t(col);
                    job.count = std::int32_t(w);
                }
                if (draw)
                    span(job);
            }
            for (edge* e : {&back, &fwd}) {
                e->pos.x = wrap_add(e->pos.x, e->step.x);
                e->pos.y = wrap_add(e->pos.y, e->step.y);
                e->pos.u = wrap_add(e->pos.u, e->step.u);
                e->pos.v = wrap_add(e->pos.v, e->step.v);
            }
        }
    }
}

} // namespace corvane::mirrorpane::raster_detail
