#pragma once
// Weak handles: they see their object until it is finalized or destroyed, and
// null afterwards, without keeping it alive.

#include <cstdint>

namespace corvane {

class managed_object;

// Shared by an object and its weak handles; freed by whichever holder drops
// the count to zero.
struct weak_handle_block {
    // One unit for the object until its finalization, one per weak handle.
    std::int32_t count;
    managed_object* target;
};

class weak_handle {
public:
    weak_handle() noexcept = default;
    // Attaches to the object's block, creating it when the object has none.
    explicit weak_handle(managed_object* object);
    weak_handle(const weak_handle& other) noexcept;
    weak_handle& operator=(const weak_handle& other) noexcept;
    ~weak_handle();

    // The object, or null once it has been finalized or destroyed.
    managed_object* get() const noexcept { return block_ ? block_->target : nullptr; }
    const weak_handle_block* block() const noexcept { return block_; }

private:
    void drop() noexcept;

    weak_handle_block* block_ = nullptr;
};

} // namespace corvane
