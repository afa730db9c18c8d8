// The exact sweeps and the slide on worked examples computed by hand.

#include "util/sweep.hpp"

#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using corvane::bound;
using corvane::point;

// A box edge whose normal points to +x, and a wall five units in front of it.
const bound box_edge{0, 0, 0, 10};
const bound wall{5, 10, 5, 0};

// The 10 x 10 box at the origin, each edge's normal pointing outwards (y down):
// top, right, bottom, left.
const std::vector<bound> box = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};

TEST(SweepBound, ZeroMoveAndMissesGiveTheWholeMove)
{
    struct row {
        const char* what;
        bound t;
        point v;
    };
    const row rows[] = {
        {"zero move", wall, {0, 0}},
        {"moving away", wall, {-10, 0}},
        {"beside the bound", {5, 30, 5, 20}, {10, 0}},
        {"behind the bound", {-5, 10, -5, 0}, {10, 0}},
        {"beyond the reach", {20, 10, 20, 0}, {10, 0}},
        {"exactly at the reach", {10, 10, 10, 0}, {10, 0}},
        {"running the same way", {5, 0, 5, 10}, {10, 0}},
    };
    for (const row& r : rows) {
        const auto hit = corvane::sweep_bound(box_edge, r.t, r.v);
        EXPECT_EQ(hit.move, r.v) << r.what;
        EXPECT_EQ(hit.contact, -1) << r.what;
    }
}

TEST(SweepBound, StopsAtTheNearestPointWithItsContact)
{
    struct row {
        bound s;
        bound t;
        point v;
        point move;
        int contact;
    };
    const row rows[] = {
        // Both ends of T at depth 5: its end point meets S.
        {box_edge, wall, {10, 0}, {5, 0}, 3},
        // A slanted T nearer at its start, which lies inside S's span.
        {box_edge, {4, 8, 9, -5}, {10, 0}, {4, 0}, 2},
        // A slanted T whose near start lies beyond S's end: S's end point meets
        // T's interior at depth 5 + 2/3, truncated.
        {box_edge, {5, 20, 7, -10}, {10, 0}, {5, 0}, 1},
        // A slanted T nearer at its end, which lies below S's start: S's start
        // meets T's interior at depth 7 - 4/3; the quotient is truncated toward
        // zero before the sum, so the depth is 7 - 1 = 6.
        {box_edge, {7, 20, 5, -10}, {10, 0}, {6, 0}, 0},
        // A diagonal move: dist 5 of approach 10 halves each component.
        {box_edge, {5, 100, 5, -100}, {10, 6}, {5, 3}, 0},
        // Floors toward minus infinity: -1 * 1 / 2 gives -1, the whole step.
        {{0, 0, -1, -2}, {-1, -1, -1, 1}, {-1, 0}, {-1, 0}, 2},
    };
    for (const row& r : rows) {
        const auto hit = corvane::sweep_bound(r.s, r.t, r.v);
        EXPECT_EQ(hit.move, r.move) << r.t.x0 << "," << r.t.y0 << " " << r.t.x1 << "," << r.t.y1;
        EXPECT_EQ(hit.contact, r.contact) << r.t.x0 << "," << r.t.y0 << " " << r.t.x1 << "," << r.t.y1;
    }
}

TEST(SweepFrame, NormalsAreReducedQuarterTurns)
{
    const corvane::sweep_frame f({10, 6}, {0, 10}, {3, 4});
    EXPECT_EQ(f.edge_normal, (point{1, 0}));
    EXPECT_EQ(f.move_normal, (point{-3, 5}));
    EXPECT_EQ(f.across({3, 4}), 0);
    EXPECT_EQ(f.depth({3, 4}), 0);
    EXPECT_EQ(f.across({4, 5}), 2);
    EXPECT_EQ(f.depth({4, 5}), 1);
}

