#pragma once
// A folder archive in the test's working directory, mounted as the game's
// resource archive for the test's lifetime, with the budgets of what the data
// costs fresh, and the tile caches, the global draw flags and the drawing
// contexts reset afterwards.

#include "engine/game/tile_draw_flags.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

namespace corvane::test {

class game_archive {
public:
    game_archive()
    {
        boost::filesystem::create_directories("game/tilesets");
        boost::filesystem::create_directories("game/maps");
        fs::resource_archive.clear();
        fs::resource_archive.add_dir_archive("game");
        data_budget::reset();
    }
    ~game_archive()
    {
        fs::resource_archive.clear();
        quorvin::clear_tile_caches();
        quorvin::restore_global_draw_flags(0);
        quorvin::point_render_contexts_at(mirrorpane::null_target);
        data_budget::reset();
    }
    game_archive(const game_archive&) = delete;
    game_archive& operator=(const game_archive&) = delete;

    // Writes a member of the archive.
    void put(const std::string& name, const std::string& bytes)
    {
        const boost::filesystem::path path("game/" + name);
        boost::filesystem::create_directories(path.parent_path());
        std::ofstream out("game/" + name, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
};

} // namespace corvane::test
