#pragma once
// Small facts about the game that several screens read: the version text from
// the game data, the window title made from it, and the highest chapter the
// player has reached. Main thread only.

#include <string>

namespace corvane::quorvin {

// The text of "version.txt" from the game data, normalised as every text file
// of the data (UTF-8 or UTF-16 with its byte-order mark) and without one
// trailing newline, invalid UTF-8 and an unpaired surrogate of UTF-16 shown
// as U+FFFD (with a warning); read on
// the first call that finds it non-empty, then kept. A read error
// (corvane::file_not_found when the file is missing) passes to the caller,
// and so does a corvane::data_error for a text past its bounds
// (game_bounds.hpp): "version.txt: version file longer than one line (N
// bytes, at most 1024)", refused before it is read, or "version.txt: version
// text longer than one line (N characters, at most 255)".
const std::string& version_string();
// "Tessarin Vale v" + the version text, made on the first call and kept.
const std::string& window_title();
// The files the game cannot start without, in the order they are checked:
// "version.txt" (the window title), the fonts "fonts/VeraSeBd.ttf" and
// "fonts/default.fnt" (every text; the name of a new game) and "items.txt"
// (the inventory). "game.txt" is not among them: the title, a saved game and
// the films need it not, and the first new game reads it (game_menus.hpp).
extern const char* const startup_files[4];
// Reads each start-up file as the game will use it (the version text, the
// fonts at the sizes drawn, the item table): one that is
// missing or cannot be read or decoded raises std::runtime_error with one
// line, "Unable to start: 'FILE' cannot be read: REASON", before anything is
// shown. Faults inside a file that it reads past (a bad item entry) are
// logged as always and do not stop the start. Their reads are ones the
// player waits for (util/data_budget.hpp): charged, never put off.
void require_startup_files();
// "general" "max_chapter" as a whole number clamped to 0..8; 0 when it is
// missing or not a number.
int max_chapter();
// Forgets the version text and the title (tests).
void reset_game_data();

} // namespace corvane::quorvin
