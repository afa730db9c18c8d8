// Movement and contact of entities against the tile map, the level's edges and
// solid entities. Everything is integer arithmetic in 1/8 pixel (a tile is 256
// units), taken in 64 bits so that no position or distance overflows.
//
// A scan for direction d visits every obstacle segment of a region whose
// direction k is d+1, d+2 or d+3 (mod 8): the edges facing a mover travelling
// in d. Segments run with the solid on their left as seen on the screen
// (y down), so direction 6 is a top, 2 an underside, 4 a left side, 0 a right
// side and the diagonals are 45-degree slopes.

#include "engine/entities/entity.hpp"

#include "core/data_failures.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/level.hpp"
#include "engine/game/spatial_index.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/function.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane::quorvin {

namespace {

// "Invalid dir: N", told once per place (the script line running, else the
// number): a script may ask for a move every tick.
void tell_invalid_dir(std::int64_t dir)
{
    static told_places told(told_data_failures);
    tell_once(told, told_place(std::to_string(dir)), log_level::error, "Invalid dir: %s", dir);
}

} // namespace

namespace {

using i64 = std::int64_t;

constexpr i64 tile_units = 256;

// The mover's cut-corner outline in 1/8 pixel.
struct outline {
    i64 L, T, R, B, K;
};

outline outline_of(entity& e)
{
    outline o;
    o.L = i64{e.x()} - 8 * i64{e.x_offset()};
    o.T = i64{e.y()} - 8 * i64{e.y_offset()};
    o.R = o.L + 8 * i64{e.width()};
    o.B = o.T + 8 * i64{e.height()};
    o.K = 8 * i64{e.corner_cutoff()};
    return o;
}

// max u·Q over the outline for u = direction[k].
i64 extent(const outline& o, int k)
{
    switch (k & 7) {
    case 0: return -o.T;
    case 1: return o.R - o.T - o.K;
    case 2: return o.R;
    case 3: return o.R + o.B - o.K;
    case 4: return o.B;
    case 5: return o.B - o.L - o.K;
    case 6: return -o.L;
    default: return -(o.L + o.T + o.K);
    }
}

i64 dot(int k, i64 x, i64 y) { return direction[std::size_t(k & 7)].dx * x + direction[std::size_t(k & 7)].dy * y; }

struct segment {
    i64 x, y;
    int k;
    i64 n;
};

struct region {
    i64 x0, y0, x1, y1;
};

// The solidity bits of a cell: the direction of each edge and its start
// corner (0 left or top, 1 right or bottom).
struct tile_edge {
    int k;
    int corner_x;
    int corner_y;
};
constexpr std::array<tile_edge, 8> tile_edges = {{
    {6, 1, 0}, // 1: top side, solid below
    {4, 0, 0}, // 2: left side
    {2, 0, 1}, // 4: bottom side, solid above
    {0, 1, 1}, // 8: right side
    {5, 1, 0}, // 16: floor rising to the right
    {7, 1, 1}, // 32: floor falling to the right
    {3, 0, 0}, // 64: ceiling, upper-right half solid
    {1, 0, 1}, // 128: ceiling, upper-left half solid
}};

// Whether segments of direction k face a mover travelling in d.
constexpr bool faces(int d, int k) { return ((k - d) & 7) >= 1 && ((k - d) & 7) <= 3; }

// The solidity bits whose edges face direction d.
constexpr std::array<int, 8> solidity_masks = [] {
    std::array<int, 8> masks{};
    for (int d = 0; d < 8; ++d)
        for (int b = 0; b < 8; ++b)
            if (faces(d, tile_edges[std::size_t(b)].k))
                masks[std::size_t(d)] |= 1 << b;
    return masks;
}();

// Visits the obstacle segments facing direction d in the region: the level's
// edges, the tiles, then solid entities; tiles only with tiles_only.
template <typename Visit> void scan(entity& mover, int d, const region& r, bool tiles_only, Visit&& visit)
{
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        return;
    const TileMap* map = game::state().collision_map;

    // The level's outer edges, for movers that may not leave.
    if (!tiles_only && map != nullptr) {
        const i64 w = 8 * i64{map->width_px()};
        const i64 h = 8 * i64{map->height_px()};
        if (r.x0 < 0 || r.y0 < 0 || r.x1 > w || r.y1 > h) {
            const Level* level = game::state().current_level.get();
            if (level != nullptr && !mover.can_leave()) {
                if (!level->wraps_v()) {
                    if (r.y0 < 0 && faces(d, 2))
                        visit(segment{r.x0, 0, 2, r.x1 - r.x0});
                    if (r.y1 > h && faces(d, 6))
                        visit(segment{r.x1, h, 6, r.x1 - r.x0});
                }
                if (!level->wraps_h()) {
                    if (r.x0 < 0 && faces(d, 0))
                        visit(segment{0, r.y1, 0, r.y1 - r.y0});
                    if (r.x1 > w && faces(d, 4))
                        visit(segment{w, r.y0, 4, r.y1 - r.y0});
                }
            }
        }
    }

    // Tiles.
    if (map != nullptr) {
        const i64 c0 = std::max<i64>(0, r.x0 / tile_units);
        const i64 c1 = std::min<i64>((r.x1 + tile_units - 1) / tile_units, map->width());
        const i64 r0 = std::max<i64>(0, r.y0 / tile_units);
        const i64 r1 = std::min<i64>((r.y1 + tile_units - 1) / tile_units, map->height());
        if (c0 < c1 && r0 < r1) {
            game::spatial().count_tests(static_cast<std::size_t>((c1 - c0) * (r1 - r0)));
            const int mask = solidity_masks[std::size_t(d)];
            const bool crawler = mover.is_ceiling_crawler();
            const auto& cells = map->contents().cells;
            const i64 map_width = map->width();
            for (i64 row = r0; row < r1; ++row) {
                const bool underwater_only = mover.is_underwater_only(static_cast<int>(row));
                for (i64 column = c0; column < c1; ++column) {
                    const tile_map_cell& cell = cells[std::size_t(row * map_width + column)];
                    int solidity = cell.solidity;
                    if (crawler && (cell.tile_flags & tile_flag_crawler_solid) != 0)
                        solidity |= 4;
                    if (underwater_only && (cell.tile_flags & tile_flag_water) == 0)
                        solidity |= 15;
                    solidity &= mask;
                    for (int b = 0; solidity != 0; ++b, solidity >>= 1) {
                        if ((solidity & 1) == 0)
                            continue;
                        const tile_edge& edge = tile_edges[std::size_t(b)];
                        visit(segment{(column + edge.corner_x) * tile_units, (row + edge.corner_y) * tile_units, edge.k,
                                      tile_units});
                    }
                }
            }
        }
    }

    // Solid entities: their plain boxes, the sides facing the move. Every
    // entity blocks a solid mover; one that is not solid only meets those that
    // are, and never looks at those that promise never to be.
    if (tiles_only)
        return;
    const bool mover_solid = mover.is_solid();
    const entity_filter filter = mover_solid ? entity_filter::all : entity_filter::solid;
    game::spatial().visit(r.x0, r.y0, r.x1, r.y1, filter, [&](entity& other, const game::spatial_index::box& b) {
        if (&other == &mover)
            return;
        if (!mover_solid && !other.is_solid())
            return;
        const i64 w = b.right - b.left;
        const i64 h = b.bottom - b.top;
        if (faces(d, 2))
            visit(segment{b.left, b.bottom, 2, w});
        if (faces(d, 4))
            visit(segment{b.left, b.top, 4, h});
        if (faces(d, 6))
            visit(segment{b.right, b.top, 6, w});
        if (faces(d, 0))
            visit(segment{b.right, b.bottom, 0, h});
    });
}

// How far the outline can travel in direction d before the segment stops it
// (negative: it does not).
i64 stop_distance(const outline& o, int d, const segment& s)
{
    const direction_step w = direction[std::size_t(s.k)];
    // The rear cut: the part behind the outline's rear along the move goes.
    const i64 rear = -extent(o, d ^ 4);
    const i64 v_start = dot(d, s.x, s.y);
    const i64 v_step = dot(d, w.dx, w.dy);
    i64 t0 = 0;
    i64 t1 = s.n;
    if (v_step == 0) {
        // Parallel to the rear line: wholly behind it, or wholly kept.
        if (v_start < rear)
            return -1;
    } else if (v_step > 0) {
        t0 = std::max<i64>(t0, rear - v_start);
    } else {
        t1 = std::min<i64>(t1, v_start - rear);
    }
    if (t1 - t0 < 1)
        return -1;
    const i64 ax = s.x + w.dx * t0;
    const i64 ay = s.y + w.dy * t0;
    const i64 bx = s.x + w.dx * t1;
    const i64 by = s.y + w.dy * t1;
    // Entry along the leading edge and the two edges beside it; the head-on
    // cut edge of a diagonal move closes the gap by two units a step.
    i64 stop = std::numeric_limits<i64>::min();
    for (const int u : {(d + 7) & 7, d, (d + 1) & 7}) {
        i64 entry = std::min(dot(u, ax, ay), dot(u, bx, by)) - extent(o, u);
        if (u == d && (d & 1) != 0)
            entry /= 2;
        stop = std::max(stop, entry);
    }
    return stop;
}

// The gap between the segment and the outline along direction d; halved
// (rounded down) for the diagonals.
i64 contact_gap(const outline& o, int d, const segment& s)
{
    const direction_step w = direction[std::size_t(s.k)];
    const i64 gap = std::min(dot(d, s.x, s.y), dot(d, s.x + w.dx * s.n, s.y + w.dy * s.n)) - extent(o, d);
    if ((d & 1) == 0)
        return gap;
    return gap >= 0 ? gap / 2 : -((1 - gap) / 2);
}

// Whether a scan of direction d over the region finds an obstacle against the outline.
bool in_contact(entity& e, const outline& o, int d, const region& r)
{
    bool found = false;
    scan(e, d, r, (d & 1) != 0, [&](const segment& s) {
        if (!found && contact_gap(o, d, s) == 0)
            found = true;
    });
    return found;
}

bool valid_direction(int d) { return d >= 0 && d <= 7; }

// The collision box in pixels and the corner cut-off.
struct pixel_box {
    i64 l, t, r, b, c;
};

pixel_box pixel_box_of(entity& e)
{
    pixel_box p;
    p.l = i64{e.px()} - e.x_offset();
    p.t = i64{e.py()} - e.y_offset();
    p.r = p.l + e.width();
    p.b = p.t + e.height();
    p.c = e.corner_cutoff();
    return p;
}

// A requested move made positive: the direction and the distance, at most the int range.
struct request {
    int d;
    i64 s;
};

request normalised(int dir, int distance)
{
    if (distance < 0)
        return {dir ^ 4, std::min<i64>(-i64{distance}, std::numeric_limits<int>::max())};
    return {dir, distance};
}

// The distance clamped so that the position stays in the int32 range.
i64 clamp_to_range(entity& e, int d, i64 s)
{
    constexpr i64 lo = std::numeric_limits<std::int32_t>::min();
    constexpr i64 hi = std::numeric_limits<std::int32_t>::max();
    const direction_step step = direction[std::size_t(d)];
    if (step.dx > 0)
        s = std::min(s, hi - e.x());
    if (step.dx < 0)
        s = std::min(s, e.x() - lo);
    if (step.dy > 0)
        s = std::min(s, hi - e.y());
    if (step.dy < 0)
        s = std::min(s, e.y() - lo);
    return std::max<i64>(s, 0);
}

// The swept region of a move of s in direction d.
region swept(const outline& o, int d, i64 s)
{
    const i64 L = o.L, T = o.T, R = o.R, B = o.B, K = o.K;
    switch (d) {
    case 0: return {L, T - s, R, T + K};
    case 1: return {L + K, T - s, R + s, B - K};
    case 2: return {R - K, T, R + s, B};
    case 3: return {L + K, T + K, R + s, B + s};
    case 4: return {L, B - K, R, B + s};
    case 5: return {L - s, T + K, R - K, B + s};
    case 6: return {L - s, T, L + K, B};
    default: return {L - s, T - s, R - K, B - K};
    }
}

} // namespace

