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

#include <cerrno>
#include <cstdlib>

// glibc's allocator under the names it exports beside the public ones, which
// this file defines: every block is still glibc's, whichever name made it.
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void __libc_free(void* block) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc(std::size_t size) noexcept;
void* __libc_pvalloc(std::size_t size) noexcept;
}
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

// The program's malloc family, which every allocation of the process reaches
// (glibc's own and other libraries' calls, operator new in libstdc++, which
// asks malloc or aligned_alloc), handing each to glibc's allocator and
// counting what glibc gives each block (malloc_usable_size) on the thread
// that makes or frees it. A block made or freed past these names (glibc's
// inner ones, a library bound to glibc's own names) only moves the count
// off, never the heap: all are glibc's blocks. The dynamic loader uses these
// once it has laid out the first thread's storage, so the count is always
// there to touch; a new thread's storage is made (and freed, once it ended)
// by a thread that has its own.
namespace {

void* counted(void* block) noexcept
{
    if (block)
        corvane::thread_bytes += std::int64_t(malloc_usable_size(block));
    return block;
}

std::int64_t usable(void* block) noexcept { return block ? std::int64_t(malloc_usable_size(block)) : 0; }

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept { return counted(__libc_malloc(size)); }

void free(void* block) noexcept
{
    corvane::thread_bytes -= usable(block);
    __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) noexcept { return counted(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) noexcept
{
    const std::int64_t before = usable(block);
    void* moved = __libc_realloc(block, size);
    // A size of 0 frees the block; a failed one leaves it as it was.
    if (moved || size == 0)
        corvane::thread_bytes += usable(moved) - before;
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return counted(__libc_memalign(alignment, size));
}

// glibc's checks and answers, errno left as it was.
int posix_memalign(void** made, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    const int saved = errno;
    void* block = counted(__libc_memalign(alignment, size));
    errno = saved;
    if (!block)
        return ENOMEM;
    *made = block;
    return 0;
}

void* valloc(std::size_t size) noexcept { return counted(__libc_valloc(size)); }

void* pvalloc(std::size_t size) noexcept { return counted(__libc_pvalloc(size)); }

} // extern "C"

#endif
