/*
 * Supplies the shared null target and the fallbacks a target inherits, and builds the tinted and
 * default-state calls on top of the virtual drawing methods.
 */
#include "mirrorpane/render_target.hpp"

#include "core/log.hpp"

namespace corvane::mirrorpane {

constinit null_render_target null_target;

void render_target::render_reflection(const rect&, int) {}

void render_target::draw_quad_clipped(const quad& q, bitmap* texture, const draw_state& state, const rect&)
{
    corvane::log(log_level::warning, "Clipping not implemented");
    draw_quad(q, texture, state);
}

void render_target::fill_with_default_state(std::uint32_t colour, const std::optional<rect>& area)
{
    fill(colour, area, draw_state());
}

void render_target::fill_quad(const quad& q, std::uint32_t colour, bitmap* texture, draw_state& state)
{
    // The colour's top byte is transparency: 0x40 there with opacity 200 gives 191 × 200 / 255,
    // truncated to 149.
    state.opacity = static_cast<std::uint8_t>((255 - (colour >> 24)) * state.opacity / 255);
    const colour_transform tint(colour, 0, 0);
    for (int k = 0; k < 2; ++k)
        state.colour_transform(k) = colour_transform::compose(tint, state.colour_transform(k));
    draw_quad(q, texture, state);
}

} // namespace corvane::mirrorpane
