#pragma once
// The base of the framework's object model: an object with a plain reference
// count that the cycle collector can also take over, and the slot protocol
// through which an object shows the collector its references.

#include <boost/unordered_set.hpp>
#include <cstdint>
#include <string>

namespace corvane {

class managed_object;
class managed_ptr_base;
class garbage_collector;
struct weak_handle_block;

// Called once for each reference slot (a pointer holding one counted reference).
using reference_visitor = void (*)(managed_object** slot);

// Releases the object in the slot (forgetting the slot's registration) and empties it.
void drop_reference(managed_object** slot);

class managed_object {
public:
    // gc_refs of an object never handed to the collector.
    static constexpr std::uint32_t untracked = 0xFFFFFFFFu;
    // gc_refs of a tracked object outside collections; "marked reachable" during one.
    static constexpr std::uint32_t reachable = 0xFFFFFFFEu;

    // Untracked, count 1 (the creator's reference), in no list.
    managed_object();
    managed_object(const managed_object&) = delete;
    managed_object& operator=(const managed_object&) = delete;

    // "<address> of type <raw type name>" for log messages.
    virtual std::string describe() const;
    // Empties every registered pointer still aiming at an untracked object, cuts
    // the weak block and unlinks the object from its generation list.
    virtual ~managed_object();
    // Calls the visitor once per counted reference slot; the base holds none.
    virtual void visit_references(reference_visitor visitor);
    // Finalization: cuts the weak block and drops every visited reference.
    // Safe to call again on a finalized object.
    virtual void release_references();

    void retain() noexcept { ++ref_count_; }
    // At zero: finalizes, then frees the object unless finalization resurrected it.
    // Releases that nest deeper than a fixed bound are finished from a work list,
    // so chains of any length release without exhausting the stack.
    void release()
    {
        if (--ref_count_ == 0)
            release_last();
    }

    std::uint32_t ref_count() const noexcept { return ref_count_; }
    std::uint32_t gc_refs() const noexcept { return gc_refs_; }
    bool is_tracked() const noexcept { return gc_refs_ != untracked; }
    const managed_object* next() const noexcept { return next_; }
    const managed_object* prev() const noexcept { return prev_; }
    weak_handle_block* weak_block() const noexcept { return weak_block_; }
    // Number of counted pointers registered while the object is untracked.
    std::size_t registered_pointer_count() const noexcept { return registered_ptrs_.size(); }
    bool is_registered(const managed_object* const* slot) const;

    // The class's raw run-time type name, one leading '*' removed.
    static std::string raw_type_name(const managed_object& object);

protected:
    // For classes whose objects only their counted holders keep alive (the
    // script values): no creator's reference, count 0; the first holder's
    // retain makes it 1.
    struct no_creator_reference {};
    explicit managed_object(no_creator_reference);

private:
    friend class managed_ptr_base;
    friend class garbage_collector;
    friend class weak_handle;
    friend void drop_reference(managed_object** slot);

    // The release that took the count to zero.
    void release_last();
    // release_references, then delete unless the count was raised meanwhile.
    void finalize_and_free();
    void cut_weak_block() noexcept;
    void unregister_slot(managed_object** slot) noexcept;

    managed_object* next_;
    managed_object* prev_;
    std::uint32_t ref_count_ = 1;
    std::uint32_t gc_refs_ = untracked;
    weak_handle_block* weak_block_ = nullptr;
    boost::unordered_set<managed_object**> registered_ptrs_;
};

} // namespace corvane
