/*
 * Prints points in parentheses and rectangles in braces, returning the stream so that further
 * output can be chained.
 */
#include "util/geometry.hpp"

#include <ostream>

namespace corvane {

std::ostream& operator<<(std::ostream& out, const point& p) { return out << '(' << p.x << ", " << p.y << ')'; }

std::ostream& operator<<(std::ostream& out, const rect& r)
{
    return out << '{' << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << '}';
}

} // namespace corvane
