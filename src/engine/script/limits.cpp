#include "engine/script/limits.hpp"

#include "engine/script/object.hpp"

#include <limits>

namespace corvane::quorvin {

namespace limits_detail {

thread_local std::int64_t steps_left = std::numeric_limits<std::int64_t>::max();

void step_limit_exceeded()
{
    // Stay exhausted without creeping towards an overflow.
    steps_left = -1;
    throw scripting_error("Step limit exceeded");
}

} // namespace limits_detail

step_limit::step_limit(std::int64_t steps) : saved_(limits_detail::steps_left) { limits_detail::steps_left = steps; }

step_limit::~step_limit() { limits_detail::steps_left = saved_; }

} // namespace corvane::quorvin
