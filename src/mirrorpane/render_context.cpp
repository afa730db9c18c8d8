/*
 * Turns local drawing requests into calls on a render target in its own pixels. Coordinate calls
 * rewrite origin, scale and clip together, so the clip keeps its target area while its numbers
 * change to the new local units. Mirrors and turns also toggle flags in the draw state, because
 * target rectangles are sent ordered and no longer show orientation. Each coordinate call works in
 * the units left by the one before, so their order matters.
 */
#include "mirrorpane/render_context.hpp"

#include "core/log.hpp"
#include "mirrorpane/bitmap.hpp"

#include <boost/math/special_functions/round.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace corvane::mirrorpane {

namespace {

float to_float(const rational& r) { return float(r.numerator()) / float(r.denominator()); }

int round_to_int(float v) { return boost::math::iround(v); }

// A 16.16 value of a float (rounded, halves away from zero).
int to_fixed(float v) { return to_fixed_rect(v, 0, 0, 0)[0]; }

// Works on a copy, so the const drawing methods can send their own mode and leave the context's
// state alone.
draw_state with_mode(const draw_state& st, blend_mode mode)
{
    draw_state copy = st;
    copy.blend_mode = mode;
    return copy;
}

} // namespace

rect round_rect(const rect_f& r)
{
    return {round_to_int(r.x0), round_to_int(r.y0), round_to_int(r.x1), round_to_int(r.y1)};
}

render_context::render_context() : target_(&null_target) {}

// Keeps only a pointer, so the target must outlive this context and its copies. The size is read
// once, here.
render_context::render_context(render_target& target) : target_(&target), scale_x_(1), scale_y_(1)
{
    const point size = target.size();
    clip_x1_ = float(std::uint32_t(size.x));
    clip_y1_ = float(std::uint32_t(size.y));
}

// The clip moves the opposite way to stay on the same target pixels: at scale 1, clip 0 to 640
// moved by 100 becomes -100 to 540 with origin 100.
void render_context::translate(point_f d)
{
    origin_x_ += d.x;
    origin_y_ += d.y;
    clip_x0_ -= d.x;
    clip_x1_ -= d.x;
    clip_y0_ -= d.y;
    clip_y1_ -= d.y;
}

void render_context::translate(int dx, int dy) { translate(point_f{float(dx), float(dy)}); }

void render_context::translate(point d) { translate(d.x, d.y); }

void render_context::translate(const rational_point& d) { translate(point_f{to_float(d.x), to_float(d.y)}); }

void render_context::scale(const rational& r) { scale(r, r); }

// (x + o / f) × (s × f) equals (x × f + o) × s, so the local zero point stays in place. Factor 2
// turns clip 0 to 640 into 0 to 320. The factors are divisors and must not be zero.
void render_context::scale(const rational& rx, const rational& ry)
{
    const float fx = to_float(rx), fy = to_float(ry);
    scale_x_ *= fx;
    scale_y_ *= fy;
    origin_x_ /= fx;
    origin_y_ /= fy;
    clip_x0_ /= fx;
    clip_x1_ /= fx;
    clip_y0_ /= fy;
    clip_y1_ /= fy;
}

// Negating origin and scale puts new x where old -x was. The clip's ends also change places, so x0
// stays the lower: 0 to 640 becomes -640 to 0.
void render_context::flip_x()
{
    state_.flip_x = !state_.flip_x;
    origin_x_ = -origin_x_;
    scale_x_ = -scale_x_;
    const float x0 = clip_x0_;
    clip_x0_ = -clip_x1_;
    clip_x1_ = -x0;
}

void render_context::flip_y()
{
    state_.flip_y = !state_.flip_y;
    origin_y_ = -origin_y_;
    scale_y_ = -scale_y_;
    const float y0 = clip_y0_;
    clip_y0_ = -clip_y1_;
    clip_y1_ = -y0;
}

