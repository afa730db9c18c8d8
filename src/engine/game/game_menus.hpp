#pragma once
// The title menu's two game rows: "Play game" (continue a saved game, or a new
// game named, given a difficulty and a starting chapter, set up by the
// "new_game" event of "game.txt" and entered) and "Delete saved game". A new
// game that enters no level, or whose "game.txt" cannot be read, ends at once. "game.txt" is compiled on the
// first new game of the run and kept; its parse errors are logged and the
// faulty definition skipped. Main thread only.

#include "engine/ui/text_field.hpp"
#include "engine/ui/window.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace corvane::quorvin {

class font;

// The name window of a new game: "Please name your game:" over a text field of
// up to 32 characters that takes only the characters of game names and accepts
// only a valid name. The text is the game's name at every tick. Accepting the
// name of a game that exists asks "Replace old game" / "Cancel"; "Cancel"
// returns to the text. 528 × 36 pixels.
class GetSaveNameInteraction : public WindowInteraction {
public:
    GetSaveNameInteraction();
    void draw(std::int32_t x, std::int32_t y) override;
    // 1 accepted, -1 cancelled, 0 still editing.
    std::int32_t update() override;
    void on_input(std::uint32_t character, std::int32_t key) override;

    static constexpr std::int32_t width = 528;
    static constexpr std::int32_t height = 36;

private:
    text_field field_;
    std::int32_t finished_ = 0;
    std::shared_ptr<font> font_;
};

namespace game {

void play_game_menu();
void delete_saved_game_menu();
// A new game of that difficulty (0..2) from chapter index 0..6, once named:
// fresh flags, inventory and frame, the "new_game" event of "game.txt", full
// life and mana, and the first level entered with the first save point. No
// level requested: no game (game over), and the reason logged
// (new_game_without_event_message, new_game_without_level_message); the
// title stays. "game.txt" is compiled at the first call and kept, read as
// the first level is: whole in front of the title, the game held while its
// read passes a frame's hang guard (engine/ui/read_over_ticks.hpp), so that
// no wait ends the new game; a file that cannot be read or decoded raises its
// error before anything changes, and is not read again (see
// new_game_without_script_message).
void start_new_game(int difficulty, int chapter);
// A new game from the menus whose "game.txt" cannot be read (missing, not
// decodable, past its bounds, or past the data's memory hard bound by itself)
// ends at once as one that enters no level does: no game (game over), no
// box, and the reason logged at each such new game, "Unable to start a new
// game: 'game.txt' cannot be read: FAULT"; the title stays. The file is not
// read again in the run (but for the memory's hard bound: a wait).
inline constexpr const char* new_game_without_script_message = "Unable to start a new game: 'game.txt' cannot be read";
// What is logged when "game.txt" has no "new_game" event (an empty file
// among them), and when its event asked for no first level.
inline constexpr const char* new_game_without_event_message =
    "Unable to start a new game: 'game.txt' has no new_game event.";
inline constexpr const char* new_game_without_level_message =
    "Unable to start a new game: its new_game event entered no level.";
// Compiles "game.txt" unless it is compiled, its failure raised (tests); a
// read that waits raises corvane::data_waits and is made at the next call.
void load_game_script();
// Forgets the compiled "game.txt" and its failure (tests).
void reset_game_script();

} // namespace game
} // namespace corvane::quorvin
