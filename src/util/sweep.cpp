/*
 * Works out in integers how far a shape made of directed segments can move before it meets
 * another. sweep_bound builds a sweep_frame from the move and S's edge, find_nearest places T in
 * that frame, and the depth found there scales the move down. sweep_bounds repeats this over pairs
 * and keeps the shortest move, while slide takes the pairs whose move comes out as zero and picks
 * a direction from them. exact_contact_depth keeps the fraction that sweep_bound rounds away. The
 * functions share no state, only the frame's convention: S's start is the origin, so S spans 0 to
 * across(S.p1).
 */
#include "util/sweep.hpp"

#include "core/log.hpp"

#include <limits>
#include <numeric>

namespace corvane {

namespace {

using wide = __int128;

// Internal vectors are 64-bit, so differences of 32-bit points never wrap.
struct vec {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

vec operator-(point a, point b) { return {std::int64_t{a.x} - b.x, std::int64_t{a.y} - b.y}; }
vec to_vec(point p) { return {p.x, p.y}; }
std::int64_t dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }

// The vector divided by the gcd of its components; (0, 0) stays (0, 0).
vec primitive(vec v)
{
    // std::gcd is never negative, so the division shortens the vector without turning it round:
    // (6, -4) becomes (3, -2).
    const std::int64_t g = std::gcd(v.x, v.y);
    if (g == 0)
        return {};
    return {v.x / g, v.y / g};
}

std::int64_t floor_div(wide n, wide d)
{
    // Division truncates toward zero, so an inexact negative quotient is one too high: -7 / 2
    // gives -3 with a remainder, the signs differ, and the step down makes it -4.
    wide q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return static_cast<std::int64_t>(q);
}

// Lowest terms with a positive denominator (which must not be zero).
void normalise(wide& num, wide& den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    wide a = num < 0 ? -num : num;
    wide b = den;
    // Euclid's algorithm leaves the greatest common divisor in a. 6/-4 has become -6/4 by now and
    // ends as -3/2; a zero numerator leaves den itself in a, so 0/8 ends as 0/1.
    while (b != 0) {
        const wide r = a % b;
        a = b;
        b = r;
    }
    if (a > 1) {
        num /= a;
        den /= a;
    }
}

int sign(std::int64_t v) { return (v > 0) - (v < 0); }

// Whether T's edge, turned like an edge normal, points against the move.
bool faces(const bound& t, point v)
{
    // Has the sign of across(T.p1) - across(T.p0) in a frame for v, so a facing bound runs from
    // high to low across the motion. A bound parallel to the move gives 0 and does not face it.
    return std::int64_t{v.x} * (std::int64_t{t.y1} - t.y0) + std::int64_t{v.y} * (std::int64_t{t.x0} - t.x1) < 0;
}

// Compares the cosines of the two angles to c without square roots: both are squared, the signs of
// the dot products put back, and the fractions cross-multiplied, c's length cancelling out. For a
// = (1, 0), b = (1, 1), c = (0, 1), lhs is 0 and rhs is 1, so b is closer. A zero vector makes
// both sides 0.
bool closer(vec a, vec b, vec c)
{
    a = primitive(a);
    b = primitive(b);
    c = primitive(c);
    const std::int64_t ac = dot(a, c);
    const std::int64_t bc = dot(b, c);
    const wide lhs = wide{sign(ac)} * ac * ac * dot(b, b);
    const wide rhs = wide{sign(bc)} * bc * bc * dot(a, a);
    return lhs < rhs;
}

// Steps shared by the sweep and the exact depth: the lateral overlap and the
// nearest point of T inside it, either an end of T or a point to interpolate.
struct nearest_point {
    bool overlap = false;
    std::int32_t contact = -1;
    // At an end: the depth. Interpolated: depth(T.p0) + numerator / denominator.
    std::int64_t depth = 0;
    bool interpolated = false;
    wide numerator = 0;
    std::int64_t denominator = 1;
};

nearest_point find_nearest(const sweep_frame& f, const bound& s, const bound& t)
{
    nearest_point n;
    const std::int64_t across_s1 = f.across(s.p1());
    const std::int64_t across_t0 = f.across(t.p0());
    const std::int64_t across_t1 = f.across(t.p1());
    // An overlap test of T's span, high to low, with S's span from 0 to across_s1. It is strict,
    // so bounds that only share a border of the strip pass each other.
    if (!(across_t1 < across_s1 && across_t0 > 0))
        return n;
    n.overlap = true;
    const std::int64_t depth_t0 = f.depth(t.p0());
    const std::int64_t depth_t1 = f.depth(t.p1());
    const auto interpolate = [&](std::int64_t a, std::int32_t contact) {
        n.contact = contact;
        n.interpolated = true;
        n.depth = depth_t0;
        n.numerator = wide{a - across_t0} * (depth_t1 - depth_t0);
        // Never zero here: T runs the other way across the overlap.
        n.denominator = across_t1 - across_t0;
    };
    // Depth is linear along T, so the nearest point is T's nearer end or, if that end lies outside
    // S, the point level with S's end. With v = (10, 0), S from (0, 0) to (0, 8) and T from (2,
    // 12) to (5, 4), T's start is nearer but 12 is past 8, so the depth is 2 + (-4 * 3) / (4 - 12)
    // = 7/2.
    if (depth_t0 < depth_t1) {
        if (across_t0 <= across_s1) {
            n.contact = 2;
            n.depth = depth_t0;
        } else {
            interpolate(across_s1, 1);
        }
    } else if (across_t1 >= 0) {
        n.contact = 3;
        n.depth = depth_t1;
    } else {
        interpolate(0, 0);
    }
    return n;
}

} // namespace

sweep_frame::sweep_frame(point move, point edge, point origin_point) : origin(origin_point)
{
    const vec e = primitive({edge.y, -std::int64_t{edge.x}});
    const vec m = primitive({-std::int64_t{move.y}, move.x});
    edge_normal = {static_cast<std::int32_t>(e.x), static_cast<std::int32_t>(e.y)};
    move_normal = {static_cast<std::int32_t>(m.x), static_cast<std::int32_t>(m.y)};
}

std::int64_t sweep_frame::across(point p) const { return dot(p - origin, to_vec(move_normal)); }

std::int64_t sweep_frame::depth(point p) const { return dot(p - origin, to_vec(edge_normal)); }

sweep_hit sweep_bound(const bound& s, const bound& t, point v)
{
    const sweep_hit none{v, -1};
    if (v == point{})
        return none;
    const sweep_frame f(v, {s.x1 - s.x0, s.y1 - s.y0}, s.p0());
    const nearest_point n = find_nearest(f, s, t);
    if (!n.overlap)
        return none;
    // Truncated toward zero, as the exact depth is not.
    const std::int64_t dist =
        n.interpolated ? n.depth + static_cast<std::int64_t>(n.numerator / n.denominator) : n.depth;
    if (dist < 0)
        return none;
    // The depth that the whole move covers, in the same units as dist. With the normal (1, 1) and
    // v = (6, 2) it is 8, so a dist of 4 allows (3, 1).
    const std::int64_t approach = dot(to_vec(v), to_vec(f.edge_normal));
    // Also turns away a move that does not go toward S's front, since approach is then at most 0
    // and dist is not negative. Below this line approach is positive, so it can be divided by.
    if (dist >= approach)
        return none;
    return {{static_cast<std::int32_t>(floor_div(wide{v.x} * dist, approach)),
             static_cast<std::int32_t>(floor_div(wide{v.y} * dist, approach))},
            n.contact};
}

sweep_result sweep_bounds(std::span<const bound> self, std::span<const bound> world, point v)
{
    if (self.size() > 64)
        log(log_level::error, "Unable to report all collisions: self bounds > 64");
    if (world.size() > 64)
        log(log_level::error, "Unable to report all collisions: world bounds > 64");
    sweep_result result{v, 0, 0};
    const auto length2 = [](point p) { return std::int64_t{p.x} * p.x + std::int64_t{p.y} * p.y; };
    for (std::size_t i = 0; i < world.size(); ++i) {
        if (!faces(world[i], v))
            continue;
        for (std::size_t j = 0; j < self.size(); ++j) {
            const point hit = sweep_bound(self[j], world[i], v).move;
            // A miss comes back as v, and a hit whose rounded move equals v is passed over in the
            // same way.
            if (hit == v)
                continue;
            const std::int64_t difference = length2(result.move) - length2(hit);
            if (difference < 0)
                continue;
            // The index is reduced first because shifting a 64-bit value by 64 or more is
            // undefined.
            const std::uint64_t self_bit = std::uint64_t{1} << (j % 64);
            const std::uint64_t world_bit = std::uint64_t{1} << (i % 64);
            // An equal length adds its marks, a shorter one starts them afresh. The masks are
            // filled separately, so after ties they do not tell which self bound met which world
            // bound.
            if (difference == 0) {
                result.self_mask |= self_bit;
                result.world_mask |= world_bit;
            } else {
                result = {hit, self_bit, world_bit};
            }
        }
    }
    return result;
}

contact_depth exact_contact_depth(const bound& s, const bound& t, point v)
{
    // Unlike sweep_bound, nothing here compares the depth with the move, so it may be negative or
    // lie beyond the move's end.
    const sweep_frame f(v, {s.x1 - s.x0, s.y1 - s.y0}, s.p0());
    const nearest_point n = find_nearest(f, s, t);
    if (!n.overlap)
        return {};
    wide num = n.depth;
    wide den = 1;
    if (n.interpolated) {
        // The quotient in lowest terms, then the end's depth added over its denominator.
        wide q_num = n.numerator;
        wide q_den = n.denominator;
        normalise(q_num, q_den);
        // For a depth of 2 and a quotient of -12/-8, reduced to 3/2, this gives (2 * 2 + 3) / 2 =
        // 7/2, where sweep_bound works with 3.
        num = wide{n.depth} * q_den + q_num;
        den = q_den;
        normalise(num, den);
    }
    constexpr wide low = std::numeric_limits<int>::min();
    constexpr wide high = std::numeric_limits<int>::max();
    // den is positive by now, so only its upper limit needs a test.
    if (num < low || num > high || den > high)
        throw boost::bad_rational("exact contact depth does not fit 32 bits");
    return {true, boost::rational<int>(static_cast<int>(num), static_cast<int>(den))};
}

bool closer_in_angle(point a, point b, point c) { return closer(to_vec(a), to_vec(b), to_vec(c)); }

point slide(std::span<const bound> self, std::span<const bound> world, point v)
{
    if (v == point{})
        return v;
    const vec move = to_vec(v);
    vec left = move;
    vec right = move;
    for (const bound& t : world) {
        if (!faces(t, v))
            continue;
        for (const bound& s : self) {
            const sweep_hit hit = sweep_bound(s, t, v);
            // A pair touches when its allowed move rounds to zero. A miss carries v, which is not
            // zero here, so contact -1 never reaches the switch and its default case is contact 3.
            if (hit.move != point{})
                continue;
            vec to_left;
            vec to_right;
            const bool parallel = (std::int64_t{s.x1} - s.x0) * (std::int64_t{t.y1} - t.y0) ==
                                  (std::int64_t{s.y1} - s.y0) * (std::int64_t{t.x1} - t.x0);
            if (parallel || t.p1() == s.p0() || s.p1() == t.p0()) {
                // These carry S just past either end of T: S from (0, 0) to (0, 8) against T from
                // (0, 6) to (0, 2) gives (0, -6) and (0, 6).
                to_left = t.p1() - s.p1();
                to_right = t.p0() - s.p0();
            } else {
                // In cases 0 and 1 an end of S rests on T and heads for T's two ends; in the
                // others an end of T rests on S, and S slides along its own length.
                switch (hit.contact) {
                case 0:
                    to_left = t.p1() - s.p0();
                    to_right = t.p0() - s.p0();
                    break;
                case 1:
                    to_left = t.p1() - s.p1();
                    to_right = t.p0() - s.p1();
                    break;
                case 2:
                    to_left = t.p0() - s.p1();
                    to_right = t.p0() - s.p0();
                    break;
                default:
                    to_left = t.p1() - s.p1();
                    to_right = t.p1() - s.p0();
                    break;
                }
            }
            // The new direction replaces the old unless it is strictly closer to the move, so each
            // side keeps its most restrictive contact; after the loops the side nearer to the move
            // is taken.
            if (!closer(left, to_left, move))
                left = to_left;
            if (!closer(right, to_right, move))
                right = to_right;
        }
    }
    const vec along = closer(left, right, move) ? right : left;
    const std::int64_t m = dot(move, along);
    if (m <= 0)
        return {};
    const std::int64_t o = dot(along, along);
    if (o == 0)
        return {};
    // The projection of v on the direction, each coordinate rounded down: v = (10, 0) along (4,
    // -3) has m = 40 and o = 25, so 6.4 and -4.8 become (6, -5).
    return {static_cast<std::int32_t>(floor_div(wide{m} * along.x, o)),
            static_cast<std::int32_t>(floor_div(wide{m} * along.y, o))};
}

} // namespace corvane
