/*
 * Applies, combines and blends colour matrices in integer arithmetic, with each division
 * truncating. Intermediate sums are 32 or 64 bits wide and are narrowed to eight bits when stored,
 * where anything above 255 wraps; apply clamps its result instead. The twelve-byte form gives
 * interpolation and hashing one fixed order to work through, and the array constructor reads the
 * same order back.
 */
#include "mirrorpane/colour_transform.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>

namespace corvane::mirrorpane {

namespace {
constexpr std::array<colour_transform::row, 3> identity_rows{
    colour_transform::row{255, 0, 0, 0}, colour_transform::row{0, 255, 0, 0}, colour_transform::row{0, 0, 255, 0}};

// k runs from 0 (red) to 2 (blue): for 0x00123456, k = 1 shifts by 8 and gives 0x34.
std::uint32_t channel(std::uint32_t colour, int k) { return (colour >> (16 - 8 * k)) & 0xFF; }

std::uint8_t byte(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

std::uint8_t& weight(colour_transform::row& r, int j) { return j == 0 ? r.m0 : j == 1 ? r.m1 : r.m2; }

std::uint32_t weight(const colour_transform::row& r, int j) { return j == 0 ? r.m0 : j == 1 ? r.m1 : r.m2; }
} // namespace

colour_transform::colour_transform(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t bk = channel(b, k);
        row& r = rows_[k];
        // With a channel of 255 in b the weights are 76, 153 and 25. They add up to 254, so white
        // comes out as 254 before a and c are added.
        r.m0 = byte(30 * bk / 100);
        r.m1 = byte(60 * bk / 100);
        r.m2 = byte(bk / 10);
        // Only the diagonal weight takes a, since a scales a channel by itself. The sum must stay
        // within 255 because byte keeps just the low eight bits.
        weight(r, k) = byte(weight(r, k) + channel(a, k));
        r.o = byte(channel(c, k));
    }
}

colour_transform::colour_transform(const std::array<std::uint8_t, 12>& b)
{
    for (int k = 0; k < 3; ++k)
        rows_[k] = {b[4 * k], b[4 * k + 1], b[4 * k + 2], b[4 * k + 3]};
}

void colour_transform::identity() { rows_ = identity_rows; }

bool colour_transform::is_identity() const { return rows_ == identity_rows; }

std::uint32_t colour_transform::apply(std::uint32_t colour) const
{
    const std::uint32_t r = channel(colour, 0), g = channel(colour, 1), b = channel(colour, 2);
    std::uint32_t out = colour & 0xFF000000u;
    // The three products are added before the one division, so a channel loses less than one unit:
    // weights 76, 153, 25 on a grey of 100 give 25400 / 255 = 99.
    for (int k = 0; k < 3; ++k) {
        const row& w = rows_[k];
        // Transforms in use stay within 255; others are clamped rather than
        // spilling into the neighbouring channel.
        const std::uint32_t v = (w.m0 * r + w.m1 * g + w.m2 * b) / 255 + w.o;
        out |= std::min<std::uint32_t>(v, 255) << (16 - 8 * k);
    }
    return out;
}

colour_transform colour_transform::compose(const colour_transform& a, const colour_transform& b)
{
    // The identity on either side gives the other back exactly (255 × w / 255
    // is w): most draws are untinted in an untinted context.
    if (a.is_identity())
        return b;
    if (b.is_identity())
        return a;
    colour_transform c;
    // Feeds a's output rows into b's weights, so row i of the result mixes all three rows of a.
    // Two diagonal weights of 128 give 128 × 128 / 255 = 64.
    for (int i = 0; i < 3; ++i) {
        const row& bi = b.rows_[i];
        row& ci = c.rows_[i];
        for (int j = 0; j < 3; ++j)
            weight(ci, j) = byte(
                (bi.m0 * weight(a.rows_[0], j) + bi.m1 * weight(a.rows_[1], j) + bi.m2 * weight(a.rows_[2], j)) / 255);
        // The offsets of a are scaled by b's weights, as b sees them as part of its input; b's own
        // offset is added unscaled.
        ci.o = byte((bi.m0 * a.rows_[0].o + bi.m1 * a.rows_[1].o + bi.m2 * a.rows_[2].o) / 255 + bi.o);
    }
    return c;
}

void colour_transform::append(const colour_transform& other) { *this = compose(*this, other); }

colour_transform colour_transform::interpolate(const colour_transform& first, const colour_transform& second,
                                               const boost::rational<int>& t)
{
    // Widened to 64 bits so that a large numerator times a byte cannot overflow an int. For t =
    // 1/4, a first byte of 200 and a second of 0 give 200 / 4 = 50.
    const std::int64_t num = t.numerator(), den = t.denominator();
    if (den == 0)
        boost::throw_exception(boost::bad_rational("bad rational: zero denominator"));
    const auto f = first.bytes(), s = second.bytes();
    std::array<std::uint8_t, 12> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = byte(static_cast<std::uint32_t>(((den - num) * s[i] + num * f[i]) / den));
    return colour_transform(out);
}

std::uint64_t colour_transform::hash() const
{
    // Each step mixes in the seed so far, so the order of the bytes counts. Equal transforms hash
    // alike, because the bytes hold their whole state.
    std::uint64_t seed = 0;
    for (std::uint8_t v : bytes())
        seed ^= std::uint64_t(v) + 0x9e3779b9u + (seed << 6) + (seed >> 2);
    return seed;
}

std::array<std::uint8_t, 12> colour_transform::bytes() const
{
    std::array<std::uint8_t, 12> out{};
    for (int k = 0; k < 3; ++k) {
        out[4 * k] = rows_[k].m0;
        out[4 * k + 1] = rows_[k].m1;
        out[4 * k + 2] = rows_[k].m2;
        out[4 * k + 3] = rows_[k].o;
    }
    return out;
}

} // namespace corvane::mirrorpane
