#pragma once
// The playtest driver's command line and script. A script is a text file of
// lines "TICK COMMAND ARGS", the tick counted in frames presented since
// start-up:
//   press KEY / release KEY   a key goes down / up (SDL key names: "Space",
//                             "Return", "Left Ctrl", "F1", "a", ...)
//   tap KEY                   down at the tick, up one tick later
//   text STRING               typed text (the rest of the line, UTF-8)
//   shot NAME                 the frame of that tick written as SHOTS/NAME.png
//   close                     the quit request a closed window gives
// Blank lines and lines starting with "#" are skipped; a bad line is an error
// naming its line number.

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::playtest {

enum class step_kind { press, release, text, shot, close };

struct script_step {
    std::uint64_t tick = 0;
    step_kind kind = step_kind::close;
    // press and release
    SDL_Keycode key = SDLK_UNKNOWN;
    // text: the typed text; shot: the picture's name
    std::string text;
    // The script line (from 1).
    int line = 0;
};

// A script line that cannot be read: "LINE: what is wrong".
class script_error : public std::runtime_error {
public:
    script_error(int line, const std::string& message);
    int line() const { return line_; }

private:
    int line_;
};

// The steps of a script, ordered by tick; steps of one tick keep the order of
// their lines (a tap's release counts as written on the tap's line).
std::vector<script_step> parse_script(const std::string& text);

// The driver's own options, taken out of the command line wherever they stand
// before a lone "--" (which is dropped; everything after it goes to the game).
struct options {
    std::optional<std::string> script;
    // Where shots are written; the current folder by default.
    std::string shots = ".";
    std::optional<std::uint64_t> max_ticks;
    // Where each tick's wall-clock time is written, one line a tick.
    std::optional<std::string> tick_times;
    // Where each read of the game's data is written, one line a read admitted.
    std::optional<std::string> reads;
    // Print the bounds of the game's data files and end, running no game.
    bool print_bounds = false;
    // Put on the window only the frames that the script takes pictures of.
    bool draw_only_shots = false;
    // The game's command line: the program's path, then every other argument.
    std::vector<std::string> game_arguments;
};

// A bad option or value: the message for the user.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options "--script FILE", "--shots DIR", "--max-ticks N", "--tick-times FILE",
// "--reads FILE" (also written "--name=value"), "--draw-only-shots" and
// "--print-bounds". `arguments` starts with the program's path.
options parse_options(const std::vector<std::string>& arguments);

inline constexpr const char* usage_text =
    "usage: tessarinvale-playtest [--script FILE] [--shots DIR] [--max-ticks N] [--tick-times FILE] "
    "[--reads FILE] [--draw-only-shots] [game arguments...]\n"
    "       tessarinvale-playtest --print-bounds";

} // namespace corvane::playtest
