/*
 * Turns every drawing call into a recorded_call appended to a public list, so a test can draw
 * first and then compare the arguments in call order. Each drawing override goes through add(),
 * which appends an entry with default fields, stamps its kind and hands back a reference for the
 * override to fill in. Nothing reaches a screen, and size() answers with the value given at
 * construction.
 */
#pragma once
// A render target that records every call it receives, for tests of what the
// render context and the display hand on.

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/render_target.hpp"

#include <optional>
#include <vector>

namespace corvane::test {

// One struct serves all kinds, so only the fields set by the matching override mean anything; the
// rest keep these defaults.
struct recorded_call {
    enum kind_t { clear, draw_bitmap, fill, reflection, quad, quad_clipped, present } kind = clear;
    mirrorpane::rect destination{}, source{}, clip{};
    std::optional<mirrorpane::rect> area;
    mirrorpane::quad q{};
    // Only the address is kept, so it identifies the bitmap but may be followed just while that
    // bitmap lives.
    const mirrorpane::bitmap* texture = nullptr;
    mirrorpane::draw_state state{};
    std::uint32_t colour = 0;
    int line = 0;
    std::uint8_t flags = 0;
};

class recording_target : public mirrorpane::render_target {
public:
    explicit recording_target(mirrorpane::point size = {640, 480}) : size_(size) {}
    ~recording_target() = default;

    void clear(const mirrorpane::clear_flags& f) override { add(recorded_call::clear).flags = f.bits; }
    void draw_bitmap(mirrorpane::bitmap& b, const mirrorpane::rect& d, const mirrorpane::rect& s,
                     const mirrorpane::draw_state& st) override
    {
        auto& c = add(recorded_call::draw_bitmap);
        c.destination = d;
        c.source = s;
        c.state = st;
        c.texture = &b;
    }
    void fill(std::uint32_t colour, const std::optional<mirrorpane::rect>& area,
              const mirrorpane::draw_state& st) override
    {
        auto& c = add(recorded_call::fill);
        c.colour = colour;
        c.area = area;
        c.state = st;
    }
    void render_reflection(const mirrorpane::rect& r, int line) override
    {
        auto& c = add(recorded_call::reflection);
        c.destination = r;
        c.line = line;
    }
    void draw_quad(const mirrorpane::quad& q, mirrorpane::bitmap* b, const mirrorpane::draw_state& st) override
    {
        auto& c = add(recorded_call::quad);
        c.q = q;
        c.texture = b;
        c.state = st;
    }
    void draw_quad_clipped(const mirrorpane::quad& q, mirrorpane::bitmap* b, const mirrorpane::draw_state& st,
                           const mirrorpane::rect& clip) override
    {
        auto& c = add(recorded_call::quad_clipped);
        c.q = q;
        c.texture = b;
        c.state = st;
        c.clip = clip;
    }
    void present() override { add(recorded_call::present); }
    mirrorpane::point size() override { return size_; }

    std::vector<recorded_call> calls;

private:
    // The reference lasts until the next add(), since growing the vector may move its entries.
    recorded_call& add(recorded_call::kind_t kind)
    {
        calls.emplace_back();
        calls.back().kind = kind;
        return calls.back();
    }
    mirrorpane::point size_;
};

} // namespace corvane::test
