/*
 * Narrows a buffer to the whole 2 MiB pages inside it and passes the kernel a hint whose refusal
 * is ignored.
 */
#include "util/huge_pages.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace corvane {

void prefer_huge_pages(void* data, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < huge_page_buffer_bytes)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down: 1 to 6 MiB becomes 2 to 6.
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t end = (start + bytes) & ~(huge_page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace corvane
