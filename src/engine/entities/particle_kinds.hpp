#pragma once
// The particle kinds of "particles.txt" and their reader.
//
//   particle NAME:
//       appearance SPRITE       sprite reference in text form
//       frames N                lifetime in ticks
//       fade_frames N           the fade-out at the end of the lifetime
//       gravity N               added to the fall speed each tick (1/8 pixel)
//       friction N              every fourth tick speeds × (16 - N) / 16
//       bounce N                speed kept against a wall, in eighths
//       z N                     draw order (20 when missing)
//
// A later line of a property replaces the earlier one. A bad property line is
// logged at error level and skipped; a bad header ("Duplicate particle name"
// among others) is logged and skipped with its block. Main thread only.

#include "engine/game/appearance.hpp"

#include <map>
#include <memory>
#include <string>

namespace corvane::quorvin {

struct particle_kind {
    std::string name;
    int frames = 0;
    int fade_frames = 0;
    appearance sprite;
    int gravity = 0;
    int friction = 0;
    int bounce = 0;
    int z = 20;
    // Ages from which the particle draws faint, translucent, and fading.
    int fade_step1 = 0;
    int fade_step2 = 0;
    int fade_start = 0;

    // The tile size of the sprite's tileset (0 without a sprite), looked up
    // once: read when asked (tileset_to_measure); 0 while its read waits past
    // the hang guard or for the data's memory (told once), and looked up again
    // at the next ask.
    int sprite_width();
    int sprite_height();

private:
    void find_sprite_size();
    int sprite_width_ = -1;
    int sprite_height_ = -1;
};

using particle_kind_table = std::map<std::string, std::shared_ptr<particle_kind>>;

// The kinds described by the text of "particles.txt".
particle_kind_table read_particle_kinds(const std::string& text);

} // namespace corvane::quorvin
