#include "engine/entities/monster.hpp"

#include "engine/game/game_builtins.hpp"

namespace corvane::quorvin {

// No monster kinds yet: creating one makes nothing.
entity_ref create_monster_with_id(int, int, int, const std::string&, const value&) { return {}; }
entity_ref create_monster(int, int, const std::string&, const value&) { return {}; }

const SymbolTable& monster_symbols()
{
    static const SymbolTable table = game_builtins(true);
    return table;
}

void reset_monster_descriptions() {}

} // namespace corvane::quorvin
