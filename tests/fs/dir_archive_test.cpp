/*
 * Exercises dir_archive against real files in a fresh folder per test, which is also the current
 * directory. write() queues its data and a background writer thread puts it on disk, so a test
 * that expects queued content there first flushes or destroys the archive. Reads through the
 * archive see queued data before that, and writer_gate stalls the writer so this state can be
 * checked reliably. Failures in the writer thread cannot reach the caller as exceptions; the tests
 * look for them in a log_capture set up before the write.
 */
#include "fs_test_support.hpp"

#include "util/fs/dir_archive.hpp"
#include "util/fs/durable_file.hpp"

#include <atomic>
#include <barrier>
#include <condition_variable>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using test::log_capture;
using ::testing::ElementsAre;
using testing::missing_name;
using testing::read_file;
using testing::write_file;

class DirArchive : public testing::fs_test {
protected:
    std::string root() const { return dir().string(); }
};

// Holds the archive's writer thread inside its first item: the creation of
// "gate.new" waits (in the writer's system-call seam) until release(), and then
// gives a file that takes no bytes, so the gate's own item fails.
class writer_gate {
public:
    // The archive must have nothing queued yet, or the writer would not be stuck in its first item
    // and earlier writes could still reach the disk.
    writer_gate(dir_archive& a, const bfs::path& folder) : fresh_((folder / "gate.new").string())
    {
        file_system_calls calls;
        calls.open = [this](const char* file, int flags, mode_t mode) {
            // Other paths go to the real call, so items behind the gate are written normally once
            // it opens.
            if (file != fresh_)
                return ::open(file, flags, mode);
            std::unique_lock lock(mutex_);
            // The predicate covers a release() that comes before the writer gets here: released_
            // is then already true and the wait returns at once.
            opened_.wait(lock, [this] { return released_; });
            // Opening /dev/full succeeds but writing to it fails with ENOSPC. As this replaces the
            // real open, "gate.new" is never created in the folder.
            return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        };
        // Installed before the write below, since that write may start the writer at once and it
        // would then open "gate.new" with the real call.
        set_file_system_calls(std::move(calls));
        a.write("gate", "held");
    }
    // Declare the gate after its archive. It is then destroyed first and frees the writer, even
    // when an ASSERT leaves the test early; the archive's own destructor waits for the queue and
    // would otherwise hang.
    ~writer_gate()
    {
        release();
        reset_file_system_calls();
    }
    writer_gate(const writer_gate&) = delete;
    writer_gate& operator=(const writer_gate&) = delete;
    // Lets the writer go on.
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        opened_.notify_all();
    }

private:
    std::string fresh_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool released_ = false;
};

TEST_F(DirArchive, QueuedWritesAreServedUntilOnDiskAndTheOldFileIsKept)
{
    dir_archive a(root());
    log_capture rec;
    // From here the writer is stuck in the gate's item, so both writes below stay queued until
    // release().
    writer_gate gate(a, dir());
    a.write("a.txt", "one");
    // The same name is queued twice and neither item is merged away: "one" reaches the disk first,
    // then "two" replaces it and "one" becomes the backup checked below.
    a.write("a.txt", "two");

    EXPECT_TRUE(a.exists("a.txt"));
    EXPECT_EQ(a.read_string("a.txt"), "two");
    // With no file on disk, the "two" read above can only have come from the queue.
    EXPECT_FALSE(bfs::exists(dir() / "a.txt"));
    {
        // Opening for writing while queued gives the queued data, read-only.
        std::unique_ptr<std::streambuf> buf(a.open_streambuf("a.txt", open_mode::write));
        ASSERT_TRUE(buf);
        EXPECT_EQ(buf->sputc('x'), std::char_traits<char>::eof());
        std::string got{std::istreambuf_iterator<char>(buf.get()), std::istreambuf_iterator<char>()};
        EXPECT_EQ(got, "two");
    }

    // Must precede flush(), which would otherwise wait forever for the blocked writer.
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
    // One message for each of the two writes, although they share a name.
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
    // A missing old file is the normal case for a first version and must not be logged as a failed
    // backup.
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
            // The error carries the name as the caller gave it, not the resolved path.
            EXPECT_EQ(*boost::get_error_info<file_name_info>(e), name);
        }
    }
}

