#pragma once
// Freeing the script lists that only hold each other. A list that holds a list
// is tracked by the process's cycle collector (list_object.hpp), which collects
// now and then as such lists are made. That alone could leave the memory
// account full of lists no script reaches (large ones, made slowly), so the
// game also collects when a game ends and, once a tick, while the account is
// more than half full. Main thread only.

namespace corvane::quorvin {

// A full collection now; true when some list was freed. Nothing happens
// without a collector (the game's start-up makes one; most tests do not).
bool collect_script_cycles();

// Once a tick: a full collection while the memory account is more than half
// full. When one leaves it so, what is left is held, and the next waits twice
// as long as the last (at most reclaim_wait_limit ticks): held memory costs a
// collection now and then, never one each tick.
void reclaim_script_memory();
inline constexpr int reclaim_wait_limit = 4096;

// Forgets the waiting (tests).
void reset_script_reclaiming();

} // namespace corvane::quorvin
