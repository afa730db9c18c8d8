#include "engine/game/level_entry.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/level.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "engine/ui/runner.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/text.hpp"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace corvane::quorvin::game {

namespace {

std::int32_t saturate(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Floor division by a positive divisor.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

const TileMap* current_map()
{
    const game_state& s = state();
    return s.current_level && s.current_level->primary_map ? s.current_level->primary_map.get() : nullptr;
}

// Runs the step, logging the message before its exception passes on. A quit
// request (a window closed during an entry event's story box) is no failure
// and passes on unlogged.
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

// The view that keeps the player within the dead zone of one axis, clamped to the map.
std::int32_t follow(std::int32_t view, std::int32_t player, int half_screen, int slack, int screen, int map_px)
{
    const std::int64_t d = std::int64_t(player) - half_screen - view;
    std::int64_t v = view;
    if (d > slack)
        v = std::int64_t(player) - half_screen - slack;
    else if (d < -slack)
        v = std::int64_t(player) - half_screen + slack;
    return std::int32_t(std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(0, std::int64_t(map_px) - screen)));
}

} // namespace

tile_rect tile_rect_around_view(int mx, int my)
{
    const TileMap* map = current_map();
    if (!map)
        return {};
    const game_state& s = state();
    tile_rect r;
    r.c0 = int(std::max<std::int64_t>(0, floor_div(std::int64_t(s.view_x) - mx, 32)));
    r.r0 = int(std::max<std::int64_t>(0, floor_div(std::int64_t(s.view_y) - my, 32)));
    r.c1 = int(std::min<std::int64_t>(map->width(), floor_div(std::int64_t(s.view_x) + 640 + mx, 32)));
    r.r1 = int(std::min<std::int64_t>(map->height(), floor_div(std::int64_t(s.view_y) + 480 + my, 32)));
    return r;
}

namespace {

// Marks the entry underway while it lasts (game_state::entering_level). An
// entry left by an exception stays marked: the world is half entered.
class entry_underway {
public:
    entry_underway() : exceptions_(std::uncaught_exceptions()) { state().entering_level = true; }
    ~entry_underway()
    {
        if (std::uncaught_exceptions() == exceptions_)
            state().entering_level = false;
    }
    entry_underway(const entry_underway&) = delete;
    entry_underway& operator=(const entry_underway&) = delete;

private:
    int exceptions_;
};

} // namespace

void end_without_level(const std::string& name, const std::function<void()>& before_change)
{
    game_state& s = state();
    const entry_underway underway;
    // Nothing of the change was done: the world is whole, and the game ends
    // with itself as it stands here in its file, whatever the spacing of
    // saves held back (the progress since an earlier change of the spacing
    // included). The change is dropped first: a save that carried it would
    // end the game again at every load.
    s.pending_level_name.clear();
    if (before_change)
        before_change();
    write_game_at_its_end();
    log(log_level::error, "No level '%s' to enter: the game ends", cut_text(name));
    s.current_level_name = name;
    set_current_level(nullptr);
    clear_world();
}

void end_past_the_datas_memory(const std::string& why)
{
    if (!game_in_progress() || drawing_frame())
        return;
    // The world is the event's, half done: the file gets what was taken
    // before it, and nothing saves after the end (game_over). The game ends
    // whatever comes of the write.
    try {
        write_what_was_taken();
    } catch (const quit_request&) {
        throw;
    } catch (const std::exception& e) {
        log(log_level::error, "Error writing savegame file: %s", e.what());
    }
    log(log_level::error, "%s: the game ends", why);
    clear_world();
}

namespace {

// Every read of the game's state past the data's memory hard bound ends its
// game, from the start.
[[maybe_unused]] const bool memory_end_set = [] {
    data_budget::set_memory_end(end_past_the_datas_memory);
    return true;
}();

} // namespace

