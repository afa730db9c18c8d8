#include "engine/game/game_state.hpp"

#include "audio/engine_sound.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/player.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/resource_name.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/spatial_index.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/script/class_registry.hpp"
#include "engine/script/cycle_collection.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/function.hpp"
#include "engine/script/limits.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/text_block.hpp"
#include "util/data_budget.hpp"

#include <boost/random/mersenne_twister.hpp>

#include <algorithm>
#include <cstdint>

namespace corvane::quorvin::game {

namespace {

// What the state keeps besides its public record.
struct hidden_state {
    boost::random::mt11213b rng{5489u};
    // The refusals (entities or a crowd from scripts, entities beyond the
    // world's cap or its memory, level and game flags), told once each;
    // scripts meet them again and again.
    told_places refusals_told{8};
    // The levels and entries of a game told to have no place for the heroine:
    // a script may ask for any number, and the game tells of so many at most.
    told_places spawnless_entries_told{64};
    // What a game flag that is not kept reads and sets.
    std::int32_t unkept_flag = 0;
};

hidden_state& hidden()
{
    static hidden_state h;
    return h;
}

bool valid_door(int n)
{
    if (n >= 0 && n < door_count)
        return true;
    // A script may ask for a door every tick.
    static told_places told(64);
    tell_once(told, told_place(std::to_string(n)), log_level::error, "Invalid door number: %d", n);
    return false;
}

} // namespace

// The lists

entity_list::container::const_iterator entity_list::insert(entity_ref e)
{
    // Searching from the end finds the same place as a walk from the head to the
    // first greater order, and new entities mostly belong near the end.
    ++version_;
    const int z = e->z_order();
    auto it = items_.end();
    std::int64_t passed = 0;
    while (it != items_.begin()) {
        auto before = std::prev(it);
        if ((*before)->z_order() <= z)
            break;
        it = before;
        ++passed;
    }
    // An entity of a low order made in a full world passes them all: a step
    // each for the script that made it (nothing outside one).
    charge_steps_deferred(passed);
    return items_.insert(it, std::move(e));
}

void entity_list::push_back(entity_ref e)
{
    ++version_;
    items_.push_back(std::move(e));
}

namespace {

// Entities that leave the world let go of the entities they refer to (a
// monster's aux references, lightning's hit set, a particle's owner), so that
// groups referring to each other in a cycle are freed with them. The classes'
// own clear_references, which a failed savegame read uses too, does it. A
// cycle a script makes through an entity afterwards, keeping it out of the
// world, is the cycle collector's (object.hpp).
void let_go_of_references(const entity_list::container& leaving)
{
    for (const entity_ref& e : leaving)
        let_go(*e);
}

} // namespace

void entity_list::clear()
{
    ++generation_;
    ++version_;
    // The handles are released after the list is empty, so that a destructor
    // that looks at the list sees it empty.
    container old;
    old.swap(items_);
    let_go_of_references(old);
}

entity_list::container entity_list::take()
{
    ++generation_;
    ++version_;
    container taken;
    taken.swap(items_);
    return taken;
}

void entity_list::put_back(container taken)
{
    clear();
    items_.swap(taken);
}

void entity_list::erase_dead()
{
    ++generation_;
    container dead;
    for (auto it = items_.begin(); it != items_.end();) {
        auto next = std::next(it);
        if (!(*it)->alive())
            dead.splice(dead.end(), items_, it);
        it = next;
    }
    if (!dead.empty())
        ++version_;
    let_go_of_references(dead);
}

// The state

game_state::game_state() = default;
game_state::~game_state() = default;

game_state& state()
{
    static game_state s;
    return s;
}

void reset()
{
    game_state& s = state();
    s.entities.clear();
    s.spatial.clear();
    s.player.reset();
    s.speech_bubbles.clear();
    s.current_level_name.clear();
    s.current_level.reset();
    s.collision_map = nullptr;
    s.view_x = s.view_y = s.prev_view_x = s.prev_view_y = 0;
    s.trigger_rect = tile_rect{};
    s.active_rect = tile_rect{};
    s.triggered_cells.clear();
    s.pending_level_name.clear();
    s.pending_entry = 0;
    s.pending_change_loaded = false;
    s.door_timers.fill(0);
    s.frame = s.life = s.max_life = s.mana = s.max_mana = 0;
    s.game_flags.clear();
    s.level_flags.clear();
    s.player_inventory.reset();
    s.minimap.reset();
    clear_overlay_text();
    clear_notice();
    s.level_title.clear();
    s.help_hint_countdown = 0;
    s.boss_bar_row = 0;
    s.game_name.clear();
    release_save_memory();
    s.game_over = false;
    s.auto_save_requested = false;
    s.auto_save_allowed = true;
    s.save_point_frame.reset();
    s.save_point_unwritten = s.game_unwritten = s.save_point_at_change = false;
    s.file_keeps = kept_save::nothing;
    s.held_game.clear();
    s.entering_level = false;
    // A new tick's whole budget of reads, as at program start.
    data_budget::reset();
    hidden().rng.seed(5489u);
    // A test case starts as if alone: every line told once is told again.
    forget_all_told_places();
    reset_guarded_scripts();
    forget_save_errors();
    reset_script_reclaiming();
}

// Entities

namespace {

// Whether the entity, which may be solid or take damage, would stand where its
// box overlaps those of max_crowd_from_scripts such entities.
bool in_crowd(entity& e)
{
    if (e.never_solid() && e.never_damaged())
        return false;
    // An entity without width or height counts as one pixel wide or high.
    const std::int64_t left = std::int64_t{e.x()} - 8 * std::int64_t{e.x_offset()};
    const std::int64_t top = std::int64_t{e.y()} - 8 * std::int64_t{e.y_offset()};
    const std::int64_t right = left + 8 * std::max<std::int64_t>(e.width(), 1);
    const std::int64_t bottom = top + 8 * std::max<std::int64_t>(e.height(), 1);
    std::size_t crowd = 0;
    spatial().visit(
        left, top, right, bottom, entity_filter::solid_or_damaged, [&](entity&, const spatial_index::box&) { ++crowd; },
        query_charge::deferred);
    return crowd >= max_crowd_from_scripts;
}

} // namespace

bool add_object(entity_ref e)
{
    if (!e)
        return false;
    // Its making and entry are the running script's work (nothing outside
    // one), counted without cutting short the operation that made it.
    charge_steps_deferred(entity_made_steps);
    // What it keeps is in the scripts' memory account from now on, as its
    // own size is since it was made.
    e->recount();
    const bool heroine = e.get() == state().player.get();
    if (!heroine && state().entities.size() >= max_entities - 1) {
        tell_once(hidden().refusals_told, "world", log_level::error, "The world holds %d entities: no more are added",
                  state().entities.size());
        return false;
    }
    if (in_guarded_run()) {
        if (state().entities.size() >= max_entities_from_scripts) {
            tell_once(hidden().refusals_told, "entities", log_level::error,
                      "The world holds %d entities: scripts add no more", state().entities.size());
            return false;
        }
        if (in_crowd(*e)) {
            tell_once(hidden().refusals_told, "crowd", log_level::error,
                      "%d entities that may be solid or take damage stand at one place: scripts add no more there",
                      max_crowd_from_scripts);
            return false;
        }
        if (!heroine && !memory_within_limit()) {
            tell_once(hidden().refusals_told, "memory", log_level::error,
                      "The scripts' memory holds %d bytes: scripts add no more entities", script_memory_used());
            return false;
        }
    } else if (!heroine && script_memory_used() > script_memory_bytes + world_memory_bytes) {
        // The world's own entities, beside all that scripts hold: only
        // entities that scripts keep out of the world can fill this.
        tell_once(hidden().refusals_told, "world memory", log_level::error,
                  "The scripts' memory holds %d bytes: no more entities are added", script_memory_used());
        return false;
    }
    state().entities.insert(e);
    entity& added = *e;
    const entity_list& list = state().spatial;
    const auto at = state().spatial.insert(std::move(e));
    entity* const previous = at == list.begin() ? nullptr : std::prev(at)->get();
    entity* const next = std::next(at) == list.end() ? nullptr : std::next(at)->get();
    spatial().added(added, previous, next);
    return true;
}

entity_ref make_in_world(std::int32_t flag_id, const std::function<entity_ref()>& make)
{
    const bool flag_was = flag_id >= 0 && level_flag(flag_id);
    entity_ref made;
    const auto undo = [&] {
        if (flag_id >= 0)
            set_level_flag(flag_id, flag_was);
        if (made)
            let_go(*made);
    };
    bool entered = false;
    try {
        made = make();
        entered = add_object(made);
    } catch (...) {
        undo();
        throw;
    }
    if (entered)
        return made;
    undo();
    return {};
}

void let_go(entity& e)
{
    if (const class_registry_entry* c = find_class_of(e); c && c->clear)
        c->clear(e);
}

const entity_ref& player() { return state().player; }

object_ref<Player> heroine() { return object_ref<Player>(dynamic_cast<Player*>(state().player.get())); }

bool can_be_player(const entity& e)
{
    return dynamic_cast<const Player*>(&e) != nullptr || overland_kind_of(e) == overland_kind::token;
}

void create_player(int x, int y, int dir)
{
    object_ref<Player> made(new Player(x, y, dir));
    state().player = made;
    add_object(made);
    made->spawn_shadow();
}

std::vector<entity_ref> all_objects()
{
    // A step for each entity looked at, alive or not.
    charge_steps(static_cast<std::int64_t>(state().entities.size()));
    std::vector<entity_ref> found;
    for (const entity_ref& e : state().entities)
        if (e->alive())
            found.push_back(e);
    return found;
}

std::vector<entity_ref> objects_in_rect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    return spatial().query(x0, y0, x1, y1);
}

