#pragma once
// Limits that keep scripts from exhausting the stack, the time of a tick and
// the memory: the nesting of the syntax and of calls; a step budget that
// bounds the work of one run (nodes evaluated, counted per block run, spread
// and appended items, bytes of text made or copied, printed list items); and
// an account of the bytes that the objects a script value can reach hold
// (object.hpp) and the texts the engine keeps for scripts, with a limit.
//
// The step budget and the memory limit are in force while a step_limit or a
// script_memory_limit is alive; without them work is only counted. The game
// runs its content scripts through call_guarded (function.hpp), which sets
// both. Main thread only (the state is per thread).

#include "engine/script/game_bounds.hpp"

#include <cstdint>

namespace corvane::quorvin {

// Deepest nesting of the syntax: parentheses, prefix operators, "*" chains,
// conditionals, blocks; and the height of a compiled tree (code.hpp). An elif
// chain, however long, is one level.
inline constexpr int max_nesting = 200;
// Deepest nesting of script calls (call_function inside a built-in inside a script ...).
inline constexpr int max_call_depth = 64;
// Deepest nesting of lists that to_string prints before writing "[...]".
inline constexpr int max_print_depth = 200;

// The budgets of the game's content scripts (call_guarded). A run that calls
// other scripts through built-ins shares its budget with them. Played from
// the intro to the conclusion, the sample game's largest run takes 102 steps,
// its busiest tick 345 (beside the sounds they play, sound_played_steps
// each), and its scripts hold 10 kB at most.
// Steps of one run (a few milliseconds of work in a release build).
inline constexpr std::int64_t script_run_steps = 200'000;
// Steps of every run of one game tick, or of one drawn frame, together.
inline constexpr std::int64_t script_tick_steps = 1'000'000;
// Steps that a built-in which waits for the player (a story box, a menu, a
// cutscene) costs when it showed the player nothing (a sell window with
// nothing to sell), so that a loop of them ends as a runaway does: a run makes
// 64 at most. One that showed something costs nothing: the time it took was
// the player's, with frames drawn all along, and a dialogue of any length fits.
inline constexpr std::int64_t script_modal_steps = script_run_steps / 64;
// The steps that the engine's own work for a script costs, beside the steps of
// its interpretation: set from what the benchmark of the built-ins
// (bench/world_bench_builtins.cpp) measures that work to cost against a plain
// loop's step, so that no built-in called as often as one run allows, with the
// largest arguments, takes a run much longer than a plain loop of its steps.
// Text made or copied costs a step per 64 bytes (charged_text).
// The fixed work of a built-in that does more than read or set a number: one
// that looks up the heroine and measures her box, changes the inventory, or
// starts a fill.
inline constexpr std::int64_t builtin_work_steps = 8;
// Pixels that a script's fill (a bar) may touch, per step.
inline constexpr std::int64_t fill_pixels_per_step = 128;
// An entity a script makes (or the world refuses), for its making and entry.
inline constexpr std::int64_t entity_made_steps = 16;
// A line logged while a script runs (its own, or one the engine writes for
// it): written and flushed to every log file, and a step for each of its bytes.
// Debug lines are not charged: whether the engine writes them depends on the
// settings and the machine.
inline constexpr std::int64_t logged_line_steps = 1024;
// A sound played for a script, whether a device plays it or not: with the
// sound on, its playing writes four debug lines to every log file, charged at
// this fixed rate so that the charge does not depend on the sound settings.
inline constexpr std::int64_t sound_played_steps = 4 * (logged_line_steps + 64);
// Bytes of text checked or measured character by character (a speech
// bubble's words checked for UTF-8), per step.
inline constexpr std::int64_t checked_bytes_per_step = 4;
// A run-time error that ends a run: the error made and passed out of the
// run's calls, and its place looked up among those told, whether it is told
// or not (about 5 microseconds, set from bench/world_bench_leftovers.cpp).
inline constexpr std::int64_t script_error_steps = 2048;

// Which limit stopped a script; none while no limit was met.
enum class script_limit_kind { none, steps, memory, string_size, call_depth };

namespace limits_detail {
extern thread_local std::int64_t steps_left;
extern thread_local std::int64_t memory_used;
extern thread_local std::int64_t memory_limit;
[[noreturn]] void step_limit_exceeded();
[[noreturn]] void memory_limit_exceeded();
} // namespace limits_detail

// Counts `steps` against the budget of the running step_limit; raises the scripting
// error "Step limit exceeded" once it is used up. Without a step_limit it never raises.
inline void charge_steps(std::int64_t steps)
{
    if ((limits_detail::steps_left -= steps) < 0)
        limits_detail::step_limit_exceeded();
}

// Counts `steps` of engine work that a built-in set going (an entity made in
// the middle of a blow, a burst of particles) without raising, so that the
// work is never cut in half: the run stops at its next step once the budget
// is used up.
inline void charge_steps_deferred(std::int64_t steps) noexcept { limits_detail::steps_left -= steps; }

// The steps left of the running budget.
inline std::int64_t steps_left() noexcept { return limits_detail::steps_left; }
// Uses up the running budget as a step it cannot pay for would, without
// raising: the step limit is met (limit_met).
void spend_step_budget() noexcept;

// Sets a step budget for the current thread while alive; restores the previous one after.
class step_limit {
public:
    explicit step_limit(std::int64_t steps);
    step_limit(const step_limit&) = delete;
    step_limit& operator=(const step_limit&) = delete;
    ~step_limit();

private:
    std::int64_t saved_;
};

// Counts bytes that a script makes the engine keep (a text, a list's items).
// With a memory limit in force and the total past it, raises the scripting
// error "Memory limit exceeded" and counts nothing.
inline void charge_memory(std::int64_t bytes)
{
    if (bytes > limits_detail::memory_limit - limits_detail::memory_used)
        limits_detail::memory_limit_exceeded();
    limits_detail::memory_used += bytes;
}
// Counts bytes without raising: an object's own size as it is allocated, what
// the engine makes or a load brings. The total may pass the limit; what a
// script makes next is then refused.
inline void charge_memory_anyway(std::int64_t bytes) noexcept { limits_detail::memory_used += bytes; }
// Gives back bytes counted by charge_memory or charge_memory_anyway.
inline void release_memory(std::int64_t bytes) noexcept { limits_detail::memory_used -= bytes; }
// The bytes counted now.
inline std::int64_t script_memory_used() noexcept { return limits_detail::memory_used; }
// Whether a script_memory_limit is in force.
bool memory_limited() noexcept;
// Whether the bytes counted are within the limit in force (always without one).
inline bool memory_within_limit() noexcept { return limits_detail::memory_used <= limits_detail::memory_limit; }
// Raises the scripting error "String too long" for a concatenation of `bytes`
// while the memory limit is in force and `bytes` passes script_string_bytes.
void check_string_size(std::int64_t bytes);

// Counts a text that a script makes outside a string object (a list's text
// form, a formatted line, a copy of a string's text that a built-in keeps) as
// a string of its size is counted, while alive: its
// bytes in the memory account, a step per 64 bytes, and the one-string limit
// ("String too long" under the memory limit).
class charged_text {
public:
    charged_text() = default;
    // A text of `size` bytes (grow_to).
    explicit charged_text(std::int64_t size) { grow_to(size); }
    charged_text(const charged_text&) = delete;
    charged_text& operator=(const charged_text&) = delete;
    ~charged_text() { release_memory(bytes_); }

