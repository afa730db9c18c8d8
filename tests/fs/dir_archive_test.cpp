#include "fs_test_support.hpp"

#include "util/fs/dir_archive.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using test::log_capture;
using ::testing::ElementsAre;
using testing::read_file;
using testing::write_file;

class DirArchive : public testing::fs_test {
protected:
    std::string root() const { return dir().string(); }
};

// Holds the archive's writer thread inside its first item: "<name>.new" is a FIFO,
// whose opening blocks until release() opens the other end.
class writer_gate {
public:
    writer_gate(dir_archive& a, const bfs::path& folder) : fifo_(folder / "gate.new")
    {
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        a.write("gate", "held");
    }
    // Lets the writer go on; the gate's own item fails (a FIFO cannot be synced).
    void release()
    {
        const int fd = ::open(fifo_.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buf[64];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
    }

private:
    bfs::path fifo_;
};

TEST_F(DirArchive, QueuedWritesAreServedUntilOnDiskAndTheOldFileIsKept)
{
    dir_archive a(root());
    log_capture rec;
    writer_gate gate(a, dir());
    a.write("a.txt", "one");
    a.write("a.txt", "two");

    EXPECT_TRUE(a.exists("a.txt"));
    EXPECT_EQ(a.read_string("a.txt"), "two");
    EXPECT_FALSE(bfs::exists(dir() / "a.txt"));
    {
        // Opening for writing while queued gives the queued data, read-only.
        std::unique_ptr<std::streambuf> buf(a.open_streambuf("a.txt", open_mode::write));
        ASSERT_TRUE(buf);
        EXPECT_EQ(buf->sputc('x'), std::char_traits<char>::eof());
        std::string got{std::istreambuf_iterator<char>(buf.get()), std::istreambuf_iterator<char>()};
        EXPECT_EQ(got, "two");
    }

    gate.release();
    a.flush();
    EXPECT_EQ(a.read_string("a.txt"), "two");
    EXPECT_TRUE(a.exists("a.txt"));
    EXPECT_EQ(read_file(dir() / "a.txt"), "two");
    EXPECT_EQ(read_file(dir() / "a.txt.bak"), "one");
    EXPECT_FALSE(bfs::exists(dir() / "a.txt.new"));
    // The gate's item failed and was dropped without touching anything else.
    EXPECT_EQ(rec.count("Failed to write 4 bytes to '" + (dir() / "gate.new").string() + "'.", 3), 1);
    EXPECT_FALSE(bfs::exists(dir() / "gate"));
    EXPECT_FALSE(bfs::exists(dir() / "gate.new"));
    EXPECT_EQ(rec.count("Writing file (asynchronously): 'a.txt'", 0), 2);
}

TEST_F(DirArchive, FirstVersionCreatesFoldersAndNoBackup)
{
    dir_archive a(root());
    log_capture rec;
    a.write("deep/er/x.txt", "data");
    a.flush();
    EXPECT_EQ(read_file(dir() / "deep/er/x.txt"), "data");
    EXPECT_FALSE(bfs::exists(dir() / "deep/er/x.txt.bak"));
    EXPECT_EQ(rec.count("Error"), 0);
    EXPECT_EQ(rec.count("Writing file (asynchronously): 'deep/er/x.txt'", 0), 1);
}

TEST_F(DirArchive, FoldersAreNoFiles)
{
    dir_archive a(root());
    bfs::create_directories(dir() / "folder");
    EXPECT_FALSE(a.exists("folder"));
    EXPECT_FALSE(a.exists("missing.txt"));
    for (const std::string name : {"folder", "missing.txt"}) {
        try {
            a.read_string(name);
            FAIL() << name;
        } catch (const file_not_found& e) {
            EXPECT_EQ(*boost::get_error_info<file_name_info>(e), name);
        }
    }
}

TEST_F(DirArchive, OpenStreambufWritesInPlaceAndRefusesOtherModes)
{
    dir_archive a(root());
    {
        std::ostream out(nullptr);
        std::unique_ptr<std::streambuf> buf(a.open_streambuf("logs/now.txt", open_mode::write));
        out.rdbuf(buf.get());
        out << "line\n";
    }
    EXPECT_EQ(read_file(dir() / "logs/now.txt"), "line\n");
    EXPECT_THROW((void)a.open_streambuf("logs/now.txt", 3), file_not_found);
    EXPECT_THROW((void)a.open_streambuf("logs/now.txt", open_mode::text), file_not_found);
    // The text bit is ignored: files come back as stored.
    write_file(dir() / "crlf.txt", "a\r\n");
    std::unique_ptr<std::streambuf> buf(a.open_streambuf("crlf.txt", open_mode::read | open_mode::text));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(buf.get()), std::istreambuf_iterator<char>()), "a\r\n");
}

TEST_F(DirArchive, ListingsAreSortedAndSkipHiddenNames)
{
    for (const char* f : {"areas/cave.txt", "areas/castle/b.txt", "areas/castle/a/z.txt", "areas/town.txt",
                          "areas/.hidden.txt", "areas/castle/.git/x", "areasx/c.txt"})
        write_file(dir() / f, "x");
    dir_archive a(root());
    a.write("areas/cathedral.txt", "queued");
    EXPECT_THAT(a.list_prefixed("areas/ca"),
                ElementsAre("areas/castle/a/z.txt", "areas/castle/b.txt", "areas/cathedral.txt", "areas/cave.txt"));
    EXPECT_THAT(a.list("areas"),
                ElementsAre("castle/a/z.txt", "castle/b.txt", "cathedral.txt", "cave.txt", "town.txt"));
    EXPECT_THAT(a.list("areas/castle"), ElementsAre("a/z.txt", "b.txt"));
    EXPECT_TRUE(a.list("nothing").empty());
    EXPECT_TRUE(a.list_prefixed("nothing/x").empty());
    EXPECT_THAT(a.list_prefixed("areasx"), ElementsAre("areasx/c.txt"));
}

