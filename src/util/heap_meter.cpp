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
// The sanitizers' runtime gives it (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace corvane {

std::size_t heap_bytes_in_use()
{
#ifdef CORVANE_SANITIZER_HEAP
    // The sanitizers keep their own heap, which glibc's figures never see.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

} // namespace corvane