void render_context::rotate(int turns)
{
    if (turns & 2) {
        state_.flip_x = !state_.flip_x;
        state_.flip_y = !state_.flip_y;
        origin_x_ = -origin_x_;
        origin_y_ = -origin_y_;
        scale_x_ = -scale_x_;
        scale_y_ = -scale_y_;
        const rect_f c = clip_f();
        clip_x0_ = -c.x1;
        clip_y0_ = -c.y1;
        clip_x1_ = -c.x0;
        clip_y1_ = -c.y0;
    }
    if (turns & 1) {
        state_.swap = !state_.swap;
        state_.flip_y = !state_.flip_y;
        const float ox = origin_x_, sx = scale_x_;
        origin_x_ = origin_y_;
        origin_y_ = -ox;
        scale_x_ = scale_y_;
        scale_y_ = -sx;
        // New x runs along old y and new y along old -x, so a clip of (0, 0, 640, 480) becomes (0,
        // -640, 480, 0).
        const rect_f c = clip_f();
        clip_x0_ = c.y0;
        clip_y0_ = -c.x1;
        clip_x1_ = c.y1;
        clip_y1_ = -c.x0;
    }
}

// Can only narrow. A rectangle that misses the clip leaves x0 above x1, which draw_at_origin and
// fill skip.
void render_context::clip(int x0, int y0, int x1, int y1)
{
    clip_x0_ = std::max(clip_x0_, float(x0));
    clip_y0_ = std::max(clip_y0_, float(y0));
    clip_x1_ = std::min(clip_x1_, float(x1));
    clip_y1_ = std::min(clip_y1_, float(y1));
}

void render_context::clip(const rect& r) { clip(r.x0, r.y0, r.x1, r.y1); }

void render_context::clip(point p0, point p1) { clip(p0.x, p0.y, p1.x, p1.y); }

void render_context::clip(const rational_rect& r)
{
    clip_x0_ = std::max(clip_x0_, to_float(r.x0));
    clip_y0_ = std::max(clip_y0_, to_float(r.y0));
    clip_x1_ = std::min(clip_x1_, to_float(r.x1));
    clip_y1_ = std::min(clip_y1_, to_float(r.y1));
}

void render_context::map_rect(const rational_rect& a, const rational_rect& b)
{
    if (a == b) {
        clip(a);
        return;
    }
    const rational wa = a.x1 - a.x0, ha = a.y1 - a.y0, wb = b.x1 - b.x0, hb = b.y1 - b.y0;
    // Equal sizes need no ratio, which also keeps an empty content of the same size away from the
    // division.
    if (wa == wb && ha == hb) {
        translate(point_f{to_float(a.x0 - b.x0), to_float(a.y0 - b.y0)});
        clip(b);
        return;
    }
    // Both ratios are formed before anything changes, so a bad_rational leaves the context as it
    // was. The translation is in old units and must come before the scale: area (100, 50, 300,
    // 150) and content (10, 10, 110, 60) give ratio 2 and offset (80, 30). From an untouched
    // context that ends as origin (40, 15), and (10 + 40) × 2 is 100.
    const rational rx = wa / wb, ry = ha / hb;
    translate(point_f{to_float(a.x0 - b.x0 * rx), to_float(a.y0 - b.y0 * ry)});
    scale(rx, ry);
    clip(b);
}

void render_context::map_rect(const rect& area, const rect& content)
{
    map_rect(rational_rect{area.x0, area.y0, area.x1, area.y1},
             rational_rect{content.x0, content.y0, content.x1, content.y1});
}

void render_context::apply_colour_transform(const colour_transform& t) { apply_colour_transforms(t, t); }

void render_context::apply_colour_transforms(const colour_transform& t0, const colour_transform& t1)
{
    state_.colour_transform(0) = colour_transform::compose(t0, state_.colour_transform(0));
    state_.colour_transform(1) = colour_transform::compose(t1, state_.colour_transform(1));
}

void render_context::copy_lit_transform() { state_.colour_transform(0) = state_.colour_transform(1); }

