#pragma once
// Freeing the script objects that only hold each other: lists, and entities a
// script keeps out of the world in a cycle (a monster's aux value). A list or
// entity that holds an object that can hold others is tracked by the
// process's cycle collector (list_object.hpp, object.hpp), which collects now
// and then as such objects are made. That alone could leave the memory
// account full of objects no script reaches (large ones, made slowly), so the
// game also collects when a game ends and, once a tick, while the account is
// more than half full. These are routine collections: the collector counts
// them in a summary line now and then instead of a line each
// (serialization/garbage_collector.hpp). Main thread only.

#include <cstdint>

namespace corvane::quorvin {

// A full collection now; true when some object was freed. Nothing happens
// without a collector (the game's start-up makes one; most tests do not).
bool collect_script_cycles();

// Once a tick: a full collection while the memory account is more than half
// full, unless the last one is still being waited out. A collection that
// leaves the account more than half full without freeing much (what is left
// is held) makes the next wait twice as long as the last, up to
// reclaim_wait_limit ticks: held memory costs a collection now and then, never
// one each tick, however often the account dips under half and rises again
// meanwhile. The waiting starts over only when a collection frees much
// (reclaim_enough_bytes) or leaves the account at most half full.
void reclaim_script_memory();
inline constexpr int reclaim_wait_limit = 4096;
// What a collection must free for the next one not to wait (an eighth of the account).
inline constexpr std::int64_t reclaim_enough_bytes = std::int64_t{8} << 20;

// Forgets the waiting (tests).
void reset_script_reclaiming();

} // namespace corvane::quorvin
