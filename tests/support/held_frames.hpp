#pragma once
// The runner's frames as a test drives them, while one lives: a clock that
// moves a tick at each read, a window always active, and each frame drawn
// counted, with what the test asks of the world at each (what is drawn
// while the game is held to read a level). The runner's defaults come back
// when it goes.

#include "engine/ui/runner.hpp"
#include "mirrorpane/display.hpp"

#include <cstdint>
#include <functional>

namespace corvane::test {

class held_frames {
public:
    explicit held_frames(std::function<void()> at_each_frame = {}) : at_each_frame_(std::move(at_each_frame))
    {
        quorvin::set_runner_environment(
            {.ticks = [this] { return clock_ += quorvin::tick_milliseconds; },
             .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; },
             .frame_drawn =
                 [this] {
                     ++frames_;
                     if (at_each_frame_)
                         at_each_frame_();
                 },
             .delay = [](std::uint32_t) {}});
    }
    ~held_frames() { quorvin::reset_runner(); }
    held_frames(const held_frames&) = delete;
    held_frames& operator=(const held_frames&) = delete;

    // The frames drawn so far.
    int frames() const { return frames_; }

private:
    std::function<void()> at_each_frame_;
    std::uint32_t clock_ = 1000;
    int frames_ = 0;
};

} // namespace corvane::test