TEST_F(DirArchive, OpenStreambufWritesInPlaceAndRefusesOtherModes)
{
    dir_archive a(root());
    {
        std::ostream out(nullptr);
        // This write bypasses the queue, hence no flush before the file is read. The "logs" folder
        // does not exist yet and is made by the open.
        std::unique_ptr<std::streambuf> buf(a.open_streambuf("logs/now.txt", open_mode::write));
        out.rdbuf(buf.get());
        out << "line\n";
    }
    // Read after the block ends: destroying the buffer is what brings its bytes to the file.
    EXPECT_EQ(read_file(dir() / "logs/now.txt"), "line\n");
    EXPECT_THROW((void)a.open_streambuf("logs/now.txt", 3), file_not_found);
    // The text bit alone asks for neither reading nor writing. The file exists by now, so
    // file_not_found comes from the mode, not from the name.
    EXPECT_THROW((void)a.open_streambuf("logs/now.txt", open_mode::text), file_not_found);
    // The text bit is ignored: files come back as stored.
    write_file(dir() / "crlf.txt", "a\r\n");
    std::unique_ptr<std::streambuf> buf(a.open_streambuf("crlf.txt", open_mode::read | open_mode::text));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(buf.get()), std::istreambuf_iterator<char>()), "a\r\n");
}

TEST_F(DirArchive, ListingsAreSortedAndSkipHiddenNames)
{
    // The two names with a leading dot cover both cases: a hidden file, and a hidden folder whose
    // visible file "x" must be skipped with it.
    for (const char* f : {"areas/cave.txt", "areas/castle/b.txt", "areas/castle/a/z.txt", "areas/town.txt",
                          "areas/.hidden.txt", "areas/castle/.git/x", "areasx/c.txt"})
        write_file(dir() / f, "x");
    dir_archive a(root());
    // Not flushed on purpose: the name has to be listed whether it is still queued or already on
    // disk.
    a.write("areas/cathedral.txt", "queued");
    // The prefix is compared as text and may end inside a name, so "areas/ca" takes in castle,
    // cathedral and cave but not town. Sorting is by whole path, which puts the queued name
    // between files from the disk.
    EXPECT_THAT(a.list_prefixed("areas/ca"),
                ElementsAre("areas/castle/a/z.txt", "areas/castle/b.txt", "areas/cathedral.txt", "areas/cave.txt"));
    // list() takes a whole folder name and strips it with its slash from the results;
    // "areasx/c.txt" shares the letters but is not in the folder.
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
    // A backslash is an ordinary character in a name here, not a separator, and is kept.
    EXPECT_EQ(a.resolve("a\\b"), bfs::path("/a\\b"));
    for (const std::string bad : {"", "/tmp/x"}) {
        try {
            a.resolve(bad);
            FAIL() << bad;
        } catch (const file_not_found& e) {
            EXPECT_EQ(*boost::get_error_info<file_name_info>(e), bad);
        }
    }
    // A name that root mode refuses throws even from exists(); it does not count as merely absent.
    EXPECT_THROW(a.exists(""), file_not_found);
    EXPECT_THROW(a.list(""), file_not_found);
    // Writing accepts any name; the writer thread reports the refusal.
    log_capture rec;
    a.write("/tmp/x", "never written");
    a.flush();
    EXPECT_EQ(rec.count("Exception occurred while writing to file '/tmp/x'", 3), 1);
    EXPECT_EQ(rec.count("file not found", 3), 1);

    write_file(dir() / "abs.txt", "absolute");
    // Drops the leading slash, as root mode refuses names that begin with one: "/work/t/abs.txt"
    // is asked for as "work/t/abs.txt".
    const std::string name = (dir() / "abs.txt").string().substr(1);
    EXPECT_TRUE(a.exists(name));
    EXPECT_EQ(a.read_string(name), "absolute");
}

