#pragma once
// The process-wide pseudo-random source, seeded from the clock before main runs.
// Not locked: callers on several threads must serialise their calls.

#include <cstdint>

namespace corvane {

// n = 0: the engine's next raw 32-bit output; otherwise that output modulo n.
std::uint32_t random(std::uint32_t n);

} // namespace corvane
