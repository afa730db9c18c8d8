#include "fs_test_support.hpp"

#include "util/fs/regular_file.hpp"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using testing::write_file;

class RegularFile : public testing::fs_test {};

// Whole files of every size about the limit and about the reader's growth
// (a file the size of its first guess, one byte past it), each read whole or
// refused as too large, and nothing kept of a refused read.
TEST_F(RegularFile, ReadsEveryByteUpToTheLimitAndRefusesOnePast)
{
    const struct {
        std::size_t size;
        std::uint64_t max_size;
        regular_read expected;
    } rows[] = {
        {0, 0, regular_read::read},
        {1, 0, regular_read::too_large},
        {10, 10, regular_read::read},
        {11, 10, regular_read::too_large},
        {65536, 1 << 20, regular_read::read},
        {65537, 1 << 20, regular_read::read},
        {(1 << 20) - 1, 1 << 20, regular_read::read},
        {1 << 20, 1 << 20, regular_read::read},
        {(1 << 20) + 1, 1 << 20, regular_read::too_large},
        {300000, UINT64_MAX - 1, regular_read::read},
        {300000, UINT64_MAX, regular_read::read},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + " bytes, at most " + std::to_string(row.max_size));
        std::string bytes(row.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        write_file(dir() / "f", bytes);
        std::string out = "left from before";
        int error = -1;
        EXPECT_EQ(read_regular_file(dir() / "f", row.max_size, out, error), row.expected);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(out, row.expected == regular_read::read ? bytes : std::string());
    }
}

// A file whose size the system reports as 0 while it has bytes (those under
// /proc) is read to its end all the same, and held to the limit.
TEST_F(RegularFile, AFileReportedEmptyIsReadToItsEnd)
{
    std::string out;
    int error = 0;
    ASSERT_EQ(read_regular_file("/proc/self/maps", 64 << 20, out, error), regular_read::read);
    EXPECT_GT(out.size(), 100u);
    EXPECT_NE(out.find("\n"), std::string::npos);
    EXPECT_EQ(read_regular_file("/proc/self/maps", 10, out, error), regular_read::too_large);
    EXPECT_TRUE(out.empty());
}

TEST_F(RegularFile, WhatIsNoRegularFileOrIsMissingIsToldSo)
{
    bfs::create_directory(dir() / "folder");
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    std::string out = "kept?";
    int error = 0;
    EXPECT_EQ(read_regular_file(dir() / "folder", 100, out, error), regular_read::not_regular);
    EXPECT_EQ(read_regular_file(dir() / "fifo", 100, out, error), regular_read::not_regular);
    EXPECT_EQ(read_regular_file(dir() / "none", 100, out, error), regular_read::missing);
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace corvane::fs