TEST_F(DirArchive, EmptyRootFollowsTheCurrentDirectory)
{
    dir_archive a("");
    write_file("here.txt", "cwd");
    EXPECT_EQ(a.read_string("here.txt"), "cwd");
    // The path stays relative, so the system resolves it against whatever the current directory is
    // at the time of use.
    EXPECT_EQ(a.resolve("here.txt"), bfs::path("here.txt"));
    // The top level lists nothing with an empty root, although here.txt is there. With a folder as
    // root, list("") does give its files.
    EXPECT_TRUE(a.list("").empty());
}

TEST_F(DirArchive, RemoveWaitsForQueuedWritesAndRenameReplaces)
{
    dir_archive a(root());
    a.write("r.txt", "soon gone");
    // No flush before this: remove() itself has to wait for the queue, or the writer would create
    // the file again after the removal.
    a.remove("r.txt");
    EXPECT_FALSE(a.exists("r.txt"));
    EXPECT_FALSE(bfs::exists(dir() / "r.txt"));
    // Removing a name that does not exist is no error, unlike renaming one below.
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
    // The writer cannot create the folder "blocker" because a regular file has that name, so this
    // item fails in the writer thread while write() itself returns normally.
    a.write("blocker/x.txt", "lost");
    a.write("fine.txt", "kept");
    a.flush();
    EXPECT_EQ(rec.count("Exception occurred while writing to file 'blocker/x.txt'", 3), 1);
    // Reported as the start-up wrapper reports a standard exception: its what().
    EXPECT_EQ(rec.count("boost::filesystem::create_directory: File exists", 3), 1);
    EXPECT_EQ(read_file(dir() / "fine.txt"), "kept");
    EXPECT_EQ(read_file(dir() / "blocker"), "a regular file where a folder should be");
    EXPECT_FALSE(a.exists("blocker/x.txt"));
}

TEST_F(DirArchive, AFileNeverReplacesAFolder)
{
    write_file(dir() / "sub/inner.txt", "folder content");
    dir_archive a(root());
    log_capture rec;
    a.write("sub", "a file");
    a.flush();
    // Compares the whole list of messages, so a second complaint about the same item would fail
    // the test too.
    EXPECT_EQ(rec.texts_from(3), std::vector<std::string>{"Cannot write file '" + (dir() / "sub").string() +
                                                          "': a folder of that name is in the way."});
    EXPECT_EQ(read_file(dir() / "sub/inner.txt"), "folder content");
    // The refusal leaves neither a backup nor a temporary file behind, and the folder has not been
    // moved aside.
    EXPECT_FALSE(bfs::exists(dir() / "sub.bak"));
    EXPECT_FALSE(bfs::exists(dir() / "sub.new"));
    EXPECT_FALSE(a.exists("sub"));
}

TEST_F(DirArchive, AFailedBackupIsLoggedAndTheFileStillReplaced)
{
    // The backup name is a folder with content: the old file cannot be kept there.
    write_file(dir() / "t.txt", "old content");
    write_file(dir() / "t.txt.bak/inner", "old backup");
    dir_archive a(root());
    log_capture rec;
    a.write("t.txt", "new content");
    a.flush();
    EXPECT_EQ(rec.count("Error backing up '" + (dir() / "t.txt").string() + "'", 3), 1);
    // The backup failure is the sole problem reported; losing the backup does not stop the new
    // content from being stored.
    EXPECT_EQ(rec.texts_from(3).size(), 1u);
    EXPECT_EQ(read_file(dir() / "t.txt"), "new content");
    EXPECT_EQ(read_file(dir() / "t.txt.bak/inner"), "old backup");
    EXPECT_FALSE(bfs::exists(dir() / "t.txt.new"));
}

