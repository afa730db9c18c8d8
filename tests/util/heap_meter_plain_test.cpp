// The heap meter as the release build has it: this executable is compiled and
// linked without any sanitizer, with util/heap_meter.cpp compiled into it, so
// that its operator new and delete count the blocks, and malloc stays the C
// library's. Its only argument is the audio fixtures' folder.
//
// opusfile, libopus and libogg are linked from their static archives, their
// calls to malloc, calloc, realloc and free wrapped (ld --wrap) by the
// counters below: the blocks an Opus decoder really keeps, which the decoder's
// size told from its layout (audio/opus_memory.hpp) must bound.

#include "audio/ogg_layout.hpp"
#include "audio/opus_memory.hpp"
#include "ogg_opus_files.hpp"
#include "util/heap_meter.hpp"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <opusfile.h>

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bytes this thread's wrapped C calls took, less those it freed, at
// malloc_usable_size, as the heap meter counts its own blocks; and the most
// they came to.
thread_local std::int64_t c_heap_bytes = 0;
thread_local std::int64_t c_heap_peak = 0;

std::int64_t usable(void* block) { return block ? std::int64_t(malloc_usable_size(block)) : 0; }

void took(std::int64_t bytes)
{
    c_heap_bytes += bytes;
    c_heap_peak = std::max(c_heap_peak, c_heap_bytes);
}

} // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);

void* __wrap_malloc(std::size_t size)
{
    void* block = __real_malloc(size);
    took(usable(block));
    return block;
}
void* __wrap_calloc(std::size_t count, std::size_t size)
{
    void* block = __real_calloc(count, size);
    took(usable(block));
    return block;
}
void* __wrap_realloc(void* block, std::size_t size)
{
    const std::int64_t before = usable(block);
    void* moved = __real_realloc(block, size);
    if (moved || size == 0)
        took(usable(moved) - before);
    return moved;
}
void __wrap_free(void* block)
{
    c_heap_bytes -= usable(block);
    __real_free(block);
}
}