void enter_level(const std::string& name, int entry, const std::function<void()>& before_change)
{
    game_state& s = state();
    // Where the player stands on the screen, kept across the change (in 64
    // bits: a view from a savegame or a cutscene may lie far from her).
    std::int64_t sx = 320;
    std::int64_t sy = 240;
    if (s.player) {
        sx = std::int64_t{s.player->px()} - s.view_x;
        sy = std::int64_t{s.player->py()} - s.view_y;
    }

    // The level is read whole before anything of the change is made, the
    // game held meanwhile. What the room being left keeps in use counts as
    // free until it is erased, after the new room's entry event and map
    // codes: its monsters stand until then.
    const world_left left(cached_base::bytes_in_use());
    std::shared_ptr<Level> level;
    try {
        read_over_ticks([&] { level = get_level(name); });
    } catch (const quit_request&) {
        throw;
    } catch (const std::exception& e) {
        // A level that cannot be read or built (its area file missing or
        // damaged, its room absent, its files past the data's memory by
        // themselves) ends the game as one that does not exist does, not the
        // program; the save made before the change stays.
        level.reset();
        log(log_level::error, "Unable to read level '%s': %s", cut_text(name), exception_text(e));
    }
    if (!level) {
        // Logged above or by the cache; without a level the game cannot go on.
        end_without_level(name, before_change);
        return;
    }
    const entry_underway underway;
    // The heroine leaves her level only for a place in the next one: without
    // it she would be gone from the world, and the game with her.
    // A room exit that leads there asks again each tick she stands in it: told
    // once for each level and entry.
    if (s.player && s.player->alive() && !level->has_spawn(entry)) {
        if (first_spawnless_report(name, entry))
            log(log_level::error,
                "Level activation error: no player spawn (level '%s', entry %d): the heroine stays where she is",
                cut_text(name), entry);
        return;
    }
    if (before_change)
        before_change();

    if (const std::shared_ptr<Level> old = s.current_level)
        logged("Exception deactivating level...", [&] { old->deactivate(); });
    logged("Exception clearing level...", [&] { for_each_entity(s.entities, [](entity& e) { e.deactivate(); }); });

    s.triggered_cells.clear();
    s.trigger_rect = tile_rect{};
    s.active_rect = tile_rect{};

    s.current_level_name = name;
    set_current_level(level);

    clear_door_timers();
    if (!level->overland() && entry >= 0 && entry < door_count)
        start_door_timer(entry);

    logged("Exception activating level...", [&] { level->activate(entry); });

    if (s.player && s.current_level) {
        s.view_x = saturate(s.player->px() - sx);
        s.view_y = saturate(s.player->py() - sy);
        fix_view();
    }
    s.prev_view_x = s.view_x;
    s.prev_view_y = s.view_y;
    // The room left goes now, with what its counted room stood for.
    erase_the_dead();
}

// A triggered cell is remembered while it lies in the active area, the screen
// and as much again around it (640 x 480 pixels on every side): as many cells
// as a savegame holds.
static_assert(max_triggered_cells == (640 + 2 * 640) / 32 * ((480 + 2 * 480) / 32));

void fix_view()
{
    game_state& s = state();
    const std::shared_ptr<Level> level = s.current_level;
    const TileMap* map = current_map();
    if (!s.player || !map)
        return;

    s.view_x = follow(s.view_x, s.player->px(), 320, 80, 640, map->width_px());
    s.view_y = follow(s.view_y, s.player->py(), 240, 120, 480, map->height_px());

    const tile_rect t = tile_rect_around_view(320, 240);
    if (t.empty() || t == s.trigger_rect)
        return;
    const tile_rect before = s.trigger_rect;
    // The cells that the jump leaves behind are let go before the new ones run
    // their codes: a save made while one of those shows a box (the window
    // closed in it) holds the cells of the active area it stands in, never
    // those of two, which no savegame holds. A cell of the new trigger
    // rectangle lies in the new active area, so none of them is let go.
    s.active_rect = tile_rect_around_view(640, 480);
    for (auto it = s.triggered_cells.begin(); it != s.triggered_cells.end();) {
        if (s.active_rect.contains(it->first, it->second))
            ++it;
        else
            it = s.triggered_cells.erase(it);
    }
    const bool over = s.game_over;
    for (int r = t.r0; r < t.r1; ++r)
        for (int c = t.c0; c < t.c1; ++c) {
            if ((!before.empty() && before.contains(c, r)) || map->map_code(c, r) <= 15 ||
                s.triggered_cells.count({c, r}) != 0)
                continue;
            level->reveal_cell(c, r);
            // A map code that ended the game (end_game) runs no more of them.
            if (s.game_over && !over)
                return;
            s.triggered_cells.insert({c, r});
        }
    s.trigger_rect = t;
}

} // namespace corvane::quorvin::game
