#pragma once
// Two-dimensional arrays with their own half-open index bounds. Images travel
// between the codecs and the bitmaps as multi_array<unsigned int, 2>; masks and
// coverage maps as multi_array<unsigned char, 2>.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

namespace array_detail {
// The element count of a width × height array, computed in 64 bits. Throws
// std::length_error when a dimension is negative or the count exceeds INT32_MAX,
// before anything is allocated.
std::int64_t checked_element_count(std::int64_t width, std::int64_t height);
// The element index of (0, 0) for bounds starting at (bx, by) with end column ex;
// throws std::length_error when it does not fit 32 bits.
int checked_origin_offset(std::int64_t bx, std::int64_t by, std::int64_t ex);
} // namespace array_detail

template <typename T, std::size_t Dimensions> class multi_array;

// Element (x, y) is elements[origin_offset + x * stride_x + y * stride_y];
// (base_x, base_y) is element 0, rows stored top to bottom.
template <typename T> class multi_array<T, 2> {
public:
    using value_type = T;

    // The empty array: all bounds 0, no elements.
    multi_array() = default;
    // [0, width) × [0, height), every element zero.
    multi_array(int width, int height) { resize_bounds(0, 0, width, height); }
    // [base_x, end_x) × [base_y, end_y), every element zero.
    multi_array(int base_x, int base_y, int end_x, int end_y) { resize_bounds(base_x, base_y, end_x, end_y); }
    // Takes over `elements`, row by row from (0, 0), without copying them:
    // the array is [0, width) × [0, height) when they are width × height,
    // and empty otherwise (std::length_error for a negative size or too many).
    multi_array(int width, int height, std::vector<T>&& elements)
    {
        if (static_cast<std::uint64_t>(array_detail::checked_element_count(width, height)) != elements.size())
            return;
        elements_ = std::move(elements);
        set_layout(0, 0, width, height);
    }

    int base_x() const { return base_x_; }
    int base_y() const { return base_y_; }
    int end_x() const { return end_x_; }
    int end_y() const { return end_y_; }
    int width() const { return end_x_ - base_x_; }
    int height() const { return end_y_ - base_y_; }
    int stride_x() const { return stride_x_; }
    int stride_y() const { return stride_y_; }
    int origin_offset() const { return origin_offset_; }

    // True when both width and height are 0.
    bool empty() const { return width() == 0 && height() == 0; }
    // Number of stored elements.
    std::size_t size() const { return elements_.size(); }
    bool contains(int x, int y) const { return x >= base_x_ && x < end_x_ && y >= base_y_ && y < end_y_; }

    T* data() { return elements_.data(); }
    const T* data() const { return elements_.data(); }
    std::vector<T>& elements() { return elements_; }
    const std::vector<T>& elements() const { return elements_; }

    // Absolute coordinates; the caller keeps them inside the bounds.
    T& operator()(int x, int y) { return elements_[index(x, y)]; }
    const T& operator()(int x, int y) const { return elements_[index(x, y)]; }
    // First element of row y (absolute), i.e. element (base_x, y).
    T* row(int y) { return elements_.data() + index(base_x_, y); }
    const T* row(int y) const { return elements_.data() + index(base_x_, y); }

    // Sizes to [0, width) × [0, height) (see resize_bounds).
    void resize(int width, int height) { resize_bounds(0, 0, width, height); }

    // Sizes to [bx, ex) × [by, ey). Nothing happens when the bounds are already
    // these; otherwise new zeroed storage is made and the elements inside both
    // the old and the new bounds keep their coordinates. On failure
    // (std::length_error, std::bad_alloc) the array is unchanged.
    void resize_bounds(int bx, int by, int ex, int ey)
    {
        if (bx == base_x_ && by == base_y_ && ex == end_x_ && ey == end_y_)
            return;
        const auto count = array_detail::checked_element_count(std::int64_t(ex) - bx, std::int64_t(ey) - by);
        array_detail::checked_origin_offset(bx, by, ex);
        std::vector<T> fresh(static_cast<std::size_t>(count), T{});
        const int w = ex - bx;
        const int ix0 = std::max(bx, base_x_), ix1 = std::min(ex, end_x_);
        const int iy0 = std::max(by, base_y_), iy1 = std::min(ey, end_y_);
        if (ix0 < ix1 && iy0 < iy1) {
            for (int y = iy0; y < iy1; ++y) {
                const T* from = elements_.data() + index(ix0, y);
                std::copy(from, from + (ix1 - ix0), fresh.data() + std::size_t(y - by) * w + (ix0 - bx));
            }
        }
        elements_.swap(fresh);
        set_layout(bx, by, ex, ey);
    }

    // Moves the bounds so that the first element becomes (bx, by); the elements
    // stay where they are in storage.
    void rebase(int bx, int by)
    {
        const int w = width(), h = height();
        array_detail::checked_origin_offset(bx, by, bx + std::int64_t(w));
        set_layout(bx, by, bx + w, by + h);
    }

    // Every element becomes v.
    void fill(const T& v) { std::fill(elements_.begin(), elements_.end(), v); }

    // Back to the empty array, freeing the storage.
    void clear()
    {
        std::vector<T>().swap(elements_);
        set_layout(0, 0, 0, 0);
    }

    void swap(multi_array& other) noexcept
    {
        std::swap(base_x_, other.base_x_);
        std::swap(base_y_, other.base_y_);
        std::swap(end_x_, other.end_x_);
        std::swap(end_y_, other.end_y_);
        elements_.swap(other.elements_);
        std::swap(stride_x_, other.stride_x_);
        std::swap(stride_y_, other.stride_y_);
        std::swap(origin_offset_, other.origin_offset_);
    }

    friend bool operator==(const multi_array& a, const multi_array& b)
    {
        return a.base_x_ == b.base_x_ && a.base_y_ == b.base_y_ && a.end_x_ == b.end_x_ && a.end_y_ == b.end_y_ &&
               a.elements_ == b.elements_;
    }

private:
    std::ptrdiff_t index(int x, int y) const
    {
        return std::ptrdiff_t(origin_offset_) + std::ptrdiff_t(x) * stride_x_ + std::ptrdiff_t(y) * stride_y_;
    }

    void set_layout(int bx, int by, int ex, int ey)
    {
        base_x_ = bx;
        base_y_ = by;
        end_x_ = ex;
        end_y_ = ey;
        stride_x_ = 1;
        // The empty array keeps stride_y 0; any other the width.
        stride_y_ = ex - bx;
        origin_offset_ = static_cast<int>(std::int64_t(by) * (std::int64_t(bx) - ex) - bx);
    }

    int base_x_ = 0;
    int base_y_ = 0;
    int end_x_ = 0;
    int end_y_ = 0;
    std::vector<T> elements_;
    int stride_x_ = 1;
    int stride_y_ = 0;
    int origin_offset_ = 0;
};

using pixel_array = multi_array<unsigned int, 2>;
using byte_array = multi_array<unsigned char, 2>;

} // namespace corvane
