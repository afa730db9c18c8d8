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

// The program's operator new and delete, counting each block at what glibc
// gives it (malloc_usable_size) on the thread that makes or frees it. Blocks
// of malloc itself are not counted; what the engine measures (its own
// structures, libopenmpt's player) is made by new.
namespace {

void* counted(void* block)
{
    if (block)
        corvane::thread_bytes += std::int64_t(malloc_usable_size(block));
    return block;
}

// The standard's loop: the new handler is asked for room until a block is
// had, or there is none to ask.
template <class Make> void* made_or_thrown(Make make)
{
    for (;;) {
        if (void* block = counted(make()))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* make(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

void* make_aligned(std::size_t size, std::align_val_t alignment)
{
    void* block = nullptr;
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    return posix_memalign(&block, align, size != 0 ? size : 1) == 0 ? block : nullptr;
}

void release(void* block) noexcept
{
    if (!block)
        return;
    corvane::thread_bytes -= std::int64_t(malloc_usable_size(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return made_or_thrown([&] { return make(size); });
}
void* operator new[](std::size_t size)
{
    return made_or_thrown([&] { return make(size); });
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return made_or_thrown([&] { return make(size); });
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return made_or_thrown([&] { return make(size); });
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return made_or_thrown([&] { return make_aligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return made_or_thrown([&] { return make_aligned(size, alignment); });
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return made_or_thrown([&] { return make_aligned(size, alignment); });
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return made_or_thrown([&] { return make_aligned(size, alignment); });
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

#endif