int entity::move(int dir, int distance)
{
    const request r = normalised(dir, distance);
    if (r.s == 0)
        return 0;
    if (!valid_direction(r.d)) {
        tell_invalid_dir(r.d);
        return 0;
    }
    const int s = clear_distance(r.d, static_cast<int>(r.s));
    if (s == 0)
        return 0;
    const direction_step step = direction[std::size_t(r.d)];
    x_ = static_cast<std::int32_t>(x_ + i64{step.dx} * s);
    y_ = static_cast<std::int32_t>(y_ + i64{step.dy} * s);
    position_changed();
    return s;
}

int entity::clear_distance(int dir, int distance)
{
    request r = normalised(dir, distance);
    if (r.s == 0)
        return 0;
    if (custom_move())
        return static_cast<int>(r.s);
    if (!valid_direction(r.d)) {
        tell_invalid_dir(r.d);
        return 0;
    }
    const i64 wanted = clamp_to_range(*this, r.d, r.s);
    if (wanted == 0)
        return 0;
    const outline o = outline_of(*this);
    i64 result = wanted;
    scan(*this, r.d, swept(o, r.d, wanted), false, [&](const segment& s) {
        const i64 stop = stop_distance(o, r.d, s);
        if (stop >= 0 && stop < result)
            result = stop;
    });
    return static_cast<int>(result);
}

