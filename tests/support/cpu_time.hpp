#pragma once
// The processor time the calling thread has used. Unlike the wall clock it does
// not advance while other programs keep the machine busy, so a bound on it that
// leaves a wide margin over the work's usual cost holds on a loaded machine too.

#include <chrono>
#include <ctime>

namespace corvane::test {

inline std::chrono::nanoseconds thread_cpu_time()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace corvane::test
