/*
 * Turns the script text and the command line into plain data for the driver to act on.
 * parse_script handles one line at a time: a cursor moves past the tick and the command, and what
 * follows it is read by that command's own rule. The first bad line throws script_error, so a
 * caller gets the full list of steps or none. The steps are put in tick order once the whole text
 * is read. parse_options works on its own, shares just the count parser and its upper bound, and
 * reports through usage_error.
 */
#include "playtest_script.hpp"

#include "util/text.hpp"

#include <SDL_keyboard.h>

#include <algorithm>
#include <sstream>

namespace corvane::playtest {

namespace {

// Far beyond any run (about 630 years of frames), and tick + 1 never overflows.
constexpr std::uint64_t max_tick = 1'000'000'000'000ull;

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The next word of the line from `at`, skipping blanks before it; empty at the end.
std::string next_word(const std::string& line, std::size_t& at)
{
    // `at` is left on the blank after the word, or at the end of the line, so calls can be
    // chained. In "5 tap Left Ctrl" it goes from 0 to 1, then to 5, and the key name is still
    // unread.
    while (at < line.size() && is_space(line[at]))
        ++at;
    const std::size_t begin = at;
    while (at < line.size() && !is_space(line[at]))
        ++at;
    return line.substr(begin, at - begin);
}

// The rest of the line from `at` without the blanks around it.
std::string rest_of_line(const std::string& line, std::size_t at)
{
    std::size_t end = line.size();
    while (at < end && is_space(line[at]))
        ++at;
    // Stopping at `at` makes a rest of nothing but blanks come out empty.
    while (end > at && is_space(line[end - 1]))
        --end;
    return line.substr(at, end - at);
}

// A decimal count: digits only, no sign; none when it is not one or too large.
std::optional<std::uint64_t> parse_count(const std::string& text, std::uint64_t largest)
{
    // Nineteen digits stay below 2^64, so stoull cannot throw out_of_range. Leading zeros count
    // towards the length.
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::uint64_t value = std::stoull(text);
    if (value > largest)
        return std::nullopt;
    return value;
}

SDL_Keycode parse_key(const std::string& name, int line)
{
    if (name.empty())
        throw script_error(line, "a key name is missing");
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN)
        throw script_error(line, "unknown key '" + name + "'");
    return key;
}

void check_shot_name(const std::string& name, int line)
{
    if (name.empty())
        throw script_error(line, "a picture name is missing");
    // The driver joins this name to the shots folder, so a slash would pick another folder, and a
    // zero byte would end the path early wherever it is used as a C string.
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        throw script_error(line, "the picture name '" + name + "' is not a plain file name");
}

} // namespace

script_error::script_error(int line, const std::string& message)
    : std::runtime_error(std::to_string(line) + ": " + message), line_(line)
{}

std::vector<script_step> parse_script(const std::string& text)
{
    std::vector<script_step> steps;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so that blank and "#" lines keep the numbers an
        // editor shows.
        ++number;
        // getline removes just the "\n". The "\r" of a CRLF file is no blank to is_space and would
        // turn "close" into an unknown command.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t at = 0;
        const std::string tick_text = next_word(line, at);
        // Only the start of the first word marks a comment: "10 text #1" types "#1".
        if (tick_text.empty() || tick_text[0] == '#')
            continue;
        const std::optional<std::uint64_t> tick = parse_count(tick_text, max_tick);
        if (!tick)
            throw script_error(number, "'" + tick_text + "' is not a tick (a whole number from 0)");
        const std::string command = next_word(line, at);
        script_step step;
        step.tick = *tick;
        step.line = number;
        if (command == "press" || command == "release" || command == "tap") {
            // The key is the whole rest of the line because SDL names such as "Left Ctrl" contain
            // blanks.
            step.key = parse_key(rest_of_line(line, at), number);
            step.kind = command == "release" ? step_kind::release : step_kind::press;
            steps.push_back(step);
            if (command == "tap") {
                // The same step is changed and added again, so the release has the key and line of
                // its press: "12 tap a" presses at 12 and releases at 13.
                step.kind = step_kind::release;
                step.tick = *tick + 1;
                steps.push_back(step);
            }
        } else if (command == "text") {
            // Exactly one blank separates the command from the text, which keeps
            // its own leading and trailing blanks.
            step.text = at < line.size() ? line.substr(at + 1) : std::string();
            // Also empty when the separating blank is all that follows; a second blank is already
            // text to type.
            if (step.text.empty())
                throw script_error(number, "the text to type is missing");
            // The driver later walks this text with utf8::next, which throws on a malformed
            // sequence; here the error can still name the line.
            if (!is_valid_utf8(step.text))
                throw script_error(number, "the text is not valid UTF-8");
            step.kind = step_kind::text;
            steps.push_back(step);
        } else if (command == "shot") {
            step.text = rest_of_line(line, at);
            check_shot_name(step.text, number);
            step.kind = step_kind::shot;
            steps.push_back(step);
        } else if (command == "close") {
            if (!rest_of_line(line, at).empty())
                throw script_error(number, "close takes no arguments");
            step.kind = step_kind::close;
            steps.push_back(step);
        } else if (command.empty()) {
            throw script_error(number, "a command is missing after the tick");
        } else {
            throw script_error(number, "unknown command '" + command + "'");
        }
    }
    // The driver stops at the first step that is not yet due, so a late step out of order would
    // hold up those behind it. Stability matters within a tick: after "5 tap a" and "6 press a",
    // the release at 6 stays before the press and the key ends up held.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const script_step& a, const script_step& b) { return a.tick < b.tick; });
    return steps;
}

options parse_options(const std::vector<std::string>& arguments)
{
    options result;
    if (arguments.empty())
        return result;
    // The program's path is never examined as an option.
    result.game_arguments.push_back(arguments[0]);
    bool own_options = true;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!own_options) {
            result.game_arguments.push_back(argument);
            continue;
        }
        // Only the first "--" is dropped; a later one goes to the game.
        if (argument == "--") {
            own_options = false;
            continue;
        }
        if (argument == "--print-bounds") {
            result.print_bounds = true;
            continue;
        }
        if (argument == "--draw-only-shots") {
            result.draw_only_shots = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        // Without "=", `equals` is npos and the name is the whole argument. Splitting at the first
        // "=" lets a value contain more of them.
        const std::string name = argument.substr(0, equals);
        if (name != "--script" && name != "--shots" && name != "--max-ticks" && name != "--tick-times" &&
            name != "--reads") {
            result.game_arguments.push_back(argument);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else {
            if (i + 1 == arguments.size())
                throw usage_error(name + " needs a value");
            // The next argument is taken whatever it looks like, and the loop's own step then
            // passes over it.
            value = arguments[++i];
        }
        if (value.empty())
            throw usage_error(name + " needs a value");
        if (name == "--script") {
            result.script = value;
        } else if (name == "--shots") {
            result.shots = value;
        } else if (name == "--tick-times") {
            result.tick_times = value;
        } else if (name == "--reads") {
            result.reads = value;
        } else {
            // A refused count must not go on as an empty optional, which means no limit to the
            // driver. 0 is valid and ends the run at the first frame drawn.
            result.max_ticks = parse_count(value, max_tick);
            if (!result.max_ticks)
                throw usage_error("--max-ticks needs a whole number of ticks, not '" + value + "'");
        }
    }
    return result;
}

} // namespace corvane::playtest
