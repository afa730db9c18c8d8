// Each kind of data file at the bounds of its kind (game_bounds.hpp) and one
// past them. At a bound the file loads; one past it is refused whole by its
// reader, in one line that names the figures, told once however often the
// engine asks for it, and left out: nothing reaches the one who asked, and
// the game goes on. The files are made by the content tools' own writers.

#include "film_test_support.hpp"
#include "game_test_support.hpp"
#include "log_capture.hpp"
#include "minimap_test_support.hpp"
#include "movement_test_support.hpp"

#include "../ui/ui_run_support.hpp"

#include "../audio/audio_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/game_bounds.hpp"
#include "tile_map_writer.hpp"
#include "tileset_writer.hpp"
#include "util/data_budget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane::quorvin::test {
namespace {

using ::testing::HasSubstr;

// The file followed by zeros to `size` bytes, which its reader passes over.
std::string padded(std::string file, std::size_t size)
{
    file.resize(size, '\0');
    return file;
}

// A tileset of n images of 1 x 1 pixels and one tile showing the first.
std::string tileset_of_images(int n)
{
    tileset_contents t;
    t.tile_width = t.tile_height = 1;
    t.images.assign(std::size_t(n), std::vector<std::uint32_t>{0x00FF0000});
    t.tiles.push_back(tile_record{{1}, 0});
    return mktileset::write_tileset_file(t);
}

// A tileset of one image of 1 x 1 pixels and n tiles showing it, of the
// version whose tiles are numbered by their place (no 16-bit numbers).
std::string tileset_of_tiles(int n)
{
    tileset_contents t;
    t.version = 0;
    t.tile_width = t.tile_height = 1;
    t.images.assign(1, std::vector<std::uint32_t>{0x00FF0000});
    t.tiles.assign(std::size_t(n), tile_record{{1}, 0});
    return mktileset::write_tileset_file(t);
}

// A map of the tileset "t" of w x h cells, each showing its first tile.
std::string map_of_cells(int w, int h)
{
    tile_map_contents m;
    m.tileset = "t";
    m.width = w;
    m.height = h;
    m.cells.assign(std::size_t(w) * std::size_t(h), corvane::test::cell_of({1, 0, 0, 0}));
    return mkmap::write_tile_map_file(m);
}

// A minimap picture of w x h green pixels.
std::string picture_of(int w, int h) { return bmp_file(w, std::vector<std::uint32_t>(std::size_t(w) * h, 0x00FF00)); }

class DataBounds : public corvane::test::ui_run_test {
protected:
    void SetUp() override
    {
        ui_run_test::SetUp();
        root_ = boost::filesystem::current_path();
        reset();
    }

    void TearDown() override
    {
        reset();
        ui_run_test::TearDown();
    }

    void reset()
    {
        game::reset();
        reset_level_caches();
        reset_item_data();
        clear_tile_caches();
        reset_minimap_cache();
        reset_audio_state();
        data_budget::reset();
        forget_all_told_places();
    }

    void put(const std::string& name, const std::string& bytes) { corvane::test::write_file(root_ / name, bytes); }

    // A level to ask in, the tileset "t", audio open with both kinds on.
    void fresh_world()
    {
        reset();
        put("tilesets/t.quorvin_tileset", corvane::test::tileset_bytes(4, 32, 32, false));
        // One room over the whole picture: the part that shows of any size.
        put("minimaps/big.txt", "0 0 4095 4095\n");
        enter_rows({"..........", "..........", "..........", ".........."});
        started = 0;
        audio_device().open(std::make_unique<audio::testing::counting_driver>(started));
        effects_enabled() = true;
        music_enabled() = true;
    }

    // A new tick for the sounds, as the interaction runner begins one.
    static void new_audio_tick()
    {
        data_budget::new_frame();
        update_audio();
    }

