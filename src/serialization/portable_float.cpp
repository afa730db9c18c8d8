/*
 * Takes doubles apart arithmetically into class, sign, exponent and a 64-bit fraction, and
 * converts between those parts and IEEE-754 patterns with integer shifts. The fraction leaves out
 * the leading one, so a subnormal pattern is normalised on the way in, and on the way out the one
 * is put back and shifted down. The free functions at the end chain one conversion into the parts
 * with one out of them.
 */
#include "serialization/portable_float.hpp"

#include <bit>
#include <limits>

namespace corvane {

namespace {

// Besides marking the sign, these two constants supply the explicit leading one when a subnormal
// pattern is built.
constexpr std::uint64_t double_sign = std::uint64_t{1} << 63;
constexpr std::uint32_t float_sign = std::uint32_t{1} << 31;

// Shifts that give 0 once every bit has moved out, where the plain operator is undefined.
std::uint64_t shift_left(std::uint64_t x, std::int64_t n) { return n >= 64 ? 0 : x << n; }
std::uint64_t shift_right(std::uint64_t x, std::int64_t n) { return n >= 64 ? 0 : x >> n; }

} // namespace

portable_float portable_float::from_double(double x)
{
    portable_float p;
    p.cls = FP_NAN;
    // signbit also sees the sign of -0.0 and of a NaN, which a comparison with 0 would miss.
    p.sign = std::signbit(x);
    if (std::isnan(x))
        return p;
    if (x == 0) {
        p.cls = FP_ZERO;
        return p;
    }
    const double a = std::fabs(x);
    if (a > std::numeric_limits<double>::max()) {
        p.cls = FP_INFINITE;
        return p;
    }
    // a = f * 2^k with f in [0.5, 1): the magnitude is (2f) * 2^(k-1), 2f in [1, 2).
    int k = 0;
    // For 6.0, f is 0.75 and k is 3: the exponent becomes 2 and the mantissa 0.5 * 2^64 = 2^63,
    // that is 1.5 * 2^2.
    const double f = std::frexp(a, &k);
    p.cls = FP_NORMAL;
    p.exponent = k - 1;
    // 2f - 1 has at most 52 fraction bits: the scaling to 64 bits is exact.
    p.mantissa = static_cast<std::uint64_t>(std::ldexp(2 * f - 1, 64));
    return p;
}

double portable_float::to_double() const
{
    switch (cls) {
    case FP_INFINITE: return sign ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    case FP_ZERO: return sign ? -0.0 : 0.0;
    case FP_NORMAL: break;
    default:
        return std::bit_cast<double>(mantissa & double_sign ? std::uint64_t{0x7FF8000000000000}
                                                            : std::uint64_t{0x7FF4000000000000});
    }
    double s = 0;
    if ((mantissa & 0xFFF) == 0) {
        // At most 52 fraction bits: the sum below is exact, so take it in one step.
        s = std::ldexp(static_cast<double>(mantissa >> 12), -52);
    } else {
        // The fraction's bits from the highest down, in double arithmetic.
        for (int i = 1; i <= 64; ++i) {
            if (mantissa >> (64 - i) & 1)
                s += std::ldexp(1.0, -i);
        }
    }
    // When the loop above rounds an all-ones mantissa up to s = 1, this gives 2 * 2^exponent, the
    // next power of two, so the carry needs no separate step.
    const double magnitude = std::ldexp(1 + s, exponent);
    return sign ? -magnitude : magnitude;
}

std::uint64_t portable_float::to_ieee_double_bits() const
{
    const std::uint64_t s = sign ? double_sign : 0;
    switch (cls) {
    case FP_INFINITE: return s | 0x7FF0000000000000;
    case FP_ZERO: return s;
    case FP_NORMAL: break;
    default: return s | 0x7FF8000000000000;
    }
    // Widened to 64 bits so that the shift count below cannot overflow for an exponent near the
    // int32 minimum.
    const std::int64_t e = exponent;
    if (e < -1022) {
        // The leading one goes to bit 63 and moves down one place for each step of the exponent
        // below -1023. For 2^-1074 the shift is 51, leaving 2^12, and the final shift by 12 gives
        // 1, the smallest subnormal; one exponent lower gives 0.
        const std::uint64_t q = shift_right((mantissa >> 1) | double_sign, -1022 - e - 1);
        return s | (q >> 12);
    }
    // The biased exponent lies in 1 to 2046 here, clear of the field values 0 (zero, subnormals)
    // and 2047 (infinity, NaN).
    if (e <= 1023)
        return s | static_cast<std::uint64_t>(e + 1023) << 52 | (mantissa >> 12);
    return s | 0x7FF0000000000000;
}

std::uint32_t portable_float::to_ieee_float_bits() const
{
    const std::uint32_t s = sign ? float_sign : 0;
    switch (cls) {
    case FP_INFINITE: return s | 0x7F800000;
    case FP_ZERO: return s;
    case FP_NORMAL: break;
    default: return s | 0x7FC00000;
    }
    const std::int64_t e = exponent;
    if (e < -126) {
        // The same steps on the mantissa's upper 32 bits, with the leading one at bit 31: for
        // 2^-149 the shift is 22, leaving 2^9, and the pattern is 1.
        const std::uint64_t q = shift_right(((mantissa >> 32) >> 1) | float_sign, -126 - e - 1);
        return s | static_cast<std::uint32_t>(q >> 9);
    }
    // The top 23 fraction bits are kept and the rest dropped: 0.1 gives 0x3DCCCCCC, where rounding
    // to nearest would give 0x3DCCCCCD.
    if (e <= 127)
        return s | static_cast<std::uint32_t>(e + 127) << 23 | static_cast<std::uint32_t>(mantissa >> 41);
    return s | 0x7F800000;
}

portable_float portable_float::from_ieee_double_bits(std::uint64_t bits)
{
    portable_float p;
    p.sign = (bits & double_sign) != 0;
    const auto b = static_cast<std::int32_t>(bits >> 52 & 0x7FF);
    const std::uint64_t f = bits & 0xFFFFFFFFFFFFF;
    if (b == 0 && f == 0) {
        p.cls = FP_ZERO;
    } else if (b == 0x7FF) {
        p.cls = f == 0 ? FP_INFINITE : FP_NAN;
    } else if (b == 0) {
        // Subnormal: normalised so that the leading one is implicit.
        const int z = std::countl_zero(f) - 12;
        // z counts the zeros above the highest set bit of the 52-bit field. For the pattern 1, z
        // is 51, the exponent -1074 and the shift 64, which is why shift_left is needed; the
        // leading one drops out and the mantissa is 0.
        p.cls = FP_NORMAL;
        p.exponent = -1023 - z;
        p.mantissa = shift_left(f, 13 + z);
    } else {
        p.cls = FP_NORMAL;
        p.exponent = b - 1023;
        // Shifting by 12 pushes out the sign and exponent bits, leaving the fraction at the top.
        p.mantissa = bits << 12;
    }
    return p;
}

portable_float portable_float::from_ieee_float_bits(std::uint32_t bits)
{
    portable_float p;
    p.sign = (bits & float_sign) != 0;
    const auto b = static_cast<std::int32_t>(bits >> 23 & 0xFF);
    const std::uint64_t f = bits & 0x7FFFFF;
    if (b == 0 && f == 0) {
        p.cls = FP_ZERO;
    } else if (b == 0xFF) {
        p.cls = f == 0 ? FP_INFINITE : FP_NAN;
    } else if (b == 0) {
        const int z = std::countl_zero(static_cast<std::uint32_t>(f)) - 9;
        // Here z counts within 23 bits: the pattern 1 has z = 22, so the exponent is -149 and the
        // shift again 64.
        p.cls = FP_NORMAL;
        p.exponent = -127 - z;
        p.mantissa = shift_left(f, 42 + z);
    } else {
        p.cls = FP_NORMAL;
        p.exponent = b - 127;
        p.mantissa = f << 41;
    }
    return p;
}

std::uint64_t double_to_ieee_bits(double x) { return portable_float::from_double(x).to_ieee_double_bits(); }

std::uint32_t double_to_ieee_float_bits(double x) { return portable_float::from_double(x).to_ieee_float_bits(); }

double ieee_bits_to_double(std::uint64_t bits) { return portable_float::from_ieee_double_bits(bits).to_double(); }

double ieee_float_bits_to_double(std::uint32_t bits) { return portable_float::from_ieee_float_bits(bits).to_double(); }

} // namespace corvane
