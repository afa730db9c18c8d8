// The sample game as the build packs it into res/res00: every member the
// engine asks for by name is there and reads through the engine's own readers
// (tilesets, tile maps, sounds, music), every tile the game's tables and the
// data files name exists, and the fonts and text files are in place.

#include "audio/loader.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/level.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "util/fs/compound_archive.hpp"

#include <boost/algorithm/string.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include "log_capture.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace corvane::quorvin {
namespace {

std::string read_source(const std::string& name)
{
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Content : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00)); }
    void TearDown() override
    {
        reset_level_caches();
        clear_tile_caches();
        fs::resource_archive.clear();
    }
    static std::string member(const std::string& name) { return fs::resource_archive.read_string(name); }
    // The tileset must load with that tile size and hold every tile listed,
    // each with at least one frame showing an image.
    static void expect_tiles(const std::string& name, int w, int h, const std::vector<int>& tiles)
    {
        const auto t = get_tileset(name);
        EXPECT_EQ(t->tile_width(), w) << name;
        EXPECT_EQ(t->tile_height(), h) << name;
        for (int n : tiles) {
            ASSERT_LT(n, t->size()) << name << " tile " << n;
            const auto tile = t->tile(n);
            ASSERT_NE(tile, nullptr) << name << " tile " << n;
            ASSERT_FALSE(tile->frames().empty()) << name << " tile " << n;
            for (std::uint16_t f : tile->frames()) {
                const int image = f & frame_image_mask;
                EXPECT_TRUE(image >= 1 && image <= t->image_count()) << name << " tile " << n << " frame " << f;
            }
        }
    }
    static std::vector<int> upto(int n)
    {
        std::vector<int> v(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i)
            v[std::size_t(i)] = i;
        return v;
    }
};

TEST_F(Content, InterfaceTilesets)
{
    // Window frames: tiles 0 and 1, six 8 × 8 pieces each.
    expect_tiles("border", 8, 8, {0, 1});
    EXPECT_EQ(get_tileset("border")->tile(0)->frames().size(), 6u);
    EXPECT_EQ(get_tileset("border")->tile(1)->frames().size(), 6u);
    expect_tiles("speech", 8, 8, {0, 1, 2, 3});
    expect_tiles("status_bars", 16, 16, upto(11));
    expect_tiles("misc16x16", 16, 16, {1, 5});
    expect_tiles("misc8x8", 8, 8, {0});
    expect_tiles("title", 640, 480, {0});
    expect_tiles("ice_magic", 32, 32, {0, 1});
    expect_tiles("inventory_sample", 528, 88, {0});
    expect_tiles("healingglobe", 32, 32, {0});
    expect_tiles("items", 32, 32, {0, 1});
}

TEST_F(Content, HeroineSpriteSetsFollowTheChapterTables)
{
    // Highest tile number each posture's table reaches, young and grown.
    const std::map<std::string, std::pair<int, int>> highest = {
        {"stand", {8, 8}},  {"walk", {5, 5}},   {"down", {5, 5}},   {"up", {5, 5}},
        {"jump", {10, 11}}, {"fall", {10, 11}}, {"crouch", {7, 7}}, {"land", {5, 5}},
    };
    for (const auto& [posture, top] : highest) {
        expect_tiles("young_tavia_" + posture, 64, 64, upto(top.first));
        expect_tiles("vale_tavia_" + posture, 64, 64, upto(top.second));
    }
    // Rising and crouching follow the posture's ticks 0..7: eight frames.
    for (int t : {4, 5, 6, 7})
        EXPECT_EQ(get_tileset("young_tavia_crouch")->tile(t)->frames().size(), 8u) << t;
    for (int t : {1, 2, 4, 5})
        EXPECT_EQ(get_tileset("vale_tavia_crouch")->tile(t)->frames().size(), 8u) << t;
}

TEST_F(Content, DataFilesNameTilesThatExist)
{
    // The "appearance" lines of items, particles and missiles, read as the
    // engine reads sprite references, resolve to tiles.
    const std::regex appearance_line(R"(^\s*appearance\s+(.*)$)");
    int found = 0;
    for (const char* file : {"items.txt", "particles.txt", "missiles.txt"}) {
        std::istringstream lines(member(file));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, appearance_line))
                continue;
            token_vector tokens;
            tokenize(m[1].str(), file, tokens);
            token_stream in(tokens);
            appearance a = parse_appearance(in);
            EXPECT_NE(a.tile(), nullptr) << file << ": " << line;
            ++found;
        }
    }
    EXPECT_GT(found, 25);
    // Cutscene actors: "create NAME X Y TILESET N" and "set_appearance NAME TILESET N".
    const std::regex create(R"(^\s*create\s+\S+\s+-?\d+\s+-?\d+\s+(\w+)\s+(\d+))");
    const std::regex set(R"(^\s*set_appearance\s+\S+\s+(\w+)\s+(\d+))");
    for (const char* file : {"cutscenes/intro.txt", "cutscenes/conclusion.txt"}) {
        std::istringstream lines(member(file));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, create) || std::regex_search(line, m, set)) {
                EXPECT_NE(appearance(m[1], std::stoi(m[2]), 0).tile(), nullptr) << file << ": " << line;
            }
        }
    }
}

