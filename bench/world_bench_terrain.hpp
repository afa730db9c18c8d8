#pragma once
// The ground the world benchmarks move their crowds over: a 200 × 60 map of
// 32-pixel cells, rolling runs of level cells joined by single slope cells,
// with a pillar every 25 columns, made from a fixed seed.

#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"

#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace world_bench {

using namespace corvane::quorvin;

constexpr int map_width = 200;
constexpr int map_height = 60;

struct rolling_terrain {
    std::vector<int> surface; // per column, the first solid row
    std::mt19937 rng{1234};

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Rolling ground: runs of level cells joined by single slope cells, and
    // a pillar every 25 columns.
    std::shared_ptr<TileMap> make_map()
    {
        tile_map_contents m;
        m.tileset = "bench";
        m.width = map_width;
        m.height = map_height;
        m.cells.resize(std::size_t(map_width) * map_height);
        const auto cell = [&](int c, int r) -> tile_map_cell& { return m.cells[std::size_t(r * map_width + c)]; };
        surface.assign(map_width, 40);
        int row = 40;
        for (int c = 1; c < map_width; ++c) {
            if (c % 3 == 0) {
                const int step = pick(-1, 1);
                if (row + step >= 20 && row + step <= 55)
                    row += step;
            }
            surface[std::size_t(c)] = row;
        }
        for (int c = 0; c < map_width; ++c)
            for (int r = surface[std::size_t(c)]; r < map_height; ++r)
                cell(c, r).solidity = 15;
        for (int c = 0; c + 1 < map_width; ++c) {
            const int here = surface[std::size_t(c)], next = surface[std::size_t(c + 1)];
            if (next == here - 1)
                cell(c + 1, next).solidity = 16 | 4 | 8; // rising to the right
            else if (next == here + 1)
                cell(c, here).solidity = 32 | 4 | 2; // falling to the right
        }
        for (int c = 12; c < map_width; c += 25)
            for (int r = surface[std::size_t(c)] - 3; r < surface[std::size_t(c)]; ++r)
                cell(c, r).solidity = 15;
        tileset_contents t;
        t.tile_width = 32;
        t.tile_height = 32;
        return std::make_shared<TileMap>("bench", std::move(m), TileSet::make("bench", t));
    }

    // A pixel position in the air above column c.
    std::pair<int, int> above(int c, int rows_up)
    {
        return {c * 32 + 16, (surface[std::size_t(c)] - rows_up) * 32 + 8};
    }
};

} // namespace world_bench
