#include "fs_test_support.hpp"

#include "util/fs/durable_file.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using testing::read_file;
using testing::write_file;

class DurableFile : public testing::fs_test {};

TEST_F(DurableFile, WritesEveryByteAndReplacesLongerContent)
{
    const std::string big(1 << 16, 'x');
    const std::string binary("a\0b\r\n\xff", 6);
    for (const std::string& data : {std::string(), binary, big}) {
        write_file(dir() / "f", std::string((1 << 16) + 7, 'o')); // longer: must be cut
        bool opened = false;
        EXPECT_EQ(write_durably(dir() / "f", data, opened), 0);
        EXPECT_TRUE(opened);
        EXPECT_EQ(read_file(dir() / "f"), data);
    }
}

TEST_F(DurableFile, FailuresGiveTheErrnoAndWhetherTheFileWasOpened)
{
    bfs::create_directory(dir() / "folder");
    struct failure_case {
        bfs::path file;
        int error;
        bool opened;
    };
    const failure_case cases[] = {
        {dir() / "missing/f", ENOENT, false}, // no folder to create it in
        {dir() / "folder", EISDIR, false},    // a folder in the way
        {"/dev/full", ENOSPC, true},          // opened, then no room for the bytes
    };
    for (const failure_case& c : cases) {
        bool opened = !c.opened;
        EXPECT_EQ(write_durably(c.file, "some bytes", opened), c.error) << c.file;
        EXPECT_EQ(opened, c.opened) << c.file;
        EXPECT_EQ(write_durably(c.file, "some bytes"), c.error) << c.file;
    }
    EXPECT_FALSE(bfs::exists(dir() / "missing"));
}

} // namespace
} // namespace corvane::fs
