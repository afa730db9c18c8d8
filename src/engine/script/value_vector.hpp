#pragma once
// A growable array of script values: the items of a list.
//
// A value is an object pointer and a number, and a moved-from value holds
// nothing, so a value moves by its bytes. The storage therefore grows with
// realloc: the allocator extends the block in place, or moves a large block
// by remapping its pages (glibc uses mremap), instead of allocating a fresh
// block, faulting in each of its pages and moving the items one by one as a
// std::vector does. Where page faults are dear (virtual machines) that is most
// of the cost of a long list built item by item.
//
// Pointers and references to items are invalidated by any growth, as for a
// std::vector; nothing may keep one while the list can grow. Capacities follow
// std::vector's (an append of n items to a full array of s grows it to
// s + max(s, n)), so a list takes the memory it took before.

#include "engine/script/value.hpp"

#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::quorvin {

class value_vector {
public:
    using value_type = value;
    using size_type = std::size_t;
    using iterator = value*;
    using const_iterator = const value*;

    value_vector() noexcept = default;
    value_vector(std::initializer_list<value> items);
    // Takes over the items of a vector (moved, one by one).
    value_vector(std::vector<value>&& items);
    value_vector(const value_vector& other);
    value_vector(value_vector&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {}
    value_vector& operator=(const value_vector& other)
    {
        value_vector(other).swap(*this);
        return *this;
    }
    value_vector& operator=(value_vector&& other) noexcept
    {
        value_vector(std::move(other)).swap(*this);
        return *this;
    }
    ~value_vector();

    // Size and storage
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    // Grows the storage to exactly `count` items when it holds fewer.
    void reserve(std::size_t count);

    // Access
    value* data() noexcept { return data_; }
    const value* data() const noexcept { return data_; }
    value* begin() noexcept { return data_; }
    value* end() noexcept { return data_ + size_; }
    const value* begin() const noexcept { return data_; }
    const value* end() const noexcept { return data_ + size_; }
    value& operator[](std::size_t i) noexcept { return data_[i]; }
    const value& operator[](std::size_t i) const noexcept { return data_[i]; }
    value& front() noexcept { return data_[0]; }
    value& back() noexcept { return data_[size_ - 1]; }
    const value& back() const noexcept { return data_[size_ - 1]; }

    // Changes. The argument of push_back and the range of append may lie in this
    // array itself.
    void push_back(const value& v)
    {
        if (size_ == capacity_)
            return grow_and_push(value(v));
        ::new (static_cast<void*>(data_ + size_)) value(v);
        ++size_;
    }
    void push_back(value&& v)
    {
        if (size_ == capacity_)
            return grow_and_push(std::move(v));
        ::new (static_cast<void*>(data_ + size_)) value(std::move(v));
        ++size_;
    }
    template <typename... Args> value& emplace_back(Args&&... args)
    {
        push_back(value(std::forward<Args>(args)...));
        return back();
    }
    // Copies the items [first, last) to the end.
    void append(const value* first, const value* last)
    {
        if (static_cast<std::size_t>(last - first) > capacity_ - size_)
            return grow_and_append(first, last);
        // Copying a value only counts a reference: nothing here throws.
        for (; first != last; ++first)
            ::new (static_cast<void*>(data_ + size_++)) value(*first);
    }
    void pop_back() noexcept
    {
        --size_;
        data_[size_].~value();
    }
    // Drops every item; the storage stays.
    void clear() noexcept;
    void swap(value_vector& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    // Room for at least `needed` items, grown as std::vector grows.
    void grow_for(std::size_t needed);
    void grow_and_push(value v);
    void grow_and_append(const value* first, const value* last);
    // Reallocates to exactly `capacity` items (not below the size).
    void reallocate(std::size_t capacity);

    value* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// What moving values by their bytes relies on: no hidden parts, no virtual table.
static_assert(std::is_standard_layout_v<value> && !std::is_polymorphic_v<value>);

} // namespace corvane::quorvin
