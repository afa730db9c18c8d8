#pragma once
// What building a thing keeps, measured: the bytes the heap gained for the
// thread that builds it, which no other thread's allocations or frees move
// (the audio thread's, a savegame writer's). Used for what the engine keeps
// of the game's data whose size no structure tells beforehand (a compiled
// description, a level, a tracker module's player), so that it is counted at
// what it costs, and a player that takes more than its headers told is found
// whatever else the program does meanwhile.
//
// What is counted: the blocks of C++'s global operator new and delete, all
// of their forms, whichever library asks (the game's own structures, a
// tracker module's player in libopenmpt). Outside sanitizer builds this file
// replaces that operator family, as C++ allows a program to: each block is
// made by malloc (posix_memalign when aligned past malloc's) and counted at
// malloc_usable_size. malloc, free and the rest of the C allocator are not
// defined here: they stay the C library's, or those of an allocator the user
// preloads (a leak tracer, a hardened allocator), which sees every block
// made, the C++ ones included, and must answer malloc_usable_size for its
// own, as glibc's replacements do. Blocks made through malloc directly (the
// Opus decoders of opusfile and libopus) are not counted: such a thing is
// counted by its own size (audio/opus_memory.hpp). Nor is what a library
// maps for itself (mmap).
//
// In builds with a sanitizer, whose allocator owns the heap, its hooks count
// every block instead, malloc's and new's alike (but ThreadSanitizer's, in
// clang 14, skip the C calls for aligned blocks and reallocarray, whose
// blocks then count only as they are freed).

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
