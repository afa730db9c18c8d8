#pragma once
// A small integer colour matrix: three output rows (red, green, blue), each three
// input weights in 1/255 units and an offset in channel units.

#include <boost/rational.hpp>

#include <array>
#include <cstdint>

namespace corvane::mirrorpane {

class colour_transform {
public:
    // One output row: weights for the input red, green and blue, then the offset.
    struct row {
        std::uint8_t m0, m1, m2, o;
        friend bool operator==(const row&, const row&) = default;
    };

    // The identity.
    colour_transform() { identity(); }
    // From three 0x??RRGGBB colours (top bytes ignored): each output channel is
    // a × the input channel + b × the input's luminance (30 % red, 60 % green,
    // 10 % blue) + c. (white, black, black) is the identity, (black, black,
    // black) the all-zero transform.
    colour_transform(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // From twelve bytes: red row, green row, blue row, each m0, m1, m2, o.
    explicit colour_transform(const std::array<std::uint8_t, 12>& bytes);

    // The all-zero transform, which turns every colour black.
    static colour_transform zero() { return colour_transform(0, 0, 0); }

    // Makes this the identity.
    void identity();
    bool is_identity() const;

    // Channel k = (m0 × R + m1 × G + m2 × B) / 255 + o (at most 255); the top
    // byte passes through.
    std::uint32_t apply(std::uint32_t colour) const;

    // The transform that applies first, then second.
    static colour_transform compose(const colour_transform& first, const colour_transform& second);
    // This becomes compose(this, other).
    void append(const colour_transform& other);
    // Each byte (( den - num) × second + num × first) / den for t = num / den
    // (0 ≤ t ≤ 1): t = 1 gives first, t = 0 second.
    static colour_transform interpolate(const colour_transform& first, const colour_transform& second,
                                        const boost::rational<int>& t);

    // Boost's hash_range over the twelve bytes, seed 0.
    std::uint64_t hash() const;

    const row& operator[](int channel) const { return rows_[channel]; }
    row& operator[](int channel) { return rows_[channel]; }
    std::array<std::uint8_t, 12> bytes() const;

    friend bool operator==(const colour_transform&, const colour_transform&) = default;

private:
    std::array<row, 3> rows_;
};

static_assert(sizeof(colour_transform) == 12);

} // namespace corvane::mirrorpane
