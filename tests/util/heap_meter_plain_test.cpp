// The heap meter as the release build has it: this executable is compiled and
// linked without any sanitizer, with util/heap_meter.cpp compiled into it, so
// that the program's own malloc family counts the blocks. Its only argument is
// an Ogg Opus file, whose decoder opusfile makes through malloc.

#include "util/heap_meter.hpp"

#include <gtest/gtest.h>
#include <opus.h>
#include <opusfile.h>

#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace corvane {
namespace {

const char* opus_file = nullptr;

// Keeps the compiler from dropping a block it could prove unused.
void keep(void* block) { asm volatile("" : : "g"(block) : "memory"); }

// A multiple of every alignment asked below, as aligned_alloc wants.
constexpr std::size_t block_bytes = 25 * 4096;

struct made_block {
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> release = [](void* block) { std::free(block); };
};

// Each way of making a block, the allocator's names and those glibc and
// libstdc++ call inside: the meter gains what glibc gives the block, at least
// the size asked, and freeing it puts the count back where it was.
TEST(HeapMeterPlain, EveryWayOfMakingABlockIsCountedAndItsFreeingUncounts)
{
    const made_block table[] = {
        {"malloc", [] { return std::malloc(block_bytes); }},
        {"calloc", [] { return std::calloc(block_bytes / 100, 100); }},
        {"realloc of none", [] { return std::realloc(nullptr, block_bytes); }},
        {"realloc grown", [] { return std::realloc(std::malloc(16), block_bytes); }},
        {"aligned_alloc", [] { return std::aligned_alloc(64, block_bytes); }},
        {"memalign", [] { return memalign(4096, block_bytes); }},
        {"posix_memalign",
         [] {
             void* block = nullptr;
             return posix_memalign(&block, 256, block_bytes) == 0 ? block : nullptr;
         }},
        {"valloc", [] { return valloc(block_bytes); }},
        {"pvalloc", [] { return pvalloc(block_bytes); }},
        {"strdup (glibc's own call)",
         [] {
             const std::string text(block_bytes - 1, 'x');
             return static_cast<void*>(strdup(text.c_str()));
         }},
        {"reallocarray (glibc's own call)", [] { return reallocarray(nullptr, block_bytes / 100, 100); }},
        {"operator new", [] { return ::operator new(block_bytes); }, [](void* block) { ::operator delete(block); }},
        {"aligned operator new", [] { return ::operator new (block_bytes, std::align_val_t{4096}); },
         [](void* block) { ::operator delete (block, std::align_val_t{4096}); }},
    };
    for (const made_block& way : table) {
        SCOPED_TRACE(way.name);
        const std::int64_t before = thread_heap_bytes();
        const heap_meter meter;
        void* block = way.make();
        keep(block);
        const std::size_t gained = meter.gained();
        ASSERT_NE(block, nullptr);
        // Every allocator call in this thread between the two points is
        // this block's, so the gain is its usable size exactly.
        EXPECT_GE(gained, block_bytes);
        EXPECT_EQ(gained, malloc_usable_size(block));
        way.release(block);
        EXPECT_EQ(thread_heap_bytes(), before);
    }
}

// A block grown and shrunk by realloc counts at each size, and one reallocated
// to nothing is freed; a failed realloc leaves the count as it was.
TEST(HeapMeterPlain, ReallocCountsEachSizeItGives)
{
    const std::int64_t before = thread_heap_bytes();
    void* block = std::malloc(1000);
    keep(block);
    EXPECT_EQ(thread_heap_bytes() - before, std::int64_t(malloc_usable_size(block)));
    block = std::realloc(block, 4 * block_bytes);
    keep(block);
    EXPECT_EQ(thread_heap_bytes() - before, std::int64_t(malloc_usable_size(block)));
    EXPECT_GE(thread_heap_bytes() - before, std::int64_t(4 * block_bytes));
    block = std::realloc(block, 100);
    keep(block);
    EXPECT_EQ(thread_heap_bytes() - before, std::int64_t(malloc_usable_size(block)));
    const std::int64_t held = thread_heap_bytes();
    // Past what any heap gives: fails, and the block stays as it was.
    volatile std::size_t too_large = std::size_t(-1) / 2;
    if (void* grown = std::realloc(block, too_large)) {
        std::free(grown);
        FAIL() << "a block of " << too_large << " bytes was given";
    } else {
        EXPECT_EQ(thread_heap_bytes(), held);
        EXPECT_EQ(std::realloc(block, 0), nullptr);
        EXPECT_EQ(thread_heap_bytes(), before);
    }
}

// Another thread's blocks, made, grown and freed while this thread measures,
// do not move this thread's count; its own meter sees them. A block it leaves
// behind and this thread frees takes this thread's count below where it began.
TEST(HeapMeterPlain, AnotherThreadsBlocksDoNotMoveThisThreadsCount)
{
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    bool done = false;
    void* left = nullptr;
    std::size_t seen_there = 0;
    std::thread other([&] {
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return go; });
        }
        const heap_meter meter;
        void* a = std::malloc(block_bytes);
        void* b = std::calloc(10, block_bytes);
        a = std::realloc(a, 3 * block_bytes);
        keep(a);
        keep(b);
        std::free(b);
        left = a;
        seen_there = meter.gained();
        {
            const std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        changed.notify_one();
    });
    // Measured once the thread exists: making it is this thread's work.
    const std::int64_t before = thread_heap_bytes();
    {
        const std::lock_guard<std::mutex> held(lock);
        go = true;
    }
    changed.notify_one();
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return done; });
    }
    EXPECT_EQ(thread_heap_bytes(), before);
    EXPECT_EQ(seen_there, malloc_usable_size(left));
    EXPECT_GE(seen_there, 3 * block_bytes);
    const std::size_t left_bytes = malloc_usable_size(left);
    std::free(left);
    EXPECT_EQ(thread_heap_bytes(), before - std::int64_t(left_bytes));
    other.join();
}

// An Opus decoder made through opusfile (which allocates with malloc) is
// measured at no less than libopus says one stereo decoder takes, and its
// freeing gives the bytes back.
TEST(HeapMeterPlain, AnOpusDecoderMadeThroughOpusfileIsMeasured)
{
    ASSERT_NE(opus_file, nullptr) << "the Opus file is the executable's argument";
    std::ifstream in(opus_file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty()) << opus_file;
    const std::int64_t before = thread_heap_bytes();
    const heap_meter meter;
    int error = 0;
    OggOpusFile* decoder = op_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &error);
    ASSERT_NE(decoder, nullptr) << error;
    // Its decoder is made for the first values read.
    opus_int16 first[2 * 960];
    EXPECT_GT(op_read_stereo(decoder, first, 2 * 960), 0);
    const std::size_t gained = meter.gained();
    EXPECT_GE(gained, std::size_t(opus_decoder_get_size(2)));
    op_free(decoder);
    EXPECT_EQ(thread_heap_bytes(), before);
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        corvane::opus_file = argv[1];
    return RUN_ALL_TESTS();
}
