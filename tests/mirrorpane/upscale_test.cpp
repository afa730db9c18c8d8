/*
 * Checks the pixel-art scalers scale2x and scale3x and the plain nearest-neighbour scaler. Small
 * pictures are written as rows of letters, turned into pixel arrays, scaled and turned back, so a
 * failure prints readable shapes. Larger sources check each nearest-neighbour pixel by its
 * coordinates, and the last cases check results too large to hold.
 */
#include "mirrorpane/upscale.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::mirrorpane {
namespace {

using pixels = corvane::multi_array<unsigned int, 2>;

// An array from rows of letters, each letter one value.
pixels from_rows(const std::vector<std::string>& rows)
{
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter.
    pixels a(int(rows.at(0).size()), int(rows.size()));
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            a(x, y) = static_cast<unsigned char>(rows[y][x]);
    return a;
}

std::vector<std::string> to_rows(const pixels& a)
{
    std::vector<std::string> rows(a.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            rows[y] += static_cast<char>(a(x, y));
    return rows;
}

using rows = std::vector<std::string>;

TEST(Upscale, PixelArtTables)
{
    // A neighbour beyond the edge counts as the edge pixel itself. In "2x corner" K therefore sees
    // K above and to the left, W to the right and below; the two equal W neighbours take its lower
    // right quarter, giving KK over KW. In "2x flat line" the pixels above and below are equal, so
    // nothing is rounded.
    const struct {
        const char* name;
        pixels (*scale)(const pixels&);
        rows in, out;
    } cases[] = {
        {"2x single", scale2x, {"E"}, {"EE", "EE"}},
        {"3x single", scale3x, {"E"}, {"EEE", "EEE", "EEE"}},
        {"2x corner", scale2x, {"KW", "WW"}, {"KKWW", "KWWW", "WWWW", "WWWW"}},
        {"2x checker", scale2x, {"PQ", "QP"}, {"PPQQ", "PQPQ", "QPQP", "QQPP"}},
        {"3x corner", scale3x, {"KW", "WW"}, {"KKKWWW", "KKWWWW", "KWWWWW", "WWWWWW", "WWWWWW", "WWWWWW"}},
        {"2x flat line", scale2x, {"ABC"}, {"AABBCC", "AABBCC"}},
    };
    for (const auto& c : cases) {
        const pixels out = c.scale(from_rows(c.in));
        EXPECT_EQ(to_rows(out), c.out) << c.name;
        EXPECT_EQ(out.base_x(), 0);
        EXPECT_EQ(out.origin_offset(), 0);
        EXPECT_EQ(out.stride_y(), out.width()) << c.name;
    }
}

TEST(Upscale, Scale3xEdgeRules)
{
    // A corner is rounded off: E0..E8 of the K pixel follow D = B and H = F.
    EXPECT_EQ(to_rows(scale3x(from_rows({"..", ".K"}))),
              (rows{"......", "......", "......", ".....K", "....KK", "...KKK"}));
    // A one-pixel diagonal becomes a thin staircase, not a chain of blocks.
    EXPECT_EQ(to_rows(scale3x(from_rows({"K..", ".K.", "..K"}))),
              (rows{"KKK......", "KK.K.....", "K..K.....", ".KKKKK...", "...KKK...", "...KKKKK.", ".....K..K",
                    ".....K.KK", "......KKK"}));
    EXPECT_EQ(scale3x(pixels()), pixels());
    EXPECT_EQ(scale2x(pixels()), pixels());
}

TEST(Upscale, NearestNeighbour)
{
    const pixels pq = from_rows({"PQ"});
    const pixels five = upscale_nearest(pq, 5);
    ASSERT_EQ(five.width(), 10);
    ASSERT_EQ(five.height(), 5);
    for (const auto& r : to_rows(five))
        EXPECT_EQ(r, "PPPPPQQQQQ");
    // Factor 0 gives an empty array, whereas a negative factor throws.
    EXPECT_EQ(upscale_nearest(pq, 0), pixels());
    pixels based(-2, 3, 0, 4);
    based(-1, 3) = 9;
    EXPECT_EQ(upscale_nearest(based, 1), based);
    EXPECT_THROW(upscale_nearest(pq, -1), std::invalid_argument);

    const pixels src = from_rows({"ABCDE", "FGHIJ", "KLMNO"});
    // Entry n - 2 is the fixed version for factor n. The loop runs on to 7, so the table may be
    // used only up to 4.
    pixels (*fixed[])(const pixels&) = {upscale_nearest_2, upscale_nearest_3, upscale_nearest_4};
    for (int n = 2; n <= 7; ++n) {
        const pixels out = upscale_nearest(src, n);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(out(x, y), src(x / n, y / n)) << n;
        if (n <= 4) {
            EXPECT_EQ(fixed[n - 2](src), out) << n;
        }
    }
}

TEST(Upscale, OversizedResultThrowsLengthError)
{
    try {
        // The width alone is 2^16 * 2^15 = 2^31, one past INT_MAX.
        upscale_nearest(pixels(1 << 16, 1), 1 << 15);
        ADD_FAILURE() << "no length_error";
    } catch (const std::length_error& e) {
        EXPECT_EQ(std::string(e.what()), "get_next_capacity, allocator's max size reached");
    }
    // Here each side fits in an int, 2^20 by 2^12, but the count is 2^32, which would wrap to 0 in
    // 32 bits.
    EXPECT_THROW(upscale_nearest(pixels(1 << 12, 1 << 4), 1 << 8), std::length_error);
}

} // namespace
} // namespace corvane::mirrorpane