// a is held to 0 to 255 and the division truncates, so opacity never rises: 128 on 128 gives 64,
// and 300 counts as 255.
void render_context::multiply_opacity(int a)
{
    state_.opacity = std::uint8_t(std::clamp(a, 0, 255) * int(state_.opacity) / 255);
}

rect render_context::clip_rect() const { return round_rect(clip_f()); }

rect_f render_context::to_target(const rect_f& r) const
{
    const float x0 = (r.x0 + origin_x_) * scale_x_, x1 = (r.x1 + origin_x_) * scale_x_;
    const float y0 = (r.y0 + origin_y_) * scale_y_, y1 = (r.y1 + origin_y_) * scale_y_;
    // Goes by the sign of the scale, not by the values, so a reversed (empty) range stays
    // reversed. After flip_x on a target 640 wide, -640 to 0 maps to 640 and 0 and comes back as 0
    // to 640.
    const auto ordered = [](float a, float b, float s) { return s >= 0 ? std::pair(a, b) : std::pair(b, a); };
    const auto [xa, xb] = ordered(x0, x1, scale_x_);
    const auto [ya, yb] = ordered(y0, y1, scale_y_);
    if (state_.swap)
        return {ya, xa, yb, xb};
    return {xa, ya, xb, yb};
}

point_f render_context::to_target_point(point_f p) const
{
    const float x = (p.x + origin_x_) * scale_x_, y = (p.y + origin_y_) * scale_y_;
    return state_.swap ? point_f{y, x} : point_f{x, y};
}

// The fraction is dropped before mapping: 1.5 (0x18000) under scale 2 gives 2.0, not 3.0. A result
// of 32768 or more does not fit and raises rounding_error.
point render_context::to_target_fixed(point p) const
{
    const point_f t = to_target_point({float(floor_div(p.x, 65536)), float(floor_div(p.y, 65536))});
    return {round_to_int(t.x * 65536.0f), round_to_int(t.y * 65536.0f)};
}

void render_context::draw(bitmap& b, blend_mode mode) const
{
    render_context at = *this;
    const point o = b.origin();
    at.translate(point_f{-float(o.x), -float(o.y)});
    at.draw_at_origin(b, mode);
}

void render_context::draw(bitmap& b, point position, blend_mode mode) const
{
    render_context at = *this;
    const point o = b.origin();
    at.translate(point_f{float(position.x) - float(o.x), float(position.y) - float(o.y)});
    at.draw_at_origin(b, mode);
}

// One local unit is one bitmap pixel here, so the visible part is the source and, once mapped, the
// destination: clip 10 to 40 under scale 2 and origin 0 gives source 10 to 40, destination 20 to
// 80.
void render_context::draw_at_origin(bitmap& b, blend_mode mode) const
{
    const float w = float(b.width()), h = float(b.height());
    const rect_f visible{std::max(0.0f, clip_x0_), std::max(0.0f, clip_y0_), std::min(w, clip_x1_),
                         std::min(h, clip_y1_)};
    if (visible.x0 >= visible.x1 || visible.y0 >= visible.y1)
        return;
    const rect destination = round_rect(to_target(visible));
    const rect source = round_rect(visible);
    target_->draw_bitmap(b, destination, source, with_mode(state_, mode));
}

void render_context::fill(std::uint32_t colour, blend_mode mode) const
{
    // Negated tests, so that a NaN edge also counts as empty.
    if (!(clip_x1_ - clip_x0_ > 0) || !(clip_y1_ - clip_y0_ > 0))
        return;
    target_->fill(colour, round_rect(to_target(clip_f())), with_mode(state_, mode));
}

void render_context::draw_quad(const std::array<vertex_f, 4>& vertices, bitmap* texture, blend_mode mode) const
{
    quad mapped;
    for (std::size_t i = 0; i < 4; ++i) {
        const point_f p = to_target_point({vertices[i].x, vertices[i].y});
        mapped[i] = {to_fixed(p.x), to_fixed(p.y), to_fixed(vertices[i].u), to_fixed(vertices[i].v)};
    }
    draw_quad_mapped(mapped, texture, mode);
}

