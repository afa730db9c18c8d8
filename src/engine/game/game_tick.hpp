#pragma once
// The running game as an interaction: every 20 ms tick advances the whole world
// in a fixed order of steps (overlay and help countdowns, door timers, entity
// updates in the active area, speech bubbles, pending level changes, erasing the
// dead, camera, music, save points, the inventory and pause menus, the game's
// own keys, the death menu); every frame draws it. Each step logs its failure at
// error level and rethrows, except the door timers, which log and go on; a quit
// request passes every step unlogged. Whatever ends the game in a step (a
// script's end_game wherever it runs: an update, a bubble's answer, a level's
// entry, a map code, an item used from the inventory or by its key; "Save
// and quit"; the death menu's "Quit") ends the tick with that step: nothing
// of the ended game runs after it. A level change whose level's files cannot
// be read in this tick (util/data_budget.hpp) stays pending, nothing of it
// done, and is made at a later tick. A game saved at a level change (loaded,
// or a save point "Try again" returns to) makes the change at its first
// tick, before anything else of its world runs. Main thread only.

#include "engine/game/savegame.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/menu.hpp"

#include <cstdint>
#include <string>

namespace corvane::quorvin {

class GameInteraction : public Interaction {
public:
    // game::draw with a draw context for the fraction ("Exception in game::draw...").
    void draw(std::int32_t tick_fraction) override;
    // game::update; 1 when there is no player or the game is over, else 0
    // ("Exception in game::update...").
    std::int32_t update() override;
};

namespace game {

// Runs the game modally until it ends. A quit request (the window closed)
// saves first (save_at_the_close), then passes on; so does any other
// exception, which ends the game and the program, after writing what was
// taken (write_what_was_taken: the game held at a level change, or the save
// point whose file the spacing held back), never the world as the error left
// it. Stops the music after a normal end.
//
// What each end leaves in the savegame file, so that it holds the latest
// game the player was told was saved, or the game as it stood at the last
// level change whose save was taken, never a world half entered nor an older
// game than those:
// - the window closed in play (a box, a menu, a film): the game as it stands
//   (save_as_it_stands), with the change a script asked for before its box,
//   a dead heroine's save point; closed while a level's
//   read holds the game, the close is taken once the change is made, its
//   entry event included (ui/read_over_ticks.hpp): the game in the new room;
// - closed in the middle of a level's entry (its entry event's box or film,
//   a map code's box as she arrives), end_game there, an error that ends the
//   game anywhere: what was taken (write_what_was_taken), the game as it
//   stood at the change with the change, which a load makes again, its
//   entry event and greeting with it (savegame.hpp, carries_level_change),
//   and as its save point the one a script asked for before the change in
//   the door's tick (a door's script that says the game is saved), which the
//   game at the change stands in for until the tick's end takes it in the
//   room entered (game_state::save_point_at_change); a close there is
//   logged as a warning with what the file keeps (file_keeps_text);
// - a door to a level that cannot be had: the game as it stands at the
//   door, without the change (write_game_at_its_end);
// - a read the game's state needs past the data's hard bound of memory, in
//   an event (end_past_the_datas_memory): what was taken, as for an error;
// - end_game in play: the game as it stands when anything waits
//   (save_what_waits), else nothing;
// - "Save and quit", the death menu's "Quit": the save they make;
// - closed while an event holds the world for its reads, the close is taken
//   once the event is whole (ui/runner.hpp, "Holding the world"): the game
//   as it stands then; an event still held a while after the close is cut
//   off there (event_cut_by_close), and what was taken is written, never the
//   world the event left half done; the log says the event was cut off and
//   what the file keeps.
void run_game();
// The save made when the window closes: in the middle of a level's entry what
// was taken (write_what_was_taken), the entry cut off told with what the file
// keeps; else, when saving is allowed, save_as_it_stands. Nothing without a
// game in progress.
void save_at_the_close();
// The save made when the window closes in play and when the pause menu
// opens: a save point that waits (save_point_spacing) is made now, the
// heroine alive; otherwise the game is saved with the last one (auto_save).
save_result save_as_it_stands();
// What the spacing of the tick's saves holds back, saved now before the game
// ends (end_game): as save_as_it_stands does, nothing when nothing waits; in
// the middle of a level's entry, what was taken (write_what_was_taken).
void save_what_waits();
// One tick of the world.
void update();
// Updates every bubble of a copy of the list that is still listed at its turn.
void update_speech_bubbles();
// The flag viewer's label of a game flag: "NAME = VALUE".
std::string flag_label(const std::string& flag_name);
// The flag viewer's menu (F11 with up held): a row per game flag in name
// order, its label asked for at each draw. A savegame sets how many rows
// there are; a frame draws those that show.
menu flag_menu();
// The pause menu's title, "Chapter %s - %s" with the numeral of the game flag
// "chapter" (1..7: "I".."VII") and the name of "difficulty" (0..2: "Easy",
// "Normal", "Hard"); "?" for any other value.
std::string pause_menu_title();

} // namespace game
} // namespace corvane::quorvin