TEST_F(DirArchive, RootModeTakesAbsoluteNamesWithoutTheLeadingSlash)
{
    dir_archive a("/");
    EXPECT_TRUE(a.root_mode());
    EXPECT_EQ(a.resolve("tmp/x"), bfs::path("/tmp/x"));
    EXPECT_EQ(a.resolve("a\\b"), bfs::path("/a\\b"));
    for (const std::string bad : {"", "/tmp/x"}) {
        try {
            a.resolve(bad);
            FAIL() << bad;
        } catch (const file_not_found& e) {
            EXPECT_EQ(*boost::get_error_info<file_name_info>(e), bad);
        }
    }
    EXPECT_THROW(a.exists(""), file_not_found);
    EXPECT_THROW(a.list(""), file_not_found);
    // Writing accepts any name; the writer thread reports the refusal.
    log_capture rec;
    a.write("/tmp/x", "never written");
    a.flush();
    EXPECT_EQ(rec.count("Exception occurred while writing to file '/tmp/x'", 3), 1);
    EXPECT_EQ(rec.count("file not found", 3), 1);

    write_file(dir() / "abs.txt", "absolute");
    const std::string name = (dir() / "abs.txt").string().substr(1);
    EXPECT_TRUE(a.exists(name));
    EXPECT_EQ(a.read_string(name), "absolute");
}

TEST_F(DirArchive, EmptyRootFollowsTheCurrentDirectory)
{
    dir_archive a("");
    write_file("here.txt", "cwd");
    EXPECT_EQ(a.read_string("here.txt"), "cwd");
    EXPECT_EQ(a.resolve("here.txt"), bfs::path("here.txt"));
    EXPECT_TRUE(a.list("").empty());
}

TEST_F(DirArchive, RemoveWaitsForQueuedWritesAndRenameReplaces)
{
    dir_archive a(root());
    a.write("r.txt", "soon gone");
    a.remove("r.txt");
    EXPECT_FALSE(a.exists("r.txt"));
    EXPECT_FALSE(bfs::exists(dir() / "r.txt"));
    a.remove("never-there.txt");

    write_file(dir() / "from.txt", "moved");
    write_file(dir() / "to.txt", "replaced");
    a.rename("from.txt", "to.txt");
    EXPECT_EQ(read_file(dir() / "to.txt"), "moved");
    EXPECT_FALSE(bfs::exists(dir() / "from.txt"));
    EXPECT_THROW(a.rename("from.txt", "x.txt"), bfs::filesystem_error);
}

TEST_F(DirArchive, AFailedItemIsLoggedAndTheQueueGoesOn)
{
    write_file(dir() / "blocker", "a regular file where a folder should be");
    dir_archive a(root());
    log_capture rec;
    a.write("blocker/x.txt", "lost");
    a.write("fine.txt", "kept");
    a.flush();
    EXPECT_EQ(rec.count("Exception occurred while writing to file 'blocker/x.txt'", 3), 1);
    EXPECT_GE(rec.lines().size(), 3u);
    EXPECT_EQ(read_file(dir() / "fine.txt"), "kept");
    EXPECT_EQ(read_file(dir() / "blocker"), "a regular file where a folder should be");
    EXPECT_FALSE(a.exists("blocker/x.txt"));
}

TEST_F(DirArchive, FailedRenamesAreLoggedAndLoseNothing)
{
    // The target is a folder with content and so is its backup name: neither the
    // backup nor the final rename can succeed.
    write_file(dir() / "t.txt/inner", "folder content");
    write_file(dir() / "t.txt.bak/inner", "old backup");
    dir_archive a(root());
    log_capture rec;
    a.write("t.txt", "new content");
    a.flush();
    EXPECT_EQ(rec.count("Error backing up '" + (dir() / "t.txt").string() + "'", 3), 1);
    EXPECT_EQ(rec.count("Error renaming '" + (dir() / "t.txt.new").string() + "'", 3), 1);
    EXPECT_EQ(read_file(dir() / "t.txt.new"), "new content");
    EXPECT_EQ(read_file(dir() / "t.txt/inner"), "folder content");
    EXPECT_EQ(read_file(dir() / "t.txt.bak/inner"), "old backup");
}

TEST_F(DirArchive, FlushWaitsForALongQueueAndKeepsOrder)
{
    dir_archive a(root());
    a.flush(); // nothing queued, no writer
    for (int i = 0; i < 100; ++i)
        a.write("n/" + std::to_string(i % 10) + ".txt", std::to_string(i));
    a.flush();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(read_file(dir() / ("n/" + std::to_string(i) + ".txt")), std::to_string(90 + i));
        EXPECT_EQ(read_file(dir() / ("n/" + std::to_string(i) + ".txt.bak")), std::to_string(80 + i));
    }
    // A later write starts a new writer.
    a.write("after.txt", "again");
    a.flush();
    EXPECT_EQ(read_file(dir() / "after.txt"), "again");
}

TEST_F(DirArchive, DestructionFlushes)
{
    {
        dir_archive a(root());
        a.write("last.txt", "on disk");
    }
    EXPECT_EQ(read_file(dir() / "last.txt"), "on disk");
}

} // namespace
} // namespace corvane::fs
