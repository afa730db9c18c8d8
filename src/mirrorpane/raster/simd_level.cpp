/*
 * Keeps in one atomic flag whether the kernels take AVX2: the first query fills it from the
 * processor, and setting a level overwrites it.
 */
#include "mirrorpane/raster/simd_level.hpp"

#include "mirrorpane/raster/pixel_rules.hpp"

namespace corvane::mirrorpane {

namespace raster_detail {

std::atomic<int> avx2_in_use{-1};

bool detect_avx2() noexcept
{
    const bool avx2 = best_simd_level() == simd_level::avx2;
    // Threads racing through the first look store the same value, so relaxed order is enough.
    avx2_in_use.store(avx2 ? 1 : 0, std::memory_order_relaxed);
    return avx2;
}

} // namespace raster_detail

simd_level best_simd_level() noexcept
{
#if CORVANE_RASTER_AVX2
    // (Also before the constructors that fill in the processor's features have run.)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return simd_level::avx2;
#endif
    return simd_level::base;
}

simd_level set_simd_level(simd_level level) noexcept
{
    // Asking for avx2 on a processor without it gives base.
    const simd_level set = level == simd_level::avx2 ? best_simd_level() : simd_level::base;
    raster_detail::avx2_in_use.store(set == simd_level::avx2 ? 1 : 0, std::memory_order_relaxed);
    return set;
}

} // namespace corvane::mirrorpane