bool entity::touching(int dir)
{
    if (!valid_direction(dir)) {
        tell_invalid_dir(dir);
        return false;
    }
    const outline o = outline_of(*this);
    const i64 L = o.L, T = o.T, R = o.R, B = o.B, K = o.K;
    const std::array<region, 8> regions = {{
        {L + K, T - 1, R - K, T},
        {R - K, T, R, T + K},
        {R, T + K, R + 1, B - K},
        {R - K, B - K, R, B},
        {L + K, B, R - K, B + 1},
        {L, B - K, L + K, B},
        {L - 1, T + K, L, B - K},
        {L, T, L + K, T + K},
    }};
    return in_contact(*this, o, dir, regions[std::size_t(dir)]);
}

bool entity::touching_strip(int dir, int length)
{
    if (length == 0)
        return true;
    if (!valid_direction(dir)) {
        tell_invalid_dir(dir);
        return false;
    }
    const outline o = outline_of(*this);
    const i64 L = o.L, T = o.T, R = o.R, B = o.B, K = o.K;
    const i64 a = length;
    region r;
    if (a > 0) {
        switch (dir) {
        case 0: r = {L + K - a, T - 1, L + K, T}; break;
        case 1: r = {R - K - a, T - a, R - K, T}; break;
        case 2: r = {R, T + K - a, R + 1, T + K}; break;
        case 3: r = {R, B - K - a, R + a, B - K}; break;
        case 4: r = {R - K - a, B, R - K, B + 1}; break;
        case 5: r = {L + K, B, L + K + a, B + a}; break;
        case 6: r = {L - 1, B - K, L, B - K + a}; break;
        default: r = {L - a, T + K, L, T + K + a}; break;
        }
    } else {
        const i64 m = -a;
        switch (dir) {
        case 0: r = {R - K, T - 1, R - K + m, T}; break;
        case 1: r = {R, T + K, R + m, T + K + m}; break;
        case 2: r = {R, B - K, R + 1, B - K + m}; break;
        case 3: r = {R - K - m, B, R - K, B + m}; break;
        case 4: r = {L + K - m, B, L + K, B + 1}; break;
        case 5: r = {L - m, B - K - m, L, B - K}; break;
        case 6: r = {L - 1, T + K - m, L, T + K}; break;
        default: r = {L + K, T - m, L + K + m, T}; break;
        }
    }
    return in_contact(*this, o, dir, r);
}

