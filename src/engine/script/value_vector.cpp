/*
 * Manages the raw block behind a list of script values. Appending and pushing go through grow_for,
 * which picks a capacity, to reallocate, which moves the bytes; reserve calls reallocate directly
 * for an exact size. Items exist only below size_, so the destructor ends them before it frees the
 * block.
 */
#include "engine/script/value_vector.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

constexpr std::size_t max_items = PTRDIFF_MAX / sizeof(value);

} // namespace

value_vector::value_vector(std::initializer_list<value> items) { append(items.begin(), items.end()); }

value_vector::value_vector(std::vector<value>&& items)
{
    reserve(items.size());
    for (value& item : items)
        ::new (static_cast<void*>(data_ + size_++)) value(std::move(item));
    items.clear();
}

value_vector::value_vector(const value_vector& other) { append(other.begin(), other.end()); }

value_vector::~value_vector()
{
    clear();
    std::free(data_);
}

void value_vector::reserve(std::size_t count)
{
    if (count > capacity_)
        reallocate(count);
}

void value_vector::grow_and_append(const value* first, const value* last)
{
    const std::size_t count = static_cast<std::size_t>(last - first);
    // Growing moves the storage: a range inside it is found again by its offset.
    // (std::less orders pointers into different blocks too.)
    const std::less<const value*> before;
    // Decided before the growth, because afterwards data_ has changed and the old addresses mean
    // nothing.
    const bool inside = !before(first, data_) && before(first, data_ + size_);
    const std::ptrdiff_t offset = inside ? first - data_ : 0;
    grow_for(size_ + count);
    if (inside)
        first = data_ + offset;
    // The room is there now, so append copies and does not come back here.
    append(first, first + count);
}

void value_vector::clear() noexcept
{
    for (std::size_t i = 0; i < size_; ++i)
        data_[i].~value();
    size_ = 0;
}

void value_vector::grow_for(std::size_t needed)
{
    // The second test catches size_ + count having wrapped around.
    if (needed > max_items || needed < size_)
        throw std::length_error("value_vector: too many items");
    // Doubles, or goes straight to needed if that is more: a full array of 4 grows to 8 for one
    // more item, to 10 for six; an empty one starts at 1.
    reallocate(std::min(max_items, std::max(needed, size_ + std::max<std::size_t>(size_, 1))));
}

void value_vector::grow_and_push(value v)
{
    // v is already a separate value, so pushing one of the array's own items survives the move.
    grow_for(size_ + 1);
    ::new (static_cast<void*>(data_ + size_)) value(std::move(v));
    ++size_;
}

void value_vector::reallocate(std::size_t capacity)
{
    if (capacity > max_items)
        throw std::length_error("value_vector: too many items");
    capacity = std::max(capacity, size_);
    // Keeps a zero size from realloc, whose result for it depends on the C library.
    if (capacity == 0)
        return;
    // The items move with their bytes (see the header); on failure the old block stays.
    void* moved = std::realloc(static_cast<void*>(data_), capacity * sizeof(value));
    if (!moved)
        throw std::bad_alloc();
    data_ = static_cast<value*>(moved);
    capacity_ = capacity;
}

} // namespace corvane::quorvin
