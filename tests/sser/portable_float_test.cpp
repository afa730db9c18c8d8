// Portable floats: the kvss bytes of real numbers, bit-exact round trips, and
// no undefined shift for any exponent or pattern (the sanitizer build checks).

#include "serialization/kvss_object.hpp"
#include "serialization/portable_float.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace corvane {
namespace {

using test::hex;

// Comparing patterns instead of doubles matters here: == holds 0.0 and -0.0 equal and holds a NaN
// unequal to itself, so it would miss a lost sign and could not check a NaN at all.
std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

// The kvss bytes of one real number, after the header of a stream with id x.
std::string kvss_of(double d)
{
    serialization_detail::kvss_encoder e(qstring("x"), 138);
    // The encoder has already written its header when its constructor returns, so the size taken
    // here, before the write, is where the item's own bytes begin.
    const std::size_t header = e.result().size();
    e.write_double(d);
    return hex(e.result().substr(header));
}

double kvss_read(const std::string& item_hex)
{
    // The decoder needs a whole stream, so the signature and a header go before the item. In that
    // header 78 is 'x' and 8A is 138, the id and number that kvss_of gives its encoder.
    serialization_detail::kvss_decoder d(test::bytes(test::signature_hex + " F3 A1 78 81 8A " + item_hex),
                                         qstring("x"));
    return d.read_double();
}

// Values at every edge of the double format.
const double edge_values[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.1,
    1.0 / 3,
    3.141592653589793,
    1e300,
    -1e-300,
    std::numeric_limits<double>::epsilon(),
    1 + std::numeric_limits<double>::epsilon(),
    std::numeric_limits<double>::min(),
    std::nextafter(std::numeric_limits<double>::min(), 0.0),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    2 * std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    std::nextafter(1.0, 2.0),
    std::nextafter(2.0, 1.0),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
};

TEST(PortableFloat, RealNumbersHaveTheirGoldenKvssBytes)
{
    struct real_case {
        double value;
        const char* expected;
    };
    // Three different NaNs, one negative and one with another fraction, share the expected byte
    // FB, while the two zeros and the two infinities each have a byte of their own.
    const real_case cases[] = {
        {1.0, "E4 00 00"},
        {1.5, "E4 00 81 80"},
        {-2.0, "E5 01 00"},
        {0.5, "E4 90 00"},
        {3.0, "E4 01 81 80"},
        {0.1, "E4 91 03 87 A0 99 99 99 99 99 99"},
        {std::numeric_limits<double>::denorm_min(), "E4 92 04 31 00"},
        {-0.0, "FA"},
        {0.0, "F9"},
        {std::numeric_limits<double>::infinity(), "F7"},
        {-std::numeric_limits<double>::infinity(), "F8"},
        {std::numeric_limits<double>::quiet_NaN(), "FB"},
        {-std::numeric_limits<double>::quiet_NaN(), "FB"},
        {std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}), "FB"},
    };
    for (const real_case& c : cases) {
        EXPECT_EQ(kvss_of(c.value), c.expected) << c.value;
        // Since sign and fraction of a NaN are gone once it is written as FB, it cannot come back
        // bit for bit. The last test checks what FB reads as.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(bits_of(kvss_read(c.expected)), bits_of(c.value)) << c.expected;
        }
    }
}

TEST(PortableFloat, EveryEdgeValueRoundTripsBitForBit)
{
    // Four routes are tried for each value: through the kvss bytes, each of the two direct
    // conversions against the compiler's own bit_cast, and through portable_float.
    for (const double d : edge_values) {
        EXPECT_EQ(bits_of(kvss_read(kvss_of(d))), bits_of(d)) << d;
        EXPECT_EQ(double_to_ieee_bits(d), bits_of(d)) << d;
        EXPECT_EQ(bits_of(ieee_bits_to_double(bits_of(d))), bits_of(d)) << d;
        EXPECT_EQ(bits_of(portable_float::from_double(d).to_double()), bits_of(d)) << d;
    }
}

TEST(PortableFloat, RandomPatternsRoundTripBitForBit)
{
    // The fixed seed gives the same patterns on every run, so a failure can be repeated from the
    // pattern it prints.
    std::mt19937_64 random(99);
    for (int i = 0; i < 200000; ++i) {
        // Every exponent equally often, the subnormal and top ranges included.
        std::uint64_t p = random();
        // The mask keeps the sign and the 52 fraction bits and clears the exponent. Left to
        // chance, an exponent of zero would come up only about once in 2048 patterns.
        if (i % 4 == 0)
            p &= 0x800FFFFFFFFFFFFF; // subnormal or zero
        const double d = std::bit_cast<double>(p);
        // NaNs are passed over because reading replaces their pattern with a fixed one.
        if (std::isnan(d))
            continue;
        ASSERT_EQ(portable_float::from_ieee_double_bits(p).to_ieee_double_bits(), p) << std::hex << p;
        ASSERT_EQ(bits_of(ieee_bits_to_double(p)), p) << std::hex << p;
        ASSERT_EQ(double_to_ieee_bits(d), p) << std::hex << p;
    }
    for (int i = 0; i < 200000; ++i) {
        auto p = static_cast<std::uint32_t>(random());
        // The same for floats: 0x807FFFFF keeps the sign and the 23 fraction bits.
        if (i % 4 == 0)
            p &= 0x807FFFFF;
        const float f = std::bit_cast<float>(p);
        if (std::isnan(f))
            continue;
        ASSERT_EQ(portable_float::from_ieee_float_bits(p).to_ieee_float_bits(), p) << std::hex << p;
        // Widening is exact for every float that gets here, subnormals included, so the compiler's
        // cast gives the one right answer. Narrowing it again must then restore p.
        ASSERT_EQ(bits_of(ieee_float_bits_to_double(p)), bits_of(static_cast<double>(f))) << std::hex << p;
        ASSERT_EQ(double_to_ieee_float_bits(static_cast<double>(f)), p) << std::hex << p;
    }
}