    // The text has grown to `size` bytes (a smaller size changes nothing);
    // raises before counting what does not fit.
    void grow_to(std::int64_t size);
    // Another text of `size` bytes, held beside those counted (the texts of a
    // built-in's arguments): held to the one-string limit on its own, and
    // counted with the others; raises before counting what does not fit.
    void add(std::int64_t size);
    std::int64_t bytes() const noexcept { return bytes_; }

private:
    std::int64_t bytes_ = 0;
};

// Puts the memory limit in force while alive: at most `bytes` counted in all,
// what was held before included (the largest int64: no limit); restores the
// previous limit after.
class script_memory_limit {
public:
    explicit script_memory_limit(std::int64_t bytes);
    script_memory_limit(const script_memory_limit&) = delete;
    script_memory_limit& operator=(const script_memory_limit&) = delete;
    ~script_memory_limit();

private:
    std::int64_t saved_;
};

// Lifts the step budget and the memory limit while alive, and restores both
// after: for the game's own work in the middle of a script's run that the
// script does not pay for (the game restored from its save point when a
// script ends a dead heroine's game), which the savegame's own bounds hold.
// What it makes is counted in the memory account all the same.
class script_limits_lifted {
public:
    script_limits_lifted();
    script_limits_lifted(const script_limits_lifted&) = delete;
    script_limits_lifted& operator=(const script_limits_lifted&) = delete;

private:
    step_limit steps_;
    script_memory_limit memory_;
};

// Raises the scripting error "Script calls nested too deeply (more than 64)".
[[noreturn]] void call_depth_exceeded();

// The limit met last on this thread, with its message ("Step limit exceeded" ...);
// errors wrapped on their way out of a method keep it known. clear_limit_met forgets it.
script_limit_kind limit_met() noexcept;
const char* limit_met_message() noexcept;
void clear_limit_met() noexcept;

// A step budget that every guarded run made while it is alive draws from (the
// game opens one for each tick and each drawn frame): a run gets at most what
// is left of it. Restores the previous pool after.
class step_pool {
public:
    explicit step_pool(std::int64_t steps);
    step_pool(const step_pool&) = delete;
    step_pool& operator=(const step_pool&) = delete;
    ~step_pool();

private:
    std::int64_t saved_;
    bool saved_open_;
};

namespace limits_detail {
// The open pool's steps left; a negative value when no pool is open.
std::int64_t pool_left() noexcept;
void draw_from_pool(std::int64_t steps) noexcept;
} // namespace limits_detail

} // namespace corvane::quorvin
