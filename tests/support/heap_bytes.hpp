#pragma once
// The bytes the program's heap holds in use, for tests that measure what a
// structure costs: the sanitizer's allocator counts them when one runs (it
// owns the heap then), glibc otherwise. Only differences mean anything, taken
// on one thread while no other allocates.

#include <malloc.h>

#include <cstddef>

extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

namespace corvane::test {

inline std::size_t heap_bytes_in_use()
{
    if (&__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

} // namespace corvane::test
