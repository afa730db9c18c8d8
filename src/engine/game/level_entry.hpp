#pragma once
// Moving the world under the player: entering a level (the old one's entities
// deactivated, the new one activated, the player kept at the same place on the
// screen) and the camera, which follows the player with a dead zone, stays on
// the map and runs the map codes of cells that come near the view. Main thread
// only.

#include "engine/game/game_state.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace corvane::quorvin::game {

// The tiles under the screen widened by mx pixels left and right and my above
// and below, clamped to the current level's map.
tile_rect tile_rect_around_view(int mx, int my);
// Replaces the current level by the named one and places the player at the
// entry. A level that cannot be had (a name without "/", an area file missing
// or whose text cannot be decoded, a room the area lacks, or files that what
// is in use leaves no memory for) is logged with the reason and ends the game
// (end_without_level) instead of throwing. A level without a place for the
// entry (Level::has_spawn) is not entered while a heroine is in the world:
// nothing changes, and it is logged once for each level and entry of a game
// ("Level activation error: no player spawn (level 'NAME', entry N): the
// heroine stays where she is"). `before_change` runs once the change is sure
// to happen (the game's auto-save), before the old level is left or the game
// ends. `left_bytes`, what the world being left held in use as the change
// began, counts as free in the data's memory for the level entered and what
// its entry makes (util/data_budget.hpp). A level whose reading passes what
// one tick may read (util/data_budget.hpp) throws corvane::data_waits before
// anything changes, `before_change` not run: the change is to be made at a
// later tick, what was read cached; so does a level read in this tick past
// half of it, so that its entry's own reads are made in a tick of their own.
void enter_level(const std::string& name, int entry, const std::function<void()>& before_change = {},
                 std::size_t left_bytes = 0);
// Ends the game for a level that cannot be had: `before_change` runs, the
// game is written as it stands, "No level 'NAME' to enter: the game ends" is
// logged and the world is cleared.
void end_without_level(const std::string& name, const std::function<void()>& before_change = {});
// Keeps the camera on the player and runs the map codes that came into reach;
// one that ends the game (end_game) is the last.
void fix_view();

} // namespace corvane::quorvin::game
