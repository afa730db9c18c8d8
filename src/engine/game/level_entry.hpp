#pragma once
// Moving the world under the player: entering a level (the old one's entities
// deactivated, the new one activated, the player kept at the same place on the
// screen) and the camera, which follows the player with a dead zone, stays on
// the map and runs the map codes of cells that come near the view. Main thread
// only.

#include "engine/game/game_state.hpp"

#include <functional>
#include <string>

namespace corvane::quorvin::game {

// The tiles under the screen widened by mx pixels left and right and my above
// and below, clamped to the current level's map.
tile_rect tile_rect_around_view(int mx, int my);
// Replaces the current level by the named one and places the player at the
// entry. The level is read whole first, the whole game held while its files
// are read over frames (ui/read_over_ticks.hpp); then the change is made in
// one go, its entry event and map codes with it, and the room left is erased.
// What the room left keeps in use counts as free until then
// (util/data_budget.hpp, world_left). A level that cannot be had (a name
// without "/", an area file missing or whose text cannot be decoded, a room
// the area lacks, or files past the data's memory hard bound by themselves) is
// logged with the reason and ends the game (end_without_level) instead of
// throwing. A level without a place for the entry (Level::has_spawn) is not
// entered while a heroine is in the world: nothing changes, and it is logged
// once for each level and entry of a game ("Level activation error: no player
// spawn (level 'NAME', entry N): the heroine stays where she is").
// `before_change` runs once the change is sure to happen (the game's
// auto-save), before the old level is left or the game ends. A close while
// the level is read waits for the change: the reading goes on, the change is
// made, and the next event pump takes the close (ui/read_over_ticks.hpp):
// a box or film of the entry as a close in the entry, else the tick after.
void enter_level(const std::string& name, int entry, const std::function<void()>& before_change = {});
// Ends the game for a level that cannot be had: the pending level change is
// dropped, `before_change` runs, the game is written as it stands (without
// the change), "No level 'NAME' to enter: the game ends" is logged and the
// world is cleared.
void end_without_level(const std::string& name, const std::function<void()>& before_change = {});
// Ends the game for data it cannot have in the middle of an event: a read
// the game's state needs past the data's memory hard bound, `why` telling it
// (util/data_budget.hpp, which calls it: set_memory_end). The world is half
// through the event and is never saved as it stands: what was taken is
// written (write_what_was_taken), "WHY: the game ends" is logged and the
// world is cleared, as end_game clears it, so that nothing of the event is
// done twice; the read is refused after it. Nothing ends without a game in
// progress or while a frame is drawn.
void end_past_the_datas_memory(const std::string& why);
// Keeps the camera on the player and runs the map codes that came into reach;
// one that ends the game (end_game) is the last.
void fix_view();

} // namespace corvane::quorvin::game
