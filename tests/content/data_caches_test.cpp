// What the sample game's data costs the caches of what is read from it: every
// sound, song, tileset, map, minimap, monster and room of the game read at
// once keeps a quarter of the caches' budget at most, so that play never reaches it
// and nothing of the game is read twice for want of room.

#include "audio/engine_sound.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/game_bounds.hpp"
#include "util/cached.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::quorvin {
namespace {

// Starts no voice: the effects are decoded and kept, nothing sounds.
class mute_driver : public audio::device_impl {
public:
    audio::stream_ptr create_stream(std::unique_ptr<audio::source>) override { return {}; }
};

// The members of the folder with that suffix, without folder or suffix.
std::vector<std::string> names(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    for (const std::string& file : fs::resource_archive.list(folder))
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(file.substr(0, file.size() - suffix.size()));
    return found;
}

void reset_caches()
{
    // The whole game is read at once, as no tick reads it: no tick's budget
    // of reads holds it; the budgets as they were after.
    data_budget::reset();
    reset_level_caches();
    reset_monster_descriptions();
    clear_tile_caches();
    reset_minimap_cache();
    reset_audio_state();
}

TEST(SampleDataCaches, TheWholeGameReadAtOnceKeepsAQuarterOfTheBudgetAtMost)
{
    ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
    reset_caches();
    data_budget::set_tick_budget(most_file_load_cost * 1000);
    data_budget::set_hang_guard(most_file_load_cost * 1000);
    audio_device().open(std::make_unique<mute_driver>());
    effects_enabled() = true;
    music_enabled() = true;
    std::size_t read = 0;
    for (const std::string& name : names("sounds", ".opus")) {
        update_audio();
        get_sound(name)->play(255, 255);
        read += get_sound(name)->clip() != nullptr;
    }
    // Songs each in turn, one a tick; their files stay.
    std::size_t largest_song = 0;
    for (const std::string& name : names("music", ".it")) {
        update_audio();
        play_music(get_music(name));
        largest_song = std::max(largest_song, get_music(name)->module_data().size());
    }
    for (const std::string& name : names("tilesets", ".quorvin_tileset"))
        read += get_tileset(name)->size() > 0;
    for (const std::string& name : names("maps", ".quorvin_map"))
        read += get_tile_map(name)->width() > 0;
    for (const std::string& name : names("minimaps", ".txt"))
        read += cached_minimap(name)->room_count > 0;
    for (const std::string& name : names("monsters", ".txt"))
        read += get_monster_desc(name) != nullptr;
    for (const std::string& area : names("areas", ".txt"))
        for (const std::string& room : area_room_names(area))
            read += get_level(area + "/" + room) != nullptr;
    const std::size_t total = cached_base::total_bytes();
    RecordProperty("bytes", std::to_string(total));
    RecordProperty("files", std::to_string(read));
    EXPECT_GT(read, 100u);
    EXPECT_GT(largest_song, 0u);
    // Nothing was let go: the whole game fits.
    EXPECT_EQ(cached_base::budget(), data_cache_budget_bytes);
    EXPECT_LT(total, data_cache_budget_bytes / 4) << total << " bytes";
    reset_caches();
    fs::resource_archive.clear();
}

} // namespace
} // namespace corvane::quorvin
