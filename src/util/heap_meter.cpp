#include "util/heap_meter.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZER_HEAP 1
#endif

#ifdef CORVANE_SANITIZER_HEAP
// The sanitizers' runtime gives them (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
#else
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#endif

namespace corvane {

namespace {

// This thread's count. The initial-exec model keeps its access free of any
// allocation, so that the allocator's own hooks may touch it.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t thread_bytes = 0;

} // namespace

std::int64_t thread_heap_bytes() { return thread_bytes; }

} // namespace corvane

#ifdef CORVANE_SANITIZER_HEAP

namespace {

// The sanitizer's allocator tells every block made and freed, on the thread
// that makes or frees it; a freed block is still whole when it is told. Run
// inside the allocator: nothing of theirs is checked.
__attribute__((no_sanitize("address", "thread"))) void count_made(const volatile void*, std::size_t size)
{
    corvane::thread_bytes += std::int64_t(size);
}
__attribute__((no_sanitize("address", "thread"))) void count_freed(const volatile void* block)
{
    corvane::thread_bytes -= std::int64_t(__sanitizer_get_allocated_size(block));
}

[[maybe_unused]] const bool counting = __sanitizer_install_malloc_and_free_hooks(count_made, count_freed) != 0;

} // namespace

#else

// The program's global operator new and delete, all of their standard forms,
// which C++ lets a program replace: each block is malloc's (or
// posix_memalign's), counted at what the allocator gives it
// (malloc_usable_size) on the thread that makes or frees it. malloc itself
// stays the C library's, or whichever allocator the user preloads.
namespace {

void* counted(void* block) noexcept
{
    if (block)
        corvane::thread_bytes += std::int64_t(malloc_usable_size(block));
    return block;
}

void* allocated(std::size_t size, std::size_t alignment) noexcept
{
    // A block of no bytes is still a block of its own.
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

// As the standard's own: asks the new-handler for room until it gives up.
void* made(std::size_t size, std::size_t alignment)
{
    for (;;) {
        if (void* block = allocated(size, alignment))
            return counted(block);
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* made_or_null(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return made(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void released(void* block) noexcept
{
    if (!block)
        return;
    corvane::thread_bytes -= std::int64_t(malloc_usable_size(block));
    std::free(block);
}

// posix_memalign wants a power of two no smaller than a pointer.
std::size_t aligned(std::align_val_t alignment) { return std::max(std::size_t(alignment), sizeof(void*)); }

} // namespace

void* operator new(std::size_t size) { return made(size, 0); }
void* operator new[](std::size_t size) { return made(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return made_or_null(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return made_or_null(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) { return made(size, aligned(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return made(size, aligned(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return made_or_null(size, aligned(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return made_or_null(size, aligned(alignment));
}

void operator delete(void* block) noexcept { released(block); }
void operator delete[](void* block) noexcept { released(block); }
void operator delete(void* block, std::size_t) noexcept { released(block); }
void operator delete[](void* block, std::size_t) noexcept { released(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { released(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { released(block); }
void operator delete(void* block, std::align_val_t) noexcept { released(block); }
void operator delete[](void* block, std::align_val_t) noexcept { released(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { released(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { released(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { released(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { released(block); }

#endif
