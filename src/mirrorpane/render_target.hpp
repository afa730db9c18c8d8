#pragma once
// The one interface through which everything is drawn: the display, every bitmap
// and the null target implement it.

#include "mirrorpane/draw_state.hpp"
#include "mirrorpane/geometry.hpp"

#include <cstdint>
#include <optional>

namespace corvane::mirrorpane {

class bitmap;

class render_target {
public:
    // Clears the screen (to colour 0), the stencil and/or the light map (dark).
    virtual void clear(const clear_flags& flags) = 0;
    // Draws the source rectangle of the bitmap into the destination rectangle.
    virtual void draw_bitmap(bitmap& source_bitmap, const rect& destination, const rect& source,
                             const draw_state& state) = 0;
    // Fills the rectangle, or the whole target when absent, with a 0xTTRRGGBB colour.
    virtual void fill(std::uint32_t colour, const std::optional<rect>& area, const draw_state& state) = 0;
    // Reflection effect over a rectangle; does nothing unless a target offers it.
    virtual void render_reflection(const rect& area, int line);
    // Draws the four vertices as one triangle fan, textured by the bitmap or flat.
    virtual void draw_quad(const quad& q, bitmap* texture, const draw_state& state) = 0;
    // As draw_quad, limited to the clip rectangle. Unless a target overrides it,
    // logs "Clipping not implemented" at warning level and draws unclipped.
    virtual void draw_quad_clipped(const quad& q, bitmap* texture, const draw_state& state, const rect& clip);
    // Shows the finished frame.
    virtual void present() = 0;
    // The target's size in its own pixels.
    virtual point size() = 0;

    // fill with a default draw state.
    void fill_with_default_state(std::uint32_t colour, const std::optional<rect>& area);
    // Tints a quad: the state's opacity is multiplied by the colour's alpha and
    // both transforms t become compose(colour_transform(colour, 0, 0), t); then
    // draw_quad. The caller's state keeps these changes.
    void fill_quad(const quad& q, std::uint32_t colour, bitmap* texture, draw_state& state);

protected:
    // The interface holds no data; copyable targets (bitmap handles) copy freely.
    render_target() = default;
    render_target(const render_target&) = default;
    render_target& operator=(const render_target&) = default;
    // Targets are never deleted through this interface.
    ~render_target() = default;
};

// Draws nothing; its size is (0, 0). A render context without a target uses
// null_target.
class null_render_target : public render_target {
public:
    constexpr null_render_target() = default;
    ~null_render_target() = default;

    void clear(const clear_flags&) override {}
    void draw_bitmap(bitmap&, const rect&, const rect&, const draw_state&) override {}
    void fill(std::uint32_t, const std::optional<rect>&, const draw_state&) override {}
    void render_reflection(const rect&, int) override {}
    void draw_quad(const quad&, bitmap*, const draw_state&) override {}
    void present() override {}
    point size() override { return size_; }

private:
    point size_{};
};

// The process-wide null target, usable from any static initialiser.
extern constinit null_render_target null_target;

} // namespace corvane::mirrorpane
