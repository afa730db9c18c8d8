#pragma once
// The operator functions of the script language. Arithmetic is on 32-bit integers
// and wraps around; "/" rounds towards minus infinity and "%" takes the divisor's
// sign. Comparisons and "not" give 1 or 0. Misuse raises the scripting error
// "Scripting error".

#include "engine/script/value.hpp"

#include <cstdint>

namespace corvane::quorvin {

using unary_operation = value (*)(const value& operand);
using binary_operation = value (*)(const value& left, const value& right);

value op_not(const value& operand);
value op_negate(const value& operand);
value op_multiply(const value& left, const value& right);
value op_divide(const value& left, const value& right);
value op_modulo(const value& left, const value& right);
value op_add(const value& left, const value& right);
value op_subtract(const value& left, const value& right);
value op_less(const value& left, const value& right);
value op_greater(const value& left, const value& right);
value op_equal(const value& left, const value& right);
value op_not_equal(const value& left, const value& right);
value op_less_equal(const value& left, const value& right);
value op_greater_equal(const value& left, const value& right);
value op_index(const value& left, const value& right);

// The integer arithmetic itself, defined for every pair (b != 0 for the last two).
inline std::int32_t wrapping_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapping_subtract(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapping_multiply(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapping_negate(std::int32_t a)
{
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}
// Rounded towards minus infinity; -2147483648 / -1 wraps to -2147483648.
inline std::int32_t floor_divide(std::int32_t a, std::int32_t b)
{
    if (b == -1)
        return wrapping_negate(a);
    std::int32_t q = a / b;
    if (a % b != 0 && ((a % b < 0) != (b < 0)))
        --q;
    return q;
}
// With the sign of the divisor; anything % -1 is 0.
inline std::int32_t floor_modulo(std::int32_t a, std::int32_t b)
{
    if (b == -1)
        return 0;
    std::int32_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0)))
        r += b;
    return r;
}

} // namespace corvane::quorvin
