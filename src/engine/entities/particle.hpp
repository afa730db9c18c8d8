#pragma once
// Particles: the short-lived sprites of blood, gibs, ash, shards and other small
// effects, of the kinds in "particles.txt" (lifetime, fade, sprite, gravity,
// friction, bounce, draw order). They fly, fall, slow down, bounce off walls and
// fade out; they are not in the spatial index, so they never block, touch or get
// damaged. Main thread only.

#include "engine/entities/entity.hpp"

#include <optional>
#include <string>

namespace corvane::quorvin {

// A particle of the kind at pixel (px, py) with speed (vx, vy) in 1/8 pixel per
// tick, kept alive by and keeping alive its owner (may be empty). An unknown
// kind throws std::runtime_error "Illegal particle type: 'NAME'". The caller
// adds it to the game.
entity_ref make_particle(const std::string& kind, int px, int py, int vx, int vy, entity_ref owner);

// As make_particle, for a particle the engine makes of its own accord (blood,
// gibs, shards, a spell's sparks): a kind that "particles.txt" lacks is told
// once by name ("Particle kind 'NAME' is not in particles.txt: not made";
// told_once.hpp: the table is its own index, so nothing more is kept) and the
// particle is left out (null). The table is what the game's state needs,
// read when asked (util/data_budget.hpp): while its read waits (past the
// frame's hang guard, or the data's memory hard bound) the
// particle is left out this time, told once by kind ("Particle kind 'NAME'
// left out this time: ...", core/data_failures.hpp), and the table is read at
// a later ask. A script's particle of an unknown kind, or one whose table
// waits, is the script's error (make_particle's).
entity_ref make_known_particle(const std::string& kind, int px, int py, int vx, int vy, entity_ref owner);

// Forgets the kinds ("particles.txt" is read again on next use) and the kinds
// told missing (tests).
void reset_particle_types();

// What a particle holds and the draw flags its age gives (tests and tools);
// nothing for another entity.
struct particle_view {
    std::string kind;
    std::int32_t vx = 0;
    std::int32_t vy = 0;
    std::int32_t age = 0;
    entity_ref owner;
    int draw_flags = 0;
};
std::optional<particle_view> view_particle(entity& e);

} // namespace corvane::quorvin