bool entity::can_fall(bool check_moves)
{
    const outline o = outline_of(*this);
    const i64 a = o.L + o.K;
    const i64 b = o.R - o.K;
    bool grounded = false;
    scan(*this, 4, region{a, o.B, b, o.B + 1}, false, [&](const segment& s) {
        // The part of the segment over the flat bottom edge, and its top.
        const direction_step w = direction[std::size_t(s.k)];
        i64 lo = 0;
        i64 hi = s.n;
        if (w.dx < 0) {
            lo = std::max(lo, s.x - b);
            hi = std::min(hi, s.x - a);
        } else if (w.dx > 0) {
            lo = std::max(lo, a - s.x);
            hi = std::min(hi, b - s.x);
        } else if (s.x < a || s.x > b) {
            return;
        }
        if (lo > hi)
            return;
        const i64 top = std::min(s.y + w.dy * lo, s.y + w.dy * hi);
        if (top == o.B)
            grounded = true;
    });
    if (grounded)
        return false;
    if (!check_moves)
        return true;
    return clear_distance(4, 1) != 0 || clear_distance(5, 1) != 0 || clear_distance(3, 1) != 0;
}

int entity::walk_without_falling(int dir, int distance)
{
    const request req = normalised(dir, distance);
    if (req.d != 2 && req.d != 6)
        return 0;
    const bool right = req.d == 2;
    const int total = static_cast<int>(req.s);
    int remaining = total;
    const auto supported = [&](int scan_dir, auto&& region_of) {
        const outline o = outline_of(*this);
        return in_contact(*this, o, scan_dir, region_of(o));
    };
    // Going down a slope.
    if (supported(right ? 5 : 3, [&](const outline& o) {
            return right ? region{o.L + o.K, o.B, o.L + o.K + 1, o.B + 1}
                         : region{o.R - o.K - 1, o.B, o.R - o.K, o.B + 1};
        })) {
        remaining -= move(right ? 3 : 5, remaining);
        if (remaining == 0)
            return total;
    }
    // Along flat ground.
    if (supported(4, [&](const outline& o) {
            return right ? region{o.R - o.K - 1, o.B, o.R - o.K, o.B + 1}
                         : region{o.L + o.K - 1, o.B, o.L + o.K, o.B + 1};
        })) {
        remaining -= move(req.d, remaining);
        if (remaining == 0)
            return total;
    }
    // Up a slope.
    if (supported(right ? 3 : 5, [&](const outline& o) {
            return right ? region{o.R - o.K, o.B - o.K, o.R, o.B} : region{o.L, o.B - o.K, o.L + o.K, o.B};
        }))
        return total - remaining + move(right ? 1 : 7, remaining);
    return total - remaining;
}

