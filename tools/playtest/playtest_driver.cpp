#include "playtest_driver.hpp"

#include "core/error.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/display.hpp"
#include "util/data_budget.hpp"
#include "util/image/image_file.hpp"
#include "util/image/multi_array.hpp"
#include "util/image/png.hpp"

#include <keep_mesa_loaded.hpp>

#include <SDL_events.h>
#include <SDL_keyboard.h>
#include <utf8.h>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace corvane::playtest {

namespace {

// The modifier bit a key holds, 0 for other keys.
std::uint16_t modifier_of(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LALT: return KMOD_LALT;
    case SDLK_RALT: return KMOD_RALT;
    case SDLK_LGUI: return KMOD_LGUI;
    case SDLK_RGUI: return KMOD_RGUI;
    default: return 0;
    }
}

void push_event(SDL_Event& event)
{
    if (SDL_PushEvent(&event) < 0)
        throw error("playtest: an event could not be queued: %s", SDL_GetError());
}

} // namespace

driver::driver(std::vector<script_step> steps, boost::filesystem::path shots, std::optional<std::uint64_t> max_ticks)
    : shots_folder_(std::move(shots)), max_ticks_(max_ticks)
{
    for (script_step& step : steps)
        (step.kind == step_kind::shot ? shots_ : events_).push_back(std::move(step));
}

void driver::write_tick_times(const boost::filesystem::path& path)
{
    tick_times_.open(path.string(), std::ios::binary | std::ios::trunc);
    if (!tick_times_)
        throw error("playtest: cannot write the tick times to '%s'", path.string());
}

void driver::write_reads(const boost::filesystem::path& path)
{
    reads_.open(path.string(), std::ios::binary | std::ios::trunc);
    if (!reads_)
        throw error("playtest: cannot write the reads to '%s'", path.string());
}

void driver::install()
{
    previous_frame_ = std::chrono::steady_clock::now();
    held_seen_ = quorvin::held_frames();
    quorvin::runner_environment environment;
    environment.ticks = [this] { return ticks(); };
    environment.window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; };
    environment.frame_drawn = [this] { frame_drawn(); };
    environment.delay = [](std::uint32_t) {};
    quorvin::set_runner_environment(std::move(environment));
    if (reads_.is_open())
        data_budget::set_read_observer([this](std::string_view file, load_cost cost) {
            // A member's name is the data's: its control characters would break the line.
            std::string name(file);
            for (char& c : name)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    c = '?';
            char head[64];
            std::snprintf(head, sizeof head, "%llu %.3f ", static_cast<unsigned long long>(frames_),
                          double(cost) / 1e6);
            reads_ << head << name << "\n" << std::flush;
        });
}

std::uint32_t driver::ticks() const
{
    return static_cast<std::uint32_t>((frames_ + frames_past_limit_) * quorvin::tick_milliseconds);
}

void driver::frame_drawn()
{
    if (limit_reached_) {
        // The clock runs on: a game held (a level read over frames, an event
        // holding the world) takes the limit's close at the event pump of a
        // tick after the hold, which a stopped clock would never bring.
        ++frames_past_limit_;
        return;
    }
    if (tick_times_.is_open()) {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<double, std::milli> spent = now - previous_frame_;
        previous_frame_ = now;
        // The reading of the data of the frame just drawn (the updates since
        // the frame before and its draw), as charged to its hang guard: the
        // next frame's has only begun.
        const double charged_ms = double(data_budget::spent_last_frame()) / 1e6;
        char line[96];
        std::snprintf(line, sizeof line, "%llu %.3f %.3f\n", static_cast<unsigned long long>(frames_), spent.count(),
                      charged_ms);
        tick_times_ << line << std::flush;
    }
    // A held frame presents nothing: the window keeps the picture before it.
    const bool held = quorvin::held_frames() != held_seen_;
    held_seen_ = quorvin::held_frames();
    if (max_ticks_ && frames_ >= *max_ticks_) {
        limit_reached_ = true;
        throw quorvin::quit_exception();
    }
    // Mesa's driver, once the first frame has an OpenGL context behind it,
    // stays loaded to the end: a leak report then names it (and the windowed
    // tests' suppressions apply) rather than an unloaded, unknown module.
    if (frames_ == 0)
        ::test::keep_mesa_loaded();
    // The frame of tick F: its shots, then on to tick F + 1, whose events the
    // next update sees. (Events of tick 0 go with those of tick 1: no update
    // comes before the first frame.)
    if (next_shot_ < shots_.size() && shots_[next_shot_].tick <= frames_) {
        const mirrorpane::bitmap frame = shown_frame(held);
        for (; next_shot_ < shots_.size() && shots_[next_shot_].tick <= frames_; ++next_shot_)
            take_shot(shots_[next_shot_], frame);
    }
    // What this frame presents, for the shots of a held frame after it: read
    // back only from the frames the display shows, and only while shots are
    // to come.
    presented_kept_ = presented_kept_ && next_shot_ < shots_.size();
    if (!held && next_shot_ < shots_.size())
        if (mirrorpane::display* display = mirrorpane::display::current();
            display != nullptr && display->is_open() && display->frames_shown()) {
            display->screenshot_into(presented_);
            presented_settings_ = display->settings();
            presented_kept_ = true;
        }
    ++frames_;
    for (; next_event_ < events_.size() && events_[next_event_].tick <= frames_; ++next_event_)
        push(events_[next_event_]);
    // The next frame is shown when a shot takes it. Set on whichever display is
    // current at each frame: the game may make a new one.
    if (only_shots_shown_)
        if (mirrorpane::display* display = mirrorpane::display::current())
            display->show_frames(next_shot_ < shots_.size() && shots_[next_shot_].tick == frames_);
}

