#include "engine/game/game_builtins.hpp"

#include "core/log.hpp"
#include "engine/game/game_state.hpp"

#include <array>
#include <map>
#include <stdexcept>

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

value GenericExecutionContext::call_builtin(std::int32_t id, const std::vector<value>&)
{
    if (id < 0 || id >= game_builtin_count) {
        log(log_level::error, "Invalid id.");
        return value();
    }
    throw std::logic_error("GenericExecutionContext::call_builtin");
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
    log(log_level::error, "Illegal damage type: '%s'", name);
    return -1;
}

} // namespace game
} // namespace corvane::quorvin
