#pragma once
// Reading what the player waits for over ticks (a savegame's world, a new
// game's first room, "Try again"): what one tick reads never passes the hang
// line (util/data_budget.hpp), so a read larger than that goes on at the
// ticks after, in front of the screen the player already sees. Main thread
// only.

#include <functional>

namespace corvane::quorvin {

// The ticks a read may go on for: a room at every bound of the data reads in
// a few, so that a read that goes on longer can never end (what it read
// meanwhile let go again for want of memory).
inline constexpr int most_reading_ticks = 250;

// Runs `read`, which may be run again, until no read of it waits for a later
// tick (corvane::data_waits for the hang line or the tick's budget): each
// time one does, a tick passes in front of the player (the interaction below
// drawn, events pumped, a close honoured) and `read` runs again, what it read
// before still cached. A wait for the data's memory, which no tick ends, or
// one after most_reading_ticks passes on to the caller.
void read_over_ticks(const std::function<void()>& read);

} // namespace corvane::quorvin
