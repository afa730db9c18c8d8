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

#include "archive_writer.hpp"
#include "audio/engine_sound.hpp"
#include "counting_archive.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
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
#include "util/fs/member_storage.hpp"
#include "xz_unshrunk.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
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

// A tileset of the costliest shape for its bytes: as many images of 1 x 1 as
// frames can name and as many tile records as tile numbers can, each showing
// the first image.
std::string tileset_of_the_most_images_and_tiles()
{
    tileset_contents t;
    t.version = 0;
    t.tile_width = t.tile_height = 1;
    t.images.assign(tileset_images.most, std::vector<std::uint32_t>{0x00FF0000});
    t.tiles.assign(tileset_tiles.most, tile_record{{1}, 0});
    return mktileset::write_tileset_file(t);
}

// A tileset file of `bytes` bytes: one picture of noise 2048 pixels wide and
// as high as fits, a tile showing it, and zeros to `bytes` after it.
std::string picture_tileset(std::size_t bytes)
{
    // The header, the tile count and the one tile's record.
    const std::size_t besides = 16 + 4 + 9;
    tileset_contents t;
    t.tile_width = 2048;
    t.tile_height = int((bytes - besides) / (std::size_t{2048} * 4));
    std::vector<std::uint32_t> pixels(std::size_t(t.tile_width) * std::size_t(t.tile_height));
    std::uint32_t seed = 12345;
    for (std::uint32_t& pixel : pixels) {
        seed = seed * 1664525u + 1013904223u;
        pixel = seed;
    }
    t.images.push_back(std::move(pixels));
    t.tiles.push_back(tile_record{{1}, 0});
    return padded(mktileset::write_tileset_file(t), bytes);
}

// A monster description of `bytes` bytes as dense in tokens as long products
// make a valid text (a name and an operator for each two bytes, about 0.9
// tokens a byte), blank lines filling it to `bytes`.
std::string dense_description(std::size_t bytes)
{
    std::string text = "width 8\non update:\n";
    while (text.size() + 40 < bytes)
        text += "    a=a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a\n";
    text.resize(bytes, '\n');
    return text;
}

// "REFUSAL (N UNIT, at most MOST)" for a count one past its bound.
std::string one_past(const count_bound& bound, const char* unit)
{
    return std::string(bound.refusal) + " (" + std::to_string(bound.most + 1) + " " + unit + ", at most " +
           std::to_string(bound.most) + ")";
}

// A folder of the data whose index tells every file stored the costliest way
// an archive may keep it: as xz of the most bytes xz makes of its size. The
// reads give the folder's bytes; the budgets charge what the index tells.
class stored_at_costliest : public corvane::test::counting_archive {
public:
    using counting_archive::counting_archive;
    std::optional<fs::member_facts> facts(const std::string& name) override
    {
        std::optional<fs::member_facts> f = counting_archive::facts(name);
        if (f) {
            f->stored = fs::most_xz_stored_bytes(f->size);
            f->compressed = true;
        }
        return f;
    }
};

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
        reset_monster_descriptions();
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
         sound, one_past(sound_effect_file_bytes, "bytes") + " (file 'sounds/big.opus')"},
        {"song file", "music/big.it", padded(module, song_bytes), padded(module, song_bytes + 1), song,
         one_past(song_file_bytes, "bytes") + " (file 'music/big.it')"},
        {"tileset's images", "tilesets/big.quorvin_tileset", tileset_of_images(8191), tileset_of_images(8192), tileset,
         "Invalid tileset 'big': more images than frames can name (8192 images, at most 8191)"},
        {"tileset's tile records", "tilesets/big.quorvin_tileset", tileset_of_tiles(65536), tileset_of_tiles(65537),
         tileset,
         "Invalid tileset 'big': more tile records than tile numbers can name (65537 tile records, at most 65536)"},
        {"tileset file", "tilesets/big.quorvin_tileset", padded(tileset_of_images(1), tileset_bytes),
         padded(tileset_of_images(1), tileset_bytes + 1), tileset,
         "Invalid tileset 'big': " + one_past(tileset_file_bytes, "bytes")},
        {"tile map's cells", "maps/big.quorvin_map", map_of_cells(256, 256), map_of_cells(257, 256), map,
         "Invalid tile map 'big': too many cells (65792 cells, at most 65536)"},
        {"tile map file", "maps/big.quorvin_map", padded(map_of_cells(2, 2), map_bytes),
         padded(map_of_cells(2, 2), map_bytes + 1), map,
         "Invalid tile map 'big': " + one_past(tile_map_file_bytes, "bytes")},
        {"minimap picture", "minimaps/big.bmp", picture_of(640, 480), picture_of(641, 480), minimap,
         "Unable to load minimap 'big': corvane::parse_error: minimap picture too large (307680 pixels, at most "
         "307200)"},
        {"minimap picture file", "minimaps/big.bmp", padded(picture_of(10, 10), picture_bytes),
         padded(picture_of(10, 10), picture_bytes + 1), minimap,
         "Unable to load minimap 'big': corvane::data_error: minimaps/big.bmp: " +
             one_past(minimap_file_bytes, "bytes")},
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

