#pragma once
// A base for display drivers on graphics back ends that draw textured quads
// with one constant colour and a few blend set-ups but have no programmable
// colour transforms. It turns every draw state (two colour transforms,
// opacity, blend mode) into a sequence of simple passes, and keeps up to six
// textures per bitmap, each with the pixels converted for one kind of pass.
// No registered driver uses it yet.

#include "mirrorpane/bitmap_data.hpp"
#include "mirrorpane/display_impl.hpp"

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <array>
#include <cstdint>

namespace corvane::mirrorpane::detail {

// A back end's texture: a size and an upload of 32-bit texels.
class hw_texture : public bitmap_data_base<unsigned int> {
public:
    hw_texture(int width, int height) : bitmap_data_base(width, height) {}
    // Copies width × height texels (rows pitch texels apart) to (x, y).
    virtual void upload(int x, int y, int width, int height, const std::uint32_t* texels, int pitch) = 0;
};
using hw_texture_ref = boost::intrusive_ptr<hw_texture>;

// The kinds of converted texels, from a pixel 0xTTRRGGBB with a = 255 - TT;
// texel bytes are listed most significant first.
enum class hw_texel_kind : int {
    direct = 0,      // R, G, B, a: the diagonal of a colour transform
    rotated_gbr = 1, // G, B, R, a: red from green, green from blue, blue from red
    rotated_brg = 2, // B, R, G, a: red from blue, green from red, blue from green
    coverage = 3,    // 255 × 4 where opaque, else a × 4: the transform's offsets
    pre_pass = 4,    // a, a, a, 0: the pre-pass of normal blending
    alpha = 5,       // a alone (the low byte): light modes and the mask mode
};
inline constexpr int hw_texel_kind_count = 6;

// The texel of one kind for one pixel; alpha bytes cleared (kinds 0 to 4) unless keep_alpha.
std::uint32_t hw_texel(hw_texel_kind kind, std::uint32_t pixel, bool keep_alpha);

class hw_display_impl;

// A bitmap's textures on a fixed-function back end, each made on first use.
class hw_native_bitmap : public driver_bitmap {
public:
    hw_native_bitmap(bitmap& source, hw_display_impl& driver);

    // The texture of a kind, converted and uploaded now when it does not exist yet.
    const hw_texture_ref& texture(hw_texel_kind kind);
    // The texture of a kind if it was made (empty otherwise).
    const hw_texture_ref& existing(hw_texel_kind kind) const { return textures_[std::size_t(kind)]; }
    point texture_size() const { return texture_size_; }
    point size() const { return size_; }

private:
    hw_display_impl& hw_;
    point texture_size_;
    point size_;
    std::array<hw_texture_ref, hw_texel_kind_count> textures_;
};

class hw_display_impl : public display_impl {
public:
    // Copies the settings and sets the texture limits below to their
    // defaults; the deriving back end makes the window.
    explicit hw_display_impl(const display_settings& settings) : display_impl(settings) {}

    std::unique_ptr<native_bitmap> create_native_bitmap(bitmap& source) override;
    // set_clip, the quad, reset_clip.
    void draw_quad_clipped(const quad& q, native_bitmap* texture, const draw_state& state, const rect& clip) override;
    // The passes of the draw state (opacity 0 draws none).
    void draw_quad(const quad& q, native_bitmap* texture, const draw_state& state) override;

    // The texture size for a bitmap of that size under the limits below.
    point texture_size(point bitmap_size) const;
    bool uses_texture_alpha() const { return uses_texture_alpha_; }

    // The back end
    // A texture of format 0 (kind 0 of a bitmap with transparency), 1 (kinds
    // 0 to 2 of an opaque bitmap, kinds 1 and 2), 2 (alpha only) or 3 (kinds 3 and 4).
    virtual hw_texture_ref create_texture(int format, int width, int height) = 0;
    // The constant colour (0..255 each) that multiplies the texels of the next draws.
    virtual void set_colour(int r, int g, int b, int a) = 0;
    // On around the pass of mode 7 only.
    virtual void set_mask_mode(bool on) = 0;
    // The blend set-up of the next draws; what the numbers mean is the back end's.
    virtual void set_blend(int a, int b, int c, int d) = 0;
    virtual void bind_texture(const hw_texture_ref& texture) = 0;
    // Corners in window pixels and texture coordinates (0..1 over the texture).
    virtual void draw_textured_quad(const std::array<float, 8>& positions, const std::array<float, 8>& coords) = 0;
    // The default logs "Clipping not implemented." (error): the quad is drawn unclipped.
    virtual void set_clip(const rect& clip);
    virtual void reset_clip() {}

protected:
    point min_texture_size_{1, 1};
    point max_texture_size_{256, 256};
    bool non_power_of_two_textures_ = false;
    bool non_square_textures_ = false;
    // Without texture alpha the alpha bytes of kinds 0 to 4 are cleared and
    // normal blending draws a pre-pass.
    bool uses_texture_alpha_ = false;
};

} // namespace corvane::mirrorpane::detail
