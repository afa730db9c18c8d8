/*
 * Places window content on the logical screen and runs it modally through run_interaction. A
 * wrapper forwards input and ticks to the content; to draw, it first has the entry below draw
 * itself, then paints the frame, then the content. Since the entry below may be such a wrapper
 * too, stacked windows paint from the bottom up. The pulldown variant changes just the vertical
 * position and the time at which the content's updates run.
 */
#include "engine/ui/window.hpp"

#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/ui_tiles.hpp"

#include <algorithm>

namespace corvane::quorvin {

namespace {

// The content placed on the screen: centred, framed, over the screen below.
class WindowInteractionImpl : public Interaction {
public:
    using Interaction::draw;

    // The content is held by reference and must outlive this object. A width of 200 gives x 220;
    // content much wider than the screen gets a negative x.
    WindowInteractionImpl(WindowInteraction& window, std::int32_t width, std::int32_t height)
        : window_(window),
          width_(width),
          height_(height),
          x_((logical_width - width) / 2),
          y_((logical_height - height) / 2)
    {}

    void on_input(std::uint32_t character, std::int32_t key) override { window_.on_input(character, key); }

    void draw() override
    {
        draw_interaction_below(this);
        draw_window_frame(x_, y_, width_, height_, window_.border_tile);
        window_.draw(x_, y_);
    }

    std::int32_t update() override { return window_.update(); }

protected:
    WindowInteraction& window_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t x_;
    std::int32_t y_;
};

// Slides in from above (phase 0), runs (1), slides out (2). The content's
// input arrives all along, but it is updated only while it runs.
class PulldownInteractionImpl : public WindowInteractionImpl {
public:
    PulldownInteractionImpl(WindowInteraction& window, std::int32_t width, std::int32_t height)
        : WindowInteractionImpl(window, width, height), hidden_y_(-height), target_y_((logical_height - height) / 2)
    {
        y_ = hidden_y_;
    }

    std::int32_t update() override
    {
        switch (phase_) {
        case 0:
            // With a height of 100, y starts at -100 and the target is 190: 37 steps of 8 end at
            // 196, the next tick changes the phase, and the content's first update comes the tick
            // after.
            if (y_ >= target_y_)
                phase_ = 1;
            else
                y_ += 8;
            return 0;
        case 1:
            // The result is kept and 0 returned, because a non-zero return would end the run
            // before the window has slid out.
            result_ = window_.update();
            if (result_ != 0)
                phase_ = 2;
            return 0;
        default:
            if (y_ > hidden_y_) {
                y_ -= 8;
                return 0;
            }
            return result_;
        }
    }

private:
    std::int32_t hidden_y_;
    std::int32_t target_y_;
    int phase_ = 0;
    std::int32_t result_ = 0;
};

} // namespace

WindowInteraction::~WindowInteraction() = default;

void WindowInteraction::on_input(std::uint32_t, std::int32_t) {}

std::int32_t run_window(WindowInteraction& content, std::int32_t width, std::int32_t height)
{
    WindowInteractionImpl impl(content, width, height);
    return run_interaction(impl);
}

std::int32_t run_pulldown_window(WindowInteraction& content, std::int32_t width, std::int32_t height)
{
    PulldownInteractionImpl impl(content, width, height);
    return run_interaction(impl);
}

void draw_interaction_below(const Interaction* self)
{
    const std::vector<Interaction*>& stack = interaction_stack();
    const auto at = std::find(stack.begin(), stack.end(), self);
    // Without the second test, the bottom entry would make at - 1 step before the start of the
    // stack.
    if (at == stack.end() || at == stack.begin()) {
        fill_rect(0, 0, logical_width, logical_height, 0);
        return;
    }
    (*(at - 1))->draw();
}

void draw_window_frame(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t tile)
{
    const std::shared_ptr<const ui_tile> border = find_ui_tile("border", tile);
    if (width < 1 || height < 1)
        return;
    fill_rect(x, y, width, height, 0);
    if (!border)
        return;
    // Only the pieces that reach the screen, of the edges that reach it: a
    // window taller or wider than it costs a frame what it shows.
    const std::int64_t piece = std::max({8, border->width(), border->height()});
    // The piece size grows with border images larger than 8 pixels, so that a piece starting off
    // the screen yet reaching into it still counts as showing.
    const auto [top_edge, bottom_edge, left_edge, right_edge] = showing_edges(x, y, width, height, piece);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + width, logical_width);
    for (std::int64_t px = first_showing(x, 8, piece); (top_edge || bottom_edge) && px < right; px += 8) {
        if (top_edge)
            border->draw(int(px), y - 8, 0, 0, 255);
        if (bottom_edge)
            border->draw(int(px), y + height, 0, 0, 255);
    }
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(y) + height, logical_height);
    for (std::int64_t py = first_showing(y, 8, piece); (left_edge || right_edge) && py < bottom; py += 8) {
        if (left_edge)
            border->draw(x - 8, int(py), 1, 0, 255);
        if (right_edge)
            border->draw(x + width, int(py), 1, 0, 255);
    }
    // Corners come last because the edge steps of 8 can overrun: with a width of 20 the third
    // piece covers offsets 16 to 23, and the corner starting at 20 is drawn over the excess.
    border->draw(x - 8, y - 8, 2, 0, 255);
    border->draw(x - 8, y + height, 3, 0, 255);
    border->draw(x + width, y + height, 4, 0, 255);
    border->draw(x + width, y - 8, 5, 0, 255);
}

} // namespace corvane::quorvin
