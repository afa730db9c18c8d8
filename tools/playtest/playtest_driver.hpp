#pragma once
// The playtest driver's seams in the game's runner: a clock that advances
// exactly 20 ms with every frame presented, a window that always has the
// input focus, no waiting, and at every frame the script's due steps: the
// frame's shots are read back before it is presented, then the events of the
// next tick are pushed into SDL's queue. A frame held in the middle of an
// event (ui/runner.hpp) presents nothing: its shots show the picture the
// window holds, the last one presented. Main thread only.

#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display_settings.hpp"
#include "playtest_script.hpp"
#include "util/image/multi_array.hpp"

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <optional>
#include <vector>

namespace corvane::playtest {

class driver {
public:
    driver(std::vector<script_step> steps, boost::filesystem::path shots, std::optional<std::uint64_t> max_ticks);

    // Writes, from now on, one line "TICK MILLISECONDS" a frame to `path`: the
    // wall-clock time from the frame before (for tick 0 from install) to this
    // one, that is the tick's events, update and drawing and the previous
    // frame's presenting. Each line is flushed, so a run that is stopped keeps
    // its ticks. Throws corvane::error when the file cannot be written.
    void write_tick_times(const boost::filesystem::path& path);
    // Writes, from now on, one line "TICK COST_MS FILE" for each read of the
    // game's data admitted (util/data_budget.hpp): the tick it was made in,
    // its charge and the member read. Flushed as the tick times are.
    void write_reads(const boost::filesystem::path& path);
    // From now on the frames that no shot takes are drawn but not shown: the
    // game runs and draws every frame as ever, and the display makes pixels
    // only for the frames of the shots (mirrorpane::display::show_frames).
    void draw_only_shots() { only_shots_shown_ = true; }

    // Puts the seams into the runner's environment.
    void install();
    // The game's clock: 20 ms per frame presented, past the limit too.
    std::uint32_t ticks() const;
    // One frame drawn, about to be presented. Throws quit_exception (once) when
    // the tick limit is reached, and corvane::error when a shot cannot be written.
    void frame_drawn();

    // Frames presented so far.
    std::uint64_t frames() const { return frames_; }
    bool limit_reached() const { return limit_reached_; }

    // The exit status of the run for the game's status: 3 after the tick limit
    // (with "playtest: tick limit reached" on `errors`), else the game's. Shots
    // never taken are named on `errors`.
    int finish(int game_status, std::ostream& errors) const;

private:
    // The frame as the window shows it: the frame drawn, or in a held frame
    // the one presented last.
    mirrorpane::bitmap shown_frame(bool held) const;
    void take_shot(const script_step& step, const mirrorpane::bitmap& frame) const;
    void push(const script_step& step);

    // The script's shots and its other steps, each in order, and the next of each.
    std::vector<script_step> shots_;
    std::vector<script_step> events_;
    std::size_t next_shot_ = 0;
    std::size_t next_event_ = 0;
    boost::filesystem::path shots_folder_;
    std::optional<std::uint64_t> max_ticks_;
    std::uint64_t frames_ = 0;
    // Frames presented after the limit, which only move the clock on.
    std::uint64_t frames_past_limit_ = 0;
    bool limit_reached_ = false;
    bool only_shots_shown_ = false;
    // The runner's count of held frames at the last frame: a frame that moved
    // it was held.
    std::uint64_t held_seen_ = 0;
    // The picture presented last, as the display read it back, while shots
    // are still to come (none before the first): a copy a frame, into the
    // same storage.
    multi_array<unsigned int, 2> presented_;
    mirrorpane::display_settings presented_settings_{};
    bool presented_kept_ = false;
    // The modifier keys held (SDL_Keymod bits), carried by every key event.
    std::uint16_t modifiers_ = 0;
    std::ofstream tick_times_;
    std::ofstream reads_;
    std::chrono::steady_clock::time_point previous_frame_;
};

} // namespace corvane::playtest