// Each kind's bounds say what the game may keep of one file of the kind,
// well above the ordinary content maker's largest: a painted picture of
// 4096 x 4096, a module of 12.8 MB, a description of 600 KB. A file within
// them that mkres packs (raw, or xz only where inflating costs at most five
// and a half raw reads and a tick's budget) is read within what one file may
// cost, its reader's most work at the bound included, worked out here from
// the rates, for every kind whose work its bounds hold; a text, a module and
// a tileset, whose work (tokens, a player, tiles in place of pixels) can
// pass a second at their bounds however they are stored, of ordinary shapes
// at their bounds.
TEST(DataBoundsTable, EachKindKeepsWhatTheGameMayKeepAndWhatMkresPacksIsRead)
{
    EXPECT_EQ(sound_effect_file_bytes.most, std::uint64_t{16} << 20);
    EXPECT_EQ(song_file_bytes.most, std::uint64_t{16} << 20);
    EXPECT_EQ(song_player_bytes.most, std::uint64_t{64} << 20);
    EXPECT_EQ(tileset_file_bytes.most, std::uint64_t{64 << 20} + (64 << 10));
    EXPECT_EQ(data_text_file_bytes.most, std::uint64_t{1} << 20);
    EXPECT_EQ(tile_map_file_bytes.most, std::uint64_t{1} << 20);
    EXPECT_EQ(minimap_file_bytes.most, std::uint64_t{640} * 480 * 4 + 65536);
    EXPECT_EQ(version_text_bytes.most, 1024u);
    EXPECT_GE(tileset_file_bytes.most, std::uint64_t{4096} * 4096 * 4 + 29) << "a painted layer of 4096 x 4096";
    EXPECT_GE(song_file_bytes.most, 12'800'000u);
    EXPECT_GE(data_text_file_bytes.most, 600'000u);

    // The costliest read of `n` bytes that mkres stores: raw, or xz inflating
    // within its bound of raw reads (fs::xz_worth_keeping) and a tick's budget.
    const auto packed_read = [](std::uint64_t n) {
        return std::max(
            n * load_rates::raw_per_byte,
            std::min(n * load_rates::raw_per_byte * fs::most_xz_inflate_halves_per_raw_read / 2, tick_load_budget));
    };
    struct row {
        const char* kind;
        std::uint64_t bytes;
        // The reader's most work besides the read.
        load_cost work;
    };
    const std::uint64_t effect = sound_effect_file_bytes.most, tileset = tileset_file_bytes.most;
    const std::uint64_t text = data_text_file_bytes.most, song = song_file_bytes.most;
    const row rows[] = {
        // Opened with a scan, then decoded whole (at most a tick's budget) or
        // opened again for its first voice.
        {"sound effect", effect,
         effect * load_rates::raw_per_byte + std::max(effect * load_rates::raw_per_byte, tick_load_budget)},
        // Read field by field.
        {"tile map", tile_map_file_bytes.most, tile_map_file_bytes.most * load_rates::fields_per_byte},
        // The most pixels made.
        {"minimap picture", minimap_file_bytes.most, load_cost{640} * 480 * load_rates::pixel},
        {"version.txt", version_text_bytes.most, 0},
        // A picture of 4096 x 4096, its pixels made, and its one image and as
        // many tiles as the rest of its bytes hold (7 bytes the least record),
        // as its head tells them.
        {"tileset", tileset,
         load_cost{4096} * 4096 * load_rates::pixel +
             (1 + (tileset - std::uint64_t{4096} * 4096 * 4) / 7) * load_rates::tile_image},
        // The most images and tiles, the rest of its bytes no pixels.
        {"tileset of the most images and tiles", tileset, (load_cost{8191} + 65536) * load_rates::tile_image},
        // A text of ordinary density, a third of a token a byte.
        {"text", text, std::max(text * load_rates::text_per_byte, text / 3 * load_rates::text_per_token)},
        // A module of recorded instruments at the bound: its player set up,
        // its bytes read into it, which holds its samples again.
        {"music", song,
         load_rates::module_player_setup + song * load_rates::module_per_byte +
             song * load_rates::module_player_per_byte},
        // One of samples packed as recorded sound packs them (8-bit values at
        // 4 bits): twice its bytes unpacked.
        {"music of packed samples", song,
         load_rates::module_player_setup + song * load_rates::module_per_byte +
             2 * song * load_rates::module_player_per_byte + 2 * song * load_rates::module_per_packed_value},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_LE(packed_read(r.bytes) + r.work, file_load_cost);
    }
}

// A file of each kind at its bound, stored raw (as mkres stores what xz
// cannot shrink) and stored as xz that cannot shrink it (an index telling the
// most stored bytes an xz member may have; the reads give the folder's
// bytes): read and used, nothing told, where its reads together cost at most
// what one file may, and else refused with its figures, told once. As xz, a
// file of 16 MiB or more costs more than a second to inflate (78 ns a stored
// byte, 10 a byte given): the effect, the song, the tileset; what would read
// it is told. A description as dense in tokens as long products make (0.9
// tokens a byte) costs more than one file may to compile at the bound
// however it is stored; an ordinary one is read either way.
TEST_F(DataBounds, EachKindAtItsBoundIsReadWhereItsReadsCostAtMostWhatOneFileMay)
{
    struct row {
        const char* kind;
        std::string file;
        std::string bytes;
        std::function<bool()> ask;
        // Whether it is read stored raw, and stored as xz.
        bool raw;
        bool xz;
    };
    const auto sound = [this] {
        const int before = started;
        get_sound("big")->play(255, 255);
        return started == before + 1;
    };
    const auto song = [this] {
        const int before = started;
        stop_music();
        play_music(get_music("big"));
        return started == before + 1;
    };
    // A description is read for whoever asks, its failure passed to them (a
    // script's error, told once there): remembered, the same at every ask.
    std::vector<std::string> passed_on;
    const auto description = [&passed_on] {
        try {
            return get_monster_desc("big") != nullptr;
        } catch (const data_error& e) {
            passed_on.push_back(exception_text(e));
            return false;
        }
    };
    std::string ordinary = "width 8\non update:\n";
    while (ordinary.size() + 32 < data_text_file_bytes.most)
        ordinary += "    aux1 = aux1 + " + std::to_string(ordinary.size() % 9973) + "\n";
    const std::vector<row> rows = {
        {"sound effect", "sounds/big.opus",
         padded(audio::testing::fixture("effect_262144.opus"), sound_effect_file_bytes.most), sound, true, false},
        {"music file", "music/big.it", padded(audio::testing::fixture("loop.it"), song_file_bytes.most), song, true,
         false},
        // Samples packed as recorded sound packs them, 16 MiB of them: 8-bit
        // values at 4 bits, 16-bit ones at 6 (quiet sound).
        {"music file of packed 8-bit samples", "music/big.it", audio::testing::fixture("packed8_16mb.it"), song, true,
         false},
        {"music file of packed 16-bit samples", "music/big.it", audio::testing::fixture("packed16_16mb.it"), song, true,
         false},
        {"tileset of the most images and tiles", "tilesets/big.quorvin_tileset",
         padded(tileset_of_the_most_images_and_tiles(), tileset_file_bytes.most),
         [] { return get_tileset("big")->image_count() == int(tileset_images.most); }, true, false},
        {"tile map", "maps/big.quorvin_map", padded(map_of_cells(2, 2), tile_map_file_bytes.most),
         [] { return get_tile_map("big")->width() > 0; }, true, true},
        {"minimap picture", "minimaps/big.bmp", padded(picture_of(640, 480), minimap_file_bytes.most),
         [] {
             game::minimap().set_room("big", 0);
             game::minimap().draw();
             return cached_minimap("big")->rooms.size() == 1;
         },
         true, true},
        {"ordinary description", "monsters/big.txt", ordinary, description, true, true},
        {"description dense in tokens", "monsters/big.txt", dense_description(data_text_file_bytes.most), description,
         false, false},
    };
    for (const row& r : rows) {
        for (const bool xz : {false, true}) {
            SCOPED_TRACE(std::string(r.kind) + (xz ? ", stored as xz that cannot shrink it" : ", stored raw"));
            fresh_world();
            put(r.file, r.bytes);
            fs::resource_archive.clear();
            if (xz)
                fs::resource_archive.add_archive(std::make_shared<stored_at_costliest>(root_.string()));
            else
                fs::resource_archive.add_dir_archive(root_.string());
            passed_on.clear();
            corvane::test::log_capture sink{int(log_level::warning)};
            // Read alone at a tick of its own, as a file that costs more than
            // the hang guard is; what is heard waits then for the ticks that
            // pay for that read (a wait is no refusal): as many ticks as one
            // file's cost takes budgets, and one more.
            const int ticks = int(file_load_cost / tick_load_budget) + 2;
            bool came = false;
            for (int tick = 0; tick < ticks && !came; ++tick) {
                new_audio_tick();
                EXPECT_NO_THROW(came = r.ask()) << "tick " << tick;
            }
            const bool read = xz ? r.xz : r.raw;
            EXPECT_EQ(came, read);
            if (read) {
                EXPECT_THAT(sink.texts(), ::testing::IsEmpty());
                EXPECT_THAT(passed_on, ::testing::IsEmpty());
            } else {
                std::vector<std::string> told = sink.texts();
                if (!passed_on.empty()) {
                    EXPECT_THAT(told, ::testing::IsEmpty());
                    EXPECT_THAT(passed_on, ::testing::Each(passed_on[0]));
                    told = {passed_on[0]};
                }
                ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
                EXPECT_THAT(told[0], HasSubstr("costs more than one file may to read ("));
                EXPECT_THAT(told[0], HasSubstr(xz ? " stored as xz, at most 1000000000; " : " stored raw, at most"));
                if (r.raw) {
                    EXPECT_THAT(told[0], HasSubstr(" stored raw, as mkres packs it)"));
                }
                EXPECT_NO_THROW(game::update());
            }
            game::clear_world();
            close_audio();
        }
    }
}

// A painted tileset that another packer stored as xz that cannot shrink it
// (the project's own archive writer given the stored bytes, as xz stores
// them: chunks kept as they are), at 8 MiB (a picture of 2048 x 1024) and
// at 12 MiB (2048 x 1536): its stream is a copy, its reads together cost
// well under a second, and it is read whole at once, nothing told.
TEST_F(DataBounds, ATilesetAnotherPackerStoredAsXzIsReadWhereItsReadsCostAtMostASecond)
{
    const std::pair<int, bool> cases[] = {{1024, true}, {1536, true}};
    for (const auto& [rows_of_pixels, read] : cases) {
        SCOPED_TRACE(rows_of_pixels);
        fresh_world();
        const std::string file = picture_tileset(std::size_t{2048} * 4 * std::size_t(rows_of_pixels) + 29);
        std::ostringstream archive;
        {
            mkres::archive_writer writer(archive, 1);
            writer.add_stored("tilesets/big.quorvin_tileset", corvane::test::xz_unshrunk(file),
                              std::uint32_t(file.size()), true);
            writer.finish();
        }
        put("other_packer.res", archive.str());
        fs::resource_archive.clear();
        ASSERT_TRUE(fs::resource_archive.add_res_archive((root_ / "other_packer.res").string()));
        fs::resource_archive.add_dir_archive(root_.string());

        corvane::test::log_capture sink{int(log_level::warning)};
        data_budget::new_frame();
        const std::shared_ptr<TileSet> tileset = get_tileset("big");
        EXPECT_FALSE(tileset->waiting());
        EXPECT_EQ(tileset->image_count(), read ? 1 : 0);
        if (read) {
            EXPECT_THAT(sink.texts(), ::testing::IsEmpty());
        } else {
            ASSERT_EQ(sink.texts().size(), 1u) << ::testing::PrintToString(sink.texts());
            EXPECT_THAT(sink.texts()[0], HasSubstr("Invalid tileset 'big': costs more than one file may to read ("));
            EXPECT_LT(data_budget::spent(), load_cost{10'000'000}) << "refused from its first bytes";
        }
    }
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
