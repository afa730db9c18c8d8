#pragma once
// The display driver's copy of a bitmap's pixels, as the bitmap data holds it:
// one slot per bitmap data, on the process-wide list of native copies exactly
// while it holds a copy, so that the display can release every copy before it
// replaces or closes the driver that made them.

#include "mirrorpane/native_bitmap.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace corvane::mirrorpane {

class bitmap_data;

class native_copy {
public:
    // An empty slot of owner, on no list.
    explicit native_copy(bitmap_data& owner) : owner_(&owner) {}
    native_copy(const native_copy&) = delete;
    native_copy& operator=(const native_copy&) = delete;
    // Deletes the copy and leaves the list.
    ~native_copy();

    native_bitmap* get() const { return copy_.get(); }
    // Stores copy (not null), deleting the previous one, and joins the end of
    // the list unless it is on it already.
    void set(std::unique_ptr<native_bitmap> copy);
    // Deletes the copy and leaves the list; nothing without one.
    void reset();
    // True while on the list (exactly while holding a copy).
    bool linked() const { return prev_ != this; }

private:
    friend class native_copy_list;
    // The list's own head.
    native_copy() = default;
    void unlink();

    bitmap_data* owner_ = nullptr;
    std::unique_ptr<native_bitmap> copy_;
    native_copy* next_ = this;
    native_copy* prev_ = this;
};

// The circular list of the slots that hold a native copy, oldest first.
class native_copy_list {
public:
    native_copy_list() = default;
    native_copy_list(const native_copy_list&) = delete;
    native_copy_list& operator=(const native_copy_list&) = delete;
    // The head leaves the ring, so no member points to it afterwards.
    ~native_copy_list() { head_.unlink(); }

    bool empty() const { return head_.next_ == &head_; }
    // The bitmap data on the list, first linked first.
    std::vector<const bitmap_data*> members() const;
    // Releases the native copy of the last listed bitmap data (its variants
    // go with it, bitmap_data::release_native) until the list is empty.
    void release_all();

private:
    friend class native_copy;
    native_copy head_;
};

// The process-wide list; the main thread uses it without locks.
native_copy_list& native_bitmap_list();
// Releases the native copy of every listed bitmap data, the last linked first.
void release_native_bitmaps();

} // namespace corvane::mirrorpane
