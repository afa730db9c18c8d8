// Movement against tiles, the level's edges and solid entities; the contact
// tests (touching, strips, ground, walking); overlap of outlines. Expected
// figures are worked out from the geometry in the comments, and axis moves
// are compared with a brute-force reference that steps one unit at a time.

#include "movement_test_support.hpp"

#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace corvane::quorvin::test {
namespace {

using movement = movement_test;

// All positions in 1/8 pixel: a tile is 256 units, a 32-pixel box 256 units.
struct collision_case {
    const char* what;
    std::vector<std::string> rows;
    int w, h, cut;
    std::int64_t left, top;
    int dir, distance;
    int expected;
    bool leave = true;
    int level_flags = 0;
};

TEST_F(movement, ClearDistanceAgainstTilesAndEdges)
{
    const std::vector<std::string> floor = {".....", ".....", "..#..", "#####"};
    const std::vector<std::string> block = {".....", ".#...", ".....", "....."};
    const std::vector<std::string> slope_ahead = {"../..", "#####"};
    const std::vector<std::string> slope_facing = {".....", "../..", "....."};
    const std::vector<std::string> beside = {"...#.", ".....", ".....", ".....", "....."};
    const std::vector<std::string> open = {".....", ".....", ".....", "....."};
    const int wrap_h = Level::wrap_h_flag;
    const int wrap_v = Level::wrap_v_flag;
    const collision_case cases[] = {
        // Bottom at 768, the floor's top.
        {"standing on the floor", floor, 32, 32, 0, 0, 512, 4, 100, 0},
        {"one unit above the floor", floor, 32, 32, 0, 0, 511, 4, 100, 1},
        // Bottom 80 units inside the block's top: that top does not stop it.
        {"bottom inside a block", block, 32, 32, 0, 256, 80, 4, 300, 300},
        // A short box inside a full tile, straddling its right edge: the tile's
        // top, 80 units above the box, lies wholly behind it and is ignored.
        {"a top behind a box inside its tile", block, 8, 8, 2, 496, 336, 4, 100, 100},
        // The slope's line is x + y = 768; the bottom-right cut edge x + y =
        // R + B - K = 400 + 256 - 64 reaches it after 176, a plain corner after 112.
        {"cut edge meets a rising slope", slope_ahead, 32, 32, 8, 144, 0, 2, 1000, 176},
        {"corner meets a rising slope", slope_ahead, 32, 32, 0, 144, 0, 2, 1000, 112},
        // Slope x + y = 1024 against the cut edge x + y = R + B - 64: a raw
        // gap of 9 closes two units a step, stopping after 4; a gap of -1 gives 0.
        {"head-on slope, gap 9", slope_facing, 32, 32, 8, 284, 283, 3, 100, 4},
        {"head-on slope, gap -1", slope_facing, 32, 32, 8, 289, 288, 3, 100, 0},
        // The block at x 768..1024, y 0..256 is beside the path of a box moving
        // down-right from (0, 0), but its left side at x 768 stops the move
        // when the right edge would reach it: after 512 of 768.
        {"a block beside a diagonal path", beside, 32, 32, 0, 0, 0, 3, 768, 512},
        // The level's edges: map 160 × 128 pixels (1280 × 1024 units).
        {"left edge", open, 32, 32, 0, 0, 256, 6, 50, 0, false},
        {"ten units from the left edge", open, 32, 32, 0, 10, 256, 6, 50, 10, false},
        {"left edge of a level wrapping sideways", open, 32, 32, 0, 0, 256, 6, 50, 50, false, wrap_h},
        {"top edge", open, 32, 32, 0, 256, 0, 0, 50, 0, false},
        {"top edge of a level wrapping sideways", open, 32, 32, 0, 256, 0, 0, 50, 0, false, wrap_h},
        {"top edge of a level wrapping up and down", open, 32, 32, 0, 256, 0, 0, 50, 50, false, wrap_v},
        {"right edge", open, 32, 32, 0, 1024, 256, 2, 50, 0, false},
        {"right edge of a level wrapping sideways", open, 32, 32, 0, 1024, 256, 2, 50, 50, false, wrap_h},
        {"bottom edge", open, 32, 32, 0, 256, 768, 4, 50, 0, false},
        {"bottom edge of a level wrapping up and down", open, 32, 32, 0, 256, 768, 4, 50, 50, false, wrap_v},
        {"bottom-right corner, diagonally", open, 32, 32, 0, 1014, 758, 3, 50, 10, false},
        {"an entity that may leave", open, 32, 32, 0, 0, 256, 6, 50, 50, true},
        {"off the map nothing blocks", floor, 32, 32, 0, -2000, 512, 4, 100, 100},
    };
    for (const collision_case& c : cases) {
        enter_rows(c.rows, c.level_flags);
        mover m(0, 0, c.w, c.h, c.cut);
        m.leave = c.leave;
        m.place_box(c.left, c.top);
        EXPECT_EQ(m.clear_distance(c.dir, c.distance), c.expected) << c.what;
    }
}

TEST_F(movement, StandingOnTheFloorTouchesIt)
{
    enter_rows({".....", ".....", "..#..", "#####"});
    mover m(0, 0);
    m.place_box(0, 512);
    EXPECT_TRUE(m.touching(4));
    m.place_box(0, 511);
    EXPECT_FALSE(m.touching(4));
}

TEST_F(movement, MoveTakesNegativeDistancesTheOtherWayAndRefusesBadDirections)
{
    enter_rows({"#....", "....."});
    mover m(0, 0);
    m.place_box(266, 0);
    // Left by 40 wanted: the wall's right side at 256 leaves 10.
    EXPECT_EQ(m.move(2, -40), 10);
    EXPECT_EQ(m.x(), 256 + 128);
    EXPECT_EQ(m.move(6, -40), 40);
    EXPECT_EQ(m.x(), 296 + 128);
    EXPECT_EQ(m.clear_distance(2, -100), 40);
    EXPECT_EQ(m.move(4, 0), 0);

    corvane::test::log_capture sink;
    EXPECT_EQ(m.move(8, 10), 0);
    EXPECT_EQ(m.clear_distance(8, 10), 0);
    EXPECT_EQ(m.x(), 296 + 128);
    const std::vector<std::string> errors = sink.texts_from(3);
    // Told once for the direction: a script may ask every tick.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Invalid dir: 8");
}

TEST_F(movement, MovesStayInTheIntRange)
{
    enter_rows({"."});
    mover m(0, 0);
    m.set_fine_x(2147483647 - 100);
    EXPECT_EQ(m.move(2, 1000), 100);
    EXPECT_EQ(m.x(), 2147483647);
    m.set_fine_y(-2147483647 - 1 + 5);
    EXPECT_EQ(m.move(0, 2147483647), 5);
    EXPECT_EQ(m.move(4, -2147483647 - 1), 0);
    m.set_fine_x(0);
    EXPECT_EQ(m.move(6, 2147483647), 2147483647);
    EXPECT_EQ(m.x(), -2147483647);
}

TEST_F(movement, SolidEntitiesBlockAndOthersPass)
{
    enter_rows({"......", "......"});
    const auto wall_at = [](bool solid) {
        object_ref<mover> other = add_mover(0, 0);
        other->solid = solid;
        other->place_box(300, 0);
        return other;
    };
    struct row {
        const char* what;
        bool mover_solid, other_solid;
        int expected;
    };
    const row rows[] = {
        {"solid mover, non-solid entity", true, false, 44},
        {"non-solid mover, solid entity", false, true, 44},
        {"two non-solid entities", false, false, 1000},
    };
    for (const row& r : rows) {
        game::clear_entities();
        wall_at(r.other_solid);
        object_ref<mover> m = add_mover(0, 0);
        m->solid = r.mover_solid;
        m->place_box(0, 0);
        EXPECT_EQ(m->clear_distance(2, 1000), r.expected) << r.what;
        // Its own box never blocks it.
        EXPECT_EQ(m->clear_distance(6, 10), 10) << r.what;
    }
    // From the other side, every side faces the move: top, underside, left, right.
    game::clear_entities();
    object_ref<mover> wall = wall_at(true);
    mover m(0, 0);
    m.place_box(300, -400);
    EXPECT_EQ(m.clear_distance(4, 1000), 144);
    m.place_box(300, 400);
    EXPECT_EQ(m.clear_distance(0, 1000), 144);
    m.place_box(700, 0);
    EXPECT_EQ(m.clear_distance(6, 1000), 144);
    m.place_box(556, 0);
    EXPECT_TRUE(m.touching(6));
    // Entities do not count for the diagonal contact tests: the cut edge
    // x + y = 812 meets the wall's bottom-right corner (556, 256).
    mover cut(0, 0, 32, 32, 8);
    cut.place_box(500, 248);
    EXPECT_FALSE(cut.touching(7));
    EXPECT_EQ(cut.clear_distance(7, 10), 0);
}

TEST_F(movement, CellsChangeForCrawlersAndSwimmers)
{
    // A crawler cell is solid from below for ceiling crawlers only.
    enter_rows({".c..", "....", "...."});
    mover m(0, 0);
    m.place_box(256, 300);
    EXPECT_EQ(m.clear_distance(0, 100), 100);
    m.crawler = true;
    EXPECT_EQ(m.clear_distance(0, 100), 44);
    // Dry cells are solid all round for movers that live under water.
    enter_rows({"~~..", "~~..", "...."});
    mover fish(0, 0);
    fish.place_box(200, 0);
    EXPECT_EQ(fish.clear_distance(2, 100), 100);
    EXPECT_EQ(fish.clear_distance(4, 400), 400);
    fish.underwater = true;
    EXPECT_EQ(fish.clear_distance(2, 100), 56);
    EXPECT_EQ(fish.clear_distance(4, 400), 256);
    EXPECT_EQ(fish.clear_distance(6, 100), 100);
}

// The reference: the shapes of the cells and the octagon as convex polygons,
// whose interiors overlap when no axis among the eight directions separates them.
struct point {
    std::int64_t x, y;
};

std::vector<point> cell_shape(char c, std::int64_t l, std::int64_t t)
{
    const std::int64_t r = l + 256, b = t + 256;
    switch (c) {
    case '#': return {{l, t}, {r, t}, {r, b}, {l, b}};
    case '/': return {{r, t}, {r, b}, {l, b}};
    case '\\': return {{l, t}, {r, b}, {l, b}};
    case 'q': return {{l, t}, {r, t}, {r, b}};
    case 'p': return {{l, t}, {r, t}, {l, b}};
    default: return {};
    }
}

bool interiors_overlap(const std::vector<point>& a, const std::vector<point>& b)
{
    for (const point u : {point{1, 0}, point{0, 1}, point{1, 1}, point{1, -1}}) {
        const auto range = [&](const std::vector<point>& p) {
            std::int64_t lo = INT64_MAX, hi = INT64_MIN;
            for (const point& q : p) {
                lo = std::min(lo, u.x * q.x + u.y * q.y);
                hi = std::max(hi, u.x * q.x + u.y * q.y);
            }
            return std::pair(lo, hi);
        };
        const auto [alo, ahi] = range(a);
        const auto [blo, bhi] = range(b);
        if (ahi <= blo || bhi <= alo)
            return false;
    }
    return true;
}

bool octagon_hits(const std::vector<std::string>& rows, std::int64_t L, std::int64_t T, std::int64_t w, std::int64_t h,
                  std::int64_t K)
{
    const std::int64_t R = L + w, B = T + h;
    const std::vector<point> octagon = {{L + K, T}, {R - K, T}, {R, T + K}, {R, B - K},
                                        {R - K, B}, {L + K, B}, {L, B - K}, {L, T + K}};
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::int64_t cl = 256 * std::int64_t(c), ct = 256 * std::int64_t(r);
            if (cl >= R || cl + 256 <= L || ct >= B || ct + 256 <= T)
                continue;
            const std::vector<point> shape = cell_shape(rows[r][c], cl, ct);
            if (!shape.empty() && interiors_overlap(octagon, shape))
                return true;
        }
    return false;
}

