/*
 * Paints a fixed test picture that takes the render context through its blend modes, tints, light
 * map, fills, quads, transforms and reflection. The source bitmaps are computed from formulas when
 * the assets are built, so no image files are needed. Each group of the body draws through copies
 * of the context, so its offsets, clips and tints end with it, while the pixels and the light map
 * are shared by the copies. The body begins by filling the background, so the reflection has to be
 * drawn after it or it would be painted over.
 */
#include "frame.hpp"

#include <array>
#include <cmath>

namespace corvane::test {

using namespace mirrorpane;

namespace {

// Each channel keeps its low 8 bits only, so 256 would become 0. The top byte stays 0, which is
// opaque.
std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return (r & 255) << 16 | (g & 255) << 8 | (b & 255); }

// A premultiplied pixel of alpha a (0..255) from straight colours.
std::uint32_t premultiplied(unsigned a, unsigned r, unsigned g, unsigned b)
{
    // The top byte stores transparency, hence 255 - a. For a = 128 a full channel becomes 255 *
    // 128 / 255 = 128 and the top byte 127.
    return (255 - a) << 24 | rgb(r * a / 255, g * a / 255, b * a / 255);
}

template <class F> bitmap make(int w, int h, F&& pixel)
{
    bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        unsigned int* row = b.row_for_write(y);
        for (int x = 0; x < w; ++x)
            row[x] = pixel(x, y);
    }
    return b;
}

// A context that draws in blend mode m with opacity o.
void draw_at(const render_context& c, bitmap& b, int x, int y, blend_mode m = blend_mode::normal)
{
    // Moving a copy keeps the offsets of successive calls from adding up. Opacity and tint are
    // those already set in `c`.
    render_context at = c;
    at.translate(x, y);
    at.draw_at_origin(b, m);
}

} // namespace

frame_assets::frame_assets()
    : tile(make(32, 32,
                [](int x, int y) {
                    const bool check = ((x / 8) + (y / 8)) % 2 == 0;
                    return rgb(x * 8, y * 8, check ? 200 : 60);
                })),
      sprite(make(24, 16,
                  [](int x, int y) {
                      const int dx = x - 12, dy = y - 8;
                      // An ellipse about (12, 8), reaching 11 pixels sideways (121) but only 5 up
                      // and down (4 * 25 = 100). Every seventh diagonal is cut out as well, so the
                      // sprite has transparent holes inside.
                      if (dx * dx + 4 * dy * dy > 130 || (x + y) % 7 == 0)
                          return 0xFF000000u;
                      return rgb(240, 40 + x * 8, 30 + y * 12);
                  })),
      glass(make(24, 24,
                 [](int x, int y) {
                     // Alpha runs from 20 to 20 + 23 * 9 + 23 = 250, so the remainder never wraps
                     // it.
                     const unsigned a = unsigned(20 + x * 9 + y * 1) % 256;
                     return premultiplied(a, 60 + y * 8, 220, 255 - x * 6);
                 })),
      arrow(make(16, 12,
                 [](int x, int y) {
                     // The yellow corner and the red wedge make the bitmap lopsided, so a flip or
                     // turn shows in the picture.
                     if (y < 4 && x < 4)
                         return rgb(255, 255, 0);
                     if (x > y + 3)
                         return rgb(255, 0, 0);
                     return rgb(0, 64 + x * 10, 255 - y * 16);
                 })),
      light(make(32, 32, [](int x, int y) {
          const int dx = x - 16, dy = y - 16;
          // Falls from 255 in the middle to 0 where the squared distance reaches 128: at 11 pixels
          // 255 - 242 = 13 is left, at 12 nothing.
          const int d = std::max(0, 255 - (dx * dx + dy * dy) * 2);
          return rgb(unsigned(d), unsigned(d * 3 / 4), unsigned(d / 2));
      }))
{}