mirrorpane::bitmap driver::shown_frame(bool held) const
{
    if (!held)
        return quorvin::capture_frame();
    if (presented_kept_)
        return quorvin::game_picture(mirrorpane::bitmap(presented_), presented_settings_);
    // Nothing presented yet: the window is black.
    mirrorpane::display* display = mirrorpane::display::current();
    if (display == nullptr || !display->is_open())
        return {};
    return mirrorpane::bitmap(multi_array<unsigned int, 2>(quorvin::logical_width, quorvin::logical_height));
}

void driver::take_shot(const script_step& step, const mirrorpane::bitmap& frame) const
{
    if (frame.empty())
        throw error("playtest: there is no window to take the picture '%s' from", step.text);
    multi_array<unsigned int, 2> pixels(frame.width(), frame.height());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            pixels(x, y) = frame.pixel({x, y});
    // The same run gives the same bytes: the picture's time is the game's
    // clock counted from 1970, not the moment it was written.
    image_properties properties;
    properties.text["Comment"] = "tick " + std::to_string(frames_);
    properties.modification_time = boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1)) +
                                   boost::posix_time::milliseconds(std::int64_t(ticks()));
    // Boost's create_directories fails on a name that ends in "." (as "." itself
    // does) even where the folder is there.
    if (!boost::filesystem::is_directory(shots_folder_))
        boost::filesystem::create_directories(shots_folder_);
    save_image_bytes(shots_folder_ / (step.text + ".png"), encode_png(pixels, properties));
}

void driver::push(const script_step& step)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    switch (step.kind) {
    case step_kind::press:
    case step_kind::release: {
        const bool down = step.kind == step_kind::press;
        if (down)
            modifiers_ |= modifier_of(step.key);
        else
            modifiers_ &= static_cast<std::uint16_t>(~modifier_of(step.key));
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = step.key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(step.key);
        event.key.keysym.mod = modifiers_;
        push_event(event);
        break;
    }
    case step_kind::text: {
        // As an input method delivers it: pieces of whole characters that fit
        // the event's buffer with its terminating zero.
        auto at = step.text.begin();
        while (at != step.text.end()) {
            auto end = at;
            std::size_t length = 0;
            while (end != step.text.end()) {
                auto next = end;
                utf8::next(next, step.text.end());
                const std::size_t size = std::size_t(next - end);
                if (length + size >= sizeof event.text.text)
                    break;
                length += size;
                end = next;
            }
            SDL_Event piece;
            std::memset(&piece, 0, sizeof piece);
            piece.type = SDL_TEXTINPUT;
            std::memcpy(piece.text.text, &*at, length);
            push_event(piece);
            at = end;
        }
        break;
    }
    case step_kind::close:
        event.type = SDL_QUIT;
        push_event(event);
        break;
    case step_kind::shot: break;
    }
}

int driver::finish(int game_status, std::ostream& errors) const
{
    for (std::size_t i = next_shot_; i < shots_.size(); ++i)
        errors << "playtest: the picture '" << shots_[i].text << "' of tick " << shots_[i].tick
               << " was not taken: the run ended at tick " << frames_ << "\n";
    if (limit_reached_) {
        errors << "playtest: tick limit reached\n";
        return 3;
    }
    return game_status;
}

} // namespace corvane::playtest
