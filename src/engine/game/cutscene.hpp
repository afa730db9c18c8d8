#pragma once
// Cutscenes: small films told by "cutscenes/NAME.txt", one command a line, played
// in the game's own world (its entities, level, view and speech bubbles) and
// skippable with the menu action. From the command line ("play NAME") a
// cutscene runs in stay mode: pausable with jump, restartable with fire, and
// paused on its last picture instead of ending. The world of a running game is
// set aside meanwhile and given back as it was afterwards (game::world_set_aside),
// so that a film played by a game script leaves the game to play and save on;
// before a game, the world is empty before and after. Main thread only.
//
// The commands ("#" starts a comment line; numbers are decimal, colours
// hexadecimal, after which the rest of the line reads hexadecimal too; texts
// are bracketed, "[...]", and may run over several lines, with the escapes
// "\n" and "\\" (a line break each), "\]" and a backslash at the end of a line
// joining it to the next):
//   level NAME [X Y]           the backdrop, the view at (X, Y); a level that
//                              cannot be read is logged, and the film goes on without one.
//                              The level is read whole with the film held (its clock,
//                              its actors and its later lines wait, the screen showing
//                              what it showed: ui/read_over_ticks.hpp), what the film's
//                              world holds counting as free until the level shown goes for
//                              it; one past the data's memory hard bound by itself cannot
//                              be read.
//   no_level                   no backdrop (black)
//   advance [N]                let N ticks pass (1; a negative count is 0)
//   set_view X Y, set_scroll X Y
//   create ID X Y TILESET N [DX DY [Z]]    an actor; one ID may name several
//   kill ID, kill_all
//   set_velocity ID DX DY, accelerate ID DDX DDY, move ID DX DY,
//   set_hot_spot ID DX DY, set_appearance ID TILESET N
//   story_box COLOUR [TEXT] [TILESET N]    a story box with a portrait
//   speak ID|* COLOUR [TEXT], clear_speech, wait_speech
//                              (the first max_speech_bubbles actors of the ID speak)
//   set_text [TEXT], clear_text            centred text, 38 characters a line
//   play_sound NAME, play_music NAME, stop_music
// A malformed or failing command is logged and the film goes on. A play's
// faults are told as a text file's errors are (core/text_errors.hpp): the
// first 16 each on a line of their own, then "cutscenes/NAME.txt: N more
// errors not shown" when the play ends; past max_text_errors the film is
// refused. A film plays again whenever a script asks (every tick, if it
// likes), and in stay mode starts again: its faults are told at the first
// play that has any, never again in the program's life; the names it quotes
// by their first 64 bytes. A film runs at most film_lines_per_tick commands
// (game_bounds.hpp) before a wait (a tick passed, a level read with the film
// held, a story box; comments and blank lines are no commands); at the next
// it stops as a script past its step limit does: "Cutscene 'NAME' stopped:
// too many commands in one tick (...)" is told, and the film ends.

#include "engine/ui/interaction.hpp"
#include "engine/ui/ui_tiles.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::quorvin {

class entity;

// Reads the file (a missing one throws, and nothing changes: a script's
// error), blocks auto-saving, stops the music and runs the cutscene. A film
// whose file the data holds but that cannot be decoded is remembered for the
// program's life (core/data_failures.hpp) and raises its error again without
// a read; a missing one costs an index lookup. The text is what the game's
// state needs: read whatever this tick has read, it waits only past the hang
// line or for the data's memory (util/data_budget.hpp), raising
// corvane::data_waits, nothing changed nor remembered (a script's error this
// time); in stay mode (the command line's start) it is read over the ticks to
// come (ui/read_over_ticks.hpp), and a wait that never ends passes on.
// Whatever way it ends (an error, a closed window), the game's world is given
// back and auto-saving is allowed again; the game's tick plays the room's
// music again. While a frame is drawn it raises wait_while_drawing
// (runner.hpp) and changes nothing.
void play_cutscene(const std::string& name, bool stay = false);
// As play_cutscene, for a film the engine plays of its own accord (the intro,
// the title's "View"): a film the data cannot give is told once by name
// ("Cutscene 'NAME' left out: ...") and left out, and the caller goes on. It
// is read as in stay mode, in front of the screen below (the title; nothing
// before it); one whose wait never ends (the data's memory full with what is
// in use) is told once ("Cutscene 'NAME' left out this time: ...") and left
// out, not remembered.
void play_own_cutscene(const std::string& name);
// Whether play_cutscene would find the cutscene's file.
bool cutscene_exists(const std::string& name);
// Forgets the films remembered as failed and where they were told (tests).
void forget_failed_cutscenes();

// The cutscene player over a script's text (the tests and play_cutscene), with
// the film's name for its messages. Made, it sets the world aside: no level,
// view (0, 0), no entities, no bubbles; gone, it gives the world back as it was.
class CutsceneInteraction : public Interaction {
public:
    CutsceneInteraction(std::string script, bool stay, std::string name = {});
    ~CutsceneInteraction() override;
    CutsceneInteraction(const CutsceneInteraction&) = delete;
    CutsceneInteraction& operator=(const CutsceneInteraction&) = delete;

    void draw(std::int32_t tick_fraction) override;
    // 1 when the cutscene ended (the menu action, the script's end outside
    // stay mode, a skipped story box), else 0.
    std::int32_t update() override;

    // What the tests look at.
    std::int32_t wait_counter() const;
    std::int32_t frame() const;
    std::int32_t scroll_x() const;
    std::int32_t scroll_y() const;
    const std::vector<std::string>& text_lines() const;
    // Runner milliseconds up to which "Press ESC to skip" shows; 0 at first.
    std::uint32_t hint_deadline() const;
    bool waiting_for_speech() const;
    bool paused() const;
    bool ended() const;

private:
    struct player;
    std::unique_ptr<player> p_;
};

// An actor's state; none for any other entity.
struct cutscene_actor_state {
    std::int32_t id = 0;
    std::string tileset;
    std::int32_t tile = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t frame = 0;
    std::int32_t z = 16;
    std::int32_t hot_spot_x = 0;
    std::int32_t hot_spot_y = 0;
};
std::optional<cutscene_actor_state> cutscene_actor_of(const entity& e);

// What a cutscene asks of the outside world. The default runs the story box
// modally (run_story_box); tests and the fuzz target put in their own.
struct cutscene_environment {
    // True when the box ended normally, false when it was skipped.
    std::function<bool(const std::string& text, std::int32_t colour, const ui_tile* portrait)> story_box;
};
void set_cutscene_environment(cutscene_environment environment);
void reset_cutscene_environment();

} // namespace corvane::quorvin
