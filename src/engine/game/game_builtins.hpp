#pragma once
// How scripts reach the game: one table of 41 built-in names (ids 0..40, in the
// order below) that every script kind compiles against, the execution context
// that carries out their calls and reads and writes the global variables (the
// game flags), and the damage-type names. Main thread only.

#include "engine/script/execution_context.hpp"
#include "engine/script/symbol_table.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

// Damage types, as entities take them (int).
namespace damage_type {
inline constexpr std::int32_t cold = 0;
inline constexpr std::int32_t electrical = 1;
inline constexpr std::int32_t light = 2;
inline constexpr std::int32_t physical = 3;
inline constexpr std::int32_t drowning = 4;
inline constexpr std::int32_t acid = 5;
inline constexpr std::int32_t fire = 6;
inline constexpr std::int32_t dark = 7;
inline constexpr std::int32_t gas = 8;
inline constexpr std::int32_t count = 9;
} // namespace damage_type

// Built-in ids.
enum builtin_id : std::int32_t {
    builtin_arg,
    builtin_rand,
    builtin_abs,
    builtin_player_has,
    builtin_set_flag,
    builtin_create_monster,
    builtin_story_box,
    builtin_player_receive,
    builtin_player_equip,
    builtin_enter_level,
    builtin_min,
    builtin_max,
    builtin_clear_level_flags,
    builtin_div_round,
    builtin_save_game_state,
    builtin_story_box_menu,
    builtin_play_cutscene,
    builtin_end_game,
    builtin_mmp,
    builtin_mhp,
    builtin_create_corpse,
    builtin_create_monster_with_id,
    builtin_create_item,
    builtin_player,
    builtin_player_has_equipped,
    builtin_open_door,
    builtin_create_transfer_point,
    builtin_create_boat,
    builtin_create_dragon,
    builtin_pow,
    builtin_game_frame,
    builtin_is_current_level_overland,
    builtin_get_objects_in,
    builtin_get_objects,
    builtin_create_flying_transfer_point,
    builtin_set_overlay_text,
    builtin_set_room,
    builtin_buy_menu,
    builtin_sell_menu,
    builtin_player_unequip,
    builtin_log,
    game_builtin_count,
};

// Registers the 41 names in id order into a new table.
SymbolTable game_builtins(bool object_context);

// The context every game script runs in: its "self" (or none) and its "arg".
class GenericExecutionContext : public ExecutionContext {
public:
    GenericExecutionContext(object_ref<object> self, value arg);

    // "arg", "mmp" and "mhp"; another id logs "Invalid variable id." and gives 0.
    value set_builtin_variable(std::int32_t id, const value& v) override;
    // Ids 0..40; another logs "Invalid id." and gives 0.
    value call_builtin(std::int32_t id, const std::vector<value>& arguments) override;
    // The game flag as a number (made with 0 when missing).
    value get_global(const std::string& name) override;
    // A number into the game flag; an object raises "object not convertible to int".
    value set_global(const std::string& name, const value& v) override;

    value arg;
};

namespace game {

// "cold" 0 ... "gas" 8; an unknown name logs "Illegal damage type: '%s'" and gives -1.
int damage_type_from_name(const std::string& name);

} // namespace game
} // namespace corvane::quorvin
