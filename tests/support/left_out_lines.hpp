#pragma once
// The lines left out as repeats (core/told_once.hpp) counted over a stretch of
// a test. While it lives the clock of the lines told once stands still, so
// that no summary line, which empties the count, falls in the stretch however
// long the test process has run.

#include "core/told_once.hpp"

#include <chrono>
#include <cstdint>

namespace corvane::test {

class left_out_lines {
public:
    left_out_lines()
    {
        // Never a minute after the last summary, wherever the real clock stood then.
        set_told_once_environment({.now = [] { return std::chrono::steady_clock::time_point{}; }});
        start_ = untold_left_out_lines();
    }
    ~left_out_lines() { reset_told_once_environment(); }
    left_out_lines(const left_out_lines&) = delete;
    left_out_lines& operator=(const left_out_lines&) = delete;

    // The lines left out since it was made.
    std::uint64_t counted() const { return untold_left_out_lines() - start_; }

private:
    std::uint64_t start_ = 0;
};

} // namespace corvane::test