TEST(PortableFloat, NarrowingCutsOffInsteadOfRounding)
{
    // A float has 23 fraction bits, so the bit worth 2^-30 falls off the end and exactly 1.0 is
    // left.
    EXPECT_EQ(double_to_ieee_float_bits(1 + std::ldexp(1.0, -30)), 0x3F800000u);
    EXPECT_EQ(double_to_ieee_float_bits(std::ldexp(1.0, -149)), 0x00000001u);
    // 2^-149 is the smallest float above zero. Half of it becomes zero, and the next line shows
    // that the sign survives even then.
    EXPECT_EQ(double_to_ieee_float_bits(std::ldexp(1.0, -150)), 0x00000000u);
    EXPECT_EQ(double_to_ieee_float_bits(-std::ldexp(1.0, -150)), 0x80000000u);
    // The largest float exponent is 127, so 2^128 is the first power of two that turns into
    // infinity.
    EXPECT_EQ(double_to_ieee_float_bits(std::ldexp(1.0, 128)), 0x7F800000u);
    EXPECT_EQ(double_to_ieee_float_bits(std::numeric_limits<double>::max()), 0x7F800000u);
    EXPECT_EQ(double_to_ieee_float_bits(std::numeric_limits<double>::quiet_NaN()), 0x7FC00000u);
}

TEST(PortableFloat, ExtremeExponentsFromAStreamHaveDefinedResults)
{
    const std::uint64_t ones = ~std::uint64_t{0};
    struct extreme_case {
        portable_float p;
        std::uint64_t double_bits;
        std::uint32_t float_bits;
    };
    // A value is 1.mantissa times 2^exponent, the mantissa's top bit being worth one half. For
    // {false, 127, ones} the double's exponent field is 127 + 1023 = 0x47E, followed by 52 ones;
    // the float is its largest finite value, where rounding up would have carried into infinity.
    // {false, -1023, 0} is 2^51 times the smallest subnormal, so only bit 51 is set. Too large an
    // exponent must give infinity even with a mantissa of ones, which copied into the fraction
    // would make a NaN.
    const extreme_case cases[] = {
        {{false, std::numeric_limits<std::int32_t>::min(), ones}, 0, 0},
        {{true, std::numeric_limits<std::int32_t>::min(), ones}, 0x8000000000000000, 0x80000000},
        {{false, -1075, 0}, 0, 0},
        {{false, -1074, ones}, 1, 0},
        {{false, -1023, 0}, 0x0008000000000000, 0},
        {{false, std::numeric_limits<std::int32_t>::max(), ones}, 0x7FF0000000000000, 0x7F800000},
        {{true, 1024, 0}, 0xFFF0000000000000, 0xFF800000},
        {{false, 127, ones}, 0x47EFFFFFFFFFFFFF, 0x7F7FFFFF},
    };
    for (const extreme_case& c : cases) {
        EXPECT_EQ(c.p.to_ieee_double_bits(), c.double_bits) << c.p.exponent;
        EXPECT_EQ(c.p.to_ieee_float_bits(), c.float_bits) << c.p.exponent;
    }
    EXPECT_EQ(portable_float(false, std::numeric_limits<std::int32_t>::min(), ones).to_double(), 0.0);
    EXPECT_EQ(portable_float(false, std::numeric_limits<std::int32_t>::max(), 0).to_double(),
              std::numeric_limits<double>::infinity());
    // The subnormal patterns whose fraction is one bit: no shift by 64.
    EXPECT_EQ(portable_float::from_ieee_double_bits(1).mantissa, 0u);
    // Pattern 1 stands for 2^-1074. Its single set bit becomes the implied leading one, which
    // leaves nothing for the mantissa.
    EXPECT_EQ(portable_float::from_ieee_double_bits(1).exponent, -1074);
    EXPECT_EQ(portable_float::from_ieee_float_bits(1).mantissa, 0u);
    EXPECT_EQ(portable_float::from_ieee_float_bits(1).exponent, -149);
}

TEST(PortableFloat, NaNsReadBackAsTheirFixedPatterns)
{
    EXPECT_EQ(bits_of(kvss_read("FB")), 0x7FF8000000000000u);
    // After E8 come the eight bytes of the IEEE pattern, highest first: 3F F0 and six zeros are
    // 1.0.
    EXPECT_EQ(bits_of(kvss_read("E8 3F F0 00 00 00 00 00 00")), bits_of(1.0));
    EXPECT_EQ(bits_of(kvss_read("E8 FF F8 00 00 00 00 12 34")), 0x7FF4000000000000u);
    // One extra fraction bit is enough to get 0x7FF4000000000000 in place of the pattern that FB
    // gives. The sign is dropped as well, as the float case below shows.
    EXPECT_EQ(bits_of(ieee_bits_to_double(0x7FF8000000000001)), 0x7FF4000000000000u);
    EXPECT_EQ(bits_of(ieee_float_bits_to_double(0xFFC00001)), 0x7FF4000000000000u);
    // In this direction the NaN keeps its sign, unlike in the kvss bytes.
    EXPECT_EQ(double_to_ieee_bits(-std::numeric_limits<double>::quiet_NaN()), 0xFFF8000000000000u);
}

} // namespace
} // namespace corvane
