#pragma once
// The drawing context through which the game, the interface and the fonts
// draw: a render target, a draw state, and a coordinate system in floating
// point (origin, scale, quarter turns and mirrors) with a clip rectangle in
// that system. A plain value: copy it, change the copy, draw through it.
//
// A local point (x, y) maps to the target point ((x + origin_x) × scale_x,
// (y + origin_y) × scale_y), or with the state's swap to ((y + origin_y) ×
// scale_y, (x + origin_x) × scale_x).

#include "mirrorpane/colour_transform.hpp"
#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/geometry.hpp"
#include "mirrorpane/render_target.hpp"

#include <boost/rational.hpp>

#include <array>
#include <cstdint>

namespace corvane::mirrorpane {

class bitmap;

// A point and a rectangle in floating point (local or target coordinates).
struct point_f {
    float x = 0;
    float y = 0;
    friend bool operator==(const point_f&, const point_f&) = default;
};
struct rect_f {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    friend bool operator==(const rect_f&, const rect_f&) = default;
};

// Exact coordinates for map_rect and clip.
using rational = boost::rational<int>;
struct rational_point {
    rational x, y;
};
struct rational_rect {
    rational x0, y0, x1, y1;
    friend bool operator==(const rational_rect&, const rational_rect&) = default;
};

// A quad vertex in floating point: position in local coordinates, texture
// coordinate in bitmap pixels.
struct vertex_f {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
};

// Each coordinate rounded to nearest, halves away from zero (Boost.Math
// iround: boost::math::rounding_error when it does not fit an int).
rect round_rect(const rect_f& r);

class render_context {
public:
    // Construction
    // Over the null target: draws nothing; origin, scale and clip all 0.
    render_context();
    // Over a target: origin (0, 0), scale (1, 1), clip (0, 0) to its size.
    explicit render_context(render_target& target);

    // Coordinate system (each changes only this context)
    // The origin moves by (dx, dy); the clip, in local coordinates, by minus that.
    void translate(int dx, int dy);
    void translate(point d);
    void translate(const rational_point& d);
    void translate(point_f d);
    // Local units become r times as large.
    void scale(const rational& r);
    void scale(const rational& rx, const rational& ry);
    // Mirrors the x (y) axis and toggles the state's flip_x (flip_y).
    void flip_x();
    void flip_y();
    // Flag 2: a half turn; flag 1: a quarter turn (toggles swap and flip_y;
    // local (x, y) goes to target (-y, x)). Both: the half turn first.
    void rotate(int turns);
    // Intersects the clip with a rectangle in local coordinates.
    void clip(int x0, int y0, int x1, int y1);
    void clip(const rect& r);
    void clip(point p0, point p1);
    void clip(const rational_rect& r);
    // Makes the content rectangle, in new local coordinates, cover the area
    // rectangle of the current ones, and clips to the content. An empty
    // content with an area of another size raises boost::bad_rational.
    void map_rect(const rational_rect& area, const rational_rect& content);
    void map_rect(const rect& area, const rect& content);

    // Draw state
    // Each transform k becomes compose(t, transform k).
    void apply_colour_transform(const colour_transform& t);
    void apply_colour_transforms(const colour_transform& t0, const colour_transform& t1);
    // Transform 0 becomes a copy of transform 1.
    void copy_lit_transform();
    // opacity = a × opacity / 255.
    void multiply_opacity(int a);

    // Queries
    render_target& target() const { return *target_; }
    draw_state& state() { return state_; }
    const draw_state& state() const { return state_; }
    point_f origin() const { return {origin_x_, origin_y_}; }
    point_f scale_factors() const { return {scale_x_, scale_y_}; }
    rect_f clip_f() const { return {clip_x0_, clip_y0_, clip_x1_, clip_y1_}; }
    // The clip, each coordinate rounded (round_rect).
    rect clip_rect() const;
    int clip_rect_x0() const { return clip_rect().x0; }
    int clip_rect_y0() const { return clip_rect().y0; }
    int clip_rect_x1() const { return clip_rect().x1; }
    int clip_rect_y1() const { return clip_rect().y1; }
    // A local rectangle in target coordinates, each range ordered low to high.
    rect_f to_target(const rect_f& r) const;
    point_f to_target_point(point_f p) const;
    // A 16.16 point: its integer part mapped, back in 16.16 (rounded).
    point to_target_fixed(point p) const;

    // Drawing (each with its own blend mode; the state's is not used)
    // The bitmap with its origin at the local point (0, 0), or at position.
    void draw(bitmap& b, blend_mode mode = blend_mode::normal) const;
    void draw(bitmap& b, point position, blend_mode mode = blend_mode::normal) const;
    // The bitmap with its top-left pixel at the local point (0, 0).
    void draw_at_origin(bitmap& b, blend_mode mode = blend_mode::normal) const;
    // Fills the clip with a 0xTTRRGGBB colour.
    void fill(std::uint32_t colour, blend_mode mode = blend_mode::normal) const;
    // A quad (triangle fan) in local coordinates, textured or flat, clipped.
    void draw_quad(const std::array<vertex_f, 4>& vertices, bitmap* texture,
                   blend_mode mode = blend_mode::normal) const;
    // The same with 16.16 positions; texture coordinates pass unchanged.
    void draw_quad(const quad& vertices, bitmap* texture, blend_mode mode = blend_mode::normal) const;
    // Reflects the part of the clip above the local line y into the band below it.
    void render_reflection(int y) const;
    // Makes the target's light map dark.
    void clear_light_map() const;

private:
    void draw_quad_mapped(const quad& mapped, bitmap* texture, blend_mode mode) const;

    render_target* target_;
    draw_state state_;
    float origin_x_ = 0;
    float origin_y_ = 0;
    float scale_x_ = 0;
    float scale_y_ = 0;
    float clip_x0_ = 0;
    float clip_y0_ = 0;
    float clip_x1_ = 0;
    float clip_y1_ = 0;
};

// Line and frame helpers, all in blend mode 0.
// Narrows the context's own clip to r and fills it.
void fill_rect(render_context& context, const rect& r, std::uint32_t colour);
// One pixel high from p, length pixels long (on a copy of the context).
void draw_hline(const render_context& context, point p, int length, std::uint32_t colour);
// One pixel wide from p, length pixels long.
void draw_vline(const render_context& context, point p, int length, std::uint32_t colour);
// The border of r, each pixel once; r is filled when 2 or less wide or high.
void draw_frame(const render_context& context, const rect& r, std::uint32_t colour);

} // namespace corvane::mirrorpane
