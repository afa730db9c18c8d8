#include "engine/ui/runner.hpp"

#include "audio/engine_sound.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "mirrorpane/display.hpp"
#include "util/data_budget.hpp"
#include "util/image/multi_array.hpp"

#include <SDL_events.h>
#include <SDL_timer.h>

#include <algorithm>
#include <optional>

namespace corvane::quorvin {

namespace {

constexpr int active_window = mirrorpane::window_shown | mirrorpane::window_input_focus;
constexpr int watched_window_bits = active_window | mirrorpane::window_minimised;

// The program's only reads of SDL's clock and waits: everything else goes
// through runner_ticks and runner_delay.
std::uint32_t sdl_ticks() { return SDL_GetTicks(); }

void sdl_delay(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

int display_window_state()
{
    const mirrorpane::display* current = mirrorpane::display::current();
    return current != nullptr ? current->window_state() : 0;
}

struct runner_state {
    runner_environment environment{sdl_ticks, display_window_state, {}, sdl_delay};
    std::optional<std::uint32_t> clock;
    // Frame statistics
    std::optional<std::uint32_t> previous_frame;
    std::int32_t frames_this_second = 0;
    std::int32_t frames_last_second = 0;
    std::function<void(std::int32_t)> frame_counter_drawer;
    // after_first_updated_frame: the observer, and whether an update ran since
    // it was set.
    std::function<void()> updated_frame_observer;
    bool updated_since_observer = false;
    // When a close was first seen while an event held the world, until a
    // held frame sees none waiting.
    std::optional<std::uint32_t> close_seen_at;
};

runner_state& shared()
{
    static runner_state state;
    return state;
}

// Not part of runner_state: reset_runner leaves them alone.
std::uint64_t updates_made = 0;
std::uint64_t held_frames_passed = 0;
// The frame_drawing scopes alive; only they change it.
int frames_drawing = 0;

std::uint32_t now() { return shared().environment.ticks(); }

bool window_active() { return (shared().environment.window_state() & watched_window_bits) == active_window; }

// Whether a whole tick has passed since the clock; wrap-safe across 2^32 ms.
bool tick_due(std::uint32_t time, std::uint32_t clock)
{
    return static_cast<std::uint32_t>(time - clock) >= tick_milliseconds;
}

// Removes the run's own entry on every way out of the run.
class stack_entry {
public:
    explicit stack_entry(Interaction& interaction) { interaction_stack().push_back(&interaction); }
    stack_entry(const stack_entry&) = delete;
    stack_entry& operator=(const stack_entry&) = delete;
    ~stack_entry() { interaction_stack().pop_back(); }
};

// Whether the window was closed: the system's quit waits in its queue, left
// there for the pump that takes it, with every other event.
bool close_queued()
{
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

// One held frame in front of the player, for a read of the game's state in
// the middle of an event (ui/runner.hpp, "Holding the world").
bool hold_the_world()
{
    if (drawing_frame())
        return false;
    runner_state& s = shared();
    data_budget::new_held_frame();
    ++held_frames_passed;
    try {
        if (s.environment.frame_drawn)
            s.environment.frame_drawn();
    } catch (const quit_request&) {
        hold_quit_for_next_pump();
    }
    const bool close = quit_is_held() || close_queued();
    const std::uint32_t time = now();
    if (!close) {
        s.close_seen_at.reset();
    } else if (!s.close_seen_at) {
        s.close_seen_at = time;
    } else if (static_cast<std::uint32_t>(time - *s.close_seen_at) >= close_grace_ms) {
        s.close_seen_at.reset();
        take_held_quit();
        throw event_cut_by_close();
    }
    tick_clock() = time;
    return true;
}

// Every read the game's state needs holds the world past the hang guard,
// from the start.
[[maybe_unused]] const bool world_hold_set = [] {
    data_budget::set_world_hold(hold_the_world);
    return true;
}();

} // namespace

std::uint64_t held_frames() noexcept { return held_frames_passed; }

std::uint32_t& tick_clock()
{
    std::optional<std::uint32_t>& clock = shared().clock;
    if (!clock)
        clock = now();
    return *clock;
}

std::int32_t frames_per_second() { return shared().frames_last_second; }

std::uint64_t interaction_updates() noexcept { return updates_made; }

frame_drawing::frame_drawing() noexcept { ++frames_drawing; }

frame_drawing::~frame_drawing() { --frames_drawing; }

bool drawing_frame() noexcept { return frames_drawing > 0; }

wait_while_drawing::wait_while_drawing()
    : std::runtime_error("A draw cannot wait for the player: no window opens while the screen is drawn")
{}

std::int32_t run_interaction(Interaction& interaction)
{
    if (drawing_frame())
        throw wait_while_drawing();
    std::uint32_t& clock = tick_clock();
    clock = now();
    const stack_entry entry(interaction);
    for (;;) {
        render_frame();
        int updates = 0;
        for (;;) {
            if (!tick_due(now(), clock)) {
                if (updates == max_updates_per_frame)
                    clock = now();
                break;
            }
            if (updates == max_updates_per_frame) {
                // A slow machine slows the game down instead of catching up.
                clock = now();
                break;
            }
            ++updates;
            clock += tick_milliseconds;
            pump_events(&interaction, false);
            if (!window_active()) {
                pause_music();
                do {
                    pump_events(&interaction, true);
                    clock = now();
                } while (!window_active());
                refresh_display();
                resume_music();
            }
            // What is seen or heard reads within a budget of each tick.
            data_budget::new_tick();
            update_audio();
            ++updates_made;
            const std::int32_t result = interaction.update();
            if (shared().updated_frame_observer)
                shared().updated_since_observer = true;
            if (result != 0)
                return result;
        }
    }
}

void render_frame()
{
    runner_state& s = shared();
    const std::uint32_t time = now();
    if (s.previous_frame && time / 1000 == *s.previous_frame / 1000) {
        ++s.frames_this_second;
    } else {
        s.frames_last_second = s.frames_this_second;
        s.frames_this_second = 1;
    }
    s.previous_frame = time;

    const std::uint32_t elapsed = std::min(static_cast<std::uint32_t>(time - tick_clock()), tick_milliseconds);
    // The draw is the last pass of its frame: what it reads of what is only
    // seen has a tick's budget of its own, within what the updates before it
    // left of the frame's hang guard.
    data_budget::new_tick();
    if (!interaction_stack().empty()) {
        const frame_drawing drawing;
        interaction_stack().back()->draw(static_cast<std::int32_t>(elapsed * 256 / tick_milliseconds));
    }
    if (config::get(config::section("display"), "show_fps") == "on" && s.frame_counter_drawer)
        s.frame_counter_drawer(s.frames_last_second);
    present_frame();
}

void present_frame()
{
    // What the player waits for between two pictures is one frame of reading:
    // the updates since the picture before and the draw of this one. The
    // next frame's begins as this one is shown.
    data_budget::new_frame();
    if (const std::function<void()>& drawn = shared().environment.frame_drawn)
        drawn();
    if (mirrorpane::display* current = mirrorpane::display::current())
        current->present();
    screen_context.fill(0, mirrorpane::blend_mode::normal);
    runner_state& s = shared();
    if (s.updated_frame_observer && s.updated_since_observer) {
        const std::function<void()> observer = std::move(s.updated_frame_observer);
        s.updated_frame_observer = nullptr;
        s.updated_since_observer = false;
        observer();
    }
}

mirrorpane::bitmap capture_frame()
{
    mirrorpane::display* current = mirrorpane::display::current();
    if (current == nullptr || !current->is_open())
        return {};
    return game_picture(current->screenshot(), current->settings());
}

mirrorpane::bitmap game_picture(const mirrorpane::bitmap& shot, const mirrorpane::display_settings& settings)
{
    // Game pixel -> display's logical pixel (the letterbox of game_context) ->
    // window pixel (the display's own scale and margins).
    const mirrorpane::rect area = game_screen_area(settings.size());
    const int game_scale = (area.x1 - area.x0) / logical_width;
    const int scale = std::max(settings.pixel_scale, 1);
    multi_array<unsigned int, 2> frame(logical_width, logical_height);
    for (int y = 0; y < logical_height; ++y) {
        const int from_y = (area.y0 + y * game_scale) * scale - settings.margins.y0;
        for (int x = 0; x < logical_width; ++x) {
            const int from_x = (area.x0 + x * game_scale) * scale - settings.margins.x0;
            const bool inside = from_x >= 0 && from_y >= 0 && from_x < shot.width() && from_y < shot.height();
            frame(x, y) = inside ? shot.pixel({from_x, from_y}) & 0xffffffu : 0u;
        }
    }
    return mirrorpane::bitmap(frame);
}

void refresh_display()
{
    if (mirrorpane::display* current = mirrorpane::display::current())
        current->reactivate();
}

void set_runner_environment(runner_environment environment)
{
    if (!environment.ticks)
        environment.ticks = sdl_ticks;
    if (!environment.window_state)
        environment.window_state = display_window_state;
    if (!environment.delay)
        environment.delay = sdl_delay;
    shared().environment = std::move(environment);
}

void reset_runner()
{
    runner_state& s = shared();
    s.environment = runner_environment{sdl_ticks, display_window_state, {}, sdl_delay};
    s.clock.reset();
    s.previous_frame.reset();
    s.frames_this_second = 0;
    s.frames_last_second = 0;
    s.updated_frame_observer = nullptr;
    s.updated_since_observer = false;
    s.close_seen_at.reset();
}

void after_first_updated_frame(std::function<void()> observer)
{
    runner_state& s = shared();
    s.updated_frame_observer = std::move(observer);
    s.updated_since_observer = false;
}

std::uint32_t runner_ticks() { return now(); }

void runner_delay(std::uint32_t milliseconds) { shared().environment.delay(milliseconds); }

void set_frame_counter_drawer(std::function<void(std::int32_t frames)> drawer)
{
    shared().frame_counter_drawer = std::move(drawer);
}

} // namespace corvane::quorvin
