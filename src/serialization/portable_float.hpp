#pragma once
// A host-independent decomposition of floating-point values, and conversions
// between doubles and IEEE-754 bit patterns through it. Every double that is
// not a NaN survives double -> portable_float -> bits or double bit for bit;
// a NaN keeps only its sign on the way to bits, and none of its payload.

#include <cmath>
#include <cstdint>

namespace corvane {

class portable_float {
public:
    // FP_NAN, FP_NORMAL, FP_INFINITE or FP_ZERO; never FP_SUBNORMAL: values
    // below the normal range are FP_NORMAL with an exponent below -1022.
    int cls = FP_ZERO;
    // True for negative numbers, -0.0 and a NaN with the sign bit set.
    bool sign = false;
    // For FP_NORMAL the magnitude is (1 + mantissa / 2^64) * 2^exponent;
    // both are 0 for the other classes.
    std::int32_t exponent = 0;
    std::uint64_t mantissa = 0;

    portable_float() = default;
    // An FP_NORMAL value.
    portable_float(bool sign, std::int32_t exponent, std::uint64_t mantissa)
        : cls(FP_NORMAL), sign(sign), exponent(exponent), mantissa(mantissa)
    {}

    static portable_float from_double(double x);
    // A NaN gives the quiet NaN 0x7FF8000000000000 when the mantissa's top bit
    // is set, else 0x7FF4000000000000; the sign of a NaN is not kept.
    double to_double() const;

    // Bits that do not fit are cut off, not rounded; exponents beyond the range
    // give infinity, below the subnormal range zero.
    std::uint64_t to_ieee_double_bits() const;
    std::uint32_t to_ieee_float_bits() const;
    // A NaN pattern keeps its sign but not its payload.
    static portable_float from_ieee_double_bits(std::uint64_t bits);
    static portable_float from_ieee_float_bits(std::uint32_t bits);
};

std::uint64_t double_to_ieee_bits(double x);
std::uint32_t double_to_ieee_float_bits(double x);
// Every NaN pattern gives the double with the pattern 0x7FF4000000000000.
double ieee_bits_to_double(std::uint64_t bits);
double ieee_float_bits_to_double(std::uint32_t bits);

} // namespace corvane
