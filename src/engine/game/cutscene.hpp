#pragma once
// Cutscenes: small films told by "cutscenes/NAME.txt", one command a line, played
// in the game's own world (its entities, level, view and speech bubbles) and
// skippable with the menu action. From the command line ("play NAME") a
// cutscene runs in stay mode: pausable with jump, restartable with fire, and
// paused on its last picture instead of ending. Afterwards the world is empty
// and the level that was current before is current again. Main thread only.

#include <string>

namespace corvane::quorvin {

void play_cutscene(const std::string& name, bool stay = false);

} // namespace corvane::quorvin
