/*
 * Checks the two-dimensional multi_array, then the pixel operations built on it. The later cases
 * lean on the rules fixed by the earlier ones: coordinates are absolute, upper bounds are
 * exclusive and elements start at zero. A pixel word keeps transparency in its top byte, 0 for
 * opaque and 0xFF for clear, above the three colour bytes. Results are compared exactly, so a
 * change in rounding fails here.
 */
#include "util/image/multi_array.hpp"
#include "util/image/pixel_ops.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

using pixels = multi_array<unsigned int, 2>;
using bytes = multi_array<unsigned char, 2>;

// Passes only if f throws std::length_error with exactly this text. A normal return is a non-fatal
// failure, and an exception of another type leaves the helper for the test framework to report.
template <typename F> void expect_length_error(F&& f)
{
    try {
        f();
        ADD_FAILURE() << "no std::length_error";
    } catch (const std::length_error& e) {
        EXPECT_EQ(std::string(e.what()), "get_next_capacity, allocator's max size reached");
    }
}

TEST(MultiArray, EmptyArrayLayout)
{
    const pixels a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.base_x(), 0);
    EXPECT_EQ(a.end_y(), 0);
    EXPECT_EQ(a.stride_x(), 1);
    EXPECT_EQ(a.stride_y(), 0);
    EXPECT_EQ(a.origin_offset(), 0);
    EXPECT_EQ(a.size(), 0u);
}

TEST(MultiArray, AbsoluteCoordinatesAndStorageOrder)
{
    pixels a(-16, -32, 16, 0);
    EXPECT_EQ(a.width(), 32);
    EXPECT_EQ(a.height(), 32);
    EXPECT_EQ(a.stride_y(), 32);
    // The offset puts the lowest corner at index 0: 16 + 32 * 32 = 1040. An element sits at 1040 +
    // x + 32 * y, so (15, -1) is at 1023, the last of 1024.
    EXPECT_EQ(a.origin_offset(), 1040);
    a(-16, -32) = 1;
    a(-15, -32) = 2;
    a(-16, -31) = 3;
    a(15, -1) = 4;
    EXPECT_EQ(a.elements()[0], 1u);
    EXPECT_EQ(a.elements()[1], 2u);
    EXPECT_EQ(a.elements()[32], 3u);
    EXPECT_EQ(a.elements().back(), 4u);
    EXPECT_EQ(a.row(-31), &a(-16, -31));
    pixels copy = a;
    EXPECT_EQ(copy, a);
    copy(0, -1) = 9;
    EXPECT_NE(copy(0, -1), a(0, -1));
}

TEST(MultiArray, ResizingKeepsTheOverlapAndZeroesTheRest)
{
    pixels a(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            a(x, y) = 10 * y + x + 1;
    const unsigned int* storage = a.data();
    a.resize(3, 2);
    EXPECT_EQ(a.data(), storage) << "same bounds: nothing happens";

    // Values stay with their coordinates, not their storage positions: 2 and 3 remain at (1, 0)
    // and (2, 0), now in the middle row, while x = 3 and y = -1 were outside the old bounds and
    // read 0.
    a.resize_bounds(1, -1, 4, 2);
    EXPECT_EQ(a.width(), 3);
    EXPECT_EQ(a.height(), 3);
    const unsigned int expected[3][3] = {{0, 0, 0}, {2, 3, 0}, {12, 13, 0}};
    for (int y = -1; y < 2; ++y)
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(a(x, y), expected[y + 1][x - 1]) << x << "," << y;

    a.rebase(0, 0);
    EXPECT_EQ(a(0, 1), 2u);
    EXPECT_EQ(a.origin_offset(), 0);
}

TEST(MultiArray, OversizedOrNegativeCountsThrowBeforeAllocating)
{
    // 65536 * 32768 is 2^31, one past INT_MAX, and 46341 is the smallest side whose square passes
    // it. The INT_MIN pair has a positive product, so a sign check on the product alone would miss
    // it.
    const struct {
        int width, height;
    } bad[] = {{-1, 5}, {5, -1}, {65536, 32768}, {46341, 46341}, {INT_MAX, 2}, {INT_MIN, INT_MIN}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.width << " x " << b.height);
        expect_length_error([&] { pixels(b.width, b.height); });
        // A refused resize must leave the size and the contents as they were.
        pixels kept(2, 1);
        kept(1, 0) = 7;
        expect_length_error([&] { kept.resize(b.width, b.height); });
        EXPECT_EQ(kept.width(), 2);
        EXPECT_EQ(kept(1, 0), 7u);
    }
    // Bounds far from 0 whose origin offset leaves 32 bits.
    expect_length_error([] { pixels(0, INT_MAX - 1, 4, INT_MAX); });
    // The largest count is allowed in principle (checked without allocating here).
    EXPECT_EQ(array_detail::checked_element_count(65536, 32767), 65536LL * 32767);
    EXPECT_EQ(array_detail::checked_element_count(0, INT_MAX), 0);
}