    boost::filesystem::path root_;
    int started = 0;
};

// A film whose first tick runs n lines: n - 1 texts and its wait, then the
// text "After" in the next tick.
std::string film_of_lines(std::size_t n)
{
    std::string script;
    for (std::size_t i = 1; i < n; ++i)
        script += "set_text [Line " + std::to_string(i) + "]\n";
    return script + "advance\nset_text [After]\n";
}

TEST_F(DataBounds, EachKindLoadsAtItsBoundAndOnePastIsRefusedToldOnceAndLeftOut)
{
    struct row {
        const char* kind;
        // The member (none for a film), at its bound and one past it.
        std::string file;
        std::string at_bound;
        std::string past;
        // One ask of the engine's own; true when what was asked for came
        // (none for a film, which is played).
        std::function<bool()> ask;
        // The one line a refusal is told in holds this.
        std::string told;
    };
    // Each ask in a tick of its own, as a room asks every tick.
    const auto sound = [this] {
        const int before = started;
        new_audio_tick();
        get_sound("big")->play(255, 255);
        return started == before + 1;
    };
    const auto song = [this] {
        const int before = started;
        new_audio_tick();
        stop_music();
        play_music(get_music("big"));
        return started == before + 1;
    };
    // Each ask a tick of its own: a file at its bound takes much of a tick's reading.
    const auto tileset = [] {
        data_budget::new_frame();
        return get_tileset("big")->find_tile(0) != nullptr;
    };
    const auto map = [] { return get_tile_map("big")->width() > 0; };
    const auto minimap = [] {
        data_budget::new_frame();
        game::minimap().set_room("big", 0);
        game::minimap().draw();
        return cached_minimap("big")->rooms.size() == 1;
    };
    const std::size_t tileset_bytes = tileset_file_bytes.most;
    const std::size_t map_bytes = tile_map_file_bytes.most;
    const std::size_t picture_bytes = minimap_file_bytes.most;
    const std::size_t song_bytes = song_file_bytes.most;
    const std::string module = audio::testing::fixture("loop.it");
    // An hour of sound from a minute's link, the length of the bound; and
    // one frame more.
    const std::string minute = audio::testing::fixture("silence_60s.opus");
    const std::string hour = audio::testing::chained_opus(minute, 60);
    const std::string past_hour = audio::testing::chained_opus(minute, 60, audio::testing::fixture("one_frame.opus"));
    const std::string effect = audio::testing::fixture("effect_262144.opus");
    const std::size_t effect_bytes = sound_effect_file_bytes.most;
    const std::vector<row> rows = {
        {"sound effect's length", "sounds/big.opus", hour, past_hour, sound,
         "sound effect too long (345600002 values, at most 345600000) (file 'sounds/big.opus')"},
        {"sound effect's file", "sounds/big.opus", padded(effect, effect_bytes), padded(effect, effect_bytes + 1),
         sound, "sound effect file too large (16777217 bytes, at most 16777216) (file 'sounds/big.opus')"},
        {"song file", "music/big.it", padded(module, song_bytes), padded(module, song_bytes + 1), song,
         "music file too large (16777217 bytes, at most 16777216) (file 'music/big.it')"},
        {"tileset's images", "tilesets/big.quorvin_tileset", tileset_of_images(8191), tileset_of_images(8192), tileset,
         "Invalid tileset 'big': more images than frames can name (8192 images, at most 8191)"},
        {"tileset's tile records", "tilesets/big.quorvin_tileset", tileset_of_tiles(65536), tileset_of_tiles(65537),
         tileset,
         "Invalid tileset 'big': more tile records than tile numbers can name (65537 tile records, at most 65536)"},
        {"tileset file", "tilesets/big.quorvin_tileset", padded(tileset_of_images(1), tileset_bytes),
         padded(tileset_of_images(1), tileset_bytes + 1), tileset,
         "Invalid tileset 'big': tileset file too large (33554433 bytes, at most 33554432)"},
        {"tile map's cells", "maps/big.quorvin_map", map_of_cells(256, 256), map_of_cells(257, 256), map,
         "Invalid tile map 'big': too many cells (65792 cells, at most 65536)"},
        {"tile map file", "maps/big.quorvin_map", padded(map_of_cells(2, 2), map_bytes),
         padded(map_of_cells(2, 2), map_bytes + 1), map,
         "Invalid tile map 'big': tile map file too large (1048577 bytes, at most 1048576)"},
        {"minimap picture", "minimaps/big.bmp", picture_of(640, 480), picture_of(641, 480), minimap,
         "Unable to load minimap 'big': corvane::parse_error: minimap picture too large (307680 pixels, at most "
         "307200)"},
        {"minimap picture file", "minimaps/big.bmp", padded(picture_of(10, 10), picture_bytes),
         padded(picture_of(10, 10), picture_bytes + 1), minimap,
         "Unable to load minimap 'big': corvane::data_error: minimaps/big.bmp: minimap picture file too large "
         "(1294337 bytes, at most 1294336)"},
        {"film's lines in one tick", "", film_of_lines(film_lines_per_tick.most),
         film_of_lines(film_lines_per_tick.most + 1), nullptr,
         "Cutscene 'film' stopped: too many commands in one tick (more than 1024 commands before a wait)"},
    };
    for (const row& r : rows) {
        for (const bool past : {false, true}) {
            SCOPED_TRACE(std::string(r.kind) + (past ? ", one past its bound" : ", at its bound"));
            fresh_world();
            const std::string& bytes = past ? r.past : r.at_bound;
            if (!r.file.empty())
                put(r.file, bytes);
            corvane::test::log_capture sink{int(log_level::warning)};
            for (int i = 0; i < 3; ++i) {
                bool came = false;
                if (r.file.empty())
                    EXPECT_NO_THROW(came = corvane::test::last_film_line(bytes) == "After") << "ask " << i;
                else
                    EXPECT_NO_THROW(came = r.ask()) << "ask " << i;
                EXPECT_EQ(came, !past) << "ask " << i;
            }
            const std::vector<std::string> told = sink.texts();
            if (!past) {
                EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
                continue;
            }
            ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
            EXPECT_THAT(told[0], HasSubstr(r.told));
            // The game goes on: the level still ticks and draws.
            EXPECT_NO_THROW(game::update());
        }
        game::clear_world();
        close_audio();
    }
}

// The effect at the bound is the one of as many values as the bound allows,
// no fewer (the rows above hold the bound to the file's length): it plays as
// a stream decoded while it sounds, keeping only its file.
TEST_F(DataBounds, AnEffectAtItsBoundPlaysAsAStreamOfTheMostValuesAllowed)
{
    fresh_world();
    const std::string hour = audio::testing::chained_opus(audio::testing::fixture("silence_60s.opus"), 60);
    put("sounds/big.opus", hour);
    new_audio_tick();
    get_sound("big")->play(255, 255);
    EXPECT_EQ(started, 1);
    const std::shared_ptr<Sound> big = get_sound("big");
    EXPECT_TRUE(big->streamed());
    ASSERT_TRUE(big->clip());
    EXPECT_EQ(big->clip()->create_source()->length(), sound_effect_values.most);
    EXPECT_LT(big->cached_bytes(), hour.size() + (std::size_t{1} << 20));
    close_audio();
}

// items.txt of as many entries as the bound allows loads; one more is refused
// whole, with the figures (at start-up, a start the game refuses).
TEST_F(DataBounds, ItemsHoldToTheirBound)
{
    const auto items = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += "item I" + std::to_string(i) + ":\n    value 1\n";
        return text;
    };
    put("items.txt", items(item_kinds.most));
    EXPECT_EQ(item_count(), int(item_kinds.most));
    reset_item_data();
    put("items.txt", items(item_kinds.most + 1));
    try {
        item_count();
        ADD_FAILURE() << "a table of more items than the bound was read";
    } catch (const data_error& e) {
        EXPECT_THAT(exception_text(e), HasSubstr("items.txt: too many items (more than 4096)"));
    }
}

} // namespace
} // namespace corvane::quorvin::test