namespace corvane {
namespace {

std::string fixtures;

std::string fixture(const std::string& name)
{
    std::ifstream in(fixtures + "/" + name, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << fixtures << "/" << name;
    return bytes;
}

// Keeps the compiler from dropping a block it could prove unused.
void keep(void* block) { asm volatile("" : : "g"(block) : "memory"); }

// A multiple of every alignment asked below.
constexpr std::size_t block_bytes = 25 * 4096;

struct made_block {
    const char* name;
    std::function<void*()> make;
    std::function<void(void*)> release;
};

// Each form of operator new, freed by a matching delete: the meter gains what
// the allocator gives the block, at least the size asked, and its delete puts
// the count back where it was.
TEST(HeapMeterPlain, EveryFormOfOperatorNewIsCountedAndItsDeleteUncounts)
{
    constexpr std::align_val_t page{4096};
    const std::nothrow_t& quiet = std::nothrow;
    const made_block table[] = {
        {"new", [] { return ::operator new(block_bytes); }, [](void* b) { ::operator delete(b); }},
        {"new, sized delete", [] { return ::operator new(block_bytes); },
         [](void* b) { ::operator delete(b, block_bytes); }},
        {"new[]", [] { return ::operator new[](block_bytes); }, [](void* b) { ::operator delete[](b); }},
        {"new[], sized delete", [] { return ::operator new[](block_bytes); },
         [](void* b) { ::operator delete[](b, block_bytes); }},
        {"nothrow new", [&] { return ::operator new(block_bytes, quiet); },
         [&](void* b) { ::operator delete(b, quiet); }},
        {"nothrow new[]", [&] { return ::operator new[](block_bytes, quiet); },
         [&](void* b) { ::operator delete[](b, quiet); }},
        {"aligned new", [&] { return ::operator new(block_bytes, page); },
         [&](void* b) { ::operator delete(b, page); }},
        {"aligned new, sized delete", [&] { return ::operator new(block_bytes, page); },
         [&](void* b) { ::operator delete(b, block_bytes, page); }},
        {"aligned new[]", [&] { return ::operator new[](block_bytes, page); },
         [&](void* b) { ::operator delete[](b, page); }},
        {"aligned new[], sized delete", [&] { return ::operator new[](block_bytes, page); },
         [&](void* b) { ::operator delete[](b, block_bytes, page); }},
        {"aligned nothrow new", [&] { return ::operator new(block_bytes, page, quiet); },
         [&](void* b) { ::operator delete(b, page, quiet); }},
        {"aligned nothrow new[]", [&] { return ::operator new[](block_bytes, page, quiet); },
         [&](void* b) { ::operator delete[](b, page, quiet); }},
    };
    for (const made_block& way : table) {
        SCOPED_TRACE(way.name);
        const std::int64_t before = thread_heap_bytes();
        const heap_meter meter;
        void* block = way.make();
        keep(block);
        const std::size_t gained = meter.gained();
        ASSERT_NE(block, nullptr);
        // Every allocation in this thread between the two points is this
        // block's, so the gain is its usable size exactly.
        EXPECT_GE(gained, block_bytes);
        EXPECT_EQ(gained, malloc_usable_size(block));
        if (std::strstr(way.name, "aligned")) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 0u);
        }
        way.release(block);
        EXPECT_EQ(thread_heap_bytes(), before);
    }
    // A block of no bytes is still one, distinct from any other.
    const heap_meter meter;
    void* none = ::operator new(0);
    void* other = ::operator new(0);
    EXPECT_NE(none, other);
    EXPECT_GT(meter.gained(), 0u);
    ::operator delete(none);
    ::operator delete(other);
    EXPECT_EQ(meter.gained(), 0u);
}

// malloc and its family are the C library's, not counted: the meter stays
// where it was whatever they make.
TEST(HeapMeterPlain, TheCAllocatorIsLeftUncounted)
{
    const made_block table[] = {
        {"malloc", [] { return std::malloc(block_bytes); }, nullptr},
        {"calloc", [] { return std::calloc(block_bytes / 100, 100); }, nullptr},
        {"realloc", [] { return std::realloc(std::malloc(16), block_bytes); }, nullptr},
        {"aligned_alloc", [] { return std::aligned_alloc(64, block_bytes); }, nullptr},
        {"memalign", [] { return memalign(4096, block_bytes); }, nullptr},
        {"posix_memalign",
         [] {
             void* block = nullptr;
             return posix_memalign(&block, 256, block_bytes) == 0 ? block : nullptr;
         },
         nullptr},
        {"valloc", [] { return valloc(block_bytes); }, nullptr},
        {"strdup",
         [] {
             const std::string text(block_bytes - 1, 'x');
             return static_cast<void*>(strdup(text.c_str()));
         },
         nullptr},
    };
    for (const made_block& way : table) {
        SCOPED_TRACE(way.name);
        const std::int64_t before = thread_heap_bytes();
        void* block = way.make();
        keep(block);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(malloc_usable_size(block), block_bytes);
        EXPECT_EQ(thread_heap_bytes(), before);
        std::free(block);
        EXPECT_EQ(thread_heap_bytes(), before);
    }
}

// A block no heap can give: operator new asks the new-handler until it gives
// up, then throws; the nothrow forms give null. Nothing is counted.
TEST(HeapMeterPlain, ABlockThatCannotBeMadeThrowsOrIsNullAndIsNotCounted)
{
    volatile std::size_t too_large = std::size_t(-1) / 2;
    const std::int64_t before = thread_heap_bytes();
    static int asked = 0;
    asked = 0;
    // Gives up at its second call.
    std::set_new_handler([] {
        if (++asked == 2)
            std::set_new_handler(nullptr);
    });
    EXPECT_THROW(static_cast<void>(::operator new(too_large)), std::bad_alloc);
    EXPECT_EQ(asked, 2);
    EXPECT_THROW(static_cast<void>(::operator new[](too_large, std::align_val_t{64})), std::bad_alloc);
    EXPECT_EQ(::operator new(too_large, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](too_large, std::align_val_t{4096}, std::nothrow), nullptr);
    EXPECT_EQ(thread_heap_bytes(), before);
}

// Another thread's blocks, made and freed while this thread measures, do not
// move this thread's count; its own meter sees them. A block it leaves behind
// and this thread deletes takes this thread's count below where it began.
TEST(HeapMeterPlain, AnotherThreadsBlocksDoNotMoveThisThreadsCount)
{
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    bool done = false;
    std::vector<char>* left = nullptr;
    std::size_t seen_there = 0;
    std::thread other([&] {
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return go; });
        }
        const heap_meter meter;
        auto* a = new std::vector<char>(block_bytes);
        auto* b = new std::vector<char>(10 * block_bytes);
        a->resize(3 * block_bytes);
        delete b;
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
    const std::size_t left_bytes = malloc_usable_size(left->data()) + malloc_usable_size(left);
    EXPECT_EQ(seen_there, left_bytes);
    EXPECT_GE(seen_there, 3 * block_bytes);
    delete left;
    EXPECT_EQ(thread_heap_bytes(), before - std::int64_t(left_bytes));
    other.join();
}

