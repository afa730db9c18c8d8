#pragma once
// The title menu's two game rows: "Play game" (continue a saved game, or a new
// game named, given a difficulty and a starting chapter, set up by "game.txt"
// and entered) and "Delete saved game". Main thread only.

namespace corvane::quorvin::game {

void play_game_menu();
void delete_saved_game_menu();
// Forgets the compiled "game.txt" (tests).
void reset_game_script();

} // namespace corvane::quorvin::game
