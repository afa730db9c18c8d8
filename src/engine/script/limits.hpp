#pragma once
// Limits that keep scripts from exhausting the stack, and an optional step
// budget that bounds the work of one run (loop iterations, spread and appended
// items, concatenated bytes, printed list items).

#include <cstdint>

namespace corvane::quorvin {

// Deepest nesting of the syntax: parentheses, prefix operators, "*" chains,
// conditionals, blocks; and the height of a compiled tree.
inline constexpr int max_nesting = 200;
// Deepest nesting of script calls (call_function inside a built-in inside a script ...).
inline constexpr int max_call_depth = 64;
// Deepest nesting of lists that to_string prints before writing "[...]".
inline constexpr int max_print_depth = 200;

namespace limits_detail {
extern thread_local std::int64_t steps_left;
[[noreturn]] void step_limit_exceeded();
} // namespace limits_detail

// Counts `steps` against the budget of the running step_limit; raises the scripting
// error "Step limit exceeded" once it is used up. Without a step_limit it never raises.
inline void charge_steps(std::int64_t steps)
{
    if ((limits_detail::steps_left -= steps) < 0)
        limits_detail::step_limit_exceeded();
}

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

} // namespace corvane::quorvin
