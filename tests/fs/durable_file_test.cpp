#include "fs_test_support.hpp"

#include "util/fs/durable_file.hpp"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // A disk without room: the file opens, its bytes fail.
    file_system_calls full;
    full.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    struct failure_case {
        bfs::path file;
        int error;
        bool opened;
    };
    const failure_case cases[] = {
        {dir() / "missing/f", ENOENT, false}, // no folder to create it in
        {dir() / "folder", EISDIR, false},    // a folder in the way, left alone
        {dir() / "full", ENOSPC, true},
    };
    for (const failure_case& c : cases) {
        if (c.opened)
            set_file_system_calls(full);
        bool opened = !c.opened;
        EXPECT_EQ(write_durably(c.file, "some bytes", opened), c.error) << c.file;
        EXPECT_EQ(opened, c.opened) << c.file;
        EXPECT_EQ(write_durably(c.file, "some bytes"), c.error) << c.file;
        reset_file_system_calls();
    }
    EXPECT_FALSE(bfs::exists(dir() / "missing"));
    EXPECT_TRUE(bfs::is_directory(dir() / "folder"));
}

TEST_F(DurableFile, WhatHasTheNameIsReplacedNeverWrittenThrough)
{
    // A leftover under the temporary's name that leads to a file of the
    // user's: the new bytes go to a new file of that name, the user's file
    // keeps its own.
    struct row {
        const char* what;
        std::function<void(const bfs::path& name, const bfs::path& users)> make;
    };
    const row rows[] = {
        {"a symbolic link", [](const bfs::path& n, const bfs::path& u) { bfs::create_symlink(u, n); }},
        {"a symbolic link to a link",
         [](const bfs::path& n, const bfs::path& u) {
             bfs::create_symlink(u, n.string() + ".link");
             bfs::create_symlink(n.string() + ".link", n);
         }},
        {"a hard link", [](const bfs::path& n, const bfs::path& u) { bfs::create_hard_link(u, n); }},
        {"a dangling link",
         [](const bfs::path& n, const bfs::path& u) { bfs::create_symlink(u.string() + ".gone", n); }},
        {"a leftover file", [](const bfs::path& n, const bfs::path&) { write_file(n, std::string(100, 'o')); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bfs::remove_all(dir());
        bfs::create_directories(dir() / "user");
        const bfs::path users = dir() / "user/diary.txt";
        write_file(users, "the user's own words");
        const bfs::path name = dir() / "game.new";
        r.make(name, users);
        bool opened = false;
        EXPECT_EQ(write_durably(name, "new bytes", opened), 0);
        EXPECT_TRUE(opened);
        EXPECT_EQ(bfs::symlink_status(name).type(), bfs::regular_file);
        EXPECT_EQ(read_file(name), "new bytes");
        EXPECT_EQ(read_file(users), "the user's own words");
        EXPECT_FALSE(bfs::exists(users.string() + ".gone"));
    }
}

TEST_F(DurableFile, BackupsAreSecondNamesOrCopiesNeverWrittenThrough)
{
    write_file(dir() / "users.txt", "the user's own words");
    write_file(dir() / "f", "old content");
    // The backup's name leads to the user's file: the name is taken over.
    bfs::create_symlink(dir() / "users.txt", dir() / "f.bak");
    EXPECT_EQ(keep_backup(dir() / "f", dir() / "f.bak", 100), 0);
    EXPECT_EQ(bfs::symlink_status(dir() / "f.bak").type(), bfs::regular_file);
    EXPECT_EQ(bfs::hard_link_count(dir() / "f"), 2u);

    // Where the file system has no hard links: a copy, of a regular file of
    // at most the size given, and only then.
    file_system_calls no_links;
    no_links.link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    set_file_system_calls(no_links);
    ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
    struct row {
        const char* file;
        std::uint64_t max_size;
        int error;
    };
    for (const row& r : {row{"f", 11, 0}, row{"f", 10, EFBIG}, row{"fifo", 100, EINVAL}, row{"none", 100, ENOENT}}) {
        SCOPED_TRACE(r.file);
        bfs::remove(dir() / "copy");
        bfs::create_symlink(dir() / "users.txt", dir() / "copy");
        EXPECT_EQ(keep_backup(dir() / r.file, dir() / "copy", r.max_size), r.error);
        EXPECT_EQ(bfs::exists(bfs::symlink_status(dir() / "copy")), r.error == 0);
        if (r.error == 0) {
            EXPECT_EQ(read_file(dir() / "copy"), "old content");
        }
    }
    reset_file_system_calls();
    EXPECT_EQ(read_file(dir() / "users.txt"), "the user's own words");
}

} // namespace
} // namespace corvane::fs
