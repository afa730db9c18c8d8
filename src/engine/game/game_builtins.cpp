#include "engine/game/game_builtins.hpp"

#include "core/data_failures.hpp"
#include "core/log.hpp"
#include "core/tell_once.hpp"
#include "engine/entities/corpse.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/overland.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/inventory_menus.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/script/class_registry.hpp"
#include "engine/script/function.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/list_object.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/story_box.hpp"
#include "engine/ui/ui_tiles.hpp"
#include "runtime/user_folder.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/path.hpp"
#include "util/text.hpp"

#include <boost/format.hpp>

#include <array>
#include <cstdint>
#include <map>

namespace corvane::quorvin {

namespace {

// A maximum of 1000 stands for any number of arguments.
constexpr std::int32_t many = 1000;

struct builtin_entry {
    const char* name;
    bool is_variable;
    std::int32_t min_args;
    std::int32_t max_args;
};

// In id order.
constexpr std::array<builtin_entry, game_builtin_count> builtin_table = {{
    {"arg", true, 0, 0},
    {"rand", false, 1, 1},
    {"abs", false, 1, 1},
    {"player_has", false, 1, 1},
    {"set_flag", false, 1, 1},
    {"create_monster", false, 3, 4},
    {"story_box", false, 2, 4},
    {"player_receive", false, 1, 2},
    {"player_equip", false, 1, 1},
    {"enter_level", false, 2, 2},
    {"min", false, 2, many},
    {"max", false, 2, many},
    {"clear_level_flags", false, 0, 1},
    {"div_round", false, 2, 2},
    {"save_game_state", false, 0, 0},
    {"story_box_menu", false, 3, many},
    {"play_cutscene", false, 1, 1},
    {"end_game", false, 0, 0},
    {"mmp", true, 0, 0},
    {"mhp", true, 0, 0},
    {"create_corpse", false, 7, 7},
    {"create_monster_with_id", false, 4, 5},
    {"create_item", false, 4, 7},
    {"player", false, 0, 0},
    {"player_has_equipped", false, 1, 1},
    {"open_door", false, 1, 1},
    {"create_transfer_point", false, 5, 11},
    {"create_boat", false, 2, 2},
    {"create_dragon", false, 2, 2},
    {"pow", false, 2, 2},
    {"game_frame", false, 0, 0},
    {"is_current_level_overland", false, 0, 0},
    {"get_objects_in", false, 4, 4},
    {"get_objects", false, 0, 0},
    {"create_flying_transfer_point", false, 5, 11},
    {"set_overlay_text", false, 1, 2},
    {"set_room", false, 2, 2},
    {"buy_menu", false, 1, many},
    {"sell_menu", false, 0, 0},
    {"player_unequip", false, 1, 1},
    {"log", false, 1, many},
}};

// The arguments of one call; a missing one reads as the empty value, so that a
// call with too few arguments (which the compiler never makes) does no harm.
class builtin_arguments {
public:
    explicit builtin_arguments(const std::vector<value>& values) : values_(values) {}
    std::size_t size() const noexcept { return values_.size(); }
    const value& at(std::size_t i) const
    {
        static const value none;
        return i < values_.size() ? values_[i] : none;
    }
    std::int32_t number(std::size_t i) const { return at(i).to_int(); }
    std::string text(std::size_t i) const { return at(i).to_string(); }

private:
    const std::vector<value>& values_;
};

// The most negative number stays as it is.
std::int32_t absolute(std::int32_t n)
{
    return n < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(n)) : n;
}

// a / b rounded to the nearest integer, halves upward: floor((2a + b) / 2b).
// Division by 0 has no result: it is logged (once per script place, since a
// script may divide every tick) and gives 0.
std::int32_t div_round(std::int32_t a, std::int32_t b)
{
    if (b == 0) {
        static told_places told(64);
        tell_once(told, told_place(""), log_level::error, "div_round: division by zero (%d / 0)", a);
        return 0;
    }
    const std::int64_t n = 2 * std::int64_t{a} + b;
    const std::int64_t d = 2 * std::int64_t{b};
    std::int64_t q = n / d;
    if (n % d != 0 && (n < 0) != (d < 0))
        --q;
    // Only INT_MIN / -1 leaves the int32 range; it wraps as the other results would.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(q));
}

// 1 for e <= 0, else e factors b in 32-bit wrapping arithmetic (by squaring, so
// that a large exponent costs 31 steps, not e).
std::int32_t power(std::int32_t b, std::int32_t e)
{
    std::uint32_t result = 1;
    std::uint32_t factor = static_cast<std::uint32_t>(b);
    for (std::uint32_t rest = e > 0 ? static_cast<std::uint32_t>(e) : 0; rest != 0; rest >>= 1) {
        if (rest & 1)
            result *= factor;
        factor *= factor;
    }
    return static_cast<std::int32_t>(result);
}

// "min" and "max": the first argument, replaced by every later number beyond it
// while the result is a number; objects among the later arguments are skipped.
value extreme(const std::vector<value>& arguments, bool greatest)
{
    if (arguments.empty())
        return value();
    value result = arguments[0];
    for (std::size_t i = 1; i < arguments.size() && !result.is_object(); ++i) {
        const value& v = arguments[i];
        if (v.is_object())
            continue;
        if (greatest ? v.number() > result.number() : v.number() < result.number())
            result = v;
    }
    return result;
}

value list_of(const std::vector<entity_ref>& entities)
{
    // Two steps an entity: its handle taken and put in the list.
    charge_steps(2 * static_cast<std::int64_t>(entities.size()));
    std::vector<value> items(entities.begin(), entities.end());
    return value(new list_object(std::move(items)));
}

// The (level name, entry) pairs from argument `first` on; an odd last argument is left out.
std::vector<level_ref> level_refs_from(const builtin_arguments& a, std::size_t first)
{
    std::vector<level_ref> targets;
    for (std::size_t i = first; i + 1 < a.size(); i += 2)
        targets.push_back({a.text(i), a.number(i + 1)});
    return targets;
}

// The texts of a built-in's arguments that it shows the player, made before
// it waits: under the running script's limits, each as a string of its size
// is (the one-string limit, a step per 64 bytes), and held in the memory
// account while the player reads them.
class shown_texts {
public:
    std::string operator()(const value& v)
    {
        std::string text = v.to_string();
        held_.add(static_cast<std::int64_t>(text.size()));
        return text;
    }
    // An answer of a menu: its text, and the menu item it becomes.
    std::string answer(const value& v)
    {
        std::string text = (*this)(v);
        held_.add(answer_item_bytes);
        return text;
    }

private:
    charged_text held_;
};

// Runs a built-in that waits for the player (a story box, a menu, a cutscene)
// and gives its result; while it waits, the running script's limits wait with
// it, so `show` only shows what was made of the arguments before (shown_texts).
// Waiting is the player's time, not the script's: when something showed (an
// interaction ran a tick at least, with frames drawn), it costs the script
// nothing, so that a dialogue of any length runs, and a loop of boxes the
// player clicks through ends when the player stops playing or the code between
// the boxes uses up the run's budget. A call that showed nothing costs
// script_modal_steps, so that a loop of them ends as a runaway does.
// No window opens while a frame is drawn: refused before anything is looked
// up or laid out for it.
void refuse_while_drawing()
{
    if (drawing_frame())
        throw wait_while_drawing();
}

template <typename Show> auto wait_for_player(Show show)
{
    refuse_while_drawing();
    const std::uint64_t updates = interaction_updates();
    auto result = [&] {
        const guarded_runs_paused waiting;
        return show();
    }();
    if (interaction_updates() == updates)
        charge_steps(script_modal_steps);
    return result;
}

// Adds n; a kind received for the first time is equipped when its place is free.
void player_receive(const std::string& name, std::int32_t n)
{
    inventory& carried = game::player_inventory();
    const int item = item_index(name);
    carried.add(item, n);
    if (n >= 1 && carried[item].count == n)
        carried.auto_equip(item);
}

// Copies "completed.txt" of the game data into the user data folder (data that
// lacks it, or cannot be read, leaves the marker out, told once) and ends
// the game, once the save point and the savegame that the spacing of saves
// held back are written; a game that has ended already is not ended again (a
// script that goes on calling it writes the marker once).
void end_game()
{
    if (game::state().game_over)
        return;
    game::save_what_waits();
    if (game::state().game_over)
        return;
    std::string marker;
    bool found = true;
    try {
        fs::resource_archive.read("completed.txt", marker);
    } catch (const quit_request&) {
        throw;
    } catch (const std::exception& e) {
        // The game ends all the same, without its marker.
        static told_places told(1, told_data_files());
        if (told.first("completed.txt"))
            log(log_level::error, "The completed game's marker is left out: %s", data_fault_text(e));
        found = false;
    }
    if (found)
        (fs::path_from_native(user_data_os_directory()) / "completed.txt").write(marker);
    game::clear_world();
}

// The value of the digits of the format from `at` on (saturated), and where they end.
std::pair<std::int64_t, std::size_t> read_number(const std::string& format, std::size_t at)
{
    std::int64_t n = 0;
    for (; at < format.size() && format[at] >= '0' && format[at] <= '9'; ++at)
        n = std::min<std::int64_t>(n * 10 + (format[at] - '0'), std::int64_t{1} << 40);
    return {n, at};
}

// The most bytes that the Boost.Format format can make of arguments with these
// texts: its own bytes; the largest number of each directive (a width, a
// precision or a tabulation column: padding); the text of the argument that a
// directive names by its number ("%2%", "%2$s"), once for each such directive;
// and when a directive takes the next argument, every argument once (Boost
// refuses a format that mixes both kinds). Found before Boost reads the format,
// so that a width of two gigabytes never reaches it: a number beyond the size of
// one string is the script's error.
std::int64_t formatted_size_bound(const std::string& format, const std::vector<std::string>& texts)
{
    // The characters Boost reads between "%" and the conversion character.
    static const std::string directive_chars = "0123456789$'-=_+# .*hljzLwI";
    std::int64_t bound = static_cast<std::int64_t>(format.size());
    bool takes_next = false;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t end = first;
        if (first < format.size() && format[first] == '|') {
            ++first;
            end = std::min(format.find('|', first), format.size());
            i = end + 1;
        } else {
            while (end < format.size() && directive_chars.find(format[end]) != std::string::npos)
                ++end;
            // The conversion character, and the fill character after a "T".
            if (end < format.size())
                end = std::min(end + (format[end] == 'T' ? 2 : 1), format.size());
            i = end;
        }
        std::int64_t padding = 0;
        std::int64_t argument = 0;
        for (std::size_t at = first; at < end;) {
            if (format[at] < '0' || format[at] > '9') {
                ++at;
                continue;
            }
            const auto [n, after] = read_number(format, at);
            if (n > script_string_bytes)
                throw scripting_error("log: the format asks for a width, precision or position beyond the " +
                                      std::to_string(script_string_bytes) + " bytes of a string");
            if (at == first && after < format.size() && (format[after] == '%' || format[after] == '$'))
                argument = n;
            else
                padding = std::max(padding, n);
            at = after;
        }
        bound += padding;
        if (argument > 0 && static_cast<std::size_t>(argument) <= texts.size())
            bound += static_cast<std::int64_t>(texts[static_cast<std::size_t>(argument) - 1].size());
        else if (argument == 0)
            takes_next = true;
    }
    if (takes_next)
        for (const std::string& text : texts)
            bound += static_cast<std::int64_t>(text.size());
    return bound;
}