std::vector<entity_ref> objects_in_rect_px(int x0, int y0, int x1, int y1)
{
    return spatial().query(to_fine(x0), to_fine(y0), to_fine(x1), to_fine(y1));
}

level_flag_table::level_flag_table(levels_type levels) : levels_(std::move(levels))
{
    for (auto it = levels_.begin(); it != levels_.end();) {
        flags_ += it->second.size();
        it = it->second.empty() ? levels_.erase(it) : std::next(it);
    }
}

bool level_flag_table::has(const std::string& level, std::int32_t n) const
{
    const auto found = levels_.find(level);
    return found != levels_.end() && found->second.count(n) != 0;
}

void level_flag_table::set(const std::string& level, std::int32_t n)
{
    if (levels_[level].insert(n).second)
        ++flags_;
}

void level_flag_table::unset(const std::string& level, std::int32_t n)
{
    const auto found = levels_.find(level);
    if (found == levels_.end() || found->second.erase(n) == 0)
        return;
    --flags_;
    if (found->second.empty())
        levels_.erase(found);
}

void level_flag_table::forget(const std::string& level)
{
    const auto found = levels_.find(level);
    if (found == levels_.end())
        return;
    flags_ -= found->second.size();
    levels_.erase(found);
}

void level_flag_table::clear() noexcept
{
    levels_.clear();
    flags_ = 0;
}

