#pragma once
// Large buffers of the data (a member read whole, a large picture's pixels)
// backed by the system's huge pages where it offers them. The first touch of
// new memory in 4 KiB pages costs 5 to 6 ns a byte in the project's virtual
// machines (a fault for each page), of 2 MiB pages a tenth of that or less:
// for a picture of 4096 x 4096, whose file's bytes and pixels are 128 MiB
// of new memory, most of its read. Where the system keeps huge pages to
// those that ask (transparent_hugepage "madvise") they are asked for; where
// it offers none, nothing changes. The rates (util/load_rates.hpp) charge
// first touches at 4 KiB pages, so that a read costs no more than its charge
// either way.

#include <cstddef>

namespace corvane {

// Buffers smaller than this are left to the heap as they are: a huge page is
// 2 MiB, and a buffer gains one only where it holds a whole aligned one.
inline constexpr std::size_t huge_page_buffer_bytes = std::size_t{4} << 20;

// Asks that the whole huge pages within `bytes` at `data` (allocated, not
// yet touched) be backed by huge pages, for a buffer of at least
// huge_page_buffer_bytes; nothing for a smaller one, and nothing where the
// system refuses (the buffer stays as it is).
void prefer_huge_pages(void* data, std::size_t bytes) noexcept;

} // namespace corvane