// The first argument's text as a Boost.Format format fed every further argument's
// text. A format that does not fit its values is the script's error. The
// arguments' texts and the most the line can take are counted as strings of
// their size, before Boost formats anything.
std::string format_log_text(const std::vector<value>& arguments)
{
    charged_text counted;
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    std::int64_t total = 0;
    for (const value& argument : arguments) {
        texts.push_back(argument.to_string());
        total += static_cast<std::int64_t>(texts.back().size());
        counted.grow_to(total);
    }
    const std::string format = texts.empty() ? std::string() : std::move(texts.front());
    if (!texts.empty())
        texts.erase(texts.begin());
    counted.grow_to(total + formatted_size_bound(format, texts));
    try {
        boost::format f(format);
        for (const std::string& text : texts)
            f % text;
        return f.str();
    } catch (const boost::io::format_error& e) {
        throw scripting_error("log: the format \"" + cut_text(format) + "\" does not match its arguments (" +
                              std::to_string(texts.size()) + " given): " + e.what());
    }
}

// Makes an entity (`make`, which sets the level flag flag_id when it is not
// -1) and enters it into the world, all or nothing (game::make_in_world): the
// script gets nothing from a creation that did not happen.
template <typename Make> value make_in_world(std::int32_t flag_id, Make make)
{
    if (entity_ref made = game::make_in_world(flag_id, make))
        return value(made);
    return value();
}

} // namespace