TEST(SweepBounds, TheShortestMoveAndEveryPairThatGivesIt)
{
    const std::vector<bound> floor_and_wall = {{-100, 30, 100, 30}, {15, 100, 15, -100}};
    // The wall stops the box after a quarter of the move; the right edge and the
    // bottom edge's corner meet it together. The floor (half the move) loses.
    auto r = corvane::sweep_bounds(box, floor_and_wall, {20, 40});
    EXPECT_EQ(r.move, (point{5, 10}));
    EXPECT_EQ(r.self_mask, 0b0110u);
    EXPECT_EQ(r.world_mask, 0b10u);

    // Wall and floor at the same distance: every pair of the tie is marked.
    const std::vector<bound> corner = {{-100, 30, 100, 30}, {20, 100, 20, -100}};
    r = corvane::sweep_bounds(box, corner, {20, 40});
    EXPECT_EQ(r.move, (point{10, 20}));
    EXPECT_EQ(r.self_mask, 0b0110u);
    EXPECT_EQ(r.world_mask, 0b11u);

    // Nothing in the way, or no world at all.
    EXPECT_EQ(corvane::sweep_bounds(box, corner, {-5, -5}).move, (point{-5, -5}));
    r = corvane::sweep_bounds(box, {}, {3, 4});
    EXPECT_EQ(r.move, (point{3, 4}));
    EXPECT_EQ(r.self_mask | r.world_mask, 0u);
}

TEST(SweepBounds, AStepThatFloorsToTheWholeMoveIsNoHit)
{
    const std::vector<bound> self = {{0, 0, -1, -2}};
    const std::vector<bound> world = {{-1, -1, -1, 1}};
    const auto r = corvane::sweep_bounds(self, world, {-1, 0});
    EXPECT_EQ(r.move, (point{-1, 0}));
    EXPECT_EQ(r.self_mask | r.world_mask, 0u);
}

TEST(SweepBounds, MoreThan64BoundsAreLoggedAndTheMasksRepeat)
{
    // Bound 0 faces away; bounds 1 to 64 all meet the wall.
    std::vector<bound> self(65, box_edge);
    self[0] = {0, 10, 0, 0};
    {
        corvane::test::log_capture sink;
        const std::vector<bound> first64(self.begin(), self.begin() + 64);
        corvane::sweep_bounds(first64, {&wall, 1}, {10, 0});
        EXPECT_TRUE(sink.lines().empty());
    }
    corvane::test::log_capture sink;
    const std::vector<bound> walls(65, wall);
    const auto r = corvane::sweep_bounds(self, walls, {10, 0});
    EXPECT_EQ(sink.with(3), (std::vector<std::string>{"Unable to report all collisions: self bounds > 64",
                                                      "Unable to report all collisions: world bounds > 64"}));
    EXPECT_EQ(r.move, (point{5, 0}));
    EXPECT_EQ(r.self_mask, ~std::uint64_t{0}); // bit 0 from bound 64
    EXPECT_EQ(r.world_mask, ~std::uint64_t{0});
}

TEST(ExactContactDepth, EndsAndInterpolatedPointsInLowestTerms)
{
    using q = boost::rational<int>;
    struct row {
        bound t;
        bool found;
        q depth;
    };
    const row rows[] = {
        {wall, true, q(5)},
        {{5, 20, 7, -10}, true, q(17, 3)},
        {{7, 20, 5, -10}, true, q(17, 3)},
        // Behind S: still found, with a negative depth.
        {{-5, 20, -3, -10}, true, q(-13, 3)},
        {{5, 30, 5, 20}, false, q(0)},
    };
    for (const row& r : rows) {
        const auto d = corvane::exact_contact_depth(box_edge, r.t, {10, 0});
        EXPECT_EQ(d.found, r.found);
        if (r.found) {
            EXPECT_EQ(d.depth, r.depth);
            EXPECT_GT(d.depth.denominator(), 0);
        }
    }
    // A zero move finds nothing.
    EXPECT_FALSE(corvane::exact_contact_depth(box_edge, wall, {0, 0}).found);
}

TEST(ExactContactDepth, ADepthBeyond32BitsThrows)
{
    EXPECT_THROW(corvane::exact_contact_depth(box_edge, {1000000, 1000000, 1000001, -1000000}, {10, 0}),
                 boost::bad_rational);
}

