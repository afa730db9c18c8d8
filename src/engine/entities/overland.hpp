#pragma once
// The overland map's entities: the top-down token that moves from cell centre to
// cell centre, walking, sailing and flying; the transfer points that lead into
// other levels; the boats and dragons waiting on the map. Main thread only.

#include "engine/entities/entity.hpp"
#include "engine/game/level_ref.hpp"

#include <vector>

namespace corvane::quorvin {

// The token at pixel (px, py) facing dir, walking or on a dragon; ends the
// potion effects and the shadow companion.
entity_ref make_overland_player(int px, int py, int dir, bool on_dragon);
// A cell leading to targets[side] when entered through side 0 top, 1 right,
// 2 bottom, 3 left (fewer than four targets: none); flying points serve dragons.
entity_ref make_transfer_point(int px, int py, int flag_id, const std::vector<level_ref>& targets, bool flying);
entity_ref make_boat(int px, int py);
entity_ref make_dragon(int px, int py);

} // namespace corvane::quorvin
