#pragma once
// Exact integer sweeps of shapes outlined by directed boundary segments ("bounds"):
// how far a moving shape may travel along a displacement before one of its bounds
// meets a bound of the world, which pairs meet first, the exact depth of a contact,
// and the slide along a contact. No floating point and no allocation: the normals
// are reduced by their greatest common divisor so the dot products stay small.
//
// With y growing downwards, a bound's edge normal points to the left of its
// direction. A moving bound S and a world bound T meet when they run in opposite
// senses across the motion. Coordinates and moves are expected within +-2^20 (a
// million units), so that the exact products stay within their 64- and 128-bit
// intermediates.

#include "util/geometry.hpp"

#include <boost/rational.hpp>

#include <cstdint>
#include <span>

namespace corvane {

// A directed segment from p0 = (x0, y0) to p1 = (x1, y1).
struct bound {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;

    point p0() const { return {x0, y0}; }
    point p1() const { return {x1, y1}; }
    friend bool operator==(const bound&, const bound&) = default;
};

// The frame a moving bound is swept in.
struct sweep_frame {
    // From the move, the moving bound's edge vector and its start point. A zero
    // vector gives a zero normal.
    sweep_frame(point move, point edge, point origin);

    // The primitive edge vector turned a quarter turn to the left.
    point edge_normal;
    // The primitive move turned a quarter turn the other way.
    point move_normal;
    point origin;

    // Position of p across the motion, relative to the origin.
    std::int64_t across(point p) const;
    // Distance of p in front of the moving bound's line.
    std::int64_t depth(point p) const;
};

// How far a move may go. contact: -1 none (move = the whole move); 0 the moving
// bound's start meets the world bound; 1 its end does; 2 the world bound's start
// meets the moving bound; 3 the world bound's end does.
struct sweep_hit {
    point move;
    std::int32_t contact = -1;
};

// The shortest move of a sweep, and the pairs of bounds that give it: bit k of a
// mask stands for the bound at index k modulo 64.
struct sweep_result {
    point move;
    std::uint64_t self_mask = 0;
    std::uint64_t world_mask = 0;
};

// A contact's depth in front of the moving bound, in lowest terms.
struct contact_depth {
    bool found = false;
    boost::rational<int> depth;
};

// The part of the move v that S can travel before meeting T.
sweep_hit sweep_bound(const bound& s, const bound& t, point v);

// The shortest move over every world bound that faces the motion and every self
// bound; of equal-length moves the first stays and every pair giving that length
// is marked. Logs an error when a list holds more than 64 bounds (the masks then
// repeat) and goes on.
sweep_result sweep_bounds(std::span<const bound> self, std::span<const bound> world, point v);

// The depth of the first contact of S with T, exact. boost::bad_rational when the
// numerator or the denominator does not fit 32 bits. A zero move finds nothing.
contact_depth exact_contact_depth(const bound& s, const bound& t, point v);

// True when b points strictly closer to the direction of c than a does; false
// when any of the three is zero.
bool closer_in_angle(point a, point b, point c);

// The move along the contacts where the shape touches the world: v projected onto
// the touching direction farthest from v (v itself when nothing touches, (0, 0)
// when that direction does not go forward).
point slide(std::span<const bound> self, std::span<const bound> world, point v);

} // namespace corvane
