#pragma once
// 32-bit integer arithmetic that wraps like the hardware instead of overflowing
// (which the language leaves undefined), shared by the geometry records and the
// rasteriser.

#include <cstdint>

namespace corvane::mirrorpane {

constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}

constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b)
{
    return std::int32_t(std::uint32_t(a) - std::uint32_t(b));
}

constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b)
{
    return std::int32_t(std::uint32_t(a) * std::uint32_t(b));
}

// ⌊a / b⌋ for b ≠ 0; the one overflowing quotient (INT32_MIN / -1) wraps.
constexpr std::int32_t floor_div(std::int32_t a, std::int32_t b)
{
    std::int64_t q = std::int64_t(a) / b;
    if ((std::int64_t(a) % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return std::int32_t(std::uint32_t(std::uint64_t(q)));
}

// a / b rounded toward zero for b ≠ 0; the one overflowing quotient wraps.
constexpr std::int32_t trunc_div(std::int32_t a, std::int32_t b)
{
    return std::int32_t(std::uint32_t(std::uint64_t(std::int64_t(a) / b)));
}

} // namespace corvane::mirrorpane
