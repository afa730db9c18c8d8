/*
 * Keeps a counted block per managed_object, made for its first handle and shared by later ones.
 */
#include "serialization/weak_handle.hpp"

#include "serialization/managed_object.hpp"

namespace corvane {

weak_handle::weak_handle(managed_object* object)
{
    if (!object)
        return;
    // The initial 1 is not this handle's, which adds its own below, giving 2.
    if (!object->weak_block_)
        object->weak_block_ = new weak_handle_block{1, object};
    block_ = object->weak_block_;
    ++block_->count;
}

weak_handle::weak_handle(const weak_handle& other) noexcept : block_(other.block_)
{
    if (block_)
        ++block_->count;
}

weak_handle& weak_handle::operator=(const weak_handle& other) noexcept
{
    // Counted before drop, or self-assignment could delete the block.
    if (other.block_)
        ++other.block_->count;
    drop();
    block_ = other.block_;
    return *this;
}

weak_handle::~weak_handle() { drop(); }

void weak_handle::drop() noexcept
{
    if (block_ && --block_->count == 0)
        delete block_;
    block_ = nullptr;
}

} // namespace corvane