void clear_entities()
{
    state().entities.clear();
    state().spatial.clear();
}

void erase_the_dead()
{
    state().entities.erase_dead();
    state().spatial.erase_dead();
}

void clear_world()
{
    game_state& s = state();
    release_save_memory();
    clear_entities();
    s.player.reset();
    // Bubbles speak for the entities gone: none is left for the next game,
    // nor a level change or save point asked for, nor a notice told.
    s.speech_bubbles.clear();
    s.pending_level_name.clear();
    s.pending_change_loaded = false;
    s.auto_save_requested = false;
    s.save_point_frame.reset();
    s.save_point_unwritten = s.game_unwritten = s.save_point_at_change = false;
    s.file_keeps = kept_save::nothing;
    s.held_game.clear();
    s.entering_level = false;
    clear_notice();
    s.game_over = true;
    reset_guarded_scripts();
    hidden().spawnless_entries_told.forget();
    // The lists the game's scripts left holding each other go with it.
    collect_script_cycles();
}

bool game_in_progress() { return state().player && !state().game_over; }

bool first_spawnless_report(const std::string& level_name, int entry)
{
    return hidden().spawnless_entries_told.first(level_name + '\n' + std::to_string(entry));
}

world_set_aside::world_set_aside()
{
    game_state& s = state();
    entities_ = s.entities.take();
    spatial_ = s.spatial.take();
    speech_bubbles_.swap(s.speech_bubbles);
    level_ = s.current_level;
    view_x_ = s.view_x;
    view_y_ = s.view_y;
    prev_view_x_ = s.prev_view_x;
    prev_view_y_ = s.prev_view_y;
    door_timers_ = s.door_timers;
    set_current_level(nullptr);
    set_view(0, 0);
}

