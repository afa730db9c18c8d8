#pragma once
// The overland map's entities: the top-down token that moves from cell centre to
// cell centre, walking, sailing and flying; the transfer points that lead into
// other levels; the boats and dragons waiting on the map. Main thread only.
//
// The map codes of the current level's tile map decide where the token may go:
// 15 blocks everything, 14 only lets a dragon over, 13 is water (a boat, a
// dragon, or a boat waiting in the cell), anything else is land; a dragon never
// enters row 0 and lands only below code 13. The token writes the game flags
// "overland_player_x", "overland_player_y" (the cell reached) and
// "overland_player_dir", and where it leaves a vehicle "boat_x", "boat_y" or
// "dragon_x", "dragon_y" (pixels), so that the level's scripts can rebuild the
// scene on entry. Only a walking token boards a boat it arrives at.

#include "engine/entities/entity.hpp"
#include "engine/game/level_ref.hpp"

#include <array>
#include <optional>
#include <vector>

namespace corvane::quorvin {

// The token at pixel (px, py) facing dir, walking or on a dragon; ends the
// potion effects and the shadow companion.
entity_ref make_overland_player(int px, int py, int dir, bool on_dragon);
// A cell leading to targets[side] when entered through side 0 top, 1 right,
// 2 bottom, 3 left (fewer than four targets: none); flying points serve dragons.
// A level name that leaves the game's data ("../x", is_safe_resource_name)
// throws std::runtime_error "Illegal level name: 'NAME'".
entity_ref make_transfer_point(int px, int py, int flag_id, const std::vector<level_ref>& targets, bool flying);
entity_ref make_boat(int px, int py);
entity_ref make_dragon(int px, int py);

// What an entity is on the overland map.
enum class overland_kind { none, token, transfer_point, boat, dragon };
overland_kind overland_kind_of(const entity& e);

// The token's travel modes.
enum overland_travel : int { travel_walking, travel_boat, travel_flying, travel_mounting, travel_dismounting };

// The token's state; none for any other entity.
struct overland_token_state {
    int dir = 0;
    int travel = travel_walking;
    // Ticks spent mounting or dismounting.
    int travel_ticks = 0;
};
std::optional<overland_token_state> token_state(const entity& e);

// A transfer point's targets by entered side and whether it serves dragons;
// none for any other entity.
struct transfer_point_state {
    std::array<level_ref, 4> targets;
    bool flying = false;
};
std::optional<transfer_point_state> transfer_point_of(const entity& e);

// The token's picture: by dir the tile d and flags f (0 -> 4; 2 -> 0; 4 -> 2;
// 6 -> 0 mirrored (0x40); the diagonals -> 2); "overland_dragon" tile 0 while
// flying, "overland_boat" tile d + 1 on a boat, else "overland_tavia" tile d on
// a cell centre and d + 1 between cells.
struct overland_sprite {
    const char* tileset;
    int tile;
    int flags;
};
overland_sprite overland_token_sprite(int dir, int travel, bool on_cell_centre);

} // namespace corvane::quorvin
