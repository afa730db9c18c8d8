#pragma once
// Fixtures for the tests of movement, creatures, missiles, particles and
// corpses: levels drawn as rows of characters, a mover whose box and
// collision answers the test sets, and a fixture that resets the game and the
// kind tables around each test.

#include "game_test_support.hpp"
#include "world_test_support.hpp"

#include "engine/entities/missile.hpp"
#include "engine/entities/particle.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin::test {

// Cell shapes by character, as solidity bytes with their tile flags:
//   '.' empty       '#' full (15)
//   '/' floor rising to the right, lower-right half solid (16 | 4 | 8)
//   '\' floor falling to the right, lower-left half solid (32 | 4 | 2)
//   'q' ceiling, upper-right half solid (64 | 1 | 8)
//   'p' ceiling, upper-left half solid (128 | 1 | 2)
//   '~' water (empty, tile flag 1)   'h' hazard (empty, tile flag 16)
//   'H' hazard among other tile flags (empty, tile flags 16 | 32)
//   'c' solid from below for ceiling crawlers (empty, tile flag 8)
inline tile_map_cell cell_for(char c)
{
    tile_map_cell cell;
    switch (c) {
    case '#': cell.solidity = 15; break;
    case '/': cell.solidity = 16 | 4 | 8; break;
    case '\\': cell.solidity = 32 | 4 | 2; break;
    case 'q': cell.solidity = 64 | 1 | 8; break;
    case 'p': cell.solidity = 128 | 1 | 2; break;
    case '~': cell.tile_flags = 1; break;
    case 'h': cell.tile_flags = 16; break;
    case 'H': cell.tile_flags = 16 | 32; break;
    case 'c': cell.tile_flags = 8; break;
    default: break;
    }
    return cell;
}

// A map of 32-pixel tiles with the cells the rows draw.
inline std::shared_ptr<TileMap> map_of(const std::vector<std::string>& rows)
{
    tileset_contents t;
    t.tile_width = 32;
    t.tile_height = 32;
    tile_map_contents m;
    m.tileset = "cells";
    m.height = static_cast<std::int32_t>(rows.size());
    m.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    for (const std::string& row : rows)
        for (char c : row)
            m.cells.push_back(cell_for(c));
    return std::make_shared<TileMap>("cells", std::move(m), TileSet::make("cells", t));
}

// Makes a level of those rows current (flags: Level::wrap_h_flag, wrap_v_flag).
inline std::shared_ptr<Level> enter_rows(const std::vector<std::string>& rows, int flags = 0)
{
    auto level = std::make_shared<Level>();
    level->primary_map = map_of(rows);
    level->flags = flags;
    game::set_current_level(level);
    return level;
}

// An entity whose box, cut-off and collision answers are fields.
class mover : public recording_entity {
public:
    // A w × h box centred on pixel (px, py) unless the offsets are set.
    mover(int px, int py, int w = 32, int h = 32, int cut = 0) : recording_entity(px, py)
    {
        this->w = w;
        this->h = h;
        x_off = w / 2;
        y_off = h / 2;
        this->cut = cut;
    }
    // Puts the box's left and top edge at (left, top) in 1/8 pixel.
    void place_box(std::int64_t left, std::int64_t top)
    {
        set_fine_x(static_cast<std::int32_t>(left + 8 * x_off));
        set_fine_y(static_cast<std::int32_t>(top + 8 * y_off));
    }
    int corner_cutoff() override { return cut; }
    bool is_solid() override { return solid; }
    bool can_leave() override { return leave; }
    bool is_ceiling_crawler() override { return crawler; }
    bool is_underwater_only(int) override { return underwater; }
    int alignment() override { return side; }
    bool can_be_damaged(int) override { return damageable; }
    void take_damage(int amount, int type) override { damage.emplace_back(amount, type); }

    int cut = 0;
    bool solid = false;
    bool leave = true;
    bool crawler = false;
    bool underwater = false;
    bool damageable = true;
    int side = 0;
    std::vector<std::pair<int, int>> damage;
};

// A mover added to the game.
inline object_ref<mover> add_mover(int px, int py, int w = 32, int h = 32, int cut = 0)
{
    object_ref<mover> m(new mover(px, py, w, h, cut));
    game::add_object(m);
    return m;
}

// A tileset file of n images of w × h pixels, image k opaque where
// opaque(k, x, y) holds (see-through elsewhere); tile k shows image k + 1.
template <typename F> std::string tileset_file(int n, int w, int h, F opaque)
{
    corvane::test::bytes b;
    b.i32(1).i32(w).i32(h).i32(n);
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.u32(opaque(k, x, y) ? 0x00804020u : 0xFF000000u);
    b.i32(n);
    for (int k = 0; k < n; ++k)
        b.u16(std::uint16_t(k)).i32(1).u16(std::uint16_t(k + 1)).u8(0);
    return b;
}

// Long-lived kinds of every name the creatures emit, and two of the tests' own.
inline std::string lasting_particles()
{
    std::string text;
    for (const char* name :
         {"blood", "gib", "acid_gib", "frozen_shard", "white_gib", "ash", "black_gib", "shard8", "shard16"})
        text += std::string("particle ") + name + ":\n    frames 1000\n";
    return text;
}

// Resets the game, the kind tables and the level around each test.
class movement_test : public world_test {
protected:
    movement_test()
    {
        reset_particle_types();
        reset_missile_table();
    }
    ~movement_test() override
    {
        reset_particle_types();
        reset_missile_table();
    }
};

} // namespace corvane::quorvin::test