TEST(PixelOps, CompositeOverPixelWords)
{
    // Source colours are already scaled by opacity, so a colour byte becomes source + destination
    // * transparency / 255, rounded down: 64 + 64 * 127 / 255 = 95 = 0x5F. Opacities combine
    // likewise: 128 + 127 * 127 / 255 = 191, stored as transparency 255 - 191 = 0x40.
    const struct {
        unsigned int source, destination, result;
    } cases[] = {
        {0xFF000000, 0x00123456, 0x00123456}, // transparent source: unchanged
        {0x00ABCDEF, 0x80404040, 0x00ABCDEF}, // opaque over half-transparent: opaque
        {0x7F402010, 0x00FFFFFF, 0x00BF9F8F}, {0x7F402010, 0x80404040, 0x405F3F2F},
        {0xC0101010, 0xFF000000, 0xC0101010}, // over nothing: the source
    };
    for (const auto& c : cases) {
        pixels d(1, 1), s(1, 1);
        d(0, 0) = c.destination;
        s(0, 0) = c.source;
        composite_over(d, s, {0, 0});
        EXPECT_EQ(d(0, 0), c.result) << std::hex << c.source << " over " << c.destination;
    }
}

TEST(PixelOps, CompositeOverTouchesOnlyTheOverlap)
{
    pixels s(-1, -1, 1, 1);
    s.fill(0x00AAAAAA);
    // Offset (4, 1) puts the source on x 3 to 4 and y 0 to 1; only column 3 lies in the
    // destination, hence 2. The INT_MAX and INT_MIN rows demand clipping that does not overflow.
    const struct {
        int x, y;
        int changed; // number of destination pixels replaced
    } offsets[] = {{2, 2, 4},      {0, 0, 1}, {4, 1, 2}, {3, 3, 2}, {5, 0, 0}, {-5, 0, 0}, {INT_MAX, INT_MAX, 0},
                   {INT_MIN, 0, 0}};
    for (const auto& o : offsets) {
        pixels d(4, 3);
        d.fill(0x00111111);
        composite_over(d, s, {o.x, o.y});
        int changed = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // 64 bits are needed because x - INT_MIN does not fit in an int.
                const long long sx = x - (long long)o.x, sy = y - (long long)o.y;
                const bool inside = sx >= -1 && sx < 1 && sy >= -1 && sy < 1;
                EXPECT_EQ(d(x, y), inside ? 0x00AAAAAAu : 0x00111111u) << x << "," << y;
                changed += d(x, y) == 0x00AAAAAA;
            }
        EXPECT_EQ(changed, o.changed) << o.x << "," << o.y;
    }
}