TEST_F(movement, AxisMovesAgreeWithAOneUnitStepper)
{
    std::mt19937 rng(20240611);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string shapes = "......#/\\qp";
    int checked = 0;
    for (int attempt = 0; checked < 300 && attempt < 5000; ++attempt) {
        std::vector<std::string> rows(5, std::string(6, '.'));
        for (auto& row : rows)
            for (char& c : row)
                c = shapes[std::size_t(pick(0, int(shapes.size()) - 1))];
        const int w = pick(2, 40), h = pick(2, 40);
        const int cut = pick(0, std::min(w, h) / 2);
        const std::int64_t left = pick(-100, 6 * 256 + 50), top = pick(-100, 5 * 256 + 50);
        if (octagon_hits(rows, left, top, 8 * w, 8 * h, 8 * cut))
            continue;
        const int dir = 2 * pick(0, 3);
        const int distance = pick(1, 500);
        int expected = distance;
        for (int s = 1; s <= distance; ++s)
            if (octagon_hits(rows, left + direction[std::size_t(dir)].dx * s, top + direction[std::size_t(dir)].dy * s,
                             8 * w, 8 * h, 8 * cut)) {
                expected = s - 1;
                break;
            }
        enter_rows(rows);
        mover m(0, 0, w, h, cut);
        m.place_box(left, top);
        ASSERT_EQ(m.clear_distance(dir, distance), expected)
            << "map " << rows[0] << "/" << rows[1] << "/" << rows[2] << "/" << rows[3] << "/" << rows[4] << " box "
            << left << "," << top << " " << w << "x" << h << " cut " << cut << " dir " << dir;
        ++checked;
    }
    EXPECT_EQ(checked, 300);
}