// While a file is replaced, another archive over the same folder (ROOT, PWD and
// BASE can all reach one file) must always find it.
TEST_F(DirArchive, AReplacedFileNeverGoesMissing)
{
    // The file must exist before the watcher starts, or the time before the first version would
    // count as missing.
    write_file(dir() / "save.txt", "version 0");
    dir_archive writer(root());
    dir_archive other(root());
    std::atomic<bool> done{false};
    // Plain ints are enough: the watcher alone changes them, and they are read here only after
    // join().
    int checks = 0, missing = 0;
    std::thread watcher([&] {
        while (!done.load()) {
            ++checks;
            // This second archive has nothing queued, so its answer comes from the disk and would
            // expose a gap between moving the old file away and putting the new one in place.
            missing += !other.exists("save.txt");
        }
    });
    for (int i = 1; i <= 200; ++i)
        writer.write("save.txt", "version " + std::to_string(i));
    writer.flush();
    done = true;
    watcher.join();
    EXPECT_EQ(missing, 0) << "of " << checks << " checks";
    // Without this the test would pass even if the watcher never got to check anything.
    EXPECT_GT(checks, 0);
    EXPECT_EQ(read_file(dir() / "save.txt"), "version 200");
    EXPECT_EQ(read_file(dir() / "save.txt.bak"), "version 199");
}

// Two threads flushing one archive: each flush returns only once every write
// made before it is on disk, the caller's own included.
TEST_F(DirArchive, AFlushWaitsEvenWhileAnotherThreadFlushes)
{
    dir_archive a(root());
    int late = 0;
    std::mutex late_mutex;
    for (int round = 0; round < 50; ++round) {
        // Lets both threads go at the same moment, so that one is likely to flush while the
        // other's flush is under way.
        std::barrier start(2);
        const auto worker = [&](const std::string& name) {
            start.arrive_and_wait();
            a.write(name, "round " + std::to_string(round));
            a.flush();
            // Reads the disk directly, past the queue. A flush that returns too early in round 5
            // finds "round 4", or no file in the first round, and counts as late.
            if (read_file(dir() / name) != "round " + std::to_string(round)) {
                std::lock_guard lock(late_mutex);
                ++late;
            }
        };
        std::thread first(worker, "first.txt");
        std::thread second(worker, "second.txt");
        first.join();
        second.join();
    }
    EXPECT_EQ(late, 0) << "flushes returned before their write was on disk";
}

// remove flushes first: a file written by another thread just before is gone afterwards.
TEST_F(DirArchive, ARemoveWaitsForAnotherThreadsFlush)
{
    dir_archive a(root());
    int left = 0;
    for (int round = 0; round < 30; ++round) {
        std::barrier start(2);
        std::thread flusher([&] {
            start.arrive_and_wait();
            a.write("other.txt", "x");
            a.flush();
        });
        // Queued before the barrier, so the item is already there when the other thread starts and
        // remove() can meet a flush that is in progress.
        a.write("gone.txt", "soon removed");
        start.arrive_and_wait();
        a.remove("gone.txt");
        flusher.join();
        // Looks after join(), when the other thread's flush is over too: a write that outlived
        // remove() would have brought the file back by then.
        left += bfs::exists(dir() / "gone.txt");
    }
    EXPECT_EQ(left, 0);
}

