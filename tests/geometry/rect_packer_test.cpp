// The rectangle packer: the worked example, the fit rules, and a property check
// that allocations never overlap and always lie inside the area.

#include "util/rect_packer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using corvane::rect;
using corvane::rect_packer;

// A rect is x0, y0, x1, y1 with exclusive ends. The strip right of the allocation keeps the full
// height (70 x 100 = 7000), the strip below only the allocated width (30 x 80 = 2400), which makes
// 9400.
TEST(RectPacker, SplitsTheFreeRectangleGuillotineFashion)
{
    rect_packer p(100, 100);
    EXPECT_EQ(p.allocate(30, 20), (rect{0, 0, 30, 20}));
    EXPECT_EQ(p.free_rects(), (std::vector<rect>{{30, 0, 100, 100}, {0, 20, 30, 100}}));
    EXPECT_EQ(p.free_area(), 9400);
    EXPECT_EQ(p.total_area(), 10000);
    // Two matching sides win.
    EXPECT_EQ(p.allocate(70, 100), (rect{30, 0, 100, 100}));
    // An exact fit uses up its free rectangle and leaves no empty remainders in the list.
    EXPECT_EQ(p.free_rects(), (std::vector<rect>{{0, 20, 30, 100}}));
    EXPECT_EQ(p.free_area(), 2400);
}

TEST(RectPacker, PrefersExactSidesThenTheSmallestAreaThenTheLast)
{
    rect_packer p(10, 10);
    // Empties the free list, so that the four rectangles released below are the only candidates.
    // Their areas are 40, 18, 81 and 18.
    p.allocate(10, 10);
    p.release({0, 0, 5, 8});   // one side fits a 5 x 3 request exactly
    p.release({0, 0, 6, 3});   // one side too, smaller area
    p.release({0, 0, 9, 9});   // none
    p.release({10, 0, 16, 3}); // same as the second: the later one wins
    const rect r = p.allocate(5, 3);
    EXPECT_EQ(r, (rect{10, 0, 15, 3}));
}

TEST(RectPacker, NothingFitsOrABadSizeLeavesThePackerAlone)
{
    rect_packer p(50, 40);
    // The first two pairs exceed one side of the 50 x 40 area by one; the others have a zero or
    // negative side.
    for (auto [w, h] : {std::pair{51, 1}, {1, 41}, {0, 5}, {5, 0}, {-3, 4}}) {
        EXPECT_EQ(p.allocate(w, h), (rect{0, 0, 0, 0}));
        EXPECT_EQ(p.free_area(), 2000);
        EXPECT_EQ(p.free_rects(), (std::vector<rect>{{0, 0, 50, 40}}));
    }
}

TEST(RectPacker, ReleaseAppendsUnmerged)
{
    rect_packer p(20, 20);
    const rect a = p.allocate(20, 20);
    EXPECT_TRUE(p.free_rects().empty());
    p.release(a);
    // Even an empty rectangle is appended; it adds nothing to the free area.
    p.release({0, 0, 0, 0});
    EXPECT_EQ(p.free_rects(), (std::vector<rect>{{0, 0, 20, 20}, {0, 0, 0, 0}}));
    EXPECT_EQ(p.free_area(), 400);
}

// The strict comparisons let rectangles share an edge: one ending at x = 5 doesn't overlap one
// starting there.
bool overlap(const rect& a, const rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

TEST(RectPacker, PropertyAllocationsNeverOverlapAndStayInside)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // A fixed seed per round makes a failure repeatable from the seed and step printed with
        // it.
        std::mt19937 random(seed);
        const int width = 64 + static_cast<int>(random() % 200);
        const int height = 64 + static_cast<int>(random() % 200);
        rect_packer p(width, height);
        std::vector<rect> live;
        std::int64_t live_area = 0;
        for (int step = 0; step < 300; ++step) {
            // About a quarter of the steps release a random live rectangle, so later allocations
            // also draw on returned space.
            if (!live.empty() && random() % 4 == 0) {
                const std::size_t i = random() % live.size();
                p.release(live[i]);
                live_area -= std::int64_t{live[i].x1 - live[i].x0} * (live[i].y1 - live[i].y0);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const int w = 1 + static_cast<int>(random() % 40);
            const int h = 1 + static_cast<int>(random() % 40);
            const rect r = p.allocate(w, h);
            // The sides asked for are at least 1, so an all-zero result can only mean failure.
            if (r == rect{}) {
                // Nothing free is large enough.
                for (const rect& f : p.free_rects())
                    ASSERT_TRUE(f.x1 - f.x0 < w || f.y1 - f.y0 < h);
                continue;
            }
            ASSERT_EQ(r.x1 - r.x0, w);
            ASSERT_EQ(r.y1 - r.y0, h);
            ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= width && r.y1 <= height) << seed << " " << step;
            for (const rect& other : live)
                ASSERT_FALSE(overlap(r, other)) << seed << " " << step;
            live.push_back(r);
            live_area += std::int64_t{w} * h;
            // Splitting and releasing must neither lose nor double any area, however fragmented
            // the list is.
            ASSERT_EQ(p.free_area(), p.total_area() - live_area);
        }
        // The free list never overlaps what is allocated either.
        for (const rect& f : p.free_rects())
            for (const rect& r : live)
                ASSERT_FALSE(overlap(f, r));
    }
}

} // namespace