// Contact

TEST_F(movement, TouchingEachSide)
{
    // Axis sides: a 32-pixel box with cut-off 8 in cell (1, 1), a full tile beside it.
    struct axis_row {
        int dir;
        std::vector<std::string> rows;
        std::int64_t away_x, away_y;
    };
    const axis_row axis[] = {
        {0, {".#.", "...", "..."}, 0, 1},
        {2, {"...", "..#", "..."}, -1, 0},
        {4, {"...", "...", ".#."}, 0, -1},
        {6, {"...", "#..", "..."}, 1, 0},
    };
    for (const axis_row& r : axis) {
        enter_rows(r.rows);
        mover m(0, 0, 32, 32, 8);
        m.place_box(256, 256);
        EXPECT_TRUE(m.touching(r.dir)) << r.dir;
        m.place_box(256 + r.away_x, 256 + r.away_y);
        EXPECT_FALSE(m.touching(r.dir)) << r.dir;
    }
    // Diagonal sides: a slope in cell (1, 1) and the box placed so that the
    // raw gap between the cut edge and the slope's line is g (worked out per
    // direction from the line and the cut edge): 0 and 1 touch, 2 and -1 do not.
    struct diagonal_row {
        int dir;
        char slope;
        // The box's centre for gap g: (x0 + gx * g, y0 + gy * g).
        std::int64_t x0, y0, gx, gy;
    };
    const diagonal_row diagonal[] = {
        {1, 'q', 288, 480, -1, 0}, // x - y = 0 against x - y = x - y + 192
        {3, '/', 288, 288, -1, 0}, // x + y = 768 against x + y = x + y + 192
        {5, '\\', 480, 288, 1, 0}, // y - x = 0 against y - x = y - x + 192
        {7, 'p', 480, 480, 1, 0},  // x + y = 768 against x + y = x + y - 192
    };
    for (const diagonal_row& r : diagonal) {
        std::vector<std::string> rows = {"...", "...", "..."};
        rows[1][1] = r.slope;
        enter_rows(rows);
        for (const auto& [gap, expected] :
             {std::pair(0, true), std::pair(1, true), std::pair(2, false), std::pair(-1, false)}) {
            mover m(0, 0, 32, 32, 8);
            m.set_fine_x(static_cast<std::int32_t>(r.x0 + r.gx * gap));
            m.set_fine_y(static_cast<std::int32_t>(r.y0 + r.gy * gap));
            EXPECT_EQ(m.touching(r.dir), expected) << "dir " << r.dir << " gap " << gap;
        }
    }
}