TEST(PixelOps, ColorizeBlendsColourAndAlpha)
{
    // Colour bytes are weighted by 255 - v and v and rounded down: for v = 100 the highest is (64
    // * 155 + 255 * 100) / 255 = 138 = 0x8A. The top byte is rounded down as opacity, (127 * 155 +
    // 255 * 100) / 255 = 177, giving transparency 78 = 0x4E.
    const struct {
        unsigned char v;
        unsigned int colour0, colour1, result;
    } cases[] = {
        {128, 0x00000000, 0x00FFFFFF, 0x00808080}, {51, 0xFF000000, 0x00FF0000, 0xCC330000},
        {100, 0x80402010, 0x00FFFFFF, 0x4E8A776D}, {0, 0x80402010, 0x00FFFFFF, 0x80402010}, // v = 0: colour0 exactly
        {255, 0x80402010, 0x00FFFFFF, 0x00FFFFFF},                                          // v = 255: colour1 exactly
        {1, 0x00000000, 0xFF000000, 0x01000000},
    };
    for (const auto& c : cases) {
        bytes values(1, 1);
        values(0, 0) = c.v;
        EXPECT_EQ(colorize(values, c.colour0, c.colour1)(0, 0), c.result) << int(c.v);
    }
    bytes mask(-2, 3, 1, 5);
    mask(-2, 3) = 255;
    const pixels out = colorize(mask, 0xFF000000, 0x00FFFFFF);
    EXPECT_EQ(out.base_x(), -2);
    EXPECT_EQ(out.end_y(), 5);
    EXPECT_EQ(out(-2, 3), 0x00FFFFFFu);
    EXPECT_EQ(out(0, 4), 0xFF000000u);
}

TEST(PixelOps, BoxDownscaleAveragesEachByte)
{
    // 5 × 3: bytes TT = 10x, R = 50y, G = 255 - x, B = x + y.
    pixels a(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            a(x, y) = unsigned(10 * x) << 24 | unsigned(50 * y) << 16 | unsigned(255 - x) << 8 | unsigned(x + y);
    const pixels half = box_downscale(a, 2);
    ASSERT_EQ(half.width(), 2);
    ASSERT_EQ(half.height(), 1);
    EXPECT_EQ(half.stride_y(), 2);
    // Block columns 0-1: TT (0+10+0+10)/4 = 5, R (0+0+50+50)/4 = 25, G 254, B (0+1+1+2)/4 = 1.
    EXPECT_EQ(half(0, 0), 0x0519FE01u);
    // Columns 2-3: TT 25, R 25, G (253+252)*2/4 = 252, B (2+3+3+4)/4 = 3. Column 4, row 2 unread.
    EXPECT_EQ(half(1, 0), 0x1919FC03u);

    bytes nine(3, 3);
    for (int i = 0; i < 9; ++i)
        nine.elements()[i] = static_cast<unsigned char>(i + 1); // sum 45
    // A factor larger than the array still gives one element, averaged over the 9 that exist;
    // dividing by 4 * 4 would give 2.
    const bytes one = box_downscale_u8(nine, 4);
    ASSERT_EQ(one.width(), 1);
    ASSERT_EQ(one.height(), 1);
    EXPECT_EQ(one(0, 0), 5);

    pixels based(-2, 5, 1, 7);
    based(-1, 6) = 42;
    EXPECT_EQ(box_downscale(based, 1), based);
    EXPECT_EQ(box_downscale(pixels(), 3), pixels());
}

TEST(PixelOps, BoxDownscaleRejectsBadFactorsAndHalfEmptyArrays)
{
    for (int factor : {0, -1, INT_MIN}) {
        EXPECT_THROW(box_downscale(pixels(4, 4), factor), std::invalid_argument);
        EXPECT_THROW(box_downscale_u8(bytes(4, 4), factor), std::invalid_argument);
    }
    // One zero side is refused, unlike the 0 x 0 array, which gives an empty result.
    EXPECT_THROW(box_downscale(pixels(0, 5), 2), std::invalid_argument);
    EXPECT_THROW(box_downscale_u8(bytes(5, 0), 2), std::invalid_argument);
}

} // namespace
} // namespace corvane
