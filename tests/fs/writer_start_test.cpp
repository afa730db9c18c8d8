// A directory archive whose writer thread cannot be started. This program
// stands in for pthread_create (the library's own call reaches it first), so a
// test can make thread starts fail.

#include "fs_test_support.hpp"

#include "util/fs/dir_archive.hpp"

#include <atomic>
#include <barrier>
#include <cerrno>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <set>
#include <system_error>
#include <thread>

namespace {

// Starts still to fail; while `fail_every_third` is set, every third start fails.
std::atomic<int> failing_starts{0};
std::atomic<bool> fail_every_third{false};
std::atomic<int> starts{0};

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument)
{
    using real_t = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "pthread_create"));
    if (failing_starts.load() > 0) {
        --failing_starts;
        return EAGAIN;
    }
    if (fail_every_third.load() && starts.fetch_add(1) % 3 == 0)
        return EAGAIN;
    return real(thread, attributes, body, argument);
}

namespace corvane::fs {
namespace {

namespace bfs = boost::filesystem;
using testing::read_file;

class WriterStart : public testing::fs_test {};

TEST_F(WriterStart, AFailedStartTakesBackTheCallersItemAndTellsTheCaller)
{
    dir_archive a(dir().string());
    failing_starts = 1;
    EXPECT_THROW(a.write("lost.txt", "never queued"), std::system_error);
    EXPECT_FALSE(a.exists("lost.txt"));
    a.flush();
    // The next start works, and only its own item reaches the disk.
    a.write("kept.txt", "written");
    a.flush();
    EXPECT_EQ(read_file(dir() / "kept.txt"), "written");
    EXPECT_FALSE(bfs::exists(dir() / "lost.txt"));
}

// Two threads write and flush while some starts fail: whoever was told of a
// failure lost exactly its own item, and everyone else's item is on disk.
TEST_F(WriterStart, EachCallerLosesOnlyItsOwnItem)
{
    dir_archive a(dir().string());
    constexpr int rounds = 100;
    std::set<std::string> refused[2];
    std::barrier start(2);
    const auto worker = [&](int id) {
        start.arrive_and_wait();
        fail_every_third = true;
        for (int i = 0; i < rounds; ++i) {
            const std::string name = "t" + std::to_string(id) + "_" + std::to_string(i) + ".txt";
            try {
                a.write(name, name);
            } catch (const std::system_error&) {
                refused[id].insert(name);
            }
            a.flush();
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    fail_every_third = false;
    EXPECT_FALSE(refused[0].empty() && refused[1].empty());
    for (int id = 0; id < 2; ++id) {
        for (int i = 0; i < rounds; ++i) {
            const std::string name = "t" + std::to_string(id) + "_" + std::to_string(i) + ".txt";
            EXPECT_EQ(bfs::exists(dir() / name), refused[id].count(name) == 0) << name;
        }
    }
}

} // namespace
} // namespace corvane::fs
