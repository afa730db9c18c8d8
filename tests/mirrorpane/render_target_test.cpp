/*
 * Checks what the render_target base class does by itself, and that null_target draws nothing. A
 * recording target overrides the basic drawing calls and stores their arguments, so the base class
 * helpers can be judged by the calls they pass on: clipped and tinted quads arrive in draw_quad,
 * and fills with a default state arrive in fill. A log capture made before the calls shows which
 * of them write a message.
 */
#include "mirrorpane/render_target.hpp"

#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::mirrorpane {
namespace {

// Keeps the default clipped quad and records every quad and fill it is given.
struct recording_target final : render_target {
    std::vector<quad> quads;
    // Filled by both fill and draw_quad, so an index here matches one in quads or fills only while
    // a test uses a single kind of call.
    std::vector<draw_state> states;
    std::vector<std::pair<std::uint32_t, std::optional<rect>>> fills;

    ~recording_target() = default;
    void clear(const clear_flags&) override {}
    void draw_bitmap(bitmap&, const rect&, const rect&, const draw_state&) override {}
    void fill(std::uint32_t colour, const std::optional<rect>& area, const draw_state& state) override
    {
        fills.emplace_back(colour, area);
        states.push_back(state);
    }
    void draw_quad(const quad& q, bitmap*, const draw_state& state) override
    {
        quads.push_back(q);
        states.push_back(state);
    }
    void present() override {}
    point size() override { return {320, 200}; }
};

quad sample_quad()
{
    // The corners go round a 10 by 10 square from (0, 0), and the second pair of values goes round
    // a 4 by 4 one in step. Values carry 16 fraction bits, so 10 is stored as 655360.
    quad q;
    q[0] = {0, 0, 0, 0};
    q[1] = {10 << 16, 0, 4 << 16, 0};
    q[2] = {10 << 16, 10 << 16, 4 << 16, 4 << 16};
    q[3] = {0, 10 << 16, 0, 4 << 16};
    return q;
}

TEST(RenderTarget, DefaultClippedQuadLogsAndDrawsUnclipped)
{
    corvane::test::log_capture log;
    recording_target t;
    const draw_state state;
    // The clip rectangle is dropped and the whole quad is drawn. The message comes with each call,
    // not just the first.
    t.draw_quad_clipped(sample_quad(), nullptr, state, rect{2, 2, 4, 4});
    t.draw_quad_clipped(sample_quad(), nullptr, state, rect{0, 0, 1, 1});
    EXPECT_EQ(log.count("Clipping not implemented"), 2);
    for (const auto& [level, line] : log.lines())
        EXPECT_EQ(level, 2);
    ASSERT_EQ(t.quads.size(), 2u);
    EXPECT_EQ(t.quads[0], sample_quad());
    t.render_reflection(rect{0, 0, 5, 5}, 3); // the default does nothing
    EXPECT_EQ(t.quads.size(), 2u);
}

TEST(RenderTarget, FillQuadTintsAndChangesTheCallersState)
{
    recording_target t;
    draw_state state;
    const colour_transform lit(0, 0x808080, 0);
    state.set_colour_transform(1, lit);
    t.fill_quad(sample_quad(), 0x80FF8000, nullptr, state);
    // The colour's top byte is transparency, so 0x80 leaves 255 - 128 = 127. The caller's own
    // state is changed, both transforms included; a caller that needs the old values must copy
    // them first.
    EXPECT_EQ(state.opacity, 127);
    const colour_transform tint(0x80FF8000, 0, 0);
    EXPECT_EQ(state.colour_transform(0), colour_transform::compose(tint, colour_transform()));
    EXPECT_EQ(state.colour_transform(1), colour_transform::compose(tint, lit));
    ASSERT_EQ(t.states.size(), 1u);
    EXPECT_EQ(t.states[0], state);
    EXPECT_EQ(t.quads[0], sample_quad());

    // Opaque white is the neutral colour: opacity stays 128 and the transform still equals a
    // default one.
    draw_state half;
    half.opacity = 128;
    t.fill_quad(sample_quad(), 0x00FFFFFF, nullptr, half);
    EXPECT_EQ(half.opacity, 128);
    EXPECT_EQ(half.colour_transform(0), colour_transform());
}

TEST(RenderTarget, FillWithDefaultStateUsesTheDefaults)
{
    recording_target t;
    t.fill_with_default_state(0x00FF0000, rect{1, 2, 3, 4});
    t.fill_with_default_state(0x00000000, std::nullopt);
    ASSERT_EQ(t.fills.size(), 2u);
    EXPECT_EQ(t.fills[0].second, (rect{1, 2, 3, 4}));
    EXPECT_FALSE(t.fills[1].second.has_value());
    EXPECT_EQ(t.states[0], draw_state());
}

TEST(RenderTarget, NullTargetDrawsNothing)
{
    corvane::test::log_capture log;
    render_target& t = null_target;
    EXPECT_EQ(t.size(), (point{0, 0}));
    draw_state state;
    t.clear(clear_flags{clear_flags::screen | clear_flags::stencil | clear_flags::light});
    t.fill(0x00FFFFFF, std::nullopt, state);
    t.fill_with_default_state(0x00FFFFFF, rect{0, 0, 10, 10});
    t.render_reflection(rect{0, 0, 10, 10}, 5);
    t.draw_quad(sample_quad(), nullptr, state);
    t.present();
    // Checked before the clipped call, since that one reaches the base class default and logs even
    // on this target.
    EXPECT_TRUE(log.lines().empty());
    t.draw_quad_clipped(sample_quad(), nullptr, state, rect{0, 0, 1, 1});
    EXPECT_EQ(log.count("Clipping not implemented"), 1);
    EXPECT_EQ(t.size(), (point{0, 0}));
    EXPECT_EQ(state, draw_state());
}

} // namespace
} // namespace corvane::mirrorpane