TEST_F(movement, TouchingStripRegions)
{
    // Axis directions: a box 84..116 pixels each way with cut-off 8 and a
    // solid one-pixel probe against the side; the strip of 4 pixels (32
    // units) lies as the table of strips says, in pixels:
    //   0: a>0 x 88..92, a<0 x 108..112    2: a>0 y 88..92, a<0 y 108..112
    //   4: a>0 x 104..108, a<0 x 88..92    6: a>0 y 108..112, a<0 y 88..92
    struct axis_row {
        int dir, length;
        int probe_x, probe_y;
        bool expected;
    };
    const axis_row axis[] = {
        {0, 32, 90, 83, true},    {0, 32, 92, 83, false},   {0, -32, 110, 83, true},  {0, -32, 107, 83, false},
        {2, 32, 116, 90, true},   {2, 32, 116, 92, false},  {2, -32, 116, 110, true}, {2, -32, 116, 107, false},
        {4, 32, 105, 116, true},  {4, 32, 108, 116, false}, {4, 32, 103, 116, false}, {4, -32, 90, 116, true},
        {4, -32, 92, 116, false}, {6, 32, 83, 110, true},   {6, 32, 83, 107, false},  {6, -32, 83, 90, true},
        {6, -32, 83, 92, false},
    };
    enter_rows({"....", "...."});
    for (const axis_row& r : axis) {
        game::clear_entities();
        object_ref<mover> probe = add_mover(r.probe_x, r.probe_y, 1, 1);
        probe->x_off = probe->y_off = 0;
        probe->solid = true;
        mover m(100, 100, 32, 32, 8);
        EXPECT_EQ(m.touching_strip(r.dir, r.length), r.expected)
            << "dir " << r.dir << " length " << r.length << " probe " << r.probe_x << "," << r.probe_y;
    }
    game::clear_entities();
    mover none(100, 100, 32, 32, 8);
    EXPECT_TRUE(none.touching_strip(4, 0));
    EXPECT_FALSE(none.touching_strip(4, 8));

    // Diagonal directions: a box on cell (1, 1) with no cut-off; the strip
    // beyond one end of the corner lies in one neighbouring cell, the strip
    // beyond the other end in another; a slope through the corner in either.
    struct diagonal_row {
        int dir;
        char slope;
        int column, row;
        bool positive, negative;
    };
    const diagonal_row diagonal[] = {
        {1, 'q', 1, 0, true, false}, {1, 'q', 2, 1, false, true},  {3, '/', 2, 1, true, false},
        {3, '/', 1, 2, false, true}, {5, '\\', 1, 2, true, false}, {5, '\\', 0, 1, false, true},
        {7, 'p', 0, 1, true, false}, {7, 'p', 1, 0, false, true},
    };
    for (const diagonal_row& r : diagonal) {
        std::vector<std::string> rows = {"...", "...", "..."};
        rows[std::size_t(r.row)][std::size_t(r.column)] = r.slope;
        enter_rows(rows);
        mover m(0, 0);
        m.place_box(256, 256);
        EXPECT_EQ(m.touching_strip(r.dir, 32), r.positive) << r.dir << " at " << r.column << "," << r.row;
        EXPECT_EQ(m.touching_strip(r.dir, -32), r.negative) << r.dir << " at " << r.column << "," << r.row;
    }
}

