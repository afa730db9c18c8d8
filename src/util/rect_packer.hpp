#pragma once
// A best-fit allocator of rectangles inside one large rectangle. The free list is
// split guillotine-fashion on every allocation and never merged; free rectangles
// never overlap as long as only allocated rectangles are given back.

#include "util/geometry.hpp"

#include <cstdint>
#include <vector>

namespace corvane {

class rect_packer {
public:
    // A packer whose free list holds the one rectangle {0, 0, width, height}.
    rect_packer(std::int32_t width, std::int32_t height);

    // The free rectangle with the most exactly fitting sides, then the smallest
    // area (the last of equals) gives the top-left part {x0, y0, x0 + w, y0 + h};
    // the strip to its right (full height) and the strip below (as wide as the
    // request) go to the end of the free list. {0, 0, 0, 0} when nothing fits, or
    // for a size that is not positive; the packer is then unchanged.
    rect allocate(std::int32_t width, std::int32_t height);
    // Appends the rectangle to the free list, unmerged.
    void release(const rect& r);

    // Areas in 64 bits, so that no size overflows them.
    std::int64_t total_area() const { return total_area_; }
    std::int64_t free_area() const { return free_area_; }
    const std::vector<rect>& free_rects() const { return free_rects_; }

private:
    std::int64_t total_area_;
    std::int64_t free_area_;
    std::vector<rect> free_rects_;
};

} // namespace corvane