// Names in a folder come from data: one that is no UTF-8 names no file. The
// folder itself and root mode's absolute paths are the system's names (the
// program's folder, the user's): their bytes are kept, UTF-8 or not.
TEST_F(DirArchive, NamesThatAreNoUtf8AreNotFound)
{
    // The byte E9 opens a three-byte UTF-8 sequence, and nothing follows it here, so the name is
    // invalid.
    const std::string bad = "caf\xE9";
    write_file(dir() / bad / "inside.txt", "bytes");
    write_file(dir() / ("name" + bad + ".txt"), "bytes");
    write_file(dir() / "plain.txt", "plain");
    dir_archive folder(root());
    const std::string name = bad + "/inside.txt";
    EXPECT_EQ(missing_name([&] { folder.exists(name); }), name);
    EXPECT_EQ(missing_name([&] { folder.read_string(name); }), name);
    EXPECT_EQ(missing_name([&] { (void)folder.open_streambuf(name, open_mode::read); }), name);
    // An invalid folder name throws, whereas a valid name of a folder that does not exist gives an
    // empty list.
    EXPECT_EQ(missing_name([&] { folder.list(bad); }), bad);

    dir_archive system("/");
    const std::string absolute = dir().string().substr(1) + "/" + bad;
    EXPECT_TRUE(system.exists(absolute + "/inside.txt"));
    EXPECT_EQ(system.read_string(absolute + "/inside.txt"), "bytes");
    EXPECT_THAT(system.list(absolute), ElementsAre("inside.txt"));
    system.write(absolute + "/written.txt", "new");
    system.flush();
    EXPECT_EQ(read_file(dir() / bad / "written.txt"), "new");

    // Listed names can be opened: those that are no UTF-8 are left out.
    EXPECT_THAT(folder.list(""), ElementsAre("plain.txt"));
    // In root mode the folder asked for may have any bytes, but names found during the walk are
    // still filtered.
    EXPECT_THAT(system.list(dir().string().substr(1)), ElementsAre("plain.txt"));

    // An archive on a folder whose name is no UTF-8.
    dir_archive inside((dir() / bad).string());
    EXPECT_EQ(inside.read_string("inside.txt"), "bytes");
}

TEST_F(DirArchive, ListingsDoNotFollowLinksBackIntoTheWalk)
{
    write_file(dir() / "L/f.txt", "x");
    write_file(dir() / "L/sub/g.txt", "x");
    write_file(dir() / "M/m.txt", "x");
    // "L/a" and "L/b" both lead back to L. A walk that followed them would meet a/a, a/b, b/a, b/b
    // and so on, doubling with each level.
    bfs::create_directory_symlink(".", dir() / "L/a");
    bfs::create_directory_symlink(".", dir() / "L/b");
    // A relative link starts from the folder that holds it, so ".." in "L/sub" leads to L, an
    // ancestor of the walk rather than the folder itself.
    bfs::create_directory_symlink("..", dir() / "L/sub/up");
    bfs::create_directory_symlink("../M", dir() / "L/other"); // no loop: listed
    bfs::create_symlink("f.txt", dir() / "L/link.txt");
    dir_archive a(root());
    log_capture rec;
    EXPECT_THAT(a.list("L"), ElementsAre("f.txt", "link.txt", "other/m.txt", "sub/g.txt"));
    EXPECT_THAT(a.list_prefixed("L/"), ElementsAre("L/f.txt", "L/link.txt", "L/other/m.txt", "L/sub/g.txt"));
    // Skipping a loop is normal and leaves no message in the log.
    EXPECT_TRUE(rec.lines().empty());
}

TEST_F(DirArchive, FlushWaitsForALongQueueAndKeepsOrder)
{
    dir_archive a(root());
    a.flush(); // nothing queued, no writer
    for (int i = 0; i < 100; ++i)
        a.write("n/" + std::to_string(i % 10) + ".txt", std::to_string(i));
    a.flush();
    for (int i = 0; i < 10; ++i) {
        // Each name gets ten writes in order: "n/3.txt" receives 3, 13 and so on up to 93. The
        // last stays in the file and the one before it, 83, in the backup.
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
    // No flush was called; the destructor at the end of the block must have waited for the writer.
    EXPECT_EQ(read_file(dir() / "last.txt"), "on disk");
}

} // namespace
} // namespace corvane::fs
