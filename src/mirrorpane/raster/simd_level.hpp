#pragma once

// Which vector instructions the raster kernels use. The build targets every
// x86-64 (SSE2); kernels that have an AVX2 path take it where the processor
// has AVX2. Tests lower the level to run every path on one machine.

#include <atomic>

namespace corvane::mirrorpane {

enum class simd_level {
    base, // what the build targets: SSE2 on x86-64
    avx2,
};

// The widest level this processor runs.
simd_level best_simd_level() noexcept;
// Sets the level the kernels use, at most best_simd_level(); gives the level set.
simd_level set_simd_level(simd_level level) noexcept;

namespace raster_detail {

// 1 when the kernels use AVX2, 0 when not, −1 before the first look.
extern std::atomic<int> avx2_in_use;
bool detect_avx2() noexcept;

inline bool use_avx2() noexcept
{
    const int in_use = avx2_in_use.load(std::memory_order_relaxed);
    return in_use < 0 ? detect_avx2() : in_use != 0;
}

} // namespace raster_detail

} // namespace corvane::mirrorpane