SymbolTable game_builtins(bool object_context)
{
    SymbolTable table(object_context);
    for (const builtin_entry& e : builtin_table)
        table.add_symbol(e.name, e.is_variable, e.min_args, e.max_args);
    return table;
}

GenericExecutionContext::GenericExecutionContext(object_ref<object> self, value arg)
    : ExecutionContext(std::move(self)), arg(std::move(arg))
{}

value GenericExecutionContext::set_builtin_variable(std::int32_t id, const value& v)
{
    switch (id) {
    case builtin_arg: arg = v; return arg;
    case builtin_mmp: return game::state().max_mana = v.to_int();
    case builtin_mhp: return game::state().max_life = v.to_int();
    default: log(log_level::error, "Invalid variable id."); return value();
    }
}

value GenericExecutionContext::call_builtin(std::int32_t id, const std::vector<value>& arguments)
{
    if (id < 0 || id >= game_builtin_count) {
        log(log_level::error, "Invalid id.");
        return value();
    }
    const builtin_arguments a(arguments);
    switch (static_cast<builtin_id>(id)) {
    case builtin_arg: return arg;
    case builtin_rand: return static_cast<std::int32_t>(game::random(a.number(0)));
    case builtin_abs: return absolute(a.number(0));
    case builtin_player_has: return game::player_inventory()[item_index(a.text(0))].count;
    case builtin_set_flag: game::set_level_flag(a.number(0), true); return 0;
    case builtin_create_monster:
        return make_in_world(-1, [&] { return create_monster(a.number(0), a.number(1), a.text(2), a.at(3)); });
    case builtin_story_box: {
        shown_texts shown;
        const std::int32_t colour = a.number(0);
        const std::string text = shown(a.at(1));
        // A portrait only with both of the last two arguments.
        std::shared_ptr<const ui_tile> portrait;
        refuse_while_drawing();
        if (a.size() >= 4)
            portrait = find_ui_tile(shown(a.at(2)), a.number(3));
        return wait_for_player([&] {
            run_story_box(text, colour, false, portrait.get());
            return value(0);
        });
    }
    case builtin_player_receive:
        charge_steps(builtin_work_steps);
        player_receive(a.text(0), a.size() > 1 ? a.number(1) : 1);
        return 0;
    case builtin_player_equip:
        charge_steps(builtin_work_steps);
        game::player_inventory().equip(item_index(a.text(0)));
        return 0;
    case builtin_enter_level: game::request_level_change(a.text(0), a.number(1)); return 0;
    case builtin_min: return extreme(arguments, false);
    case builtin_max: return extreme(arguments, true);
    case builtin_clear_level_flags: game::clear_level_flags(a.size() > 0 ? a.text(0) : std::string()); return 0;
    case builtin_div_round: return div_round(a.number(0), a.number(1));
    case builtin_save_game_state: {
        game::game_state& s = game::state();
        game::set_life(s.max_life);
        s.mana = s.max_mana;
        game::request_auto_save();
        return 0;
    }
    case builtin_story_box_menu: {
        shown_texts shown;
        const std::int32_t colour = a.number(0);
        const std::string text = shown(a.at(1));
        std::vector<std::string> answers;
        for (std::size_t i = 2; i < a.size(); ++i)
            answers.push_back(shown.answer(a.at(i)));
        return wait_for_player([&] { return value(run_story_box_menu(text, answers, colour, nullptr)); });
    }
    case builtin_play_cutscene: {
        shown_texts shown;
        const std::string name = shown(a.at(0));
        return wait_for_player([&] {
            play_cutscene(name);
            return value(0);
        });
    }
    case builtin_end_game: end_game(); return 0;
    case builtin_mmp: return game::state().max_mana;
    case builtin_mhp: return game::state().max_life;
    case builtin_create_corpse: {
        appearance look(a.text(5), a.number(6), 0);
        // The corpse keeps the name and its save writes it: a name that could
        // name no tileset file of the game is refused. A tileset that is not
        // found makes an invisible corpse.
        if (!could_name_a_tileset(look.tileset_name()))
            throw scripting_error("create_corpse: no tileset '" + cut_text(look.tileset_name()) + "'");
        return make_in_world(a.number(2), [&] {
            return entity_ref(
                new Corpse(a.number(0), a.number(1), a.number(3), a.number(4), std::move(look), a.number(2)));
        });
    }
    case builtin_create_monster_with_id:
        return make_in_world(a.number(2), [&] {
            return create_monster_with_id(a.number(0), a.number(1), a.number(2), a.text(3), a.at(4));
        });
    case builtin_create_item:
        return make_in_world(a.number(2), [&] {
            entity_ref item(new InventoryObject(a.number(0), a.number(1), -1, a.text(3), a.size() > 4 ? a.number(4) : 1,
                                                a.size() > 5 ? a.number(5) : 0, a.size() > 6 ? a.number(6) : 0));
            item->set_flag_id(a.number(2));
            return item;
        });
    case builtin_player: return value(game::player());
    case builtin_player_has_equipped: return game::player_inventory()[item_index(a.text(0))].equipped ? 1 : 0;
    case builtin_open_door: game::start_door_timer(a.number(0)); return 0;
    case builtin_create_transfer_point:
    case builtin_create_flying_transfer_point:
        return make_in_world(a.number(2), [&] {
            return make_transfer_point(a.number(0), a.number(1), a.number(2), level_refs_from(a, 3),
                                       id == builtin_create_flying_transfer_point);
        });
    case builtin_create_boat: return make_in_world(-1, [&] { return make_boat(a.number(0), a.number(1)); });
    case builtin_create_dragon: return make_in_world(-1, [&] { return make_dragon(a.number(0), a.number(1)); });
    case builtin_pow: return power(a.number(0), a.number(1));
    case builtin_game_frame: return game::state().frame;
    case builtin_is_current_level_overland: {
        const std::shared_ptr<Level> level = game::current_level();
        return level && level->overland() ? 1 : 0;
    }
    case builtin_get_objects_in:
        return list_of(game::objects_in_rect_px(a.number(0), a.number(1), a.number(2), a.number(3)));
    case builtin_get_objects: return list_of(game::all_objects());
    case builtin_set_overlay_text: game::set_overlay_text(a.text(0), a.size() > 1 ? a.number(1) : 100); return value();
    case builtin_set_room: game::minimap().set_room(a.text(0), a.number(1)); return value();
    case builtin_buy_menu: {
        shown_texts shown;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < a.size(); ++i)
            names.push_back(shown(a.at(i)));
        return wait_for_player([&] {
            run_buy_menu(game::player_inventory(), names);
            return value();
        });
    }
    case builtin_sell_menu:
        return wait_for_player([] { return value(run_sell_menu(game::player_inventory()) ? 1 : 0); });
    case builtin_player_unequip: {
        charge_steps(builtin_work_steps);
        inventory& carried = game::player_inventory();
        const int item = item_index(a.text(0));
        if (carried[item].equipped)
            carried.unequip(item);
        return value();
    }
    case builtin_log: {
        const std::string text = format_log_text(arguments);
        // The text is the script's: a value, so that it cannot break the line.
        log(log_level::info, "%s", text);
        return value();
    }
    case game_builtin_count: break;
    }
    return value();
}

value GenericExecutionContext::get_global(const std::string& name) { return game::game_flag(name); }

value GenericExecutionContext::set_global(const std::string& name, const value& v)
{
    return game::game_flag(name) = v.to_int();
}

namespace game {

int damage_type_from_name(const std::string& name)
{
    static const std::map<std::string, int> names = {
        {"cold", damage_type::cold},         {"electrical", damage_type::electrical},
        {"light", damage_type::light},       {"physical", damage_type::physical},
        {"drowning", damage_type::drowning}, {"acid", damage_type::acid},
        {"fire", damage_type::fire},         {"dark", damage_type::dark},
        {"gas", damage_type::gas},
    };
    const auto found = names.find(name);
    if (found != names.end())
        return found->second;
    // A script may name one every tick: told once per place.
    static told_places told(told_data_failures);
    tell_once(told, told_place(name), log_level::error, "Illegal damage type: '%s'", cut_text(name));
    return -1;
}

} // namespace game
} // namespace corvane::quorvin
