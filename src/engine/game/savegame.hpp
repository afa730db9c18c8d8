#pragma once
// Savegames: one file per game in the current user folder, named after the game
// ("Tom's Quest - 2" is "Tom-0s_Quest_--_2.tessarinvale_savegame"), holding a
// 32-bit little-endian byte count and the savegame stream (header "savegame",
// the game-state record, the last snapshot as a string). The same record makes
// the in-memory snapshot that "Try again" returns to. A write never leaves a
// broken file: the previous savegame stays in ".bak". Main thread only.

#include "engine/script/limits.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::quorvin {

class serializer;
class deserializer;

namespace game {

inline constexpr const char* savegame_extension = ".tessarinvale_savegame";
// The most bytes that one game-state record holds: its objects, each written
// in fewer bytes than the scripts' memory account holds for it (its class's
// size with what it keeps, names and texts included), and the account's
// texts kept for scripts, at most record_script_memory; what the game keeps
// beside them at its bounds (game_bounds.hpp: the game flags, the level
// flags' numbers, the minimaps, the triggered cells, the title) in less than
// 8 MiB; and the names of the levels holding flags, each with its counts.
inline constexpr std::uint64_t max_record_bytes = record_script_memory.most + (std::uint64_t{8} << 20) +
                                                  std::uint64_t{max_flagged_levels} * (max_kept_name_bytes + 16);
// The largest savegame file read or written (the byte count included): the
// game and its last save point, two records. A game saves a few kilobytes to a
// few hundred; whatever the limits let scripts make still saves and loads.
inline constexpr std::uint64_t max_savegame_file_size = 2 * max_record_bytes;

// File names
std::string savegame_file_name(const std::string& game_name);
// The game name of a file name; std::runtime_error "Illegal savegame file name".
std::string game_name_from_file(const std::string& file_name);
// 1..32 bytes: a letter or digit, then letters, digits, spaces, apostrophes, "-" and ".".
bool is_valid_game_name(const std::string& name);
// The characters the name window accepts.
bool is_game_name_char(char32_t c);

// The record
// Whether the record carries the game's level change (pending_level_name,
// pending_entry): the change asked for or under way, whose save was made
// before it (the save at a level change; a close in a box that a door's
// script shows after asking for it). A change to a name that names no level
// is not carried: made, it ends the game as it stands at the door, the game
// without it. Its entry is any number a script gives (level_entry): one its
// level has no place for leaves her where she is, once loaded as in play.
bool carries_level_change();
// Writes the game-state record. One that carries a level change is of
// version 22 (first_pending_change_version) and ends with it, the level's
// name and the entry; to a stream of an earlier version it raises
// serializer::later_version_needed before writing anything (write_stream
// writes it again as 22). Every other game is written as before.
void serialize_state(serializer& out);
// Replaces the current game by the record read. The record is read whole
// before anything changes: a record that fails leaves the game as it was.
// Every listed entity must be an entity, the player a Player, the overland
// token or none, and the level a level of the game (deserializer::error
// otherwise). A player that is not among the listed entities joins them
// (both lists, in z-order), alive. The level change a record carries
// becomes the game's pending change, made at the next tick before anything
// else of the world runs (game::update), its entry event run again; its name
// must be a level's ("illegal pending level name") and its entry a 32-bit
// number ("level entry out of range"), and whether the data still has the
// level is the change's to find, as a door's is.
void deserialize_state(deserializer& in);

// Files
// Writes the stream to the file of game::state().game_name; false (logged) when
// it could not be written, the old file then untouched. The bytes go to
// "FILE.new" first, made durable; the current file gets a second name
// "FILE.bak.new"; "FILE.new" is renamed over the file and "FILE.bak.new" over
// "FILE.bak". At every moment the file is the old or the new savegame. A
// backup that cannot be made (a folder in the way of either name) is logged,
// and the new savegame stays without it: true. A save that fails the same way
// again is not logged again, only counted as a repeated line (until
// forget_save_errors; the first 64 ways of failing are told, the rest
// counted, core/told_once.hpp).
bool write_savegame_file(const std::string& bytes);
// The same with the stream given in pieces, written one after another.
bool write_savegame_stream(std::span<const std::string_view> stream);
// What a save came to.
enum class save_result {
    saved,
    // Nothing to save: no game running or saving blocked (logged as an error),
    // or a game without a name (a warning).
    not_saved,
    // The game is not saved (logged): a dead player without a snapshot, a
    // record that cannot be written, or a file that cannot be. The player is
    // to be told (show_save_failed).
    failed,
};
// Saves the game (a dead player's, life 0, last snapshot instead).
save_result auto_save();
// A save point: the snapshot (snapshot_game), then the savegame that holds it
// (write_save_point).
save_result take_snapshot();
// Takes the snapshot of the game as it stands, the save point that "Try again"
// returns to, without writing the savegame: the file lacks it
// (save_point_unwritten) until a save writes it. A game that cannot be
// written is failed (logged once), the last snapshot kept.
save_result snapshot_game();
// Writes the savegame that holds the snapshot as the game and as its save
// point, as a save made at once after it would have; the game is not written
// again.
save_result write_save_point();
// Takes the savegame of the game as it stands, with the last snapshot, in
// memory (game_state::held_game) instead of writing it: the save of a level
// change that the spacing of saves holds back, which carries the change. A
// dead heroine's game is not
// taken (her save point is what a save writes). A game that cannot be
// written is failed (logged once), nothing held.
save_result hold_game();
// Writes what the game has taken and the file lacks, at an end that comes in
// the middle of a level's entry or with an error: the game held at a level
// change, else the save point taken (write_save_point), else nothing (the
// file has the last of them). The save of a change, held or written, carries
// the change: loaded, the game enters the level again, never a world half
// entered nor the room left with the door's script run and the change lost.
save_result write_what_was_taken();
// Writes what the file lacks at an end that finds the world whole (a door to
// a level that cannot be had, refused before anything of the change was
// done): the game as it stands, with the last save point, when a save the
// spacing held back left the file behind it (game_state::game_unwritten),
// whatever was taken at a change before; else, or when the game cannot be
// written now, write_what_was_taken.
save_result write_game_at_its_end();
// What the savegame file keeps of the running game, as its last save left
// it (game_state::file_keeps), in words for the log: "the last save point",
// "the game as it stood at the level change", ...
const char* file_keeps_text();
// The bytes that the last of these saves wrote or tried to write (as much of
// its stream as was made when it failed): what spaces the tick's next one.
std::int64_t bytes_of_last_save();
// Tells the player that the game could not be saved: save_failed_message over
// the game for a few seconds (a notice in the overlay text's place, which a
// save made meanwhile does not store).
void show_save_failed();
// Save errors are logged again (tests; game::reset).
void forget_save_errors();
// Drops the snapshot and gives back the memory that saves keep for the next
// (the end of a game).
void release_save_memory();
// Back to the last snapshot ("Try again"). Without a snapshot it only logs; a
// snapshot that cannot be restored is logged and ends the game (clear_world).
// The reads it makes are ones the player waits for (util/data_budget.hpp):
// charged, never put off.
void restore_snapshot();
// Loads the named game. A file that cannot be opened, read or decoded (its
// snapshot included), that is no regular file (a FIFO, a device, a folder;
// links are followed) or that is larger than max_savegame_file_size throws
// std::runtime_error and leaves no game in progress (clear_world); the game's
// name changes only when the load succeeds. The open never waits.
void read_savegame(const std::string& game_name);
// read_savegame of the file's game name; a file that the game would not name
// so (savegame_file_name of its game name) is "Illegal savegame file name".
void load_game(const std::string& file_name);
// The same as read_savegame and load_game, but a game that cannot be loaded
// is shown to the player (load_failed_message); true when a game was loaded.
bool try_read_savegame(const std::string& game_name);
bool try_load_game(const std::string& file_name);
// "Unable to load the saved game 'NAME'." (the message box's text).
std::string load_failed_message(const std::string& name);
// What the player is told when the game could not be saved.
inline constexpr const char* save_failed_message = "The game could not be saved.";
// Loads the content of a savegame file (a 32-bit little-endian byte count,
// then the savegame stream); the game changes only when all of it, the
// snapshot included, could be decoded, and a notice shown (show_notice) of
// the game before ends with it. Errors: std::runtime_error "Error
// reading savegame file" for a count that does not fit, deserializer::error
// and the errors of the entity kinds, the items and the levels. The reads it
// makes are ones the player waits for (util/data_budget.hpp): charged, never
// put off.
void read_savegame_content(const std::string& content);
// The games of the current user folder, in listing order: the per-user data
// folder, or the folder of a savegame named on the command line (whose games
// are then the ones read and written). A file is listed only when it is named
// as the game names its game's file, so that what is listed loads and deletes.
std::vector<std::string> list_savegames();
bool any_savegame_exists();
// Removes the file of the game; its ".bak" stays.
void delete_savegame(const std::string& game_name);

} // namespace game
} // namespace corvane::quorvin
