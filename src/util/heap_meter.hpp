#pragma once
// What building a thing keeps, measured: the bytes the heap gained for the
// thread that builds it, which no other thread's allocations or frees move
// (the audio thread's, a savegame writer's). Used for what the engine keeps
// of the game's data whose size no structure tells beforehand (a compiled
// description, a level, a tracker module's player, an Opus decoder), so that
// it is counted at what it costs, and a player that takes more than its
// headers told is found whatever else the program does meanwhile.
//
// The allocator counts each thread's blocks as they are made and freed,
// malloc's and operator new's alike, whichever library asks: in builds with
// a sanitizer, whose allocator owns the heap, through its hooks (but
// ThreadSanitizer's, in clang 14, skips the C calls for aligned blocks and
// reallocarray, whose blocks then count only as they are freed); elsewhere
// through the program's own malloc family, which hands each call to glibc's
// allocator and counts what glibc gives the block (heap_meter.cpp), and
// which operator new reaches through malloc. Not counted: what a library maps
// for itself (mmap), which none of those measured does. An executable that
// never links this file keeps glibc's malloc as it is.

#include <cstddef>
#include <cstdint>

namespace corvane {

// The bytes this thread's allocations took, less those of the blocks it
// freed, since the count began: only differences mean anything (a thread
// that frees what another made goes below where it began).
std::int64_t thread_heap_bytes();

// Measures from its making, on its thread: the bytes the heap gained for it
// since, or 0 when it lost (the thread freed more than it made meanwhile).
class heap_meter {
public:
    heap_meter() : start_(thread_heap_bytes()) {}
    std::size_t gained() const
    {
        const std::int64_t now = thread_heap_bytes();
        return now > start_ ? static_cast<std::size_t>(now - start_) : 0;
    }

private:
    std::int64_t start_;
};

} // namespace corvane
