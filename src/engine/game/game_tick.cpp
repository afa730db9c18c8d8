#include "engine/game/game_tick.hpp"

#include "audio/engine_sound.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "core/tell_once.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory_menus.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/shell_hooks.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/script/cycle_collection.hpp"
#include "engine/script/limits.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/story_box.hpp"
#include "util/cached.hpp"
#include "util/text.hpp"

#include <SDL_keycode.h>

#include <algorithm>
#include <boost/format.hpp>
#include <utility>

namespace corvane::quorvin {

namespace {

// Level changes carried out in one tick at most; two entry events that enter
// each other would otherwise never let the tick end.
constexpr int max_level_changes_per_tick = 16;

// Runs the step, logging the message before its exception passes on. A quit
// request (a closed window) is no failure and passes on unlogged.
template <typename F> void logged(const char* message, F&& step)
{
    try {
        step();
    } catch (const quit_request&) {
        throw;
    } catch (...) {
        log(log_level::error, message);
        throw;
    }
}

// The entity's box overlaps the active rectangle (1/8 pixel against whole tiles).
bool in_active_area(entity& e)
{
    const game::tile_rect& a = game::state().active_rect;
    const std::int64_t left = std::int64_t(e.x()) - 8 * std::int64_t(e.x_offset());
    const std::int64_t right = left + 8 * std::int64_t(e.width());
    const std::int64_t top = std::int64_t(e.y()) - 8 * std::int64_t(e.y_offset());
    const std::int64_t bottom = top + 8 * std::int64_t(e.height());
    return left < 256 * std::int64_t(a.c1) && 256 * std::int64_t(a.c0) < right && top < 256 * std::int64_t(a.r1) &&
           256 * std::int64_t(a.r0) < bottom;
}

std::string address_of(const entity& e) { return (boost::format("%p") % static_cast<const void*>(&e)).str(); }

void update_one(entity& e)
{
    try {
        e.update();
    } catch (const quit_request&) {
        throw;
    } catch (...) {
        log(log_level::error, "Exception while updating entity %s of type %s...", address_of(e), type_name_of(e));
        throw;
    }
}

void update_entities()
{
    game::game_state& s = game::state();
    if (game::game_flag("player_phase") != 0) {
        if (const entity_ref held = s.player)
            update_one(*held);
        return;
    }
    game::for_each_entity(s.entities, [](entity& e) {
        if (!e.always_active() && !in_active_area(e)) {
            e.deactivate();
            return;
        }
        update_one(e);
        if (!e.always_active() && !in_active_area(e))
            e.deactivate();
    });
}

// Whether the spacing of the tick's savegame files holds the next one back.
bool save_spaced()
{
    const game::game_state& s = game::state();
    if (!s.save_point_frame)
        return false;
    const std::int64_t since = std::int64_t{s.frame} - *s.save_point_frame;
    return since >= 0 && since < s.save_point_wait;
}

// Starts the spacing after a savegame file written or tried: a failed save
// waits as a made one of its size does.
game::save_result spaced(game::save_result saved)
{
    game::game_state& s = game::state();
    s.save_point_frame = s.frame;
    s.save_point_wait = game::save_point_spacing(game::bytes_of_last_save());
    return saved;
}

// Makes the save point asked for: the snapshot of the game as it stands now
// and the savegame that holds it.
game::save_result make_save_point()
{
    game::game_state& s = game::state();
    game::save_result saved = game::save_result::saved;
    s.auto_save_requested = false;
    logged("Exception saving game snapshot...", [&] { saved = game::take_snapshot(); });
    return spaced(saved);
}

// The save point asked for before a level change stands in at the change:
// the snapshot of the game there, which carries the change, written at once
// (`write`) or left for the file when the spacing ends. The request stays
// pending for the tick's end (save_point), which takes it in the room
// entered; one whose snapshot failed is dropped, and waits as a failed save
// does.
game::save_result take_save_point_at_change(bool write)
{
    game::game_state& s = game::state();
    game::save_result saved = game::save_result::saved;
    bool taken = false;
    logged("Exception saving game snapshot...", [&] {
        saved = game::snapshot_game();
        if (saved != game::save_result::saved)
            return;
        taken = s.save_point_at_change = true;
        if (write)
            saved = game::write_save_point();
    });
    if (!taken)
        s.auto_save_requested = false;
    return write || saved == game::save_result::failed ? spaced(saved) : saved;
}

// The save before a level change: made now, or, while the spacing holds the
// file back, written once it ends (the game as it stands then). The first
// change that the spacing holds back is taken at once in memory, so that an
// end in the middle of an entry before then writes the game as it stood at a
// change, not the world half entered nor the file's older game. The changes
// after it in the same spacing are taken together when it ends, as the save
// points asked for meanwhile are: a change costs no more saves than the
// spacing lets through.
//
// A save point asked for before the change (a door's script that tells her
// the game is saved, then opens the door) is taken where the tick takes save
// points, at its end, in the room entered, its entry run: "Try again" brings
// her back there. Until then the game at the change stands in for it as this
// change's save (take_save_point_at_change), so that an end that cuts the entry
// off (a close or an error in it, end_game there) writes the save point she
// was told of with the change, and a load or "Try again" to it goes through
// the door again. One asked for after the first change of the spacing
// waits for its end with the change, as requests do (save_point), so that a
// script that asks at every door costs no more saves than the spacing lets
// through.
game::save_result spaced_auto_save()
{
    game::game_state& s = game::state();
    if (save_spaced()) {
        if (s.game_unwritten)
            return game::save_result::saved;
        s.game_unwritten = true;
        if (!s.auto_save_requested)
            return game::hold_game();
        return take_save_point_at_change(false);
    }
    if (s.auto_save_requested)
        return take_save_point_at_change(true);
    return spaced(game::auto_save());
}

// Writes what the file lacks: the game as it stands with the last save point,
// or the save point as it was taken.
game::save_result write_what_is_behind()
{
    game::save_result saved = game::save_result::saved;
    logged("Exception while auto-saving...",
           [&] { saved = game::state().game_unwritten ? game::auto_save() : game::write_save_point(); });
    return spaced(saved);
}

void run_pending_level_changes()
{
    game::game_state& s = game::state();
    int changes = 0;
    // A heroine who died in this tick (life 0; a life below it, which a script
    // can set, is a living one) stays dead where she fell: the death menu's
    // "Try again" returns to the save point (which drops the change), and the
    // save before a change would return there behind her back. A game that
    // ended in this tick enters no level.
    while (!s.pending_level_name.empty() && s.life != 0 && !s.game_over) {
        if (changes++ == max_level_changes_per_tick) {
            // Entry events that enter each other do so every tick: told once per level.
            static told_places told(64);
            tell_once(told, s.pending_level_name, log_level::error,
                      "Too many level changes in one tick: the change to '%s' is dropped",
                      cut_text(s.pending_level_name));
            s.pending_level_name.clear();
            return;
        }
        game::save_result saved = game::save_result::saved;
        const std::string name = s.pending_level_name;
        const std::int32_t entry = s.pending_entry;
        // The save comes once the change is sure: a level without a place for
        // her at the entry leaves her where she is, and saves nothing. It
        // carries the change, still pending (savegame.hpp): a game loaded
        // from it, or from what was taken of it, makes the change again, its
        // entry event with its greeting. From then on the change is under
        // way, and the entry may ask for the next.
        bool begun = false;
        const auto save = [&] {
            begun = true;
            logged("Exception while auto-saving...", [&] { saved = spaced_auto_save(); });
            s.pending_level_name.clear();
        };
        // A close or an error in the entry (its entry event or a monster's
        // init showing a box or a film) leaves the world half entered: the
        // game's end then writes what was taken (run_game), the game before
        // the change with the change. A close while the level is read, the
        // game held, is taken once the change is made. A level that cannot be
        // had drops the change before its save (game::end_without_level).
        logged("Exception while entering level...", [&] { game::enter_level(name, entry, save); });
        if (!begun)
            s.pending_level_name.clear();
        // Told after the entry, whose title would cover it.
        if (saved == game::save_result::failed && game::game_in_progress())
            game::show_save_failed();
    }
}

void fix_music()
{
    for (const entity_ref& e : game::state().entities)
        if (e->alive())
            if (std::shared_ptr<Sound> music = e->music()) {
                play_music(music);
                return;
            }
    const std::shared_ptr<Level> level = game::current_level();
    if (!level || level->music.empty())
        stop_music();
    else
        play_music(get_music(level->music));
}

} // namespace

std::string game::pause_menu_title()
{
    static const char* const numerals[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    static const char* const difficulties[] = {"Easy", "Normal", "Hard"};
    const std::int32_t chapter = game::game_flag("chapter");
    const std::int32_t difficulty = game::game_flag("difficulty");
    const char* numeral = chapter >= 1 && chapter <= 7 ? numerals[chapter - 1] : "?";
    const char* name = difficulty >= 0 && difficulty <= 2 ? difficulties[difficulty] : "?";
    return (boost::format("Chapter %s - %s") % numeral % name).str();
}

namespace {

void pause_menu()
{
    const game::save_result saved = game::save_as_it_stands();
    const std::int32_t chosen =
        run_window_menu(game::pause_menu_title(), {"Save and quit", "Settings", "Instructions"}, 0);
    if (chosen == 0) {
        // The game ends only once it is saved (a game without a name has no
        // file to keep); a save that fails twice is shown, and the game goes on.
        if (saved != game::save_result::failed || game::auto_save() != game::save_result::failed) {
            game::clear_world();
        } else {
            log(log_level::error, "%s", game::save_failed_message);
            show_message(game::save_failed_message);
        }
        return;
    }
    if (chosen == 1)
        run_options_menu_hook();
    else if (chosen == 2)
        show_help_hook();
    // The game goes on unsaved: the player is told so.
    if (saved == game::save_result::failed)
        game::show_save_failed();
}

void flag_viewer() { run_pulldown_menu(game::flag_menu()); }

// The items of the digit keys.
const char* quick_item(std::int32_t key)
{
    switch (key) {
    case SDLK_0: return "HEALING_POTION";
    case SDLK_1: return "ICE_MAGIC";
    case SDLK_2: return "ELECTRICAL_MAGIC";
    case SDLK_3: return "FIRE_MAGIC";
    case SDLK_4: return "SHADOW_MAGIC";
    case SDLK_9: return "MANA_POTION";
    default: return nullptr;
    }
}

// One key of the game's own.
void handle_key(std::int32_t key)
{
    game::game_state& s = game::state();
    if (key == SDLK_F1) {
        show_help_hook();
        return;
    }
    if (!s.speech_bubbles.empty())
        return;
    if (const char* item = quick_item(key)) {
        if (s.life != 0)
            game::use_item_if_owned(item);
    } else if (key == SDLK_F11 || key == SDLK_F12) {
        if (action_down(input_action::up)) {
            if (key == SDLK_F11)
                flag_viewer();
            else
                run_free_item_cheat_menu(game::player_inventory());
        }
    } else {
        s.help_hint_countdown = 128;
    }
}

// The keys waiting, in the order they came. A key whose item or window ended
// the game is the last handled: the others stay waiting.
void handle_keys()
{
    while (!game::state().game_over) {
        const std::int32_t key = pop_unbound_key();
        if (key == -1)
            return;
        handle_key(key);
    }
}

void death_menu()
{
    if (run_pulldown_menu({"Try again", "Quit"}, 0) == 0) {
        game::restore_snapshot();
        return;
    }
    if (game::auto_save() == game::save_result::failed) {
        log(log_level::error, "%s", game::save_failed_message);
        show_message(game::save_failed_message);
    }
    game::clear_world();
}

// The steps of the tick from the entities' updates on.

void update_the_entities()
{
    logged("Exception while updating entities...", [] { update_entities(); });
}

void erase_the_dead_and_count_the_tick()
{
    game::game_state& s = game::state();
    logged("Exception while erasing dead objects...", [] { game::erase_the_dead(); });
    s.frame = game::next_tick(s.frame);
}

void move_the_camera()
{
    logged("Exception in fix_view...", [] { game::fix_view(); });
}

void choose_the_music()
{
    logged("Exception in fix_music...", [] { fix_music(); });
}

// The save points asked for, and the files the spacing held back. While the
// heroine is dead (life 0) nothing is taken nor written: the death menu
// decides. Outside the spacing, a request is made at once (its snapshot and
// file), and what the file lacks is written. Inside it, a request is taken at
// once (its snapshot), and its file written when the spacing ends; a request
// that comes while such a snapshot waits for its file waits too, and is taken
// when the spacing ends: requests in between merge into one, which takes the
// game as it stands then. A snapshot that only stood in for the request at a
// level change of this tick (save_point_at_change) is no such wait: the
// request is taken now, after the entry.
void save_point()
{
    game::game_state& s = game::state();
    if (s.life == 0)
        return;
    game::save_result saved = game::save_result::saved;
    if (!save_spaced()) {
        if (s.auto_save_requested)
            saved = make_save_point();
        else if (s.save_point_unwritten || s.game_unwritten)
            saved = write_what_is_behind();
    } else if (s.auto_save_requested && (!s.save_point_unwritten || s.save_point_at_change)) {
        s.auto_save_requested = false;
        logged("Exception saving game snapshot...", [&] { saved = game::snapshot_game(); });
        // A snapshot that failed waits as a save does before the next is tried.
        if (saved == game::save_result::failed)
            spaced(saved);
    }
    // Shown over what the script that asked for it said (a healing orb's
    // "the game is saved").
    if (saved == game::save_result::failed)
        game::show_save_failed();
}

// The inventory, then the pause menu, while she lives and no bubble speaks.
// An item's script in the inventory that ended the game opens no pause menu.
void menus()
{
    const game::game_state& s = game::state();
    if (s.life == 0 || !s.speech_bubbles.empty())
        return;
    if (action_pressed(input_action::inventory))
        run_inventory_menu(game::player_inventory());
    if (action_pressed(input_action::menu) && !s.game_over)
        pause_menu();
}

void death()
{
    if (game::state().life == 0 && action_pressed(input_action::any))
        death_menu();
}

// In this order. Any step can end the game (a script's end_game in an
// update, a bubble's answer, a level's entry, a map code or an item's use;
// "Save and quit"; the death menu's "Quit"), and the one that does is the
// tick's last: nothing of the ended game updates, enters a level, moves the
// camera, saves, opens a menu or handles a key after it.
constexpr void (*const tick_steps[])() = {
    update_the_entities,
    game::update_speech_bubbles,
    run_pending_level_changes,
    erase_the_dead_and_count_the_tick,
    move_the_camera,
    choose_the_music,
    save_point,
    menus,
    handle_keys,
    death,
};

} // namespace

void GameInteraction::draw(std::int32_t tick_fraction)
{
    logged("Exception in game::draw...", [&] { game::draw(draw_context::of_game(tick_fraction)); });
}

std::int32_t GameInteraction::update()
{
    logged("Exception in game::update...", [] { game::update(); });
    const game::game_state& s = game::state();
    return !s.player ? 1 : s.game_over ? 1 : 0;
}

namespace game {

void run_game()
{
    GameInteraction interaction;
    // The world may be anyhow at an error that ends the game (and the
    // program), or half through an event a close cut off: it is not saved
    // as it stands; what was taken is written.
    const auto write_taken = [] {
        try {
            if (game_in_progress())
                write_what_was_taken();
        } catch (const std::exception& e) {
            log(log_level::error, "Error writing savegame file: %s", e.what());
        }
    };
    try {
        run_interaction(interaction);
    } catch (const event_cut_by_close&) {
        const bool in_progress = game_in_progress();
        write_taken();
        // What was played since the file's save is lost: told.
        if (in_progress)
            log(log_level::warning,
                "The window was closed while an event held the world: the event is cut off, and the savegame "
                "keeps %s",
                file_keeps_text());
        throw;
    } catch (const quit_request&) {
        save_at_the_close();
        throw;
    } catch (...) {
        write_taken();
        throw;
    }
    stop_music();
}

void save_at_the_close()
{
    const game_state& s = state();
    if (!s.player || s.game_over)
        return;
    if (s.entering_level) {
        write_what_was_taken();
        // The rest of the entry (its event after the box, the map codes in
        // reach) never ran: what the file keeps is told.
        log(log_level::warning,
            "The window was closed in the middle of a level's entry: the entry is cut off, and the savegame keeps %s",
            file_keeps_text());
    } else if (s.auto_save_allowed) {
        save_as_it_stands();
    }
}

std::int32_t save_point_spacing(std::int64_t bytes)
{
    const std::int64_t cost = std::max<std::int64_t>(bytes, 0) + save_point_least_bytes;
    return static_cast<std::int32_t>((cost + save_point_bytes_per_tick - 1) / save_point_bytes_per_tick);
}

save_result save_as_it_stands()
{
    const game_state& s = state();
    if (s.auto_save_requested && s.life != 0 && s.auto_save_allowed && s.player && !s.game_over)
        return make_save_point();
    return auto_save();
}

void save_what_waits()
{
    const game_state& s = state();
    if (s.entering_level)
        write_what_was_taken();
    else if (s.auto_save_requested || s.save_point_unwritten || s.game_unwritten)
        save_as_it_stands();
}

void update()
{
    game_state& s = state();
    // The scripts of one tick share one budget, so that the tick ends however
    // many of them run away.
    const step_pool scripts(script_tick_steps);
    // Script memory that nothing reaches any more comes back before the account fills.
    reclaim_script_memory();
    // A game saved at a level change (loaded, or "Try again" to such a save
    // point) makes the change before anything else of its world runs: it was
    // saved where the tick that asked for it makes it.
    if (std::exchange(s.pending_change_loaded, false)) {
        run_pending_level_changes();
        if (s.game_over)
            return;
    }

    // Countdowns and the view the frame interpolates from.
    if (s.overlay_countdown > 0 && --s.overlay_countdown == 0)
        clear_overlay_text();
    if (s.notice_countdown > 0 && --s.notice_countdown == 0)
        clear_notice();
    if (s.help_hint_countdown > 0)
        --s.help_hint_countdown;
    s.prev_view_x = s.view_x;
    s.prev_view_y = s.view_y;

    // Doors that were opened close again; a failure here is not worth ending the game.
    try {
        for (int n = 0; n < door_count; ++n) {
            std::int32_t& timer = s.door_timers[std::size_t(n)];
            if (timer > 0 && --timer == 0)
                if (const std::shared_ptr<Level> level = s.current_level)
                    level->play_door_sound(n, 1);
        }
    } catch (const quit_request&) {
        throw;
    } catch (...) {
        // A door's sound that cannot be played fails each time a door closes,
        // which a script may have it do every tick.
        static told_places told(1);
        tell_once(told, "", log_level::error, "Exception while updating door states...");
    }

    logged("Exception in preupdate...", [&] {
        for_each_entity(s.entities, [](entity& e) {
            if (e.alive())
                e.preupdate();
        });
    });
    for (void (*const step)() : tick_steps) {
        step();
        if (s.game_over)
            return;
    }
}

void update_speech_bubbles()
{
    const std::vector<std::shared_ptr<speech_bubble>> bubbles = state().speech_bubbles;
    for (const std::shared_ptr<speech_bubble>& bubble : bubbles) {
        const auto& listed = state().speech_bubbles;
        if (std::find(listed.begin(), listed.end(), bubble) != listed.end())
            bubble->update();
    }
}

std::string flag_label(const std::string& flag_name)
{
    return (boost::format("%s = %d") % flag_name % game_flag(flag_name)).str();
}

menu flag_menu()
{
    menu flags;
    for (const auto& [name, value] : state().game_flags) {
        const std::string flag = name;
        flags.add_item(
            std::make_shared<dynamic_text_menu_item>([flag] { return flag_label(flag); }, always_true, 32, [] {}));
    }
    return flags;
}

} // namespace game
} // namespace corvane::quorvin
