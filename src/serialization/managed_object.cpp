#include "serialization/managed_object.hpp"

#include "core/log.hpp"
#include "serialization/managed_ptr.hpp"
#include "serialization/weak_handle.hpp"

#include <boost/format.hpp>
#include <exception>
#include <typeinfo>
#include <vector>

namespace corvane {

namespace {

// Releases nested deeper than this (a release that finalizes an object whose
// references reach zero in turn) wait in a work list, which the release at
// this depth drains one object after another. So a long chain of objects, or
// a ring the collector cuts open, never takes more stack than this many
// nested releases, and short chains keep the order of plain recursion.
constexpr int max_nested_releases = 64;
thread_local int release_depth = 0;
thread_local std::vector<managed_object*> pending_releases;

} // namespace

void drop_reference(managed_object** slot)
{
    managed_object* object = *slot;
    if (!object)
        return;
    object->unregister_slot(slot);
    // Emptied before the release, so nothing run by the release sees a stale slot.
    *slot = nullptr;
    object->release();
}

managed_object::managed_object() : next_(this), prev_(this) {}

managed_object::managed_object(no_creator_reference) : next_(this), prev_(this), ref_count_(0) {}

std::string managed_object::raw_type_name(const managed_object& object)
{
    const char* name = typeid(object).name();
    if (*name == '*')
        ++name;
    return name;
}

std::string managed_object::describe() const
{
    return (boost::format("%s of type %s") % static_cast<const void*>(this) % raw_type_name(*this)).str();
}

managed_object::~managed_object()
{
    if (gc_refs_ == untracked && !registered_ptrs_.empty()) {
        // Each drop removes its slot from our own set, so walk a copy.
        const std::vector<managed_object**> slots(registered_ptrs_.begin(), registered_ptrs_.end());
        for (managed_object** slot : slots)
            drop_reference(slot);
    }
    cut_weak_block();
    prev_->next_ = next_;
    next_->prev_ = prev_;
    next_ = prev_ = this;
    gc_refs_ = untracked;
}

void managed_object::visit_references(reference_visitor) {}

void managed_object::release_references()
{
    cut_weak_block();
    visit_references(&drop_reference);
}

void managed_object::release_last()
{
    if (release_depth >= max_nested_releases) {
        pending_releases.push_back(this);
        return;
    }
    ++release_depth;
    struct depth_scope {
        ~depth_scope() { --release_depth; }
    } scope;
    std::exception_ptr failure;
    try {
        finalize_and_free();
    } catch (...) {
        failure = std::current_exception();
    }
    if (release_depth == max_nested_releases) {
        // Everything waiting is unreachable: each is finalized even when another
        // one's finalization fails, and the first failure is passed on.
        while (!pending_releases.empty()) {
            managed_object* object = pending_releases.back();
            pending_releases.pop_back();
            // A count raised again while waiting keeps the object alive.
            if (object->ref_count_ != 0)
                continue;
            try {
                object->finalize_and_free();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void managed_object::finalize_and_free()
{
    release_references();
    if (ref_count_ != 0) {
        // The stored text, spelling included.
        log(log_level::warning, "Object ressurected in finalize function: %s", describe());
        return;
    }
    delete this;
}

bool managed_object::is_registered(const managed_object* const* slot) const
{
    return registered_ptrs_.count(const_cast<managed_object**>(slot)) != 0;
}

void managed_object::cut_weak_block() noexcept
{
    weak_handle_block* block = weak_block_;
    if (!block)
        return;
    weak_block_ = nullptr;
    block->target = nullptr;
    if (--block->count == 0)
        delete block;
}

void managed_object::unregister_slot(managed_object** slot) noexcept
{
    if (gc_refs_ == untracked && !registered_ptrs_.empty())
        registered_ptrs_.erase(slot);
}

void managed_ptr_base::assign(managed_object* target)
{
    if (target == ptr_)
        return;
    if (target) {
        if (target->gc_refs_ == managed_object::untracked) {
            try {
                target->registered_ptrs_.insert(&ptr_);
            } catch (...) {
                reset();
                throw;
            }
        }
        target->retain();
    }
    managed_object* old = ptr_;
    ptr_ = target;
    if (old) {
        old->unregister_slot(&ptr_);
        old->release();
    }
}

} // namespace corvane