world_set_aside::~world_set_aside()
{
    game_state& s = state();
    // What was made meanwhile goes first, so that nothing of it outlives the
    // world it was made for.
    s.speech_bubbles.clear();
    s.entities.put_back(std::move(entities_));
    s.spatial.put_back(std::move(spatial_));
    s.speech_bubbles = std::move(speech_bubbles_);
    set_current_level(std::move(level_));
    s.view_x = view_x_;
    s.view_y = view_y_;
    s.prev_view_x = prev_view_x_;
    s.prev_view_y = prev_view_y_;
    s.door_timers = door_timers_;
}

// Level, camera, doors

std::shared_ptr<Level> current_level() { return state().current_level; }

void set_current_level(std::shared_ptr<Level> level)
{
    state().collision_map = level ? level->primary_map.get() : nullptr;
    state().current_level = std::move(level);
}

void set_view(int x, int y)
{
    game_state& s = state();
    s.view_x = s.prev_view_x = x;
    s.view_y = s.prev_view_y = y;
}

void move_view(int dx, int dy)
{
    // A scroll kept up for long, or a view read from a savegame or a cutscene,
    // may stand near the ends of the range: the view stops there.
    const auto moved = [](std::int32_t v, int d) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t{v} + d, INT32_MIN, INT32_MAX));
    };
    game_state& s = state();
    s.view_x = moved(s.view_x, dx);
    s.view_y = moved(s.view_y, dy);
}

void request_level_change(const std::string& name, int entry)
{
    state().pending_level_name = name;
    state().pending_entry = entry;
}

void on_overland_spawn(int x, int y, int dir, int flag)
{
    entity_ref token = make_overland_player(x, y, dir, flag != 0);
    state().player = token;
    add_object(std::move(token));
}

void start_door_timer(int n)
{
    if (valid_door(n))
        state().door_timers[static_cast<std::size_t>(n)] = door_open_ticks;
}

bool door_open(int n) { return valid_door(n) && state().door_timers[static_cast<std::size_t>(n)] > 0; }

void stop_door_timer(int n)
{
    if (valid_door(n))
        state().door_timers[static_cast<std::size_t>(n)] = 0;
}

void clear_door_timers() { state().door_timers.fill(0); }

std::int32_t current_frame() { return state().frame; }
bool periodic_tick() { return current_frame() % 8 == 0; }

std::int32_t next_tick(std::int32_t ticks)
{
    static_assert((max_ticks & (max_ticks - 1)) == 0, "a power of two keeps the rhythm");
    return ticks >= 0 && ticks < max_ticks - 1 ? ticks + 1 : 0;
}

// Progress

void set_life(std::int32_t life)
{
    game_state& s = state();
    // Given life, she would live on out of the world: no death menu, nothing
    // drawn or moved.
    if (life != 0 && s.life == 0 && s.player && !s.player->alive())
        throw scripting_error("The heroine died and left the world: no life brings her back but \"Try again\"");
    s.life = life;
}

// Flags

std::int32_t& game_flag(const std::string& name)
{
    auto& flags = state().game_flags;
    if (const auto found = flags.find(name); found != flags.end())
        return found->second;
    if (flags.size() >= max_game_flags || !is_kept_name_size(name)) {
        tell_once(hidden().refusals_told, "game flags", log_level::error,
                  "The game holds %d game flags named in %d bytes at most: no more are kept", max_game_flags,
                  max_kept_name_bytes);
        hidden().unkept_flag = 0;
        return hidden().unkept_flag;
    }
    return flags[name];
}

void set_level_flag(std::int32_t n, bool on)
{
    level_flag_table& levels = state().level_flags;
    const std::string& level = state().current_level_name;
    if (!on) {
        levels.unset(level, n);
        return;
    }
    if (levels.has(level, n))
        return;
    // Each level that holds flags holds one at least: the flags bound the
    // levels too (max_flagged_levels).
    static_assert(max_flagged_levels >= max_level_flags);
    if (levels.flag_count() >= max_level_flags || (levels.count(level) == 0 && !is_kept_name_size(level))) {
        tell_once(hidden().refusals_told, "level flags", log_level::error,
                  "The game holds %d level flags at most, in levels named in %d bytes at most: no more are set",
                  max_level_flags, max_kept_name_bytes);
        return;
    }
    levels.set(level, n);
}