TEST_F(Content, ScriptFilesTokenizeCleanly)
{
    for (const char* file : {"game.txt", "items.txt", "missiles.txt", "particles.txt", "areas/cavern.txt"}) {
        test::log_capture sink;
        token_vector tokens;
        tokenize(fs::resource_archive.read_text_string(file), file, tokens);
        EXPECT_GT(tokens.size(), 10u) << file;
        EXPECT_THAT(sink.texts_from(2), ::testing::IsEmpty()) << file;
    }
}

TEST_F(Content, MapsDrawOnlyTilesTheirTilesetsHave)
{
    for (const char* name : {"drow_cavern1", "cavern_hollow"}) {
        const auto m = get_tile_map(name);
        ASSERT_NE(m->tileset(), nullptr) << name;
        EXPECT_GT(m->tileset()->size(), 0) << name;
        EXPECT_GE(m->width_px(), 640) << name;
        EXPECT_GE(m->height_px(), 480) << name;
        for (const auto& cell : m->contents().cells)
            for (std::uint16_t t : cell.layers)
                if (t) {
                    ASSERT_LE(int(t), m->tileset()->size()) << name;
                    EXPECT_NE(m->tileset()->tile(t - 1), nullptr) << name << " tile " << t - 1;
                }
    }
    // The first level: one entry 0, the three scripted cells, everything in
    // front of the heroine from layer 3 on.
    const auto hollow = get_tile_map("cavern_hollow");
    std::map<int, int> codes;
    for (const auto& cell : hollow->contents().cells) {
        ++codes[cell.map_code];
        EXPECT_EQ(cell.front_split, 3);
    }
    EXPECT_EQ(codes[16], 1);
    EXPECT_EQ(codes[32], 1);
    EXPECT_EQ(codes[33], 1);
    EXPECT_EQ(codes[34], 1);
    // The room that the area file and the intro cutscene name.
    EXPECT_THAT(member("areas/cavern.txt"), ::testing::HasSubstr("layer cavern_hollow primary"));
    EXPECT_THAT(member("cutscenes/intro.txt"), ::testing::HasSubstr("level cavern/hollow"));
}

TEST_F(Content, SampleRoomLoadsWithItsEntries)
{
    // Where the source grid's "codes" section puts each entry ('E' is entry 0).
    std::map<int, std::pair<int, int>> expected;
    std::istringstream source(read_source("data/maps/cavern_hollow.txt"));
    bool in_codes = false;
    int row = 0;
    for (std::string line; std::getline(source, line);) {
        if (!in_codes) {
            in_codes = line == "codes";
            continue;
        }
        for (std::size_t column = 0; column < line.size(); ++column)
            if (line[column] == 'E')
                expected[0] = {int(column), row};
        ++row;
    }
    ASSERT_EQ(expected.size(), 1u);

    test::log_capture sink;
    const auto level = get_level("cavern/hollow");
    ASSERT_NE(level, nullptr);
    EXPECT_THAT(sink.texts_from(3), ::testing::IsEmpty());
    EXPECT_EQ(level->primary_map->name(), "cavern_hollow");
    EXPECT_EQ(level->area_display_name, "The Hollow");
    EXPECT_EQ(level->music, "tunnels");
    EXPECT_TRUE(level->entry_event.body);
    for (int code : {32, 33, 34})
        EXPECT_TRUE(level->map_code_scripts[std::size_t(code)].body) << code;
    for (int n = 0; n < 16; ++n) {
        const auto& e = level->entries[std::size_t(n)];
        const auto place = expected.count(n) ? expected[n] : std::pair{-1, -2};
        EXPECT_EQ(std::pair(e.column, e.row), place) << "entry " << n;
    }
    EXPECT_EQ(level->entries[0].direction, 2);
}

