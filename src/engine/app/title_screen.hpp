#pragma once
// The title screen, what the player sees between games: the cave map
// "drow_cavern1" scrolling slowly behind the title picture, the version line at
// the bottom, the title music, and the main menu as soon as any game key is
// held. From the menu the player starts or deletes games, opens the game's web
// page, changes the settings, reads the instructions, watches the cutscenes of
// the chapters reached, or quits. F1 shows the help screen. Main thread only.

#include <functional>
#include <string>

namespace corvane::quorvin {

// The game's web page, opened by "Visit Website".
inline constexpr const char* game_web_page = "https://tessarinvale.example/";

// Plays the cutscene "intro", then runs the title screen (run_title_screen).
void run_intro();
// Loads the savegame of that file name (in the current user folder) and plays
// it, then runs the title screen without the intro; a savegame that cannot be
// loaded is shown to the player, and run_intro follows.
void run_savegame(const std::string& file_name);
// Runs the title screen until "Quit", then stops the music and pauses 100 ms
// (runner_delay) before returning. "Visit Website" and a closed window leave
// through quit_exception; errors of the menu's actions pass through.
void run_title_screen();

// Asks the desktop to show the web address in a browser (SDL_OpenURL, or the
// hook). A failure is logged and otherwise ignored.
void open_url(const std::string& url);

// What the title screen does outside the program, replaced by tests.
struct title_screen_hooks {
    // Opens a web address; unset: SDL_OpenURL.
    std::function<void(const std::string&)> open_url;
};
void set_title_screen_hooks(title_screen_hooks hooks);
void reset_title_screen_hooks();

} // namespace corvane::quorvin