void render_context::draw_quad(const quad& vertices, bitmap* texture, blend_mode mode) const
{
    quad mapped;
    for (std::size_t i = 0; i < 4; ++i) {
        const point p = to_target_fixed({vertices[i].x, vertices[i].y});
        mapped[i] = {p.x, p.y, vertices[i].u, vertices[i].v};
    }
    draw_quad_mapped(mapped, texture, mode);
}

void render_context::draw_quad_mapped(const quad& mapped, bitmap* texture, blend_mode mode) const
{
    const rect local = clip_rect();
    // Local edges are rounded before mapping, unlike in fill: an edge at 10.4 under scale 3 and
    // origin 0 cuts a quad at 30 but a fill at 31.
    const rect_f c = to_target(rect_f{float(local.x0), float(local.y0), float(local.x1), float(local.y1)});
    // Toward zero, held inside an int (a clip beyond it is no narrower).
    const auto truncate = [](float v) {
        if (!(v == v))
            return 0;
        // Limited as a double, because a float cannot hold INT_MAX exactly and the cast could
        // overflow.
        return int(std::clamp(double(std::trunc(v)), double(INT_MIN), double(INT_MAX)));
    };
    const rect clip{truncate(c.x0), truncate(c.y0), truncate(c.x1), truncate(c.y1)};
    target_->draw_quad_clipped(mapped, texture, with_mode(state_, mode), clip);
}

void render_context::render_reflection(int y) const
{
    // With swap the target row comes from the local x axis, so y is taken along that axis.
    const int line =
        state_.swap ? round_to_int((float(y) + origin_x_) * scale_x_) : round_to_int((float(y) + origin_y_) * scale_y_);
    rect r = round_rect(to_target(clip_f()));
    log(log_level::debug, "render_context::render_reflection(%s, %s)", r, line);
    const int top = r.y0;
    r.y0 = line;
    r.y1 = int(std::min<std::int64_t>(r.y1, 2 * std::int64_t(line) - top));
    log(log_level::debug, "render_context::render_reflection(%s, %s)", r, line);
    if (r.empty())
        return;
    target_->render_reflection(r, line);
}

void render_context::clear_light_map() const { target_->clear(clear_flags{clear_flags::light}); }

// The clip stays narrowed afterwards, so a second call on the same context fills only the overlap.
void fill_rect(render_context& context, const rect& r, std::uint32_t colour)
{
    context.clip(r);
    context.fill(colour, blend_mode::normal);
}

void draw_hline(const render_context& context, point p, int length, std::uint32_t colour)
{
    render_context line = context;
    line.clip(p.x, p.y, p.x + length, p.y + 1);
    line.fill(colour, blend_mode::normal);
}

void draw_vline(const render_context& context, point p, int length, std::uint32_t colour)
{
    render_context line = context;
    line.clip(p.x, p.y, p.x + 1, p.y + length);
    line.fill(colour, blend_mode::normal);
}

void draw_frame(const render_context& context, const rect& r, std::uint32_t colour)
{
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (w <= 2 || h <= 2) {
        render_context inside = context;
        fill_rect(inside, r, colour);
        return;
    }
    // Each line leaves one corner to another, so blending touches no pixel twice. For (0, 0, 10,
    // 6): top x 0 to 8, bottom x 1 to 9, left y 1 to 5, right y 0 to 4.
    draw_hline(context, {r.x0, r.y0}, w - 1, colour);
    draw_hline(context, {r.x0 + 1, r.y1 - 1}, w - 1, colour);
    draw_vline(context, {r.x0, r.y0 + 1}, h - 1, colour);
    draw_vline(context, {r.x1 - 1, r.y0}, h - 1, colour);
}

} // namespace corvane::mirrorpane
