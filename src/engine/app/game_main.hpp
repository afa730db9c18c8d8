#pragma once
// The game's main function: reads the command line, starts SDL, mounts the game
// data, binds the input, opens the window and the audio, runs the chosen mode
// and shuts everything down again in reverse order, each step with its log
// line. Runs inside the start-up wrapper (runtime/startup.hpp).

#include <string>

namespace corvane::quorvin {

// The exit status: 0 after a normal end or a quit request (the window closed),
// 1 when the run ended because of an error, which is logged.
int game_main();

// The program's folder as SDL reports it, ending in "/"; empty when SDL cannot
// tell. The game data archives are looked for under it.
std::string base_folder();

// Fills the seams the lower layers leave to the shell: Alt+Return switches
// between window and full screen, the interface draws its frames and cursors
// with the game's tilesets, and the game reaches the options menu, the help
// screen and the highest chapter reached through its shell hooks.
void install_shell_hooks();

// Plays the four title songs in turn for 32 rounds, the last 15 of them a
// second each with the events pumped in between (the audio driver under load).
// Each round is a tick of the data's reading: each song is read and started
// when asked.
void music_stress_test();

} // namespace corvane::quorvin
