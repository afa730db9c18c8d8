#include "mirrorpane/native_copy.hpp"

#include "mirrorpane/bitmap_data.hpp"

namespace corvane::mirrorpane {

native_bitmap::~native_bitmap() = default;

native_copy::~native_copy() { reset(); }

void native_copy::set(std::unique_ptr<native_bitmap> copy)
{
    if (!copy) {
        reset();
        return;
    }
    copy_ = std::move(copy);
    if (linked())
        return;
    native_copy& head = native_bitmap_list().head_;
    prev_ = head.prev_;
    next_ = &head;
    head.prev_->next_ = this;
    head.prev_ = this;
}

void native_copy::reset()
{
    // Off the list before the copy goes: its destructor may draw no more.
    unlink();
    copy_.reset();
}

void native_copy::unlink()
{
    prev_->next_ = next_;
    next_->prev_ = prev_;
    next_ = prev_ = this;
}

std::vector<const bitmap_data*> native_copy_list::members() const
{
    std::vector<const bitmap_data*> out;
    for (const native_copy* n = head_.next_; n != &head_; n = n->next_)
        out.push_back(n->owner_);
    return out;
}

void native_copy_list::release_all()
{
    while (!empty()) {
        native_copy* last = head_.prev_;
        last->owner_->release_native();
        // A listed slot always has a copy; leave the list regardless.
        last->unlink();
    }
}

native_copy_list& native_bitmap_list()
{
    static native_copy_list list;
    return list;
}

void release_native_bitmaps() { native_bitmap_list().release_all(); }

} // namespace corvane::mirrorpane
