/*
 * Runs the screen between games as an interaction whose draw paints the scrolling map, the title
 * and the bottom line, and whose update turns input into a menu choice. Games, cutscenes and help
 * run nested inside update, so the title screen carries on when they return. A menu action only
 * prepares a game; update then sees that one is in progress, runs it and clears the world. Only
 * "Quit" yields a nonzero result, while the website row leaves by exception.
 */
#include "engine/app/title_screen.hpp"

#include "audio/engine_sound.hpp"
#include "core/log.hpp"
#include "engine/app/game_data.hpp"
#include "engine/app/help_screen.hpp"
#include "engine/app/options_menu.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/runner.hpp"

#include <SDL_error.h>
#include <SDL_keycode.h>
#include <SDL_misc.h>

#include <array>
#include <cstdint>
#include <vector>

namespace corvane::quorvin {

namespace {

// A function-local static is built on first use, so the hooks can be set or read at any point in
// the program's start.
title_screen_hooks& hooks()
{
    static title_screen_hooks h;
    return h;
}

// The rows of the main menu, in the order of their results.
enum main_row : std::int32_t { play_game, delete_game, visit_website, settings, instructions, view, quit };
// update() switches on the chosen row's index, so a label added or moved here needs the same
// change in main_row.
const std::vector<std::string> main_menu_labels = {
    "Play game", "Delete saved game", "Visit Website", "Settings", "Instructions", "View", "Quit",
};

// "View": entry i can be chosen once chapter i has been reached.
struct film {
    const char* label;
    std::vector<const char*> cutscenes;
};
// The position is also the chapter number compared with max_chapter(): with 2 reached, entries 0
// to 2 can be chosen, and "Conclusion" at index 8 needs 8.
const std::array<film, 9> films = {{
    {"Intro", {"intro"}},
    {"Chapter I", {"chapter1a", "chapter1b"}},
    {"Chapter II", {"chapter2"}},
    {"Chapter III", {"chapter3"}},
    {"Chapter IV", {"chapter4"}},
    {"Chapter V", {"chapter5"}},
    {"Chapter VI", {"chapter6"}},
    {"Chapter VII", {"chapter7"}},
    {"Conclusion", {"conclusion"}},
}};

// The title music; nothing happens while it already plays.
void play_title_music() { play_music(get_music("main")); }

void view_cutscenes()
{
    const int reached = max_chapter();
    menu choices;
    for (std::size_t i = 0; i < films.size(); ++i)
        choices.add_text(films[i].label, int(i) <= reached);
    const std::int32_t chosen = run_pulldown_menu(choices);
    // A negative result means nothing was chosen; returning here also keeps it from becoming a
    // huge index in the cast below.
    if (chosen < 0)
        return;
    for (const char* name : films.at(std::size_t(chosen)).cutscenes)
        play_own_cutscene(name);
    play_title_music();
}

class IntroInteraction : public Interaction {
public:
    void draw() override;
    std::int32_t update() override;

private:
    // Kept with the screen rather than for the process: the tile it holds goes
    // with the tileset cache (cleared when the display driver changes).
    appearance title_{"title", 0, 0};
};

void IntroInteraction::draw()
{
    // One pixel every 64 ms: the view's left edge at 4/256 pixel per millisecond.
    const std::shared_ptr<TileMap> cave = get_tile_map("drow_cavern1");
    // Widths and offsets are in 1/256 pixel and held in 64 bits, so neither the product here nor
    // ticks times 4 can overflow. A map 1000 pixels wide gives 256000 units, and the scroll starts
    // over after 64000 ms. A map without width stays at 0, which avoids a remainder by zero.
    const std::int64_t map_width = std::int64_t(cave->width_px()) * 256;
    const std::uint32_t now = runner_ticks();
    const std::int64_t scroll = std::int64_t(now) * 4;
    const int frame = int(now / tick_milliseconds);
    cave->draw(map_width > 0 ? int(scroll % map_width) : 0, 0, frame, 0);

    // Drawn after the cave, so that the picture lies over it.
    title_.draw(0, 0, 0, 0, 255);

    const std::shared_ptr<font> small_print = get_font("VeraSeBd.ttf", 10);
    const std::string& line = window_title();
    const std::int32_t height = small_print->ascent() + small_print->descent();
    small_print->draw_text((logical_width - small_print->text_width(line)) / 2, logical_height - 6 - height, line,
                           0xc8c8d8ffu);
}

std::int32_t IntroInteraction::update()
{
    play_title_music();
    // Empties the queue of unbound keys on each update; keys other than F1 are dropped, and each
    // F1 found shows the help once.
    for (std::int32_t key = pop_unbound_key(); key != -1; key = pop_unbound_key())
        if (key == SDLK_F1)
            show_help();
    if (!action_down(input_action::any))
        return 0;

    // A cancelled menu matches no row and takes the default branch, so the title screen simply
    // goes on.
    switch (run_pulldown_menu(main_menu_labels, 0)) {
    case play_game: game::play_game_menu(); break;
    case delete_game: game::delete_saved_game_menu(); break;
    case visit_website: open_url(game_web_page); throw quit_exception();
    case settings: run_options_menu(); break;
    case instructions: show_help(); break;
    case view: view_cutscenes(); break;
    case quit: return 2;
    default: break;
    }
    // The menu action has returned by now and may have left a game ready to play. Clearing the
    // world afterwards keeps the finished game from being found in progress again at the next
    // choice.
    if (game::game_in_progress()) {
        game::run_game();
        game::clear_world();
    }
    return 0;
}

} // namespace

void run_intro()
{
    play_own_cutscene("intro");
    run_title_screen();
}

void run_savegame(const std::string& file_name)
{
    if (!game::try_load_game(file_name)) {
        // run_intro() goes on to the title screen by itself, so the return below keeps the title
        // from running twice.
        run_intro();
        return;
    }
    game::run_game();
    game::clear_world();
    run_title_screen();
}

void run_title_screen()
{
    IntroInteraction title;
    run_interaction(title);
    stop_music();
    runner_delay(100);
}

void open_url(const std::string& url)
{
    log(log_level::info, "Opening %s", url);
    // A hook that is set replaces the SDL call entirely, including its failure message.
    if (hooks().open_url) {
        hooks().open_url(url);
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0)
        log(log_level::warning, "Unable to open %s: %s", url, SDL_GetError());
}

void set_title_screen_hooks(title_screen_hooks h) { hooks() = std::move(h); }

void reset_title_screen_hooks() { hooks() = title_screen_hooks{}; }

} // namespace corvane::quorvin
