/*
 * Holds the per-thread counters behind the script limits and turns an overdrawn one into a
 * scripting_error. The header's inline charge functions do the arithmetic and call in here when a
 * budget fails; raise then records the limit met before it throws, so limit_met can still name it
 * after the error has been caught. The guard classes save one setting each and put it back on
 * destruction, so they have to end in the reverse order of their making.
 */
#include "engine/script/limits.hpp"

#include "engine/script/object.hpp"

#include <limits>

namespace corvane::quorvin {

namespace {

constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();

thread_local script_limit_kind met = script_limit_kind::none;
thread_local const char* met_message = "";
thread_local bool pool_open = false;
thread_local std::int64_t pool_steps = 0;

[[noreturn]] void raise(script_limit_kind kind, const char* message)
{
    met = kind;
    met_message = message;
    throw scripting_error(message);
}

} // namespace

namespace limits_detail {

thread_local std::int64_t steps_left = unlimited;
thread_local std::int64_t memory_used = 0;
thread_local std::int64_t memory_limit = unlimited;

void step_limit_exceeded()
{
    // Stay exhausted without creeping towards an overflow.
    steps_left = -1;
    raise(script_limit_kind::steps, "Step limit exceeded");
}

void memory_limit_exceeded() { raise(script_limit_kind::memory, "Memory limit exceeded"); }

std::int64_t pool_left() noexcept { return pool_open ? pool_steps : -1; }

// Stops at 0, because pool_left uses negative values for "no pool": drawing 500 from 300 leaves 0.
void draw_from_pool(std::int64_t steps) noexcept
{
    if (pool_open)
        pool_steps = steps < pool_steps ? pool_steps - steps : 0;
}

} // namespace limits_detail

void spend_step_budget() noexcept
{
    // At 0 a charge of 0 steps would still pass charge_steps; at -1 even that raises.
    limits_detail::steps_left = -1;
    met = script_limit_kind::steps;
    met_message = "Step limit exceeded";
}

// Steps spent under an inner budget are not taken from the outer one, which resumes with what it
// had left.
step_limit::step_limit(std::int64_t steps) : saved_(limits_detail::steps_left) { limits_detail::steps_left = steps; }

step_limit::~step_limit() { limits_detail::steps_left = saved_; }

bool memory_limited() noexcept { return limits_detail::memory_limit != unlimited; }

void check_string_size(std::int64_t bytes)
{
    if (bytes > script_string_bytes && memory_limited())
        raise(script_limit_kind::string_size, "String too long");
}

void charged_text::grow_to(std::int64_t size)
{
    if (size <= bytes_)
        return;
    check_string_size(size);
    // Charging the difference of whole 64-byte blocks makes many small growths cost what one large
    // one does: from 100 to 200 bytes is 3 - 1 = 2 steps.
    charge_steps(size / 64 - bytes_ / 64);
    charge_memory(size - bytes_);
    // Set last, so that after a raise the destructor gives back just the bytes that were counted.
    bytes_ = size;
}

void charged_text::add(std::int64_t size)
{
    check_string_size(size);
    charge_steps(size / 64);
    charge_memory(size);
    bytes_ += size;
}

script_memory_limit::script_memory_limit(std::int64_t bytes) : saved_(limits_detail::memory_limit)
{
    limits_detail::memory_limit = bytes;
}

script_memory_limit::~script_memory_limit() { limits_detail::memory_limit = saved_; }

script_limits_lifted::script_limits_lifted() : steps_(unlimited), memory_(unlimited) {}

void call_depth_exceeded() { raise(script_limit_kind::call_depth, "Script calls nested too deeply (more than 64)"); }

script_limit_kind limit_met() noexcept { return met; }

const char* limit_met_message() noexcept { return met_message; }

void clear_limit_met() noexcept
{
    met = script_limit_kind::none;
    met_message = "";
}

step_pool::step_pool(std::int64_t steps) : saved_(pool_steps), saved_open_(pool_open)
{
    pool_open = true;
    pool_steps = steps;
}

step_pool::~step_pool()
{
    pool_open = saved_open_;
    pool_steps = saved_;
}

} // namespace corvane::quorvin
