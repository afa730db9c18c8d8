#pragma once
// The counted pointer to managed objects. While its target is untracked it
// registers its own slot with the target, so that an owner destroying the
// target directly can empty it.

#include "serialization/managed_object.hpp"

#include <cstddef>
#include <utility>

namespace corvane {

// The untyped part: one slot holding one counted reference, or null.
class managed_ptr_base {
public:
    managed_ptr_base(const managed_ptr_base&) = delete;
    managed_ptr_base& operator=(const managed_ptr_base&) = delete;

    // The reference slot, for visit_references.
    managed_object** slot() noexcept { return &ptr_; }
    managed_object* get_object() const noexcept { return ptr_; }
    // Drops the target, if any, and leaves the pointer null.
    void reset() noexcept { drop_reference(&ptr_); }

protected:
    managed_ptr_base() noexcept = default;
    ~managed_ptr_base() { reset(); }
    // Holds the new target before dropping the old one; assigning the held
    // target changes nothing. A failed registration leaves the pointer null.
    void assign(managed_object* target);

    managed_object* ptr_ = nullptr;
};

template <typename T> class managed_ptr : public managed_ptr_base {
public:
    managed_ptr() noexcept = default;
    managed_ptr(std::nullptr_t) noexcept {}
    managed_ptr(T* target) { assign(target); }
    managed_ptr(const managed_ptr& other) : managed_ptr_base() { assign(other.ptr_); }
    template <typename U> managed_ptr(const managed_ptr<U>& other)
    {
        T* target = other.get();
        assign(target);
    }
    managed_ptr(managed_ptr&& other) : managed_ptr_base()
    {
        assign(other.ptr_);
        other.reset();
    }
    managed_ptr& operator=(const managed_ptr& other)
    {
        assign(other.ptr_);
        return *this;
    }
    managed_ptr& operator=(managed_ptr&& other)
    {
        if (this != &other) {
            assign(other.ptr_);
            other.reset();
        }
        return *this;
    }
    managed_ptr& operator=(T* target)
    {
        assign(target);
        return *this;
    }
    managed_ptr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    ~managed_ptr() = default;

    T* get() const noexcept { return static_cast<T*>(ptr_); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    friend bool operator==(const managed_ptr& p, std::nullptr_t) noexcept { return p.ptr_ == nullptr; }
    friend bool operator==(const managed_ptr& a, const managed_ptr& b) noexcept { return a.ptr_ == b.ptr_; }
};

} // namespace corvane