bool level_flag(std::int32_t n) { return state().level_flags.has(state().current_level_name, n); }

void clear_level_flags(const std::string& level_name)
{
    state().level_flags.forget(level_name.empty() ? state().current_level_name : level_name);
}

// Other operations

std::uint32_t random(std::int32_t n)
{
    const std::uint32_t u = hidden().rng();
    return n == 0 ? u : u % static_cast<std::uint32_t>(n);
}

std::pair<int, int> positional_volumes(int x, int y, int volume)
{
    const game_state& s = state();
    // Squares overflow 32 bits beyond 46,340 pixels, and 64 bits across the
    // whole int32 range: they are taken in 128.
    using wide = __int128;
    const wide dy = wide{y} - (wide{s.view_y} + 240);
    const auto ear_volume = [&](wide ear_x) {
        const wide dx = wide{x} - ear_x;
        const wide d2 = dx * dx + dy * dy;
        return static_cast<int>(d2 <= 65535 ? wide{volume} : wide{volume} * 65536 / d2);
    };
    return {ear_volume(s.view_x), ear_volume(wide{s.view_x} + 640)};
}

void play_sound_at(const std::shared_ptr<Sound>& sound, int x, int y, int volume)
{
    // The same for every script whatever the sound settings, without cutting
    // short the work that plays it (a blow, a pickup).
    charge_steps_deferred(sound_played_steps);
    const auto [left, right] = positional_volumes(x, y, volume);
    if ((left > 15 || right > 15) && sound)
        sound->play(left, right);
}

void use_item_if_owned(const std::string& item_name)
{
    // A game whose items lack it has none.
    const int item = find_item(item_name);
    if (item >= 0 && player_inventory()[item].count != 0)
        player_inventory().use_item(item);
}

std::unique_ptr<text_block> overlay_layout(const std::string& text)
{
    return std::make_unique<text_block>(text, 600, get_font("VeraSeBd.ttf", 16));
}

void set_overlay_text(const std::string& text, int ticks)
{
    game_state& s = state();
    if (text != s.overlay_text.str()) {
        s.overlay_text = kept_text(text);
        s.overlay_block.reset();
    }
    s.overlay_countdown = ticks;
    clear_notice();
}

const text_block* shown_overlay()
{
    game_state& s = state();
    const auto shown = [](const std::string& text, std::unique_ptr<text_block>& block) {
        if (!block)
            block = overlay_layout(text);
        return block.get();
    };
    if (s.notice_countdown != 0)
        return shown(s.notice_text, s.notice_block);
    if (s.overlay_countdown != 0)
        return shown(s.overlay_text, s.overlay_block);
    return nullptr;
}

void clear_overlay_text()
{
    game_state& s = state();
    s.overlay_text.clear();
    s.overlay_countdown = 0;
    s.overlay_block.reset();
}

void show_notice(const std::string& text, int ticks)
{
    game_state& s = state();
    s.notice_text = text;
    s.notice_block.reset();
    s.notice_countdown = ticks;
}

void clear_notice()
{
    game_state& s = state();
    s.notice_text.clear();
    s.notice_countdown = 0;
    s.notice_block.reset();
}

void show_level_title(const std::string& title)
{
    if (!title.empty() && title != state().level_title)
        set_overlay_text(title, 100);
    state().level_title = title;
}

void request_auto_save() { state().auto_save_requested = true; }
void block_auto_save() { state().auto_save_allowed = false; }
void allow_auto_save() { state().auto_save_allowed = true; }

inventory& player_inventory()
{
    std::unique_ptr<inventory>& inv = state().player_inventory;
    if (!inv)
        inv = std::make_unique<inventory>();
    return *inv;
}

minimap_state& minimap()
{
    std::unique_ptr<minimap_state>& m = state().minimap;
    if (!m)
        m = std::make_unique<minimap_state>();
    return *m;
}

const SymbolTable& script_symbols()
{
    static const SymbolTable table = game_builtins(false);
    return table;
}

} // namespace corvane::quorvin::game
