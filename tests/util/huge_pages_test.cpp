// Large buffers ask for huge pages, small ones are left as they are: what
// the kernel was asked is read back from the mappings' flags ("hg" in
// /proc/self/smaps, set by madvise(MADV_HUGEPAGE) whether or not the system
// then gives huge pages).

#include "util/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The bytes of [data, data + bytes) whose mappings ask for huge pages.
std::uint64_t bytes_asking_for_huge_pages(const void* data, std::size_t bytes)
{
    const auto start = reinterpret_cast<std::uint64_t>(data);
    const std::uint64_t end = start + bytes;
    std::ifstream smaps("/proc/self/smaps");
    std::uint64_t asking = 0;
    std::uint64_t from = 0, to = 0;
    for (std::string line; std::getline(smaps, line);) {
        std::uint64_t a = 0, b = 0;
        char dash = 0;
        std::istringstream words(line);
        if (words >> std::hex >> a >> dash >> b && dash == '-') {
            from = a;
            to = b;
        } else if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos && from < end &&
                   to > start) {
            asking += std::min(to, end) - std::max(from, start);
        }
    }
    return asking;
}

TEST(HugePages, ALargeBufferAsksForTheWholeHugePagesWithinIt)
{
    const std::size_t bytes = std::size_t{9} << 20;
    std::vector<char> buffer;
    buffer.reserve(bytes);
    ASSERT_EQ(bytes_asking_for_huge_pages(buffer.data(), bytes), 0u);
    prefer_huge_pages(buffer.data(), bytes);
    // At least the 2 MiB pages wholly within it: 3 of them in 9 MiB however
    // it lies.
    EXPECT_GE(bytes_asking_for_huge_pages(buffer.data(), bytes), std::uint64_t{6} << 20);
    // Usable as before.
    buffer.assign(bytes, 'x');
    EXPECT_EQ(buffer[bytes - 1], 'x');
}

TEST(HugePages, ASmallBufferAndNoBufferAreLeftAsTheyAre)
{
    const std::size_t bytes = huge_page_buffer_bytes - 1;
    std::vector<char> buffer;
    buffer.reserve(bytes);
    prefer_huge_pages(buffer.data(), bytes);
    EXPECT_EQ(bytes_asking_for_huge_pages(buffer.data(), bytes), 0u);
    prefer_huge_pages(nullptr, std::size_t{64} << 20);
}

} // namespace
} // namespace corvane
