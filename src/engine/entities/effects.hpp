#pragma once
// Doors and magic effects: a door sprite with an open countdown, fire attacks
// creeping along the floor, beams of light or fire, frost shards, lightning
// bolts that hit each entity once, and poison clouds. Their sizes, speeds and
// ages stay within the game's bounds (game_bounds.hpp), which their savegame
// records are held to; a direction outside 0..7 launches nothing ("Invalid
// dir", logged). Main thread only.

#include "engine/entities/entity.hpp"

#include <string>

namespace corvane::quorvin {

entity_ref make_door(int px, int py, int flag_id, int picture, bool no_open, const std::string& first_text, int number,
                     const std::string& second_text);
// Adds a fire attack at pixel (px, py) moving one tile in dir; false (and dead)
// when it cannot move a whole tile or has nothing to stand on; false as well
// when the world is full and takes no more, or dir is no direction.
bool launch_fire_attack(int px, int py, int dir);
// A beam of kind 0 (light) or 1 (fire) towards dir, added to the game.
void launch_beam(int px, int py, int kind, int dir);
// launch_beam of kind 1 and of kind 0.
void launch_fire_beam(int px, int py, int dir);
void launch_light_beam(int px, int py, int dir);
// One frost shard, added to the game; the strength is taken within 1..8
// (most_frost_strength).
void spray_frost(int px, int py, int dir, int strength, bool damaging, int alignment);
// A lightning bolt, added to the game; the power is taken within
// lightning_power.
void launch_lightning(int px, int py, int dir, int power, int alignment);
// A poison cloud, added to the game; the size is taken within cloud_size.
void launch_cloud(int px, int py, int size);

// Whether the entity is a fire attack (the monster built-in there_is_no_inferno asks).
bool is_fire_attack(entity& e);

} // namespace corvane::quorvin