int entity::walk_along_slope(int dir, int distance)
{
    const request req = normalised(dir, distance);
    if (req.d != 2 && req.d != 6)
        return 0;
    const int total = static_cast<int>(req.s);
    int moved = 0;
    for (const int d : req.d == 2 ? std::array<int, 3>{3, 2, 1} : std::array<int, 3>{5, 6, 7}) {
        moved += move(d, total - moved);
        if (moved == total)
            break;
    }
    return moved;
}

bool entity::intersects(entity& other)
{
    const pixel_box o = pixel_box_of(other);
    const pixel_box m = pixel_box_of(*this);
    if (o.l >= m.r || m.l >= o.r || o.t >= m.b || m.t >= o.b)
        return false;
    if (o.l + o.t + o.c >= m.r + m.b - m.c || m.l + m.t + m.c >= o.r + o.b - o.c)
        return false;
    if (o.l + o.c - o.b >= m.r - m.t - m.c || m.l + m.c - m.b >= o.r - o.t - o.c)
        return false;
    return true;
}

std::vector<entity_ref> entity::objects_overlapping(entity_filter filter)
{
    const pixel_box m = pixel_box_of(*this);
    std::vector<entity_ref> found =
        game::spatial().query(to_fine(m.l), to_fine(m.t), to_fine(m.r), to_fine(m.b), filter);
    std::erase_if(found, [&](const entity_ref& e) { return e.get() == this || !intersects(*e); });
    return found;
}

} // namespace corvane::quorvin