TEST(CloserInAngle, ComparesCosinesWithoutRoots)
{
    struct row {
        point a, b, c;
        bool closer;
    };
    const row rows[] = {
        {{3, 4}, {3, 4}, {1, 0}, false},  {{0, 1}, {1, 1}, {1, 0}, true},  {{1, 0}, {-1, 0}, {1, 0}, false},
        {{-1, 0}, {1, 0}, {1, 0}, true},  {{2, 1}, {4, 2}, {1, 0}, false}, // same direction
        {{1, 1}, {1, -1}, {1, 0}, false},                                  // equal angles on both sides
        {{5, 1}, {5, 2}, {1, 0}, false},  {{0, 0}, {1, 0}, {1, 0}, false}, // a zero vector: both sides vanish
        {{1, 0}, {0, 0}, {1, 0}, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(corvane::closer_in_angle(r.a, r.b, r.c), r.closer)
            << r.a.x << "," << r.a.y << " " << r.b.x << "," << r.b.y;
}

TEST(Slide, AlongWhatTheShapeTouches)
{
    const std::vector<bound> bottom = {{10, 10, 0, 10}};
    const std::vector<bound> floor = {{-100, 10, 100, 10}};
    EXPECT_EQ(corvane::slide(bottom, floor, {3, 3}), (point{3, 0}));
    EXPECT_EQ(corvane::slide(bottom, floor, {-4, 3}), (point{-4, 0}));
    EXPECT_EQ(corvane::slide(bottom, floor, {0, 3}), (point{0, 0}));
    EXPECT_EQ(corvane::slide(bottom, floor, {0, 0}), (point{0, 0}));
    // Moving away touches nothing: the move stands.
    EXPECT_EQ(corvane::slide(bottom, floor, {3, -3}), (point{3, -3}));
    // Not touching yet.
    const std::vector<bound> lower_floor = {{-100, 20, 100, 20}};
    EXPECT_EQ(corvane::slide(bottom, lower_floor, {3, 3}), (point{3, 3}));
    // The whole box against a wall on its right, its corner touching too.
    const std::vector<bound> wall_right = {{10, 100, 10, -100}};
    EXPECT_EQ(corvane::slide(box, wall_right, {5, 5}), (point{0, 5}));
    EXPECT_EQ(corvane::slide(box, wall_right, {5, -7}), (point{0, -7}));
}

TEST(Slide, ACornerOnASlopeSlidesDownIt)
{
    // The bottom edge of a box (normal (0, 1)) whose corners rest on slopes of 45
    // degrees; each slope runs under the box from one corner only.
    const std::vector<bound> bottom = {{10, 10, 0, 10}};
    // Through the end point (0, 10), falling to the right: contact 1. The
    // candidates are (100, 100) and (-100, -100); the move (0, 3) projects onto
    // (1, 1) as 1.5 each, floored.
    const std::vector<bound> right_slope = {{-100, -90, 100, 110}};
    EXPECT_EQ(corvane::sweep_bound(bottom[0], right_slope[0], {0, 3}).contact, 1);
    EXPECT_EQ(corvane::slide(bottom, right_slope, {0, 3}), (point{1, 1}));
    EXPECT_EQ(corvane::slide(bottom, right_slope, {0, 4}), (point{2, 2}));
    // Through the start point (10, 10), falling to the left: contact 0. The
    // candidates are (90, -90) and (-110, 110); the latter points nearer the move,
    // and the projection (-1.5, 1.5) floors to (-2, 1).
    const std::vector<bound> left_slope = {{-100, 120, 100, -80}};
    EXPECT_EQ(corvane::sweep_bound(bottom[0], left_slope[0], {0, 3}).contact, 0);
    EXPECT_EQ(corvane::slide(bottom, left_slope, {0, 3}), (point{-2, 1}));
    // Moving up and away from either slope touches nothing.
    EXPECT_EQ(corvane::slide(bottom, right_slope, {0, -3}), (point{0, -3}));
    // Resting in the V of both slopes, each side keeps the candidate farthest
    // from the move: (90, -90) and (-100, -100), both pointing upwards. The tie
    // keeps the left one, which does not go forward, so the box stays.
    std::vector<bound> valley = right_slope;
    valley.push_back(left_slope[0]);
    EXPECT_EQ(corvane::slide(bottom, valley, {0, 3}), (point{0, 0}));
}

} // namespace
