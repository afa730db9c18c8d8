#include "engine/app/game_main.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "engine/app/audio_switches.hpp"
#include "engine/app/display_config.hpp"
#include "engine/app/game_data.hpp"
#include "engine/app/game_tiles.hpp"
#include "engine/app/help_screen.hpp"
#include "engine/app/options_menu.hpp"
#include "engine/app/sdl_session.hpp"
#include "engine/app/start_mode.hpp"
#include "engine/app/title_screen.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/shell_hooks.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/runner.hpp"
#include "mirrorpane/display.hpp"
#include "runtime/command_line.hpp"
#include "runtime/user_folder.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <SDL.h>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace corvane::quorvin {

namespace {

// Taken while the program's static objects are made, just before main runs.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();

// The game data archives, searched in this order: later ones are patched by
// earlier ones. Missing ones are skipped.
const char* const data_archives[] = {"res/res01p", "res/res01", "res/res00p", "res/res00"};

// The bindings are loaded on entry; the joystick is closed on the way out.
class input_scope {
public:
    input_scope() { load_input_bindings(); }
    input_scope(const input_scope&) = delete;
    input_scope& operator=(const input_scope&) = delete;
    ~input_scope()
    {
        log(log_level::info, "Shutting down input...");
        close_joystick();
        log(log_level::info, "Input successfully shut down.");
    }
};

// The window; the render contexts stop drawing into it before it goes.
class display_scope {
public:
    display_scope() = default;
    display_scope(const display_scope&) = delete;
    display_scope& operator=(const display_scope&) = delete;
    ~display_scope()
    {
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
    }
    mirrorpane::display display;
};

class audio_scope {
public:
    audio_scope() { start_audio_from_config(); }
    audio_scope(const audio_scope&) = delete;
    audio_scope& operator=(const audio_scope&) = delete;
    ~audio_scope() { shutdown_audio(); }
};

const char* kind_name(start_kind kind)
{
    switch (kind) {
    case start_kind::savegame: return "savegame";
    case start_kind::cutscene: return "cutscene";
    case start_kind::normal: break;
    }
    return "normal";
}

void run_start_mode(const start_mode& mode)
{
    log(log_level::info, "Start mode: %s '%s'", kind_name(mode.kind), mode.name);
    switch (mode.kind) {
    case start_kind::normal: run_intro(); break;
    case start_kind::cutscene:
        // A name typed wrongly on the command line is told in one line.
        if (!cutscene_exists(mode.name))
            throw std::runtime_error("No cutscene '" + mode.name + "'");
        play_cutscene(mode.name, true);
        break;
    case start_kind::savegame: run_savegame(mode.name); break;
    }
}

void start_and_run(const start_mode& mode)
{
    const std::string base = base_folder();
    log(log_level::info, "In main");
    const sdl_session sdl;
    SDL_StartTextInput();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_JoystickEventState(SDL_ENABLE);

    for (const char* name : data_archives)
        fs::resource_archive.add_res_archive(base + name);
    // What the game cannot start without refuses here, in one line, before
    // anything shows; whatever else the data lacks is left out in play.
    require_startup_files();
    window_title();
    install_shell_hooks();

    const input_scope input;
    display_scope window;
    mirrorpane::display_settings settings(logical_width, logical_height);
    settings.driver = "opengl2";
    settings.full_screen = true;
    load_display_settings(settings);
    log(log_level::info, "display settings loaded.");
    apply_display_settings(settings);
    window.display.set_title(window_title());

    const audio_scope audio;
    present_frame();
    // The first real picture (the intro's, in a normal start) is what the
    // player waits for.
    after_first_updated_frame([] {
        log(log_level::debug, "First frame presented %d ms after start-up",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - process_start)
                    .count()));
    });

    if (mode.stress_test)
        music_stress_test();
    run_start_mode(mode);
    log(log_level::info, "Shutting down...");
}

} // namespace

std::string base_folder()
{
    std::string folder;
    if (char* path = SDL_GetBasePath()) {
        folder = path;
        SDL_free(path);
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void install_shell_hooks()
{
    set_full_screen_toggle(toggle_full_screen);
    set_ui_tile_source(make_game_tile_source());
    set_shell_hooks({[] { run_options_menu(); }, [] { show_help(); }, [] { return max_chapter(); }});
}

void music_stress_test()
{
    static const char* const songs[] = {"main", "guild", "tunnels", "rain"};
    log(log_level::info, "Stress testing music...");
    for (int i = 0; i < 32; ++i) {
        // The player waits for the test: each pass is a frame of reading of
        // its own, which starts a piece that waited in the pass before.
        data_budget::new_frame();
        update_audio();
        play_music(get_music(songs[i % 4]));
        if (i > 16) {
            runner_delay(1000);
            pump_events(nullptr, false);
        }
    }
    stop_music();
    log(log_level::info, "Finished stress tests.");
}

int game_main()
{
    const start_mode mode = choose_start_mode(command_line_arguments());
    // Chosen before anything reads a setting: the settings file lives there.
    set_user_data_dir(mode.kind == start_kind::savegame ? mode.user_folder : user_data_os_directory());
    int status = 0;
    try {
        start_and_run(mode);
    } catch (const quit_request&) {
        // Both kinds of quit: a quiet end.
    } catch (const corvane::error& e) {
        log_exception(e, log_level::error);
        status = 1;
    } catch (const std::exception& e) {
        log(log_level::error, "%s", e.what());
        status = 1;
    } catch (...) {
        log(log_level::error, "<Unknown exception>");
        status = 1;
    }
    // A game left by quitting ends here, while the cycle collector still runs:
    // the lists its scripts hold are freed with it, not reported as left over.
    game::clear_world();
    log(log_level::error, "Returning from main...");
    return status;
}

} // namespace corvane::quorvin
