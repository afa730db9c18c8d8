/*
 * Draws quads for back ends without programmable colour transforms by splitting a draw state into
 * passes, each with one constant colour and, for a bitmap, one converted texture. draw_quad
 * chooses the passes and asks the bitmap for a texture kind; on first request the bitmap has the
 * driver create the texture, converts its pixels and keeps the result in a slot. Size limits are
 * read when a bitmap is constructed and the texture-alpha flag when a texture is filled, so a back
 * end must set both beforehand.
 */
#include "mirrorpane/hw_display_impl.hpp"

#include "core/log.hpp"
#include "mirrorpane/bitmap.hpp"

#include <algorithm>
#include <vector>

namespace corvane::mirrorpane::detail {

namespace {

int power_of_two_at_least(int n)
{
    // 100 gives 128, 128 stays, and 1 or less gives 1. Stopping at 1 << 30 keeps the shift from
    // overflowing, so a larger n gets a result below n.
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

std::uint32_t bytes(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3)
{
    return (b0 & 255) << 24 | (b1 & 255) << 16 | (b2 & 255) << 8 | (b3 & 255);
}

// The texture format of a kind for a bitmap.
int texture_format(hw_texel_kind kind, bool opaque)
{
    switch (kind) {
    case hw_texel_kind::direct: return opaque ? 1 : 0;
    case hw_texel_kind::rotated_gbr:
    case hw_texel_kind::rotated_brg: return 1;
    case hw_texel_kind::alpha: return 2;
    case hw_texel_kind::coverage:
    case hw_texel_kind::pre_pass: break;
    }
    return 3;
}

} // namespace

std::uint32_t hw_texel(hw_texel_kind kind, std::uint32_t pixel, bool keep_alpha)
{
    // The top byte is transparency and is inverted: 0x7F102030 has a = 0x80, so its direct texel
    // is 0x10203080, or 0x10203000 without keep_alpha.
    const std::uint32_t t = pixel >> 24, a = 255 - t;
    const std::uint32_t r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
    std::uint32_t texel = 0;
    switch (kind) {
    case hw_texel_kind::direct: texel = bytes(r, g, b, a); break;
    case hw_texel_kind::rotated_gbr: texel = bytes(g, b, r, a); break;
    case hw_texel_kind::rotated_brg: texel = bytes(b, r, g, a); break;
    case hw_texel_kind::coverage: texel = t == 0 ? 0xFFFFFFFFu : bytes(a, a, a, a); break;
    case hw_texel_kind::pre_pass: texel = bytes(a, a, a, 0); break;
    // Returns ahead of the masking below, which would clear the one byte this kind uses.
    case hw_texel_kind::alpha: return a;
    }
    return keep_alpha ? texel : texel & 0xFFFFFF00u;
}

hw_native_bitmap::hw_native_bitmap(bitmap& source, hw_display_impl& driver)
    : driver_bitmap(source.data(), driver), hw_(driver), size_{source.width(), source.height()}
{
    // Computed in the body because texture_size_ is declared before size_ and would be initialised
    // while size_ is still unset.
    texture_size_ = hw_.texture_size(size_);
}

const hw_texture_ref& hw_native_bitmap::texture(hw_texel_kind kind)
{
    hw_texture_ref& slot = textures_[std::size_t(kind)];
    // An empty slot, including one left by a failed creation, is tried again on the next call. The
    // returned reference points into this object's array and lasts no longer than it.
    if (slot)
        return slot;
    const bitmap_data& pixels = data();
    const bool keep_alpha = hw_.uses_texture_alpha();
    slot = hw_.create_texture(texture_format(kind, pixels.is_opaque()), texture_size_.x, texture_size_.y);
    // Only what fits the texture is uploaded (its size is capped).
    const int w = std::min(size_.x, texture_size_.x), h = std::min(size_.y, texture_size_.y);
    if (!slot || w <= 0 || h <= 0)
        return slot;
    pixels.materialise();
    std::vector<std::uint32_t> texels(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const unsigned int* row = pixels.row(y);
        std::uint32_t* out = texels.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            out[x] = hw_texel(kind, row[x], keep_alpha);
    }
    // The buffer is packed, so its pitch is w even where the bitmap is wider than the texture.
    slot->upload(0, 0, w, h, texels.data(), w);
    return slot;
}

point hw_display_impl::texture_size(point bitmap_size) const
{
    // With the default limits 100 × 30 becomes 128 × 32 and then 128 × 128, while 300 × 10 becomes
    // 512 × 16, is capped to 256 × 16 and ends as 256 × 256.
    int w = std::max(bitmap_size.x, min_texture_size_.x);
    int h = std::max(bitmap_size.y, min_texture_size_.y);
    if (!non_power_of_two_textures_) {
        w = power_of_two_at_least(w);
        h = power_of_two_at_least(h);
    }
    w = std::min(w, max_texture_size_.x);
    h = std::min(h, max_texture_size_.y);
    if (!non_square_textures_)
        w = h = std::max(w, h);
    return {w, h};
}

std::unique_ptr<native_bitmap> hw_display_impl::create_native_bitmap(bitmap& source)
{
    return std::make_unique<hw_native_bitmap>(source, *this);
}

void hw_display_impl::set_clip(const rect&) { log(log_level::error, "Clipping not implemented."); }

void hw_display_impl::draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state,
                                        const rect& clip)
{
    set_clip(clip);
    draw_quad(q, texture, state);
    reset_clip();
}

void hw_display_impl::draw_quad(const quad& q, native_bitmap* texture, const draw_state& state)
{
    const int o = state.opacity;
    if (o == 0)
        return;
    // Null is allowed and means a quad without texels. The cast is unchecked, so another texture
    // must come from this class's create_native_bitmap.
    auto* source = static_cast<hw_native_bitmap*>(texture);

    // Whole window pixels; texture coordinates over the whole texture.
    std::array<float, 8> positions{};
    std::array<float, 8> coords{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The shift drops the fraction by rounding down: 2.75 becomes 2 and -0.5 becomes -1.
        positions[2 * i] = float(q[i].x >> 16);
        positions[2 * i + 1] = float(q[i].y >> 16);
        if (source) {
            // The divisor is the texture's size, not the bitmap's: the right edge of a 100 pixel
            // wide bitmap in a 128 texel texture lies at 0.78125.
            coords[2 * i] = float(q[i].u >> 16) / float(source->texture_size().x);
            coords[2 * i + 1] = float(q[i].v >> 16) / float(source->texture_size().y);
        }
    }
    const auto bind = [&](hw_texel_kind kind) {
        if (source)
            bind_texture(source->texture(kind));
    };
    const auto draw = [&] { draw_textured_quad(positions, coords); };

    // Switching on the integer admits values the enumeration does not name, such as 7.
    switch (static_cast<std::int32_t>(state.blend_mode)) {
    case 3: // light add
    case 4: // light max
        bind(hw_texel_kind::alpha);
        set_blend(0, 0, 0, 0);
        set_colour(0, 0, 0, o);
        draw();
        return;
    case 6: // light normal
        bind(hw_texel_kind::alpha);
        set_blend(1, 0, 0, 1);
        set_colour(0, 0, 0, o);
        draw();
        return;
    case 7: // the mask
        bind(hw_texel_kind::alpha);
        set_blend(1, 0, 1, 0);
        // The mask uses full alpha whatever the opacity, although opacity 0 has already returned
        // above.
        set_colour(0, 0, 0, 255);
        set_mask_mode(true);
        draw();
        set_mask_mode(false);
        return;
    default: break;
    }

    const int mode = static_cast<std::int32_t>(state.blend_mode);
    // With the alpha bytes cleared, the colour textures cannot carry the source's alpha, so this
    // pass delivers it in the colour channels, scaled by the opacity.
    if (mode == 0 && !uses_texture_alpha_) {
        bind(hw_texel_kind::pre_pass);
        set_blend(1, 7, 1, 0);
        set_colour(o, o, o, 0);
        draw();
    }
    struct light_pass {
        int setup;
        const colour_transform* t;
    };
    const colour_transform &t0 = state.colour_transform(0), &t1 = state.colour_transform(1);
    std::vector<light_pass> passes;
    // Equal transforms look the same lit or unlit, so one run suffices; different ones repeat the
    // whole sequence for each.
    if (t0 == t1)
        passes.push_back({0, &t0});
    else
        passes = {{4, &t0}, {5, &t1}};
    bool first = true;
    // The pass that carries the source's alpha (with texture alpha only).
    const auto next_x = [&] {
        // Call this once per transform: the first call clears the flag, so at most one pass gets 3
        // and the opacity as its alpha.
        const int x = first && uses_texture_alpha_ && mode != 1 ? 3 : 0;
        first = false;
        return x;
    };
    const auto scaled = [&](int c) { return c * o / 255; };
    for (const light_pass& pass : passes) {
        const colour_transform& t = *pass.t;
        if (!source) {
            const int x = next_x();
            // Without a texture the input is opaque white throughout, so the whole transform folds
            // into one colour and a single pass.
            const std::uint32_t c = t.apply(0x00FFFFFFu);
            set_blend(pass.setup, x, 1, 0);
            set_colour(scaled(int((c >> 16) & 255)), scaled(int((c >> 8) & 255)), scaled(int(c & 255)), x == 3 ? o : 0);
            draw();
            continue;
        }
        // Rows red, green, blue; m0, m1, m2 weigh the input red, green, blue.
        const int x = next_x();
        set_blend(pass.setup, x, 1, 0);
        bind(hw_texel_kind::direct);
        // A constant colour gives each texel channel one weight, so this pass covers just red from
        // red, green from green and blue from blue. The other six weights need textures with their
        // channels rotated.
        set_colour(scaled(t[0].m0), scaled(t[1].m1), scaled(t[2].m2), x == 3 ? o : 0);
        draw();
        const auto extra = [&](hw_texel_kind kind, int r, int g, int b) {
            // Zero weights contribute nothing, and returning before bind also avoids creating the
            // texture. A purely diagonal transform without offsets thus costs one pass.
            if (r == 0 && g == 0 && b == 0)
                return;
            set_blend(pass.setup, 0, 1, 0);
            bind(kind);
            set_colour(scaled(r), scaled(g), scaled(b), 0);
            draw();
        };
        // The red channel of this texture holds green, so its factor is the weight of green in the
        // red output, t[0].m1; the other two follow the same rotation.
        extra(hw_texel_kind::rotated_gbr, t[0].m1, t[1].m2, t[2].m0);
        extra(hw_texel_kind::rotated_brg, t[0].m2, t[1].m0, t[2].m1);
        // Offsets do not depend on the pixel's colour, so they multiply a texture that holds a in
        // its colour channels.
        extra(hw_texel_kind::coverage, t[0].o, t[1].o, t[2].o);
    }
}

} // namespace corvane::mirrorpane::detail