void draw_frame_body(const render_context& context, frame_assets& a)
{
    render_context c = context;
    c.fill(0x00203040);

    // Bitmaps in every blend mode over tiles: 0-2 into the pixels, 3-6 into
    // the light map (invisible until the lit row below), 7 draws nothing.
    for (int m = 0; m < 8; ++m) {
        // The 32-pixel tiles stand 36 apart, from 4 to 288. The mode is cast from the loop number,
        // so the picture depends on the numeric order of the blend modes.
        const int x = 4 + m * 36;
        draw_at(c, a.tile, x, 4);
        draw_at(c, a.glass, x + 4, 8, blend_mode(m));
        draw_at(c, a.sprite, x + 6, 20, blend_mode(m));
    }

    // Opacity, tints and a luminance tint, normal and additive.
    {
        render_context faded = c;
        faded.multiply_opacity(128);
        draw_at(faded, a.sprite, 4, 44);
        draw_at(faded, a.glass, 30, 40);
        render_context tinted = c;
        tinted.apply_colour_transform(colour_transform(0x804020, 0x004080, 0x101000));
        draw_at(tinted, a.tile, 60, 40);
        draw_at(tinted, a.sprite, 96, 44, blend_mode::add);
        render_context grey = c;
        grey.apply_colour_transform(colour_transform(0, 0xFFFFFF, 0));
        draw_at(grey, a.arrow, 124, 46);
    }

    // The light map: light drawn with each light mode, then tiles drawn lit
    // (dark where no light is, as they are where the light is full).
    {
        render_context l = c;
        // Modes 3 to 6 in the first row left light behind, which would otherwise show in the lit
        // tiles.
        l.clear_light_map();
        // The lights overlap in pairs, so that adding and taking the maximum give different
        // results where they meet.
        draw_at(l, a.light, 4, 76, blend_mode::light_add);
        draw_at(l, a.light, 20, 84, blend_mode::light_add);
        draw_at(l, a.light, 60, 76, blend_mode::light_max);
        draw_at(l, a.light, 70, 80, blend_mode::light_max);
        draw_at(l, a.light, 110, 76, blend_mode::light_normal);
        draw_at(l, a.glass, 116, 82, blend_mode::light_normal);
        draw_at(l, a.light, 150, 76, blend_mode::light_add);
        draw_at(l, a.sprite, 154, 84, blend_mode::light_subtract);
        render_context fill_light = l;
        // A fill covers the whole clip, so the clip sets the box that receives light.
        fill_light.clip(190, 76, 220, 108);
        fill_light.fill(0x00406080, blend_mode::light_add);
        render_context lit = l;
        // With this transform zeroed the tiles show only through the light map. The seven tiles
        // side by side cover x from 0 to 224, past all the lights.
        lit.state().set_colour_transform(0, colour_transform::zero());
        for (int x = 0; x < 224; x += 32)
            draw_at(lit, a.tile, x, 76);
        render_context dusk = l;
        dusk.state().set_colour_transform(0, colour_transform(0x202040, 0, 0));
        draw_at(dusk, a.sprite, 8, 112, blend_mode::add);
        draw_at(dusk, a.tile, 40, 112, blend_mode::subtract);
        render_context lit_fill = l;
        lit_fill.state().set_colour_transform(0, colour_transform(0x400000, 0, 0));
        lit_fill.clip(72, 112, 104, 144);
        lit_fill.fill(0x00FFFFFF);
        // Leaves no light behind for whatever is drawn next.
        l.clear_light_map();
    }

    // Fills in the pixel modes, a translucent one and frames.
    {
        render_context f = c;
        fill_rect(f, {230, 40, 260, 70}, 0x00FF8000);
        // The added and subtracted boxes overlap the orange one and each other; all three meet at
        // x 250 to 260, y 60 to 70.
        render_context add = c;
        add.clip(250, 50, 280, 80);
        add.fill(0x00303030, blend_mode::add);
        render_context sub = c;
        sub.clip(240, 60, 270, 90);
        sub.fill(0x00600060, blend_mode::subtract);
        render_context half = c;
        half.multiply_opacity(100);
        half.clip(284, 40, 316, 90);
        half.fill(0x0000FF40);
        draw_frame(c, {228, 38, 318, 92}, 0x00FFFFFF);
        // Only 2 pixels wide, so the frame has no inside.
        draw_frame(c, {160, 40, 162, 70}, 0x0000FF00);
    }

    // A rotated textured quad and a flat translucent one, partly clipped.
    {
        render_context q = c;
        q.clip(170, 110, 320, 150);
        const float cx = 200, cy = 130, r = 22;
        std::array<vertex_f, 4> v;
        for (int i = 0; i < 4; ++i) {
            // Corners lie 90 degrees apart (1.5708), starting at 30 (0.5236), so corner 0 is near
            // (219, 141). The texture corners go round in the same order: (0, 0), (32, 0), (32,
            // 32), (0, 32).
            const float angle = 0.5236f + float(i) * 1.5708f;
            v[std::size_t(i)] = {cx + r * std::cos(angle), cy + r * std::sin(angle), i == 1 || i == 2 ? 32.0f : 0.0f,
                                 i >= 2 ? 32.0f : 0.0f};
        }
        q.draw_quad(v, &a.tile);
        render_context flat = q;
        flat.state().set_colour_transform(colour_transform(0, 0, 0x00FF40));
        flat.multiply_opacity(160);
        for (auto& p : v)
            p.x += 40;
        flat.draw_quad(v, nullptr, blend_mode::normal);
    }

    // Translated, mirrored and turned contexts, each drawing the arrow.
    {
        // The columns are flip_x, flip_y and the argument of rotate.
        const int turns[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {1, 0, 1}};
        for (int i = 0; i < 8; ++i) {
            render_context t = c;
            t.translate(4 + i * 26, 150);
            // Moves the origin to the middle of a 16 by 16 cell before turning; the last translate
            // steps back by half the 16 by 12 arrow. The arrow thus turns about its own centre and
            // stays in its cell.
            t.translate(8, 8);
            if (turns[i][2])
                t.rotate(turns[i][2]);
            if (turns[i][0])
                t.flip_x();
            if (turns[i][1])
                t.flip_y();
            t.translate(-8, -6);
            t.draw_at_origin(a.arrow);
        }
    }

    // Scaled drawing (the mapped path), clipped, and a quarter-turned part.
    {
        render_context s = c;
        s.translate(220, 150);
        s.scale(rational(2));
        s.draw_at_origin(a.sprite);
        render_context clipped = c;
        clipped.clip(270, 150, 300, 175);
        clipped.translate(262, 146);
        // The glass grows from 24 to 36 pixels and covers x 262 to 298, y 146 to 182, so the clip
        // cuts it at the left, top and bottom.
        clipped.scale(rational(3, 2));
        clipped.draw_at_origin(a.glass);
        render_context odd = c;
        odd.translate(300, 150);
        odd.scale(rational(1, 2));
        odd.draw_at_origin(a.tile);
        render_context mapped = c;
        // Stretches the 24 by 16 sprite unevenly to 60 by 20, by 2.5 across and 1.25 down.
        mapped.map_rect(rect{4, 180, 64, 200}, rect{0, 0, 24, 16});
        mapped.flip_x();
        // The flip sends x to the left of the origin; stepping back by the sprite's width of 24
        // puts it inside the mapped rectangle again.
        mapped.translate(-24, 0);
        mapped.draw_at_origin(a.sprite);
    }
}

void draw_frame_reflection(const render_context& context)
{
    render_context r = context;
    // Limits the reflection to rows 176 to 239; 208 lies halfway down that strip.
    r.clip(0, 176, 320, 240);
    r.render_reflection(208);
}

} // namespace corvane::test
