/*
 * Holds the range checks multi_array runs before it allocates or moves its bounds, so that counts
 * and offsets fit 32 bits.
 */
#include "util/image/multi_array.hpp"

#include <boost/throw_exception.hpp>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace corvane::array_detail {

namespace {
[[noreturn]] void too_large()
{
    boost::throw_exception(std::length_error("get_next_capacity, allocator's max size reached"));
}
} // namespace

std::int64_t checked_element_count(std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    // Limiting each side first keeps the product below within 64 bits.
    if (width < 0 || height < 0 || width > limit || height > limit)
        too_large();
    const std::int64_t count = width * height;
    if (count > limit)
        too_large();
    return count;
}

int checked_origin_offset(std::int64_t bx, std::int64_t by, std::int64_t ex)
{
    // Bounds starting at (2, 1) with end column 5 give -5; element (2, 1) is then -5 + 2 + 3 = 0.
    const std::int64_t offset = by * (bx - ex) - bx;
    if (offset < std::numeric_limits<std::int32_t>::min() || offset > std::numeric_limits<std::int32_t>::max())
        too_large();
    return static_cast<int>(offset);
}

} // namespace corvane::array_detail