// The bytes glibc's main arena holds in use, mapped blocks included: this
// thread's, as no other allocates meanwhile.
std::int64_t arena_bytes()
{
    const struct mallinfo2 now = mallinfo2();
    return std::int64_t(now.uordblks + now.hblkhd);
}

// A module's player, which libopenmpt builds through operator new, is
// measured whole: the meter gains what the heap gained, within the headers of
// its blocks. A player that asked malloc for any sizeable part would be short.
TEST(HeapMeterPlain, AModulesPlayerIsMeasuredWhole)
{
    const char* const modules[] = {"loop.it", "packed_2mb.it", "echo.it"};
    // libopenmpt's tables, made once for the program.
    std::ostringstream lines;
    {
        const std::string bytes = fixture("loop.it");
        const openmpt::module made_once(bytes.data(), bytes.size(), lines);
    }
    for (const char* name : modules) {
        SCOPED_TRACE(name);
        const std::string bytes = fixture(name);
        const std::int64_t arena_before = arena_bytes();
        const heap_meter meter;
        auto player = std::make_unique<openmpt::module>(bytes.data(), bytes.size(), lines);
        std::int16_t first[2];
        EXPECT_EQ(player->read_interleaved_stereo(48000, 1, first), 1u);
        const std::size_t gained = meter.gained();
        const std::int64_t held = arena_bytes() - arena_before;
        EXPECT_GE(gained, bytes.size());
        // Counted at their usable sizes, the blocks' headers (8 bytes each)
        // left out: 1% leaves room for a few thousand.
        EXPECT_LE(std::int64_t(gained), held);
        EXPECT_GE(std::int64_t(gained), held - held / 100);
        player.reset();
        EXPECT_EQ(meter.gained(), 0u);
    }
}

// An Opus decoder, which opusfile makes through malloc, is not what the meter
// counts; its size told from its layout bounds the blocks it holds, from its
// opening through its whole decoding, without being far above them: the
// fixtures, and files made here of shapes no encoder writes (whose packets
// the decoder conceals).
TEST(HeapMeterPlain, AnOpusDecodersSizeBoundsWhatItKeeps)
{
    struct file {
        std::string name;
        std::string bytes;
    };
    std::vector<file> files;
    for (const char* name :
         {"one_frame.opus", "mono_12345.opus", "tone_24000.opus", "ambient_60s.opus", "large_60s.opus",
          "pages_512k.opus", "surround_6ch.opus", "picture_tag.opus", "chained.opus"})
        files.push_back({name, fixture(name)});
    {
        // 4 MB in one packet: 62 full pages, which libogg's stream gathers.
        test::ogg_opus_writer w;
        w.link(1, {test::opus_short_packet(), test::opus_short_packet(4'000'000), test::opus_short_packet()});
        files.push_back({"a packet over 62 pages", w.bytes()});
    }
    {
        // A link that begins 30,000 streams besides its Opus stream, whose
        // serial numbers opusfile lists; then a second such link.
        test::ogg_opus_writer w;
        w.link(1, {test::opus_short_packet(), test::opus_short_packet()}, 30000);
        w.link(100000, {test::opus_short_packet()}, 30000);
        files.push_back({"links of 30,000 streams", w.bytes()});
    }
    files.push_back({"20,000 chained links", test::chained_opus(20000)});
    for (const file& f : files) {
        SCOPED_TRACE(f.name);
        const std::string& bytes = f.bytes;
        std::vector<opus_int16> values(2 * 5760);
        const audio::ogg_layout layout = audio::walk_ogg_pages(bytes);
        const std::int64_t before = c_heap_bytes;
        c_heap_peak = c_heap_bytes;
        const heap_meter meter;
        int error = 0;
        OggOpusFile* decoder =
            op_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &error);
        ASSERT_NE(decoder, nullptr) << error;
        const std::size_t told = audio::opus_decoder_bytes(*decoder, layout);
        for (int read = 1; read > 0;) {
            read = op_read_stereo(decoder, values.data(), int(values.size()));
            ASSERT_GE(read, 0);
        }
        const std::int64_t most = c_heap_peak - before;
        EXPECT_EQ(meter.gained(), 0u);
        // Every link is known once it is open (the stream is seekable): the
        // size told then stands.
        EXPECT_EQ(audio::opus_decoder_bytes(*decoder, layout), told);
        EXPECT_GE(told, std::size_t(most));
        EXPECT_LE(told, 2 * std::size_t(most) + (std::size_t{256} << 10)) << "held " << most;
        op_free(decoder);
        EXPECT_EQ(c_heap_bytes, before);
    }
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        corvane::fixtures = argv[1];
    return RUN_ALL_TESTS();
}
