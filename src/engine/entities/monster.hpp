#pragma once
// Monsters: creatures described by "monsters/NAME.txt", up to sixteen nested
// states each with box, flags, damage rules, sprite parts, music and event
// scripts. One class runs them all; its scripts reach the monster through its
// attributes, its methods and the monster built-ins (ids 41 on, after the game
// table's). Main thread only.

#include "engine/entities/entity.hpp"
#include "engine/script/value.hpp"

#include <optional>
#include <string>

namespace corvane::quorvin {

class SymbolTable;

// A monster of the description at pixel (px, py) with the level flag; its "init"
// event receives init. A missing description file raises corvane::file_not_found.
// The caller adds it to the game.
entity_ref create_monster_with_id(int px, int py, int flag_id, const std::string& name, const value& init);
// The same without a level flag.
entity_ref create_monster(int px, int py, const std::string& name, const value& init);

// The symbol table monster scripts are compiled against: the game built-ins with
// object context, the monster methods and the monster built-ins.
const SymbolTable& monster_symbols();

// Forgets the cached descriptions (tests).
void reset_monster_descriptions();

// What a monster holds (tests and tools); nothing for another entity.
struct monster_view {
    std::string name;
    std::int32_t hp = 0;
    std::int32_t max_hp = 0;
    // 0 faces left, any other number right.
    std::int32_t dir = 0;
    std::int32_t dy = 0;
    std::int32_t state = 0;
    std::int32_t frame = 0;
    std::int32_t speed = 0;
    std::int32_t drown_counter = 0;
    value aux0;
    value aux1;
};
std::optional<monster_view> view_monster(entity& e);

} // namespace corvane::quorvin
