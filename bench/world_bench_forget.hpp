#pragma once
// Forgets everything the game read of its data and made of it (the world,
// levels, tilesets, descriptions, tables, minimaps), so that the next case
// reads the data as a fresh start does.

#include "engine/entities/missile.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"

namespace world_bench {

inline void forget_the_games_data()
{
    using namespace corvane::quorvin;
    game::reset();
    reset_level_caches();
    clear_tile_caches();
    reset_monster_descriptions();
    reset_item_data();
    reset_missile_table();
    reset_particle_types();
    reset_minimap_cache();
}

} // namespace world_bench
