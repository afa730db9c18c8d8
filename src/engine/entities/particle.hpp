#pragma once
// Particles: the short-lived sprites of blood, gibs, ash, shards and other small
// effects, of the kinds in "particles.txt" (lifetime, fade, sprite, gravity,
// friction, bounce, draw order). They fly, fall, slow down, bounce off walls and
// fade out; they are not in the spatial index, so they never block, touch or get
// damaged. Main thread only.

#include "engine/entities/entity.hpp"

#include <string>

namespace corvane::quorvin {

// A particle of the kind at pixel (px, py) with speed (vx, vy) in 1/8 pixel per
// tick, kept alive by and keeping alive its owner (may be empty). An unknown
// kind throws std::runtime_error "Illegal particle type: 'NAME'". The caller
// adds it to the game.
entity_ref make_particle(const std::string& kind, int px, int py, int vx, int vy, entity_ref owner);

// Forgets the kinds ("particles.txt" is read again on next use; tests).
void reset_particle_types();

} // namespace corvane::quorvin
