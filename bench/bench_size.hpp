#pragma once
// The size of a benchmark's inputs. bench/run measures with the full sizes. A
// check (bench/check --small: the test tree's bench.NAME tests run every
// binary so) proves only that each case still runs: with CORVANE_BENCH_SMALL=1
// in the environment the inputs, fixed iteration counts and minimum times are
// small, so that a binary built with the sanitizers runs in seconds. Every case
// runs the same code either way.

#include <cstdlib>
#include <cstring>

namespace corvane::bench {

// Whether this run only checks that every case runs (CORVANE_BENCH_SMALL=1).
inline bool small_run()
{
    static const bool small = [] {
        const char* v = std::getenv("CORVANE_BENCH_SMALL");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return small;
}

// `full` in a measured run, `small` in a check.
template <typename T> T sized(T full, T small) { return small_run() ? small : full; }

} // namespace corvane::bench
