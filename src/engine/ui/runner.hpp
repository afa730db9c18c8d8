#pragma once
// The program's main loop: an interaction runs modally at a fixed 50 ticks per
// second, with frames drawn as fast as the display presents them and the part of
// the current tick passed to draw for interpolation. A run pushes its interaction
// on the stack, pumps events and updates once per due tick (at most 8 updates per
// frame; a larger backlog is dropped), holds still while the window is inactive,
// and returns the first non-zero result of the interaction's update. Main thread
// only.

#include "engine/input/event_pump.hpp"
#include "engine/ui/interaction.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display_settings.hpp"

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace corvane::quorvin {

inline constexpr std::uint32_t tick_milliseconds = 20;
inline constexpr int max_updates_per_frame = 8;

// Runs the interaction until its update returns non-zero and returns that. The
// interaction leaves the stack on every way out: an exception (a quit request
// among them) pops it before it reaches the caller. While a frame is drawn
// (frame_drawing) it runs nothing and raises wait_while_drawing.
std::int32_t run_interaction(Interaction& interaction);

// While alive, a frame is being drawn: render_frame makes one around its draw,
// and the game's drawing its own (it is also drawn outside the runner). No
// interaction runs meanwhile. A screen opened from inside a draw (a script's
// story box from a monster's draw event) would draw the screen below it, which
// would open it again without end, and would wait for the player in the middle
// of a picture; it is refused instead.
class frame_drawing {
public:
    frame_drawing() noexcept;
    frame_drawing(const frame_drawing&) = delete;
    frame_drawing& operator=(const frame_drawing&) = delete;
    ~frame_drawing();
};
// Whether a frame is being drawn.
bool drawing_frame() noexcept;
// What run_interaction raises while a frame is drawn; a script that waits for
// the player from a draw event meets it as its error.
class wait_while_drawing : public std::runtime_error {
public:
    wait_while_drawing();
};
// Draws the top of the stack (nothing when it is empty) with the tick fraction,
// the frames-per-second count when "display" "show_fps" is "on", and presents.
void render_frame();
// Tells the environment the frame is drawn, presents it on the current display,
// then fills screen_context with opaque black so that the next frame starts
// black.
void present_frame();
// The frame drawn so far on the current display, as the player sees it: the
// 640 × 480 picture of game_context, without the borders around it and one
// pixel per logical pixel however much the window enlarges it (the top-left
// window pixel of each enlarged one), 0x00RRGGBB. Empty without an open
// display. Golden tests and the playtest driver read it from the
// environment's frame_drawn.
mirrorpane::bitmap capture_frame();
// The game's picture in a screenshot of the display made with `settings`, as
// capture_frame reads it: a picture kept from an earlier frame (the playtest
// driver keeps the one the window shows through a held frame).
mirrorpane::bitmap game_picture(const mirrorpane::bitmap& window_picture, const mirrorpane::display_settings& settings);
// The window became active again: tells the current display.
void refresh_display();
// Calls the observer once, just after presenting the first frame that follows
// an update of a running interaction from now on: the first picture showing
// what runs rather than the blank one drawn before its first tick. Replaces an
// observer not yet called. Start-up timing.
void after_first_updated_frame(std::function<void()> observer);

// Holding the world for what an event reads
// A read the game's state needs in the middle of a tick (a script's event, a
// map code, a film's command, a monster made) that would pass the frame's
// hang guard is made in a frame of its own (util/data_budget.hpp,
// set_world_hold): a held frame passes first. In it the picture the player
// sees stays on the screen (nothing is drawn and no script runs), the
// environment is told of a frame drawn (frame_drawn) and the data's
// accounts begin again; input stays in the system's queue for the pumps
// after the event. A close (the window closed, or a quit request of
// frame_drawn) is taken once the event is whole, at the next event pump
// (held for it, or left queued), so that the game saved is never one half
// through an event. An event still holding the world `close_grace_ms` after
// the close ends the game where it is with event_cut_by_close. A held frame
// is no time of the world: the tick clock starts again after it. None passes
// while a frame is drawn (the read waits instead).
inline constexpr std::uint32_t close_grace_ms = 2000;
// The quit of a close that an event holding the world kept waiting past
// close_grace_ms: the game ends without saving the world the event left
// half done; what it was last saved as stays.
struct event_cut_by_close : quit_exception {};
// The held frames passed since start-up (it only grows).
std::uint64_t held_frames() noexcept;

// The updates that running interactions have made so far (it only grows):
// whoever runs a window or cutscene tells by it whether time passed in front
// of the player meanwhile, a whole tick at least with a frame drawn before it.
std::uint64_t interaction_updates() noexcept;

// The time the last counted tick began (milliseconds on the runner's clock);
// set to the current time on first use.
std::uint32_t& tick_clock();
// The frames drawn during the last whole second.
std::int32_t frames_per_second();

// What the program reads of the outside world and where it waits. The
// defaults read SDL's millisecond clock and the current display's window state
// (0 without one), notice no frame and wait with SDL_Delay; tests and the
// playtest driver put in their own. Unset members take the defaults.
struct runner_environment {
    std::function<std::uint32_t()> ticks{};
    // mirrorpane::window_state_bits: 1 shown, 2 minimised, 8 input focus.
    std::function<int()> window_state{};
    // Called by present_frame once the frame is drawn, just before it is
    // presented (the picture can still be read back from the display).
    std::function<void()> frame_drawn{};
    // Waits that many milliseconds.
    std::function<void(std::uint32_t)> delay{};
};
void set_runner_environment(runner_environment environment);
// The defaults again, a fresh tick clock and frame statistics, no observer
// (tests).
void reset_runner();

// The program's millisecond clock: every part that animates or measures time
// (the runner, menus, text fields, the title screen) reads it here.
std::uint32_t runner_ticks();
// A pause of that many milliseconds on the environment's wait.
void runner_delay(std::uint32_t milliseconds);

// Draws the frames-per-second count; filled by the font layer, which owns the
// text drawing (font "default", size 8, at (8, 464), grey 0x808080ff). Until then
// the count is kept but not drawn.
void set_frame_counter_drawer(std::function<void(std::int32_t frames)> drawer);

} // namespace corvane::quorvin