TEST_F(movement, CanFall)
{
    // A box 48 pixels wide with cut-off 8 over a one-tile pit: its flat
    // bottom (x 256..512) has no ground, but the corners rest on the tiles on
    // both sides, so no move down, down-left or down-right is possible.
    enter_rows({"...", "...", "#.#"});
    mover m(0, 0, 48, 32, 8);
    m.place_box(192, 256);
    EXPECT_TRUE(m.can_fall(false));
    EXPECT_FALSE(m.can_fall(true));
    // Over the pit's middle nothing is near.
    mover narrow(0, 0, 16, 32, 0);
    narrow.place_box(320, 256);
    EXPECT_TRUE(narrow.can_fall(false));
    EXPECT_TRUE(narrow.can_fall(true));
    // On the tile: ground.
    narrow.place_box(0, 256);
    EXPECT_FALSE(narrow.can_fall(false));
    EXPECT_FALSE(narrow.can_fall(true));
    // On a slope whose line meets the flat bottom's end.
    enter_rows({"...", ".\\.", "..."});
    mover on_slope(0, 0, 32, 32, 8);
    // Line y - x = 0; the flat bottom's left end at (L + 64, B) on it.
    on_slope.place_box(256 + 40 - 64, 256 + 40 - 256);
    EXPECT_FALSE(on_slope.can_fall(false));
    on_slope.place_box(256 + 40 - 64, 256 + 39 - 256);
    EXPECT_TRUE(on_slope.can_fall(false));
}

