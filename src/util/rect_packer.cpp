/*
 * Hands out parts of one large rectangle from a list of free ones. Each allocation takes its
 * rectangle off the list and puts back up to two leftover strips; release puts a rectangle back as
 * it is. Both adjust free_area_, which equals the summed area of the list as long as releases
 * mirror allocations.
 */
#include "util/rect_packer.hpp"

namespace corvane {

namespace {

std::int64_t area(const rect& r) { return (std::int64_t{r.x1} - r.x0) * (std::int64_t{r.y1} - r.y0); }

} // namespace

rect_packer::rect_packer(std::int32_t width, std::int32_t height)
    : total_area_(std::int64_t{width} * height), free_area_(total_area_), free_rects_{{0, 0, width, height}}
{}

rect rect_packer::allocate(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return {};
    // The list's size as an index means that nothing fits yet.
    std::size_t best = free_rects_.size();
    int best_sides = 0;
    std::int64_t best_area = 0;
    for (std::size_t i = 0; i < free_rects_.size(); ++i) {
        const rect& r = free_rects_[i];
        const std::int64_t w = std::int64_t{r.x1} - r.x0;
        const std::int64_t h = std::int64_t{r.y1} - r.y0;
        if (width > w || height > h)
            continue;
        const int sides = (width == w) + (height == h);
        const std::int64_t a = w * h;
        if (best == free_rects_.size() || sides > best_sides || (sides == best_sides && a <= best_area)) {
            best = i;
            best_sides = sides;
            best_area = a;
        }
    }
    if (best == free_rects_.size())
        return {};
    // Taken by value, because erase shifts the list. Fitting 4 x 3 into {0, 0, 10, 10} leaves {4,
    // 0, 10, 10} and {0, 3, 4, 10}: 60 + 28 = 100 - 12.
    const rect r = free_rects_[best];
    free_rects_.erase(free_rects_.begin() + static_cast<std::ptrdiff_t>(best));
    if (width < r.x1 - r.x0)
        free_rects_.push_back({r.x0 + width, r.y0, r.x1, r.y1});
    if (height < r.y1 - r.y0)
        free_rects_.push_back({r.x0, r.y0 + height, r.x0 + width, r.y1});
    free_area_ -= std::int64_t{width} * height;
    return {r.x0, r.y0, r.x0 + width, r.y0 + height};
}

void rect_packer::release(const rect& r)
{
    free_area_ += area(r);
    free_rects_.push_back(r);
}

} // namespace corvane
