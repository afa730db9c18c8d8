#pragma once
// Small facts about the game that several screens read: the version text from
// the game data, the window title made from it, and the highest chapter the
// player has reached. Main thread only.

#include <string>

namespace corvane::quorvin {

// The text of "version.txt" from the game data without one trailing newline,
// invalid UTF-8 shown as U+FFFD (with a warning); read on the first call that
// finds it non-empty, then kept. A read error (corvane::file_not_found when the
// file is missing) passes to the caller.
const std::string& version_string();
// "Tessarin Vale v" + the version text, made on the first call and kept.
const std::string& window_title();
// "general" "max_chapter" as a whole number clamped to 0..8; 0 when it is
// missing or not a number.
int max_chapter();
// Forgets the version text and the title (tests).
void reset_game_data();

} // namespace corvane::quorvin