TEST_F(movement, WalkWithoutFalling)
{
    // Up a slope: along the floor until the cut edge meets the slope's line
    // x + y = 1280 (32 of 100), then the remaining 68 diagonally up.
    enter_rows({"........", ".../####", "########", "########"});
    mover up(0, 0, 32, 32, 8);
    up.place_box(544, 256);
    EXPECT_EQ(up.walk_without_falling(2, 100), 100);
    EXPECT_EQ(up.x(), 672 + 32 + 68);
    EXPECT_EQ(up.y(), 384 - 68);

    // Down a slope: the flat bottom's left end on the line y - x = -512.
    enter_rows({"........", "###\\....", "########"});
    mover down(0, 0, 32, 32, 8);
    down.place_box(744, 40);
    EXPECT_EQ(down.walk_without_falling(2, 100), 100);
    EXPECT_EQ(down.x(), 872 + 100);
    EXPECT_EQ(down.y(), 168 + 100);

    // At a ledge: walking goes on while the flat bottom's right end is over
    // the floor and stops once it is past the edge.
    enter_rows({"........", "........", "###....."});
    mover ledge(0, 0, 32, 32, 8);
    ledge.place_box(768 + 64 - 256, 256);
    EXPECT_EQ(ledge.walk_without_falling(2, 8), 8);
    EXPECT_EQ(ledge.walk_without_falling(2, 8), 0);
    // Back left, with a negative distance.
    EXPECT_EQ(ledge.walk_without_falling(2, -8), 8);
    EXPECT_EQ(ledge.x(), 768 + 64 - 256 + 128);
    EXPECT_EQ(ledge.walk_without_falling(4, 8), 0);
    // In the air: no step finds support.
    ledge.place_box(768 + 64 - 256, 100);
    EXPECT_EQ(ledge.walk_without_falling(6, 8), 0);
}

TEST_F(movement, WalkAlongSlopeTriesDownThenLevelThenUp)
{
    enter_rows({"....", "....", "####"});
    mover m(0, 0);
    m.place_box(0, 200);
    // 56 down-right to the floor, then 44 to the right.
    EXPECT_EQ(m.walk_along_slope(2, 100), 100);
    EXPECT_EQ(m.x(), 128 + 100);
    EXPECT_EQ(m.y(), 328 + 56);
    EXPECT_EQ(m.walk_along_slope(0, 100), 0);
}

TEST_F(movement, IntersectsComparesCutOutlines)
{
    struct row {
        const char* what;
        int x, y, cut;
        bool expected;
    };
    // A 32-pixel box at pixels 0..32 against another of the same size at (x, y).
    const row rows[] = {
        {"a shared edge", 32, 0, 0, false},
        {"one pixel of overlap", 31, 0, 0, true},
        {"a shared bottom edge", 0, 32, 0, false},
        {"corners overlapping by 4 pixels", 28, 28, 0, true},
        {"cut corners keeping them apart", 28, 28, 8, false},
        {"cut corners apart on the other diagonal", 28, -28, 8, false},
        {"cut corners meeting", 24, 24, 8, false},
        {"cut corners overlapping", 23, 23, 8, true},
    };
    for (const row& r : rows) {
        mover a(16, 16, 32, 32, r.cut);
        mover b(16 + r.x, 16 + r.y, 32, 32, r.cut);
        EXPECT_EQ(a.intersects(b), r.expected) << r.what;
        EXPECT_EQ(b.intersects(a), r.expected) << r.what;
    }
}

TEST_F(movement, ObjectsOverlappingKeepsListOrder)
{
    object_ref<mover> self = add_mover(100, 100, 32, 32, 8);
    object_ref<mover> late = add_mover(110, 100);
    object_ref<mover> edge = add_mover(132, 100);
    object_ref<mover> corner = add_mover(128, 128, 32, 32, 8);
    object_ref<mover> early(new mover(90, 90));
    early->x_off = early->y_off = 0;
    // Lower z_order: first in the list though added last.
    object_ref<recording_entity> first(new recording_entity(100, 100, -1, 4, "first"));
    game::add_object(first);
    game::add_object(early);
    const std::vector<entity_ref> found = self->objects_overlapping();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].get(), first.get());
    EXPECT_EQ(found[1].get(), late.get());
    EXPECT_EQ(found[2].get(), early.get());
    late->die();
    EXPECT_EQ(self->objects_overlapping().size(), 2u);
}

} // namespace
} // namespace corvane::quorvin::test
