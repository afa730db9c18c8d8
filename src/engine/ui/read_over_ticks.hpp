#pragma once
// Reading a level whole with the whole game held (a door's level, a film's
// level, a savegame's world, a new game's first room, "Try again"): the reads
// are made within a level_reading scope (util/data_budget.hpp), each frame as
// much as the hang guard lets, what was read held until the scope ends; a
// read that passes the guard waits for the next frame, which is drawn from
// the screen the player already sees, nothing of it updated. A close waits
// for the change the game is held for, so that what the world held has
// begun (a door's script run) is never saved without it. Main thread only.

#include <functional>

namespace corvane::quorvin {

// Runs `read`, which may be run again, until none of its reads waits for a
// later frame (corvane::data_waits for the hang guard): each time one does, a
// tick passes in front of the player (the interaction below drawn, nothing
// of it updated, events pumped) and `read` runs again, what it read before
// held. Every frame reads one file at least, so the wait ends. Once read, a
// frame whose reads cost more than a tick's budget (or a fifth of its guard,
// were that less) passes one frame more, so that the change that follows,
// its entry event and map codes, begins a frame with at least four fifths of
// its guard: nothing only seen or heard is read in it (shown_reads_wait,
// util/data_budget.hpp); a level of the sample game (its reads charged at
// most 28 ms) is changed to in the frame that asked. A close (a quit request)
// while the game is held is taken once the change is made: the reading goes
// on (its frames shown only, nothing pumped any more) and the quit is held
// for the next event pump (input/actions.hpp, hold_quit_for_next_pump) on
// every way out, which comes after the change; a box or film of the entry
// meets it as a close in the entry. A wait for the data's memory, which no
// frame ends (the level cannot be had), passes on to the caller, as any other
// error of `read` does. What the world being left keeps counts as free
// through the caller's world_left (util/data_budget.hpp).
void read_over_ticks(const std::function<void()>& read);

} // namespace corvane::quorvin