TEST_F(Content, FontsAndTextFiles)
{
    const std::string font = member("fonts/default.fnt");
    ASSERT_EQ(font.size(), 2048u);
    for (int c = 33; c < 127; ++c) {
        bool ink = false;
        for (int r = 0; r < 8; ++r)
            ink |= font[std::size_t(c * 8 + r)] != 0;
        EXPECT_TRUE(ink) << "glyph " << char(c);
    }
    // The TrueType font, unmodified from Debian's ttf-bitstream-vera.
    const std::string vera = member("fonts/VeraSeBd.ttf");
    EXPECT_EQ(vera, read_source("data/fonts/VeraSeBd.ttf"));
    std::ifstream debian("/usr/share/fonts/truetype/ttf-bitstream-vera/VeraSeBd.ttf", std::ios::binary);
    if (debian) {
        EXPECT_EQ(vera, std::string(std::istreambuf_iterator<char>(debian), {}));
    }

    std::string version = member("version.txt");
    EXPECT_TRUE(boost::algorithm::ends_with(version, "\n"));
    boost::algorithm::trim(version);
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(version.find('\n'), std::string::npos);
    for (const char* name : {"game.txt", "items.txt", "missiles.txt", "particles.txt", "completed.txt",
                             "areas/cavern.txt", "cutscenes/intro.txt", "cutscenes/conclusion.txt"})
        EXPECT_FALSE(member(name).empty()) << name;
    // What a new game receives is an item of items.txt.
    const std::string items = member("items.txt");
    const std::regex receive(R"re(player_receive\("(\w+)")re");
    const std::string game = member("game.txt");
    for (std::sregex_iterator it(game.begin(), game.end(), receive), end; it != end; ++it)
        EXPECT_NE(items.find("item " + (*it)[1].str() + ":"), std::string::npos) << (*it)[1];
}

TEST_F(Content, SoundsDecodeToTheirLengths)
{
    // The recipes give each sound's length; the engine asks for these names.
    std::map<std::string, double> seconds;
    std::istringstream recipes(read_source("data/sounds/sounds.txt"));
    for (std::string line; std::getline(recipes, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name;
        double s = 0;
        if (words >> name >> s)
            seconds[name] = s;
    }
    for (const char* needed :
         {"step", "low_step", "thup", "bubble", "chimehi", "open", "close", "locked", "portal_go", "portal_locked",
          "window", "spell0", "zappp", "bangsht", "spell1", "lightning", "fire00", "low_twang"})
        EXPECT_TRUE(seconds.count(needed)) << needed;
    for (const auto& [name, s] : seconds) {
        auto source = audio::load(member("sounds/" + name + ".opus"), "opus");
        EXPECT_EQ(source->length(), 2 * std::uint64_t(std::llround(s * 48000))) << name;
        std::vector<std::int16_t> buffer(source->length() + 100);
        EXPECT_EQ(source->read(buffer.data(), buffer.size()), source->length()) << name;
        double energy = 0;
        for (std::size_t i = 0; i < source->length(); ++i)
            energy += std::abs(double(buffer[i]));
        EXPECT_GT(energy / double(source->length()), 100.0) << name << " is not silent";
    }
}

TEST_F(Content, MusicLoadsAndLoops)
{
    for (const char* name : {"main", "tunnels"}) {
        const std::string bytes = member(std::string("music/") + name + ".it");
        // The engine's module loader plays it endlessly.
        auto source = audio::load(bytes, "module");
        std::vector<std::int16_t> buffer(8192);
        EXPECT_EQ(source->read(buffer.data(), buffer.size()), buffer.size()) << name;
        EXPECT_FALSE(source->ended());
        // Its song has an end, and playing on past it starts it again: the
        // second after the end sounds like the song's first second.
        openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m, nullptr) << name;
        const double length = openmpt_module_get_duration_seconds(m);
        EXPECT_GT(length, 40.0) << name;
        openmpt_module_set_repeat_count(m, -1);
        const auto loudness = [&](std::size_t frames) {
            std::vector<std::int16_t> pcm(frames * 2);
            const std::size_t got = openmpt_module_read_interleaved_stereo(m, 48000, frames, pcm.data());
            EXPECT_EQ(got, frames);
            double sum = 0;
            for (std::int16_t v : pcm)
                sum += std::abs(double(v));
            return sum / double(pcm.size());
        };
        const double first = loudness(48000);
        openmpt_module_set_position_seconds(m, length - 1.0);
        const double before_end = loudness(48000);
        const double after_end = loudness(48000);
        EXPECT_GT(before_end, 50.0) << name;
        EXPECT_GT(after_end, 50.0) << name << " plays on after its end";
        EXPECT_NEAR(after_end, first, first * 0.25 + 1.0) << name;
        openmpt_module_destroy(m);
    }
}

} // namespace
} // namespace corvane::quorvin
