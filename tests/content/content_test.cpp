// The sample game as the build packs it into res/res00: every name the engine
// asks for itself is there (one table); every tileset, map, room, item,
// missile, particle, monster and minimap reads through the engine's own
// readers without an error, and every sprite they name draws a picture; every
// cutscene plays to its end without input; a new game starts in the first
// room; the rooms are closed by walls with their entries on the floor; every
// sound and piece of music decodes; the fonts and text files are in place.
// Played: the climbs' jumps have reach and headroom; doors, orbs and enemies
// behave as the data's conventions say; whatever the game gives and then
// tells in a box or a film survives a window closed in the middle; the
// title's lettering stays clear of the menus.

#include "audio/engine_sound.hpp"
#include "audio/loader.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/missile_kinds.hpp"
#include "engine/entities/monster.hpp"
#include "engine/entities/monster_desc.hpp"
#include "engine/entities/particle.hpp"
#include "engine/entities/particle_kinds.hpp"
#include "engine/entities/player.hpp"
#include "engine/entities/speech_bubble.hpp"
#include "engine/game/appearance.hpp"
#include "engine/game/cutscene.hpp"
#include "engine/game/game_builtins.hpp"
#include "engine/game/game_menus.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/game_tick.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/inventory_object.hpp"
#include "engine/game/item_data.hpp"
#include "engine/game/level.hpp"
#include "engine/game/level_entry.hpp"
#include "engine/game/minimap.hpp"
#include "engine/game/minimap_picture.hpp"
#include "engine/game/savegame.hpp"
#include "engine/game/tile_map.hpp"
#include "engine/game/tileset.hpp"
#include "engine/input/actions.hpp"
#include "engine/input/config.hpp"
#include "engine/input/event_pump.hpp"
#include "engine/input/user_data_dir.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/token_stream.hpp"
#include "engine/ui/draw_helpers.hpp"
#include "engine/ui/font_cache.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/menu.hpp"
#include "engine/ui/read_over_ticks.hpp"
#include "engine/ui/runner.hpp"
#include "engine/ui/story_box.hpp"
#include "mirrorpane/bitmap.hpp"
#include "mirrorpane/display.hpp"
#include "runtime/user_folder.hpp"
#include "sdl_events.hpp"
#include "util/data_budget.hpp"
#include "util/fs/compound_archive.hpp"
#include "util/fs/node.hpp"

#include <SDL.h>
#include <boost/algorithm/string.hpp>
#include <boost/filesystem/operations.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include "held_frames.hpp"
#include "log_capture.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace corvane::quorvin {
namespace {

using corvane::test::push_close;
using corvane::test::push_key;

std::string read_source(const std::string& name)
{
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Content : public ::testing::Test {
protected:
    // The game's files are read as checks ask for them, as no tick reads
    // them: no tick's budget of reads holds them.
    void SetUp() override
    {
        ASSERT_TRUE(fs::resource_archive.add_res_archive(CORVANE_RES00));
        data_budget::set_tick_budget(most_file_load_cost * 1000);
        data_budget::set_hang_guard(most_file_load_cost * 1000);
    }
    void TearDown() override
    {
        data_budget::reset();
        reset_level_caches();
        clear_tile_caches();
        fs::resource_archive.clear();
    }
    static std::string member(const std::string& name) { return fs::resource_archive.read_string(name); }
    // The tileset must load with that tile size and hold every tile listed,
    // each with at least one frame showing an image.
    // (w and h of -1: any size)
    static void expect_tiles(const std::string& name, int w, int h, const std::vector<int>& tiles)
    {
        const auto t = get_tileset(name);
        ASSERT_GT(t->size(), 0) << name;
        if (w >= 0) {
            EXPECT_EQ(t->tile_width(), w) << name;
        }
        if (h >= 0) {
            EXPECT_EQ(t->tile_height(), h) << name;
        }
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

// The names of entries ("item NAME:", "missile NAME:", "particle NAME:") of a
// data file, read with the engine's token stream.
std::set<std::string> entry_names(const std::string& file, const std::string& keyword)
{
    token_vector tokens;
    tokenize(fs::resource_archive.read_text_string(file), file, tokens);
    token_stream in(tokens);
    std::set<std::string> names;
    while (!in.at_end()) {
        if (in.is_kind(token_type::NEWLINE)) {
            in.advance();
            continue;
        }
        in.expect_keyword(keyword);
        names.insert(in.read_word());
        in.expect_symbol(":");
        in.read_block();
    }
    return names;
}

// Everything the program itself asks for by name, whatever the game's data
// says: the tiles its screens, entities and spells draw, the sounds and music
// it plays, the items, missiles, particles and monsters it makes, the
// cutscenes its menus play and the files it reads. A missing one would end a
// run.
TEST_F(Content, EveryNameTheEngineAsksForIsThere)
{
    const std::vector<std::pair<std::string, std::vector<int>>> tilesets = {
        {"border", {0, 1}},        // window frames
        {"speech", {0, 1, 2, 3}},  // speech bubbles
        {"status_bars", upto(11)}, // life, mana and boss bars
        {"misc16x16", {1, 5}},     // the menu cursor, the collar's mark
        {"misc8x8", {0}},          // the air bubble
        {"title", {0}},            // the title picture
        {"items", {0, 1}},         // the help pages' potions
        {"healingglobe", {0}},     // the help pages' orb
        {"inventory_sample", {0}}, // the help pages' inventory box
        {"ice_magic", {0, 1, 2}},  // the hand glows of the spells
        {"electric_magic", {0, 2}},
        {"fire_magic", {0, 2, 3, 4}}, // ... and the flame beam's flare
        {"shadow_magic", {0, 1}},
        {"fire_beam", {0, 1}}, // beams, level and upright
        {"light_beam", {0, 1}},
        {"lightning_head", {0}}, // the lightning bolt
        {"lightning_body", {0, 1}},
        {"missile8x8", {3}},             // the frost spray's shard
        {"inferno", {0}},                // the creeping fire
        {"door", {0}},                   // door entities
        {"overland_tavia", upto(5)},     // the overland token by direction
        {"overland_boat", {1, 3, 4, 5}}, // rowing, and the boat waiting
        {"overland_dragon", {0}},
    };
    for (const auto& [name, tiles] : tilesets)
        expect_tiles(name, -1, -1, tiles);
    EXPECT_GT(get_tile_map("drow_cavern1")->width_px(), 0); // behind the title

    for (const char* sound :
         {"step", "low_step", "thup", "bubble", "chimehi", "open", "close", "locked", "portal_go", "portal_locked",
          "window", "spell0", "zappp", "bangsht", "spell1", "lightning", "fire00", "low_twang", "rumble"})
        EXPECT_TRUE(fs::resource_archive.exists(std::string("sounds/") + sound + ".opus")) << sound;
    // The title's and the stress test's music.
    for (const char* music : {"main", "guild", "tunnels", "rain"})
        EXPECT_TRUE(fs::resource_archive.exists(std::string("music/") + music + ".it")) << music;

    const auto items = entry_names("items.txt", "item");
    for (const char* item : {"GOLD_COIN", "HEALING_POTION", "MANA_POTION", "ICE_MAGIC", "ELECTRICAL_MAGIC",
                             "FIRE_MAGIC", "SHADOW_MAGIC", "RING_SPEED", "RING_ICE", "RING_FIRE", "RING_LIGHTNING",
                             "RING_LIGHT", "RING_REAPER", "MEDALLION_WATER_BREATHING", "COLLAR_SPELL_SUPPRESSION"})
        EXPECT_TRUE(items.count(item)) << item;
    const auto missiles = entry_names("missiles.txt", "missile");
    for (const char* missile :
         {"SNOWBALL", "SPARK", "FLAME_DART", "HORIZ_COLD_BLAST", "VERT_COLD_BLAST", "LIGHTNING_BALL", "DARK_BOLT",
          "MINOR_SPARK_0", "MINOR_SPARK_1", "MINOR_SPARK_2", "MINOR_SPARK_3", "LIGHT_SPARK"})
        EXPECT_TRUE(missiles.count(missile)) << missile;
    const auto particles = entry_names("particles.txt", "particle");
    for (const char* particle :
         {"blood", "gib", "acid_gib", "frozen_shard", "white_gib", "ash", "black_gib", "frost_spell_charge",
          "flame_spell_charge", "lightning_spell_charge", "radiance_spell_charge", "phase_spell_charge",
          "shadow_spell_charge", "morph_spell_charge", "cloud_spell_charge", "void_spell_charge"})
        EXPECT_TRUE(particles.count(particle)) << particle;
    // The shadow potion's companion.
    EXPECT_TRUE(fs::resource_archive.exists("monsters/cre0704b.txt"));
    // The intro, and what "View" plays for each chapter.
    for (const char* cutscene : {"intro", "chapter1a", "chapter1b", "chapter2", "chapter3", "chapter4", "chapter5",
                                 "chapter6", "chapter7", "conclusion"})
        EXPECT_TRUE(fs::resource_archive.exists(std::string("cutscenes/") + cutscene + ".txt")) << cutscene;
    for (const char* file : {"version.txt", "game.txt", "items.txt", "missiles.txt", "particles.txt", "completed.txt",
                             "fonts/default.fnt", "fonts/VeraSeBd.ttf"})
        EXPECT_TRUE(fs::resource_archive.exists(file)) << file;
}

TEST_F(Content, EveryTilesetAndMapLoads)
{
    const auto tilesets = fs::resource_archive.list("tilesets");
    EXPECT_GT(tilesets.size(), 40u);
    for (const std::string& file : tilesets) {
        ASSERT_TRUE(boost::algorithm::ends_with(file, ".quorvin_tileset")) << file;
        const std::string name = file.substr(0, file.size() - 16);
        const auto t = get_tileset(name);
        ASSERT_GT(t->size(), 0) << name;
        std::vector<int> all;
        for (int n = 0; n < t->size(); ++n)
            if (t->tile(n))
                all.push_back(n);
        EXPECT_FALSE(all.empty()) << name;
        expect_tiles(name, -1, -1, all);
    }
    // Every map's cells name tiles its tileset has; rooms fill the screen.
    const auto maps = fs::resource_archive.list("maps");
    EXPECT_GE(maps.size(), 10u);
    for (const std::string& file : maps) {
        const std::string name = file.substr(0, file.size() - 12);
        const auto m = get_tile_map(name);
        ASSERT_NE(m->tileset(), nullptr) << name;
        for (const auto& cell : m->contents().cells)
            for (std::uint16_t t : cell.layers)
                if (t) {
                    ASSERT_LE(int(t), m->tileset()->size()) << name;
                    EXPECT_NE(m->tileset()->tile(t - 1), nullptr) << name << " tile " << t - 1;
                }
    }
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

// A room of an area file as far as its commands name other content: its
// layers, music, doors and exits, and whether it is overland.
struct room_source {
    std::string area, name, primary, music;
    std::vector<std::string> layers;
    std::vector<std::pair<std::string, int>> targets; // doors and exits: level, entry
    std::map<int, int> door_pictures;                 // door number -> picture
    std::map<int, std::string> door_keys;             // door number -> its key item
    std::set<int> doors;                              // the numbers of the doors
    std::set<std::string> exits;                      // sides with an exit
    bool overland = false;
};

struct area_source {
    std::string name;
    std::set<int> map_codes;
    // Per map code, the monster its script makes (create_monster_with_id) and
    // every string its script names.
    std::map<int, std::string> code_monsters;
    std::map<int, std::set<std::string>> code_strings;
    std::vector<room_source> rooms;
};

std::string level_name(const std::string& area, const std::string& word)
{
    return word.find('/') == std::string::npos ? area + "/" + word : word;
}

// Reads an area file's commands (not its scripts' meaning) with the token stream.
area_source read_area(const std::string& name)
{
    const std::string file = "areas/" + name + ".txt";
    token_vector tokens;
    tokenize(fs::resource_archive.read_text_string(file), file, tokens);
    token_stream in(tokens);
    area_source area{name, {}, {}, {}, {}};
    const auto skip_newlines = [](token_stream& t) {
        while (t.is_kind(token_type::NEWLINE))
            t.advance();
    };
    const auto read_ref = [&](token_stream& t, const std::string& word) {
        std::string level = word;
        if (t.is_symbol("/")) {
            t.advance();
            level += "/" + t.read_word();
        }
        return std::make_pair(level_name(name, level), t.read_int());
    };
    for (skip_newlines(in); !in.at_end(); skip_newlines(in)) {
        const std::string command = in.read_word();
        if (command == "on") {
            in.expect_keyword("map_code");
            const int code = in.read_int();
            area.map_codes.insert(code);
            in.expect_symbol(":");
            token_stream block = in.read_block();
            bool monster = false;
            while (!block.at_end()) {
                if (block.is_kind(token_type::STRING)) {
                    const std::string text = block.read_string();
                    if (monster && !area.code_monsters.count(code))
                        area.code_monsters[code] = text;
                    area.code_strings[code].insert(text);
                    continue;
                }
                monster = monster || block.is_word("create_monster_with_id");
                block.advance();
            }
        } else if (command == "room") {
            room_source room;
            room.area = name;
            room.name = in.read_word();
            in.expect_symbol(":");
            token_stream block = in.read_block();
            for (skip_newlines(block); !block.at_end(); skip_newlines(block)) {
                const std::string what = block.read_word();
                if (what == "on") {
                    block.read_word();
                    block.expect_symbol(":");
                    block.read_block();
                    continue;
                }
                if (what == "layer") {
                    const std::string map = block.read_word();
                    room.layers.push_back(map);
                    if (block.is_word("primary"))
                        room.primary = map;
                } else if (what == "music") {
                    room.music = block.read_word();
                } else if (what == "overland") {
                    room.overland = true;
                } else if (what == "exit") {
                    room.exits.insert(block.read_word());
                    room.targets.push_back(read_ref(block, block.read_word()));
                } else if (what == "door") {
                    const int n = block.read_int();
                    room.doors.insert(n);
                    room.targets.push_back(read_ref(block, block.read_word()));
                    while (block.is_kind(token_type::WORD)) {
                        const std::string option = block.read_word();
                        if (option == "pic")
                            room.door_pictures[n] = block.read_int();
                        else if (option == "key")
                            room.door_keys[n] = block.read_word();
                        else if (option == "entry")
                            block.read_word();
                    }
                }
                while (!block.at_end() && !block.is_kind(token_type::NEWLINE))
                    block.advance();
            }
            area.rooms.push_back(room);
        } else {
            while (!in.at_end() && !in.is_kind(token_type::NEWLINE))
                in.advance();
        }
    }
    return area;
}

std::vector<area_source> all_areas()
{
    std::vector<area_source> areas;
    for (const std::string& file : fs::resource_archive.list("areas"))
        areas.push_back(read_area(file.substr(0, file.size() - 4)));
    return areas;
}

// The strings the files' scripts give a built-in or method directly, as the
// "HEALING_POTION" of create_item (x, y, flag_id, "HEALING_POTION"): those of
// every argument, or of argument `argument` (from 0) alone.
std::set<std::string> quoted_after(const std::vector<std::string>& files, const std::string& name, int argument = -1)
{
    std::set<std::string> strings;
    for (const std::string& file : files) {
        token_vector tokens;
        tokenize(fs::resource_archive.read_text_string(file), file, tokens);
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].kind != token_type::WORD || tokens[i].text != name || tokens[i + 1].text != "(")
                continue;
            int depth = 0;
            int at = 0;
            for (std::size_t j = i + 1; j < tokens.size(); ++j) {
                const token& t = tokens[j];
                if (t.kind == token_type::SYMBOL && (t.text == "(" || t.text == "["))
                    ++depth;
                else if (t.kind == token_type::SYMBOL && (t.text == ")" || t.text == "]"))
                    --depth;
                else if (t.kind == token_type::SYMBOL && t.text == "," && depth == 1)
                    ++at;
                else if (t.kind == token_type::STRING && depth == 1 && (argument < 0 || at == argument))
                    strings.insert(t.text);
                if (depth == 0)
                    break;
            }
        }
    }
    return strings;
}

TEST_F(Content, ScriptsNameWhatExists)
{
    // What the scripts of items, monsters and areas make, play and drop exists.
    std::vector<std::string> scripts = {"items.txt", "game.txt"};
    for (const char* folder : {"areas", "monsters"})
        for (const std::string& file : fs::resource_archive.list(folder))
            scripts.push_back(std::string(folder) + "/" + file);
    const auto items = entry_names("items.txt", "item");
    const auto missiles = entry_names("missiles.txt", "missile");
    const auto particles = entry_names("particles.txt", "particle");
    // The built-in or method, the argument that names something (-1 all), and
    // whether what it names exists.
    const std::vector<std::tuple<std::string, int, std::function<bool(const std::string&)>>> calls = {
        {"player_receive", -1, [&](const std::string& n) { return items.count(n) != 0; }},
        {"player_has", -1, [&](const std::string& n) { return items.count(n) != 0; }},
        {"drop_item", -1, [&](const std::string& n) { return items.count(n) != 0; }},
        {"buy_menu", -1, [&](const std::string& n) { return items.count(n) != 0; }},
        {"launch_missile", -1, [&](const std::string& n) { return missiles.count(n) != 0; }},
        {"emit_particle", -1, [&](const std::string& n) { return particles.count(n) != 0; }},
        {"play_sound", -1, [&](const std::string& n) { return fs::resource_archive.exists("sounds/" + n + ".opus"); }},
        {"play_cutscene", -1,
         [&](const std::string& n) { return fs::resource_archive.exists("cutscenes/" + n + ".txt"); }},
        {"create_monster", 2,
         [&](const std::string& n) { return fs::resource_archive.exists("monsters/" + n + ".txt"); }},
    };
    for (const auto& [call, argument, exists] : calls) {
        const auto names = quoted_after(scripts, call, argument);
        EXPECT_FALSE(names.empty()) << call;
        for (const auto& name : names)
            EXPECT_TRUE(exists(name)) << call << ": " << name;
    }
}

TEST_F(Content, RoomsNameWhatExists)
{
    const auto areas = all_areas();
    ASSERT_GE(areas.size(), 2u);
    std::set<std::string> levels;
    for (const auto& area : areas)
        for (const auto& room : area.rooms)
            levels.insert(area.name + "/" + room.name);
    EXPECT_GE(levels.size(), 6u);
    const auto items = entry_names("items.txt", "item");
    for (const auto& area : areas) {
        // The built-ins the area scripts call name items, monsters and
        // levels that exist.
        const std::vector<std::string> scripts = {"areas/" + area.name + ".txt"};
        for (const auto& item : quoted_after(scripts, "create_item"))
            EXPECT_TRUE(items.count(item)) << area.name << ": " << item;
        for (const auto& monster : quoted_after(scripts, "create_monster_with_id"))
            EXPECT_TRUE(fs::resource_archive.exists("monsters/" + monster + ".txt")) << area.name << ": " << monster;
        for (const auto& level : quoted_after(scripts, "create_transfer_point"))
            EXPECT_TRUE(levels.count(level)) << area.name << ": " << level;
        for (const auto& room : area.rooms) {
            const std::string where = area.name + "/" + room.name;
            ASSERT_FALSE(room.primary.empty()) << where;
            for (const auto& layer : room.layers)
                EXPECT_TRUE(fs::resource_archive.exists("maps/" + layer + ".quorvin_map")) << where << ": " << layer;
            EXPECT_TRUE(fs::resource_archive.exists("music/" + room.music + ".it")) << where << ": " << room.music;
            for (const auto& [level, entry] : room.targets)
                EXPECT_TRUE(levels.count(level)) << where << " leads to " << level;
            for (const auto& [door, picture] : room.door_pictures)
                EXPECT_NE(get_tileset("doors")->tile(picture), nullptr) << where << " door " << door;

            const auto m = get_tile_map(room.primary);
            const auto& cells = m->contents().cells;
            const int w = m->contents().width, h = m->contents().height;
            const auto cell = [&](int c, int r) { return cells[std::size_t(c + r * w)]; };
            EXPECT_GE(m->width_px(), 640) << where;
            EXPECT_GE(m->height_px(), 480) << where;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const int code = cell(c, r).map_code;
                    // Codes from 32 on run the area's scripts (0xC0 and up
                    // those of 64 less, on side-view maps).
                    if (code >= 32 && !(room.overland && code >= 0xC0)) {
                        const int script = (!room.overland && code >= 0xC0) ? code - 64 : code;
                        EXPECT_TRUE(area.map_codes.count(script)) << where << ": code " << code;
                    }
                    if (room.overland || code < 16 || code > 31)
                        continue;
                    // An entry: the heroine is made in its cell, her feet two
                    // rows below, on the floor.
                    ASSERT_LT(r + 2, h) << where << " entry " << code - 16;
                    EXPECT_EQ(cell(c, r).solidity, 0) << where << " entry " << code - 16;
                    EXPECT_EQ(cell(c, r + 1).solidity, 0) << where << " entry " << code - 16;
                    EXPECT_NE(cell(c, r + 2).solidity & (1 | 16 | 32), 0) << where << " entry " << code - 16;
                }
            if (room.overland)
                continue;
            // Closed by walls, except over an edge with an exit.
            const auto has_exit = [&](const char* side) { return room.exits.count(side) != 0; };
            for (int r = 0; r < h; ++r) {
                if (!has_exit("left")) {
                    EXPECT_EQ(cell(0, r).solidity, 15) << where << " left edge, row " << r;
                }
                if (!has_exit("right")) {
                    EXPECT_EQ(cell(w - 1, r).solidity, 15) << where << " right edge, row " << r;
                }
            }
            for (int c = 0; c < w; ++c) {
                EXPECT_EQ(cell(c, 0).solidity, 15) << where << " top edge, column " << c;
                EXPECT_EQ(cell(c, h - 1).solidity, 15) << where << " bottom edge, column " << c;
            }
        }
    }
    // The intro and the other cutscenes play in rooms that exist, and draw
    // tiles that exist (see DataFilesNameTilesThatExist).
    const std::regex level_line(R"(^\s*level\s+(\S+))");
    for (const std::string& file : fs::resource_archive.list("cutscenes")) {
        std::istringstream lines(member("cutscenes/" + file));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, level_line)) {
                EXPECT_TRUE(levels.count(m[1])) << file << ": " << line;
            }
        }
    }
}

TEST_F(Content, EveryRoomLoadsWithItsEntries)
{
    // Where each room's source grid puts its entries: the "codes" section's
    // characters whose legend line says "code=16" .. "code=31".
    const auto source_entries = [](const std::string& map) {
        std::map<char, int> legend;
        std::map<int, std::pair<int, int>> entries;
        std::istringstream source(read_source("data/maps/" + map + ".txt"));
        const std::regex code_line(R"(^  (\S)\s+code=(\d+)\s*$)");
        bool in_codes = false;
        int row = 0;
        for (std::string line; std::getline(source, line);) {
            std::smatch m;
            if (!in_codes && std::regex_match(line, m, code_line) && std::stoi(m[2]) >= 16 && std::stoi(m[2]) < 32)
                legend[m[1].str()[0]] = std::stoi(m[2]) - 16;
            if (line == "codes" || line.rfind("layer ", 0) == 0) {
                in_codes = line == "codes";
                row = 0;
                continue;
            }
            if (!in_codes)
                continue;
            for (std::size_t column = 0; column < line.size(); ++column)
                if (legend.count(line[column]))
                    entries[legend[line[column]]] = {int(column), row};
            ++row;
        }
        return entries;
    };

    int rooms = 0;
    for (const auto& area : all_areas())
        for (const auto& room : area.rooms) {
            const std::string where = area.name + "/" + room.name;
            test::log_capture sink;
            const auto level = get_level(where);
            ASSERT_NE(level, nullptr) << where;
            EXPECT_THAT(sink.texts_from(2), ::testing::IsEmpty()) << where;
            EXPECT_EQ(level->primary_map->name(), room.primary) << where;
            EXPECT_EQ(level->music, room.music) << where;
            EXPECT_TRUE(level->entry_event.body) << where;
            ++rooms;
            if (room.overland)
                continue;
            const auto expected = source_entries(room.primary);
            EXPECT_FALSE(expected.empty()) << where;
            for (int n = 0; n < 16; ++n) {
                const auto& e = level->entries[std::size_t(n)];
                const auto place = expected.count(n) ? expected.at(n) : std::pair{-1, -2};
                EXPECT_EQ(std::pair(e.column, e.row), place) << where << " entry " << n;
            }
        }
    EXPECT_GE(rooms, 6);
}

// Each room of the sample, its files read as a door reads them, with the
// budgets the game has (its heaviest charged about 28 ms), is read within a
// tick's budget: its door changes the room in the door's own frame.
TEST_F(Content, EveryRoomIsEnteredInTheFrameOfItsDoor)
{
    data_budget::reset();
    int rooms = 0;
    for (const auto& area : all_areas())
        for (const auto& room : area.rooms) {
            const std::string where = area.name + "/" + room.name;
            reset_level_caches();
            clear_tile_caches();
            data_budget::new_frame();
            const test::held_frames frames;
            std::shared_ptr<Level> level;
            read_over_ticks([&] { level = get_level(where); });
            ASSERT_NE(level, nullptr) << where;
            EXPECT_EQ(frames.frames(), 0) << where;
            EXPECT_LE(data_budget::spent(), data_budget::tick_budget()) << where;
            ++rooms;
        }
    EXPECT_GE(rooms, 6);
}

TEST_F(Content, EveryDoorShowsItsCueAndALockedOneNamesItsKey)
{
    // Below the cell of every door (the lower of its two cells) is the map
    // code of the cue that lights the doorway while "up" would take the
    // heroine through; a door with a key gives its cue the key's name.
    int doors = 0;
    for (const auto& area : all_areas())
        for (const auto& room : area.rooms) {
            if (room.overland)
                continue;
            const std::string where = area.name + "/" + room.name;
            const auto m = get_tile_map(room.primary);
            const auto& cells = m->contents().cells;
            const int w = m->contents().width, h = m->contents().height;
            for (int r = 0; r + 1 < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const int code = cells[std::size_t(c + r * w)].map_code;
                    if (code < 16 || code > 31 || !room.doors.count(code - 16))
                        continue;
                    ++doors;
                    const int n = code - 16;
                    const int below = cells[std::size_t(c + (r + 1) * w)].map_code;
                    EXPECT_EQ(area.code_monsters.count(below) ? area.code_monsters.at(below) : "", "door_cue")
                        << where << " door " << n << " at " << c << ", " << r;
                    if (room.door_keys.count(n)) {
                        EXPECT_TRUE(area.code_strings.count(below) &&
                                    area.code_strings.at(below).count(room.door_keys.at(n)))
                            << where << " door " << n << ": its cue does not name " << room.door_keys.at(n);
                    }
                }
        }
    EXPECT_GE(doors, 15);
}

// A run of cells in one row of a tile map that something can stand on: solid
// below, nothing above. One-way cells (planks, shelves of ice, caps: solid 1)
// make runs of their own.
struct surface {
    int row, c0, c1;
    bool one_way;
};

// The surfaces of a map within the columns c_lo to c_hi, top row first.
std::vector<surface> surfaces_of(const tile_map_contents& m, int c_lo, int c_hi)
{
    const auto solidity = [&](int c, int r) { return m.cells[std::size_t(c + r * m.width)].solidity; };
    std::vector<surface> found;
    for (int r = 1; r < m.height; ++r)
        for (int c = c_lo; c <= c_hi; ++c) {
            const int solid = solidity(c, r);
            if (solid == 0 || solidity(c, r - 1) != 0)
                continue;
            const bool one_way = solid == 1;
            if (!found.empty() && found.back().row == r && found.back().c1 == c - 1 && found.back().one_way == one_way)
                found.back().c1 = c;
            else
                found.push_back({r, c, c, one_way});
        }
    return found;
}

TEST_F(Content, EverySpellSaysWhatItIsAndWhichKeysCastItWhenSheGetsIt)
{
    // The digit that chooses each spell (the help pages' "select spell" keys)
    // and the fire key of the help pages, which gathers and casts it.
    const std::map<std::string, std::string> digit = {
        {"ICE_MAGIC", "{00ffff:1}"},
        {"ELECTRICAL_MAGIC", "{00ffff:2}"},
        {"FIRE_MAGIC", "{00ffff:3}"},
        {"SHADOW_MAGIC", "{00ffff:4}"},
    };
    const auto names_keys = [&](const std::set<std::string>& texts, const std::string& spell) {
        for (const std::string& text : texts)
            if (text.find(digit.at(spell)) != std::string::npos && text.find("{00ffff:Alt}") != std::string::npos)
                return true;
        return false;
    };
    int spells = 0;
    for (int i = 0; i < item_count(); ++i) {
        const item_definition& item = item_definition_of(i);
        if (item.equip_pos != equip_spell)
            continue;
        ASSERT_TRUE(digit.count(item.name)) << item.name;
        // A spell lying in a room: the map code that lays it also makes the
        // note that tells, once she has it, what it is and its keys.
        for (const auto& area : all_areas())
            for (const auto& [code, texts] : area.code_strings) {
                if (!texts.count(item.name))
                    continue;
                ++spells;
                SCOPED_TRACE(area.name + ": map code " + std::to_string(code) + ", " + item.name);
                EXPECT_TRUE(texts.count("spell_note"));
                EXPECT_TRUE(names_keys(texts, item.name)) << "no text names the keys";
            }
    }
    EXPECT_GE(spells, 2);
    // The spell Tobbin gives: his words when he gives it.
    const auto given = quoted_after({"monsters/tobbin.txt"}, "story_box");
    EXPECT_TRUE(names_keys(given, "SHADOW_MAGIC"));
}

TEST_F(Content, TheLongClimbsStartAtASavePoint)
{
    // Each long climb: the room and the rows of its foot, where a healing orb
    // (map code 67) waits.
    const struct {
        const char* map;
        int foot_from;
    } climbs[] = {
        {"cavern_shaft", 50},  // the mine shaft's planks
        {"cavern_falls", 55},  // the shelves of ice of the Frozen Falls
        {"warren_burrow", 15}, // the warren's giant mushrooms
    };
    for (const auto& climb : climbs) {
        SCOPED_TRACE(climb.map);
        const auto map = get_tile_map(climb.map);
        const tile_map_contents& m = map->contents();
        bool orb = false;
        for (int r = climb.foot_from; r < m.height; ++r)
            for (int c = 0; c < m.width; ++c)
                orb = orb || m.cells[std::size_t(c + r * m.width)].map_code == 67;
        EXPECT_TRUE(orb) << "no healing orb at the foot of the climb";
    }
    // The warren's caps (a side cave, off the way): each reached from a
    // surface at most three rows lower, no more than one cell aside.
    const auto warren = get_tile_map("warren_burrow");
    const std::vector<surface> caps = surfaces_of(warren->contents(), 0, warren->contents().width - 1);
    int checked = 0;
    for (const surface& s : caps) {
        if (!s.one_way)
            continue;
        ++checked;
        bool reached = false;
        for (const surface& t : caps) {
            const int gap = std::max(s.c0, t.c0) - std::min(s.c1, t.c1) - 1;
            reached = reached || (t.row > s.row && t.row - s.row <= 3 && gap <= 1);
        }
        EXPECT_TRUE(reached) << "row " << s.row << ", columns " << s.c0 << " to " << s.c1;
    }
    EXPECT_GE(checked, 8);
}

TEST_F(Content, TheValesCaveMouthsAreEnteredAlikeAndNothingBlocksBesideItsPaths)
{
    // The overland map as the game reads it (its cell codes: 15 blocks, 13
    // is water) and the paths of its source grid ("=" and the pier "P").
    const auto map = get_tile_map("vale_lake");
    const tile_map_contents& m = map->contents();
    const auto code = [&](int c, int r) {
        return c < 0 || r < 0 || c >= m.width || r >= m.height ? 15
                                                               : int(m.cells[std::size_t(c + r * m.width)].map_code);
    };
    std::vector<std::string> grid;
    {
        std::istringstream source(read_source("data/maps/vale_lake.land"));
        bool in_grid = false;
        for (std::string line; std::getline(source, line);) {
            if (in_grid && !line.empty())
                grid.push_back(line);
            in_grid = in_grid || line == "grid";
        }
    }
    ASSERT_EQ(int(grid.size()), m.height);
    const std::set<int> mouths = {0x30, 0x31, 0x33};
    // Every cave mouth is entered the same way: from the south, off the end
    // of a path; rock either side of it and rock or water behind it (a boat
    // never enters a mouth).
    int seen = 0;
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            if (!mouths.count(code(c, r)))
                continue;
            ++seen;
            SCOPED_TRACE("the mouth at " + std::to_string(c) + ", " + std::to_string(r));
            EXPECT_EQ(code(c - 1, r), 15);
            EXPECT_EQ(code(c + 1, r), 15);
            EXPECT_TRUE(code(c, r - 1) == 15 || code(c, r - 1) == 13);
            ASSERT_LT(r + 1, m.height);
            EXPECT_EQ(grid[std::size_t(r + 1)][std::size_t(c)], '=') << "no path leads into it from the south";
        }
    EXPECT_EQ(seen, 3);
    // Nothing that blocks stands beside a path, also diagonally, so that a
    // walk along one never runs into a tree; only the rock either side of a
    // mouth stands beside the path's last cell.
    for (int r = 0; r < m.height; ++r)
        for (int c = 0; c < m.width; ++c) {
            if (grid[std::size_t(r)][std::size_t(c)] != '=' && grid[std::size_t(r)][std::size_t(c)] != 'P')
                continue;
            for (int y = r - 1; y <= r + 1; ++y)
                for (int x = c - 1; x <= c + 1; ++x) {
                    if (y < 0 || x < 0 || y >= m.height || x >= m.width || code(x, y) != 15)
                        continue;
                    const bool by_a_mouth = mouths.count(code(x - 1, y)) || mouths.count(code(x + 1, y));
                    EXPECT_TRUE(by_a_mouth)
                        << "the path at " << c << ", " << r << " has a blocking cell beside it at " << x << ", " << y;
                }
        }
}

TEST_F(Content, EveryHealingOrbStandsOnSafeGround)
{
    // Wherever the heroine stands to rest by a healing orb (map code 67), and a
    // few steps either way, no cell burns or bites (tile flag 16): within
    // three columns of the orb, from two rows above it to the floor below it.
    int orbs = 0;
    for (const auto& area : all_areas())
        for (const auto& room : area.rooms) {
            if (room.overland)
                continue;
            const auto map = get_tile_map(room.primary);
            const tile_map_contents& m = map->contents();
            const auto cell = [&](int c, int r) { return m.cells[std::size_t(c + r * m.width)]; };
            for (int r = 0; r < m.height; ++r)
                for (int c = 0; c < m.width; ++c) {
                    if (cell(c, r).map_code != 67)
                        continue;
                    ++orbs;
                    int floor = r;
                    while (floor + 1 < m.height && cell(c, floor).solidity == 0)
                        ++floor;
                    for (int y = std::max(0, r - 2); y <= floor; ++y)
                        for (int x = std::max(0, c - 3); x <= std::min(m.width - 1, c + 3); ++x)
                            EXPECT_EQ(cell(x, y).tile_flags & 16, 0)
                                << area.name << "/" << room.name << ": the orb at " << c << ", " << r
                                << " stands by a hazard at " << x << ", " << y;
                }
        }
    EXPECT_GE(orbs, 5);
}

TEST_F(Content, MinimapsCoverTheirRooms)
{
    // The engine cuts every minimap into its rooms, each of them showing and
    // none empty; the rooms' "set_room" numbers name rooms that exist.
    std::map<std::string, std::size_t> rooms;
    for (const std::string& file : fs::resource_archive.list("minimaps")) {
        if (!boost::algorithm::ends_with(file, ".txt"))
            continue;
        const std::string name = file.substr(0, file.size() - 4);
        const minimap_picture picture = load_minimap(name);
        EXPECT_GT(picture.width, 0) << name;
        ASSERT_EQ(picture.rooms.size(), picture.room_count) << name;
        for (std::size_t r = 0; r < picture.rooms.size(); ++r) {
            EXPECT_EQ(picture.rooms[r].number, r) << name;
            EXPECT_GT(picture.rooms[r].width, 0) << name << " room " << r;
            EXPECT_GT(picture.rooms[r].height, 0) << name << " room " << r;
        }
        rooms[name] = picture.room_count;
    }
    ASSERT_GT(rooms["caves"], 0u);
    EXPECT_EQ(rooms["warren"], 2u);
    // Every room of a minimap is named by one "set_room" of the areas, and no
    // "set_room" names a room the minimap lacks.
    const std::regex set_room(R"re(set_room\("(\w*)", (-?\d+)\))re");
    std::map<std::string, std::multiset<int>> named;
    for (const std::string& file : fs::resource_archive.list("areas")) {
        const std::string text = member("areas/" + file);
        for (std::sregex_iterator it(text.begin(), text.end(), set_room), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (name.empty())
                continue;
            ASSERT_TRUE(rooms.count(name)) << file << ": " << name;
            EXPECT_LT(std::stoi((*it)[2]), int(rooms[name])) << file;
            named[name].insert(std::stoi((*it)[2]));
        }
    }
    for (const auto& [name, count] : rooms)
        for (std::size_t r = 0; r < count; ++r)
            EXPECT_EQ(named[name].count(int(r)), 1u) << name << " room " << r;
}

TEST_F(Content, MinimapsStayInTheBandOfTheStatusBars)
{
    // The game hangs a minimap from (624, 16), one pixel of the picture to a
    // pixel of the screen: no more than 50 pixels high, it stays beside the
    // life and mana bars and the spell icon (16 to 64) and leaves the room
    // below it in sight, whatever rooms are tall (the shaft, the falls).
    for (const std::string& file : fs::resource_archive.list("minimaps")) {
        if (!boost::algorithm::ends_with(file, ".txt"))
            continue;
        const std::string name = file.substr(0, file.size() - 4);
        const minimap_picture picture = load_minimap(name);
        EXPECT_LE(picture.height, 50) << name;
        EXPECT_LE(picture.width, 160) << name;
    }
}

TEST_F(Content, WhatBurnsLooksLikeCoals)
{
    // Hazard cells (tile flag 16) burn. In every map source each of them shows
    // the heat haze and lies over a tile of glowing coals, and every tile of
    // coals has one over it: what burns always looks alike, in the ice rooms
    // too, and nothing else does.
    int hazards = 0;
    for (const auto& entry : boost::filesystem::directory_iterator(std::string(CORVANE_SOURCE_DIR) + "/data/maps")) {
        if (entry.path().extension() != ".txt" || entry.path().stem() == "minimaps")
            continue;
        const std::string map = entry.path().stem().string();
        SCOPED_TRACE(map);
        std::map<char, std::string> tile;
        std::map<char, int> flags;
        std::vector<std::vector<std::string>> layers;
        std::istringstream source(read_source("data/maps/" + map + ".txt"));
        const std::regex legend_line(R"(^  (\S)\s+(.*)$)");
        const std::regex tile_word(R"((?:^|\s)tile=(\w+))"), flags_word(R"((?:^|\s)flags=(\d+))");
        bool in_layer = false;
        for (std::string line; std::getline(source, line);) {
            std::smatch m, word;
            if (line == "codes" || line.rfind("layer ", 0) == 0) {
                in_layer = line != "codes";
                if (in_layer)
                    layers.emplace_back();
            } else if (in_layer && !line.empty() && line[0] != '#') {
                layers.back().push_back(line);
            } else if (!in_layer && std::regex_match(line, m, legend_line)) {
                const std::string rest = m[2];
                if (std::regex_search(rest, word, tile_word))
                    tile[m[1].str()[0]] = word[1];
                if (std::regex_search(rest, word, flags_word))
                    flags[m[1].str()[0]] = std::stoi(word[1]);
            }
        }
        // Whether any layer at (column, row) holds a cell drawing that tile, or with the hazard flag.
        const auto has = [&](int c, int r, const std::function<bool(char)>& test) {
            for (const auto& rows : layers)
                if (r >= 0 && r < int(rows.size()) && c < int(rows[std::size_t(r)].size()) &&
                    test(rows[std::size_t(r)][std::size_t(c)]))
                    return true;
            return false;
        };
        const auto draws = [&](const char* name) {
            return [&tile, name](char ch) { return tile.count(ch) && tile.at(ch) == name; };
        };
        const auto burns = [&flags](char ch) { return flags.count(ch) && (flags.at(ch) & 16) != 0; };
        const int rows = layers.empty() ? 0 : int(layers[0].size());
        const int columns = rows == 0 ? 0 : int(layers[0][0].size());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                if (has(c, r, burns)) {
                    ++hazards;
                    EXPECT_TRUE(has(c, r, draws("heat_haze"))) << "no heat haze at " << c << ", " << r;
                    EXPECT_TRUE(has(c, r + 1, draws("embers"))) << "no coals under " << c << ", " << r;
                }
                if (has(c, r, draws("embers"))) {
                    EXPECT_TRUE(has(c, r - 1, burns)) << "coals that do not burn at " << c << ", " << r;
                }
            }
    }
    EXPECT_GE(hazards, 16);
}

// The running game's state and caches fresh around each test, a canvas the
// game and the screen draw on, and the user folder in the test's folder.
class ContentRun : public Content {
protected:
    void SetUp() override
    {
        Content::SetUp();
        reset_all();
        set_user_data_dir(boost::filesystem::current_path());
        canvas = mirrorpane::bitmap(640, 480);
        point_render_contexts_at(canvas);
    }
    void TearDown() override
    {
        reset_all();
        screen_context = mirrorpane::render_context();
        game_context = mirrorpane::render_context();
        Content::TearDown();
    }
    static void reset_all()
    {
        reset_cutscene_environment();
        game::reset();
        game::reset_game_script();
        reset_item_data();
        reset_monster_descriptions();
        reset_missile_table();
        reset_particle_types();
        reset_minimap_cache();
        reset_level_caches();
        clear_font_cache();
        reset_audio_state();
        reset_input_state();
        config::reset();
        reset_user_data_dir();
    }
    void clear(std::uint32_t colour)
    {
        for (int y = 0; y < canvas.height(); ++y)
            std::fill_n(canvas.row_for_write(y), canvas.width(), colour);
    }
    // Pixels that are no longer the colour the canvas was cleared with.
    int ink(std::uint32_t colour) const
    {
        int n = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                n += canvas.pixel({x, y}) != colour;
        return n;
    }
    // The reference drawn at (32, 32) on a cleared canvas, frame after frame
    // of its tile until one of them shows something: whether one did.
    bool draws_a_picture(appearance look)
    {
        Tile* tile = look.tile();
        if (!tile)
            return false;
        const int frames = std::max<int>(1, int(tile->frames().size()));
        for (int f = 0; f < frames; ++f) {
            clear(0x00123456);
            look.draw(32, 32, f, 0, 255);
            if (ink(0x00123456) > 0)
                return true;
        }
        return false;
    }
    mirrorpane::bitmap canvas;
};

TEST_F(ContentRun, EveryKindReadsWithoutAnErrorAndDrawsItsPictures)
{
    // Items, missiles, particles and monsters through the engine's readers
    // (which compile their scripts), then every sprite they name drawn once.
    test::log_capture sink;
    std::vector<std::pair<std::string, appearance>> looks;
    ASSERT_GE(item_count(), 20);
    for (int i = 0; i < item_count(); ++i)
        looks.emplace_back("item " + item_definition_of(i).name, item_definition_of(i).look);
    const missile_kind_table missiles = read_missile_kinds(member("missiles.txt"));
    EXPECT_GE(missiles.kinds.size(), 12u);
    for (const missile_kind& k : missiles.kinds)
        looks.emplace_back("missile " + k.name, k.sprite);
    const particle_kind_table particles = read_particle_kinds(member("particles.txt"));
    EXPECT_GE(particles.size(), 16u);
    for (const auto& [name, k] : particles) {
        EXPECT_GT(k->frames, 0) << name;
        looks.emplace_back("particle " + name, k->sprite);
    }
    int monsters = 0;
    for (const std::string& file : fs::resource_archive.list("monsters")) {
        const std::string name = file.substr(0, file.size() - 4);
        const auto desc = get_monster_desc(name);
        ASSERT_NE(desc, nullptr) << name;
        std::set<const MonsterStateDesc*> seen;
        for (const auto& state : desc->states)
            if (seen.insert(state.get()).second)
                for (const monster_sprite_part& part : state->parts)
                    looks.emplace_back("monster " + name, part.look);
        ++monsters;
    }
    EXPECT_GE(monsters, 5);
    // Cutscene actors: "create ID X Y TILESET N" and "set_appearance ID TILESET N".
    const std::regex create(R"(^\s*create\s+\S+\s+-?\d+\s+-?\d+\s+(\w+)\s+(\d+))");
    const std::regex set(R"(^\s*set_appearance\s+\S+\s+(\w+)\s+(\d+))");
    for (const std::string& file : fs::resource_archive.list("cutscenes")) {
        std::istringstream lines(member("cutscenes/" + file));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, create) || std::regex_search(line, m, set))
                looks.emplace_back(file + ": " + line, appearance(m[1], std::stoi(m[2]), 0));
        }
    }
    EXPECT_THAT(sink.texts_from(int(log_level::error)), ::testing::IsEmpty());

    for (auto& [what, look] : looks) {
        if (what.rfind("monster ", 0) == 0 && look.tileset_name().empty())
            continue; // a part without a picture
        EXPECT_TRUE(draws_a_picture(look)) << what << ": " << look.tileset_name() << " " << look.tile_index();
    }
    EXPECT_GT(looks.size(), 70u);
    EXPECT_THAT(sink.texts_from(int(log_level::error)), ::testing::IsEmpty());
}

TEST_F(ContentRun, EveryCutsceneRunsToItsEndWithoutInput)
{
    // Each one played as the game plays it, its story boxes closing as soon as
    // they open, until it ends by itself; what it shows is not all black.
    set_cutscene_environment({.story_box = [&](const std::string& text, std::int32_t, const ui_tile*) {
        EXPECT_FALSE(text.empty());
        return true;
    }});
    const auto names = fs::resource_archive.list("cutscenes");
    ASSERT_GE(names.size(), 10u);
    for (const std::string& file : names) {
        SCOPED_TRACE(file);
        test::log_capture sink;
        int ticks = 0;
        int drawn = 0;
        {
            CutsceneInteraction film(member("cutscenes/" + file), false);
            constexpr int limit = 50 * 60 * 5; // five minutes
            for (; ticks < limit && film.update() == 0; ++ticks)
                if (ticks % 10 == 0) {
                    // One tick in ten drawn and looked at (drawing takes the time).
                    clear(0);
                    film.draw(0);
                    drawn += ink(0) > 0;
                }
            EXPECT_TRUE(film.ended()) << "still running after " << ticks << " ticks";
        }
        EXPECT_GT(ticks, 50);
        EXPECT_GT(drawn, ticks / 20) << "mostly black";
        EXPECT_THAT(sink.texts_from(int(log_level::error)), ::testing::IsEmpty());
        EXPECT_TRUE(game::all_objects().empty());
    }
}

TEST_F(ContentRun, TheTitlesLetteringStaysClearOfTheMenusThatDropOverIt)
{
    // The title screen's menus drop into the middle of the screen, centred
    // there by the engine; the tallest it opens, "View", has nine rows, none
    // wider than the main menu's "Delete saved game". Over the columns such a
    // menu covers, the title picture's lettering (whatever it draws above the
    // middle of the screen) ends a row of 16 pixels above the menu's frame,
    // which lies 8 pixels round its box: the subtitle stays readable with
    // any menu open, whatever the scale (at scale 1 the text, and so the
    // menu, is largest).
    const MenuInteraction view("", menu(std::vector<std::string>(9, "Delete saved game")));
    const int frame_top = (logical_height - view.height()) / 2 - 8;
    const int frame_left = (logical_width - view.width()) / 2 - 8;
    ASSERT_GT(frame_top, 100);
    clear(0x00123456);
    appearance("title", 0, 0).draw(0, 0, 0, 0, 255);
    int lowest = -1;
    for (int y = 0; y < logical_height / 2; ++y)
        for (int x = frame_left; x < logical_width - frame_left; ++x)
            if (canvas.pixel({x, y}) != 0x00123456)
                lowest = y;
    ASSERT_GE(lowest, 0) << "no lettering";
    EXPECT_LE(lowest + 16, frame_top) << "the lettering reaches down to row " << lowest;
}

TEST_F(ContentRun, ANewGameStartsInTheHollowAtChapterOne)
{
    // "Chapter I" chosen from the menu (index 0); game.txt counts chapters from 1.
    test::log_capture sink;
    game::state().game_name = "Test";
    game::start_new_game(1, 0);
    ASSERT_FALSE(game::state().game_over);
    EXPECT_EQ(game::state().current_level_name, "cavern/hollow");
    EXPECT_EQ(game::game_flag("chapter"), 1);
    EXPECT_EQ(game::game_flag("difficulty"), 1);
    EXPECT_EQ(config::get(config::section("general"), "max_chapter"), "1");
    ASSERT_NE(game::player(), nullptr);
    EXPECT_EQ(game::state().life, game::state().max_life);
    EXPECT_GT(game::state().max_mana, 0);
    inventory& carried = game::player_inventory();
    EXPECT_GE(carried[item_index("HEALING_POTION")].count, 1);
    EXPECT_TRUE(carried[item_index("ICE_MAGIC")].equipped);
    // The first save point wrote the game.
    EXPECT_THAT(game::list_savegames(), ::testing::ElementsAre("Test"));
    EXPECT_THAT(sink.texts_from(int(log_level::error)), ::testing::IsEmpty());
}

// A new game moved on into a room of the sample game (its story already
// told), played tick by tick with the controls given.
class ContentPlay : public ContentRun {
protected:
    void start(const std::string& level, int entry, const std::string& seen_flag)
    {
        new_game();
        game::game_flag(seen_flag) = 1;
        game::enter_level(level, entry);
        erase_the_dead();
        ASSERT_NE(game::player(), nullptr);
    }
    // A new game, its first room's story (a teller not yet run) taken away.
    static void new_game()
    {
        game::state().game_name = "Play";
        game::start_new_game(1, 0);
        ASSERT_FALSE(game::state().game_over);
        for (const entity_ref& e : game::all_objects())
            if (e.get() != game::player().get())
                e->die();
        erase_the_dead();
    }
    // As the game does at the end of the tick that entered a level: the
    // entities left behind are gone before the next tick updates them.
    static void erase_the_dead()
    {
        game::state().entities.erase_dead();
        game::state().spatial.erase_dead();
    }
    static void tick(std::initializer_list<input_action> held = {})
    {
        begin_input_pump();
        for (int a = 0; a < bound_action_count; ++a) {
            bool on = false;
            for (const input_action h : held)
                on = on || action_index(h) == a;
            set_action_source(input_action(a), 1, on);
        }
        end_input_pump();
        game::update();
    }
    static void ticks(int n, std::initializer_list<input_action> held = {})
    {
        for (int i = 0; i < n; ++i)
            tick(held);
    }
    // A monster made and added to the game, its feet on the floor at y_floor.
    static entity_ref monster(const std::string& name, int x, int y_floor)
    {
        entity_ref m = create_monster(x, 0, name, value(0));
        m->set_y(y_floor - m->height() + m->y_offset());
        game::add_object(m);
        return m;
    }
    static int attribute(const entity_ref& e, const char* name) { return e->call_method(qstring(name), {}).to_int(); }
    static std::vector<entity_ref> monsters_named(const std::string& name)
    {
        std::vector<entity_ref> found;
        for (const entity_ref& e : game::all_objects())
            if (e->alive() && e.get() != game::player().get() &&
                e->call_method(qstring("class_name"), {}).to_string() == name)
                found.push_back(e);
        return found;
    }
};

// The heart chamber's floor is level from the door to the pedestal: the
// heroine stands at x 80 with her feet at y 384, facing right.
constexpr int heart_floor = 384;

TEST_F(ContentPlay, TheFirstEnemiesAreHitByASnowballThrownStanding)
{
    for (const char* name : {"slime", "salamander"}) {
        SCOPED_TRACE(name);
        start("cavern/heart", 0, "heart_seen");
        const entity_ref m = monster(name, 210, heart_floor);
        tick();
        const int hp = attribute(m, "hp");
        ticks(17, {input_action::fire});
        ticks(30);
        EXPECT_LT(attribute(m, "hp"), hp) << "the snowball flew over it";
    }
}

TEST_F(ContentPlay, AnEnemyWhoseTouchHurtKeepsOffForAMoment)
{
    // Touching the heroine, each stings (or pinches) on one of the ticks that
    // come every eighth; then not again for forty ticks, though she stands
    // still. Each is put where it touches her, on the floor or, flying, at her
    // head (a bat wakes for her below it), just before such a tick, so that the
    // first tick stings.
    const struct {
        const char* name;
        int dx, lift;
    } enemies[] = {
        {"slime", 8, 0}, {"salamander", 8, 0}, {"crab", 8, 0}, {"wisp", 8, 20}, {"bat", 0, 44}, {"cinder_bat", 0, 44},
    };
    for (const auto& enemy : enemies) {
        SCOPED_TRACE(enemy.name);
        start("cavern/heart", 0, "heart_seen");
        while (game::state().frame % 8 != 0)
            tick();
        monster(enemy.name, game::player()->px() + enemy.dx, heart_floor - enemy.lift);
        const int life = game::state().life;
        int stung = 0;
        for (int t = 0; t < 16 && !stung; ++t) {
            tick();
            if (game::state().life < life)
                stung = game::state().life;
        }
        ASSERT_NE(stung, 0) << "it never touched her";
        ticks(40);
        EXPECT_EQ(game::state().life, stung) << "stung again within forty ticks";
    }
}

// The shadow potion is used up only when her shadow comes: where the world
// refuses it (eight monsters crowding where she stands), she keeps the potion.
TEST_F(ContentPlay, TheShadowPotionIsUsedUpOnlyWhenHerShadowComes)
{
    start("cavern/heart", 0, "heart_seen");
    const int potion = item_index("SHADOW_POTION");
    game::player_inventory().add(potion, 1);
    std::vector<entity_ref> crowd;
    for (std::size_t i = 0; i < max_crowd_from_scripts; ++i)
        crowd.push_back(monster("slime", game::player()->px(), heart_floor));
    game::player_inventory().use_item(potion);
    EXPECT_EQ(game::player_inventory()[potion].count, 1);
    EXPECT_TRUE(monsters_named("cre0704b").empty());
    EXPECT_EQ(game::game_flag("player_shadow"), 0);

    for (const entity_ref& e : crowd)
        e->die();
    erase_the_dead();
    game::player_inventory().use_item(potion);
    EXPECT_EQ(game::player_inventory()[potion].count, 0);
    EXPECT_EQ(monsters_named("cre0704b").size(), 1u);
    EXPECT_EQ(game::game_flag("player_shadow"), 3000);
}

TEST_F(ContentPlay, AHealingOrbRestsAndSavesTheHeroineWhenSheComesToIt)
{
    start("cavern/heart", 0, "heart_seen");
    const entity_ref orb = monster("save_orb", game::player()->px(), heart_floor - 16);
    game::state().life = 10;
    game::state().mana = 0;
    game::state().snapshot.clear();
    tick();
    EXPECT_EQ(game::state().life, game::state().max_life);
    EXPECT_EQ(game::state().mana, game::state().max_mana);
    EXPECT_FALSE(game::state().snapshot.empty()) << "the game was not saved";
    EXPECT_THAT(game::state().overlay_text, ::testing::HasSubstr("saved"));
    // Once each time she comes: standing on, she is not rested again...
    game::state().life = 10;
    ticks(20);
    EXPECT_EQ(game::state().life, 10);
    // ... until she has left it and come back.
    orb->set_x(game::player()->px() + 200);
    ticks(2);
    orb->set_x(game::player()->px());
    ticks(2);
    EXPECT_EQ(game::state().life, game::state().max_life);
}

// The orb's script says the game is saved before the save is made (at the
// end of the tick): a save that fails says so in its place (the orb's words
// stay the overlay text, which a later save stores).
TEST_F(ContentPlay, AHealingOrbWhoseSaveFailsSaysSo)
{
    start("cavern/heart", 0, "heart_seen");
    boost::filesystem::create_directories(user_data_dir() / (game::savegame_file_name("Play") + ".new") / "inside");
    monster("save_orb", game::player()->px(), heart_floor - 16);
    tick();
    EXPECT_EQ(game::state().notice_text, game::save_failed_message);
    EXPECT_GT(game::state().notice_countdown, 0);
    EXPECT_THAT(game::state().overlay_text, ::testing::HasSubstr("saved"));
}

TEST_F(ContentPlay, ADoorLightsUpWhereUpTakesHerThroughAndTheLockedOneTellsWhoKeepsItsKey)
{
    // In at the Ember Deep's iron door, without the old key.
    start("cavern/deep", 1, "deep_seen");
    ticks(2);
    std::vector<entity_ref> cues = monsters_named("door_cue");
    ASSERT_EQ(cues.size(), 1u) << "the iron door's cue (the wooden door is off the screen)";
    EXPECT_EQ(attribute(cues[0], "state"), 1) << "lit while she stands at the door";
    EXPECT_THAT(game::state().overlay_text, ::testing::HasSubstr("salamander"));
    EXPECT_THAT(game::state().overlay_text, ::testing::HasSubstr("key"));

    // A step aside the light goes out; with the key she comes back to no message.
    Player& p = *game::heroine();
    const int door_x = p.px();
    p.set_x(door_x - 40);
    ticks(2);
    EXPECT_EQ(attribute(cues[0], "state"), 0);
    game::player_inventory().add("OLD_KEY", 1);
    game::set_overlay_text("", 0);
    p.set_x(door_x);
    ticks(2);
    EXPECT_EQ(attribute(cues[0], "state"), 1);
    EXPECT_EQ(game::state().overlay_text, "");
}

TEST_F(ContentPlay, EveryDoorLightsUpExactlyWhereUpTakesHerThrough)
{
    // Up starts the heroine through a door when her position lies in the
    // door's cell. At every door of the game she is put at each pixel of the
    // door's cell and a little beyond it on both sides, standing and some
    // pixels higher and lower (jumping or falling past it), and presses up:
    // the cue is lit on exactly the ticks on which she starts through that
    // door (the Hollow's tunnel is two doors side by side, each with its cue).
    new_game();
    for (const char* key : {"OLD_KEY"})
        game::player_inventory().add(key, 1);
    int doors = 0;
    for (const auto& area : all_areas())
        for (const auto& room : area.rooms) {
            if (room.overland)
                continue;
            const std::string where = area.name + "/" + room.name;
            for (const int n : room.doors) {
                SCOPED_TRACE(where + " door " + std::to_string(n));
                for (const auto& [door, key] : room.door_keys)
                    ASSERT_GT(game::player_inventory()[item_index(key)].count, 0) << key;
                game::enter_level(where, n);
                for (const entity_ref& teller : monsters_named("teller"))
                    teller->die();
                erase_the_dead();
                ticks(2);
                const room_entry& entry = game::current_level()->entries[std::size_t(n)];
                const int c = entry.column, r = entry.row;
                entity_ref cue;
                for (const entity_ref& e : monsters_named("door_cue"))
                    if (e->px() / 32 == c && e->py() / 32 == r + 1)
                        cue = e;
                ASSERT_TRUE(cue) << "no cue under the door";
                Player& p = *game::heroine();
                const auto place = [&](int x, int y) {
                    p.set_x(x);
                    p.set_y(y);
                    p.speed_x = p.speed_y = 0;
                    p.posture = Player::standing;
                    game::state().life = game::state().max_life;
                };
                int wrong = 0;
                for (int dy = -40; dy <= 40; dy += 8)
                    for (int x = c * 32 - 8; x < c * 32 + 40; ++x) {
                        const int y = r * 32 + 16 + dy; // standing, y is r * 32 + 16
                        place(x, y);
                        tick();
                        place(x, y);
                        tick({input_action::up});
                        const bool through = p.posture == Player::entering_door && p.tile_x() == c && p.tile_y() == r;
                        const bool lit = attribute(cue, "state") == 1;
                        if (through != lit && wrong++ < 4) {
                            ADD_FAILURE() << "at " << x << ", " << y << ": " << (lit ? "lit" : "dark") << " and up "
                                          << (through ? "takes her through" : "does nothing");
                        }
                    }
                EXPECT_EQ(wrong, 0);
                ++doors;
            }
        }
    EXPECT_GE(doors, 15);
}

TEST_F(ContentPlay, EveryJumpOfTheClimbsOnTheWayIsWithinReachAndHasHeadroom)
{
    // Her jump, measured on the heart chamber's level floor with jump held:
    // how high her feet rise, and so how high her head goes.
    start("cavern/heart", 0, "heart_seen");
    ticks(2);
    const int floor_y = game::heroine()->bottom();
    int top = floor_y;
    for (int t = 0; t < 80; ++t) {
        tick({input_action::jump});
        top = std::min(top, game::heroine()->bottom());
    }
    const int rise = floor_y - top;
    const int height = game::heroine()->height();
    ASSERT_GT(rise, 64);
    // A landing is at most as many rows up as leave a cell of room to spare;
    // the air the jump goes through, from the cell she takes off from to the
    // far end of the landing, holds nothing but the landing as high as her
    // head goes.
    const int reach_rows = (rise - 32) / 32;
    const int head_rows = (rise + height + 31) / 32;
    EXPECT_EQ(reach_rows, 2);

    // The climbs on the way, the columns they stand in and the row of their
    // floor; every surface there above the floor is the landing of a jump.
    const struct {
        const char* level;
        const char* map;
        const char* seen;
        int c_lo, c_hi, floor_row;
    } climbs[] = {
        {"cavern/shaft", "cavern_shaft", "shaft_seen", 1, 18, 56},  // the planks up the mine shaft
        {"cavern/falls", "cavern_falls", "falls_seen", 18, 28, 59}, // the shelves of ice up the far side
        {"cavern/deep", "cavern_deep", "deep_seen", 20, 40, 12},    // the steps up to the salamander's ledge
        {"cavern/isle", "cavern_isle", "isle_seen", 5, 53, 11},     // the ledges up to the walkway, and the walkway
    };
    for (const auto& climb : climbs) {
        SCOPED_TRACE(climb.level);
        start(climb.level, 0, climb.seen);
        Player& p = *game::heroine();
        const auto map = get_tile_map(climb.map);
        const tile_map_contents& m = map->contents();
        const auto solidity = [&](int c, int r) { return m.cells[std::size_t(c + r * m.width)].solidity; };
        const std::vector<surface> all = surfaces_of(m, climb.c_lo, climb.c_hi);
        // Whether the air of a jump from cell e of surface t onto s holds
        // nothing but the landing, as high as her head goes.
        const auto free_air = [&](const surface& t, int e, const surface& s) {
            bool free = true;
            for (int r = t.row - head_rows; r < t.row; ++r)
                for (int c = std::min(e, s.c0); c <= std::max(e, s.c1); ++c) {
                    const bool landing = c >= s.c0 && c <= s.c1 && r >= s.row;
                    free = free && (landing || solidity(c, r) == 0);
                }
            return free;
        };
        // She makes it: standing on the take-off cell, jump held with the
        // way to go until she is over the landing, then jump alone.
        const auto make_jump = [&](int e, int dir, const surface& s) {
            SCOPED_TRACE("from column " + std::to_string(e));
            for (const entity_ref& other : game::all_objects())
                if (other.get() != game::player().get())
                    other->die();
            erase_the_dead();
            int below = 0;
            for (const surface& t : all)
                if (t.row > s.row && e >= t.c0 && e <= t.c1 && (below == 0 || t.row < below))
                    below = t.row;
            p.set_x(e * 32 + 16);
            p.set_y(below * 32 - 48);
            p.speed_x = p.speed_y = 0;
            p.posture = Player::standing;
            game::state().life = game::state().max_life;
            tick();
            bool over = false, airborne = false;
            for (int t = 0; t < 120; ++t) {
                over = over || (p.tile_x() >= s.c0 && p.tile_x() <= s.c1);
                if (over)
                    tick({input_action::jump});
                else
                    tick({input_action::jump, dir > 0 ? input_action::right : input_action::left});
                airborne = airborne || p.posture == Player::jumping || p.posture == Player::falling;
                if (airborne && p.posture != Player::jumping && p.posture != Player::falling)
                    break;
            }
            ticks(20);
            EXPECT_EQ(p.bottom(), s.row * 32) << "she came down at " << p.px() << ", " << p.py();
            EXPECT_TRUE(p.tile_x() >= s.c0 && p.tile_x() <= s.c1) << "she came down at " << p.px() << ", " << p.py();
        };
        int jumps = 0;
        for (const surface& s : all) {
            if (s.row >= climb.floor_row)
                continue;
            SCOPED_TRACE("row " + std::to_string(s.row) + ", columns " + std::to_string(s.c0) + " to " +
                         std::to_string(s.c1));
            // A take-off cell one or two cells beside the landing on a surface
            // below it, with the jump's air free.
            std::optional<std::pair<int, int>> take_off; // cell, direction
            for (const surface& t : all)
                for (int gap = 1; gap <= 2 && !take_off; ++gap)
                    for (const int dir : {1, -1}) {
                        const int e = dir > 0 ? s.c0 - 1 - gap : s.c1 + 1 + gap;
                        if (t.row <= s.row || t.row - s.row > reach_rows || e < t.c0 || e > t.c1)
                            continue;
                        if (free_air(t, e, s))
                            take_off = std::pair{e, dir};
                    }
            if (!take_off) {
                ADD_FAILURE() << "no jump onto it has reach and headroom";
                continue;
            }
            make_jump(take_off->first, take_off->second, s);
            ++jumps;
            // A block standing on the floor (solid from its top down to the
            // floor) is climbed from either side, from wherever she stands
            // in the two cells beside it, not only pressed against it.
            bool block = climb.floor_row - s.row <= reach_rows;
            for (int c = s.c0; c <= s.c1 && block; ++c)
                for (int r = s.row; r < climb.floor_row; ++r)
                    block = block && solidity(c, r) == 15;
            if (!block)
                continue;
            for (const surface& floor : all) {
                if (floor.row != climb.floor_row)
                    continue;
                for (const int dir : {1, -1})
                    for (int beside = 1; beside <= 2; ++beside) {
                        const int e = dir > 0 ? s.c0 - beside : s.c1 + beside;
                        if (e < floor.c0 || e > floor.c1)
                            continue;
                        EXPECT_TRUE(free_air(floor, e, s))
                            << "from the floor at column " << e << ", the jump onto it meets what hangs above";
                        make_jump(e, dir, s);
                        ++jumps;
                    }
            }
        }
        EXPECT_GE(jumps, 3);
    }
}

TEST_F(ContentPlay, TheShaftsStoryWarnsOfTheIceAboveWhileTheLightningSpellIsMissing)
{
    // The story is told by the "teller" the room's entry makes; its text is
    // its first value (aux0).
    for (const bool has_spell : {false, true}) {
        SCOPED_TRACE(has_spell);
        new_game();
        if (has_spell)
            game::player_inventory().add("ELECTRICAL_MAGIC", 1);
        game::enter_level("cavern/shaft", 0);
        erase_the_dead();
        const std::vector<entity_ref> tellers = monsters_named("teller");
        ASSERT_EQ(tellers.size(), 1u);
        const std::string story = tellers[0]->call_method(qstring("aux0"), {}).to_string();
        EXPECT_EQ(story.find("lightning") != std::string::npos, !has_spell) << story;
        reset_all();
        set_user_data_dir(boost::filesystem::current_path());
    }
}

TEST_F(ContentPlay, TheShaftsHintComesBackAtEveryVisitUntilSheCarriesTheLightningSpell)
{
    // The shaft's story is the only pointer to the lightning spell. She comes
    // through the iron door without the spell, the story's box is closed
    // unread (its teller gone), and she goes back to the Ember Deep and comes
    // again, three times: each time the shaft tells her again where the spell
    // lies. Once she carries it, the shaft has nothing more to tell.
    start("cavern/deep", 1, "deep_seen");
    game::player_inventory().add("OLD_KEY", 1);
    // Up at the door where she stands until she is in the other room (each
    // room is entered at the door that leads back).
    const auto through_the_door = [](const std::string& to) {
        for (int t = 0; t < 400 && game::state().current_level_name != to; ++t) {
            game::state().life = game::state().max_life;
            tick(t % 2 ? std::initializer_list<input_action>{input_action::up} : std::initializer_list<input_action>{});
        }
        ASSERT_EQ(game::state().current_level_name, to);
        erase_the_dead();
    };
    // The text of the story the room's entry made, or "" when it made none.
    const auto story = [] {
        const std::vector<entity_ref> tellers = monsters_named("teller");
        EXPECT_LE(tellers.size(), 1u);
        return tellers.empty() ? std::string() : tellers[0]->call_method(qstring("aux0"), {}).to_string();
    };
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit));
        through_the_door("cavern/shaft");
        const std::string told = story();
        EXPECT_NE(told.find("only lightning"), std::string::npos) << told;
        EXPECT_NE(told.find("the island in the lake"), std::string::npos) << told;
        for (const entity_ref& teller : monsters_named("teller"))
            teller->die();
        erase_the_dead();
        through_the_door("cavern/deep");
    }
    game::player_inventory().add("ELECTRICAL_MAGIC", 1);
    through_the_door("cavern/shaft");
    EXPECT_EQ(story(), "");
}

// The sample game run as the player runs it: game::run_game under the
// runner, keys pushed as SDL events, and a scripted clock (6 ms a reading) at
// whose every reading the player looks at the screen. A window over the game
// (a story box, in the runs here) is answered with x, which shows its whole
// text and then closes it; a film is skipped with Escape; a speech bubble's
// answers get the one the plan chooses. How many boxes showed and how many
// films played is counted.
class ContentClose : public ContentPlay {
protected:
    void SetUp() override
    {
        ContentPlay::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        reset_runner();
        set_runner_environment(
            {.ticks = [this] { return look(); },
             .window_state = [] { return mirrorpane::window_shown | mirrorpane::window_input_focus; },
             .delay = [](std::uint32_t) {}});
    }
    void TearDown() override
    {
        reset_runner();
        SDL_Quit();
        ContentPlay::TearDown();
    }

    // What the player does in one run of the game.
    struct plan {
        std::vector<std::pair<std::uint32_t, SDL_Keycode>> presses{}; // at ms from the run's start, down and up
        std::vector<std::pair<std::uint32_t, SDL_Keycode>> holds{};   // at ms, down until the run ends
        std::int32_t answer = -1;                                     // chosen among a speech bubble's answers
        bool close_in_box = false;                                    // the window closes once a box shows
        std::function<bool()> close_when{};                           // ... or once this holds
        std::uint32_t give_up = 20000;                                // ms after which the window is closed
    };

    // Runs the game until it ends or the window closes; true when it closed.
    bool play(plan p)
    {
        plan_ = std::move(p);
        started_ = now_;
        closed_ = false;
        boxes = 0;
        films = 0;
        for (const auto& [at, key] : plan_.presses) {
            script_.emplace(started_ + at, [key] { push_key(true, key); });
            script_.emplace(started_ + at + 40, [key] { push_key(false, key); });
        }
        for (const auto& [at, key] : plan_.holds)
            script_.emplace(started_ + at, [key] { push_key(true, key); });
        bool quit = false;
        try {
            game::run_game();
        } catch (const quit_exception&) {
            quit = true;
        }
        script_.clear();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        reset_input_state();
        return quit;
    }

    // The heroine standing with her feet on row `feet_row` of the column, the
    // view (and the map codes it reveals) with her.
    static void put_her(int column, int feet_row)
    {
        Player& p = *game::heroine();
        p.set_x(column * 32 + 16);
        p.set_y(feet_row * 32 - 48);
        p.speed_x = p.speed_y = 0;
        p.posture = Player::standing;
        game::fix_view();
    }
    // The creatures of the room gone, and its story: nothing hurts her or speaks.
    static void calm()
    {
        for (const char* kind : {"slime", "cinder_bat", "bat", "wisp", "crab", "teller"})
            for (const entity_ref& e : monsters_named(kind))
                e->die();
        erase_the_dead();
    }

    int boxes = 0;
    int films = 0;

private:
    std::uint32_t look()
    {
        now_ += 6;
        while (!script_.empty() && script_.begin()->first <= now_) {
            const auto action = script_.begin()->second;
            script_.erase(script_.begin());
            action();
        }
        const std::vector<Interaction*>& stack = interaction_stack();
        const Interaction* top = stack.size() > 1 ? stack.back() : nullptr;
        const bool film = dynamic_cast<const CutsceneInteraction*>(top) != nullptr;
        const bool box = top != nullptr && !film;
        boxes += box && !box_;
        films += film && !film_;
        box_ = box;
        film_ = film;
        if (!closed_ &&
            ((plan_.close_in_box && box) || (plan_.close_when && game::game_in_progress() && plan_.close_when()))) {
            closed_ = true;
            push_close();
        }
        if (!closed_ && now_ >= pressed_ + 100) {
            const auto answering = [this] {
                for (const auto& bubble : game::state().speech_bubbles)
                    if (bubble->phase() == 1 && plan_.answer >= 0 && !bubble->answers().items.empty()) {
                        bubble->answers().selected = plan_.answer;
                        return true;
                    }
                return false;
            };
            const SDL_Keycode key = film ? SDLK_ESCAPE : (box || (top == nullptr && answering())) ? SDLK_x : 0;
            if (key != 0) {
                pressed_ = now_;
                push_key(true, key);
                push_key(false, key);
            }
        }
        if (!closed_ && now_ - started_ > plan_.give_up) {
            closed_ = true;
            push_close();
        }
        // A run that never ends is a test fault, not a hang.
        if (now_ - started_ > plan_.give_up + 60000)
            throw std::runtime_error("the game did not end within a minute after the window closed");
        return now_;
    }

    plan plan_;
    std::multimap<std::uint32_t, std::function<void()>> script_;
    std::uint32_t now_ = 100000;
    std::uint32_t started_ = 0;
    std::uint32_t pressed_ = 0;
    bool box_ = false;
    bool film_ = false;
    bool closed_ = false;
};

// Every place where the sample game gives the heroine something and then
// shows a story box or plays a film: the window is closed in the middle (the
// game saves as it does on a close), the savegame is loaded and played on,
// and what was still to come comes again, or nothing was lost. The frost
// heart also shows that walking along the chamber's floor takes it.
TEST_F(ContentClose, EveryGiftSurvivesAWindowClosedInItsBoxOrFilm)
{
    const auto holds = [](const char* item) { return game::player_inventory()[item_index(item)].count; };
    const auto the_end = [this] {
        EXPECT_EQ(films, 1) << "the conclusion";
        EXPECT_FALSE(game::game_in_progress()) << "the game did not end";
        fs::flush_all();
        EXPECT_TRUE(boost::filesystem::exists(user_data_os_directory() / "completed.txt"));
    };
    const struct place {
        const char* what;
        std::function<void()> set_up; // in the room, before the first run
        plan first;                   // the run that ends with the window closed
        std::function<void()> closed; // what the savegame holds
        plan after;                   // the run of the savegame
        int boxes_after;              // the boxes that come again
        std::function<void()> check;  // what holds once the game after the loading is over
    } places[] = {
        {"the frost heart's story, the heart walked to from the chamber's door",
         [this] { start("cavern/heart", 0, "heart_seen"); },
         {.holds = {{200, SDLK_RIGHT}}, .close_in_box = true},
         [&] { EXPECT_EQ(holds("FROST_HEART"), 1); },
         {.give_up = 30000},
         1,
         the_end},
        {"the frost heart's story",
         [this] {
             start("cavern/heart", 0, "heart_seen");
             put_her(14, 12);
         },
         {.close_in_box = true},
         [&] { EXPECT_EQ(holds("FROST_HEART"), 1); },
         {.give_up = 30000},
         1,
         the_end},
        {"the conclusion",
         [this] {
             start("cavern/heart", 0, "heart_seen");
             put_her(14, 12);
         },
         {.close_when = [this] { return films > 0; }},
         [&] { EXPECT_EQ(holds("FROST_HEART"), 1); },
         {.give_up = 30000},
         1,
         the_end},
        {"the lightning spell's note",
         [this] {
             start("cavern/isle", 0, "isle_seen");
             put_her(12, 5);
         },
         {.close_in_box = true},
         [&] { EXPECT_EQ(holds("ELECTRICAL_MAGIC"), 1); },
         {.give_up = 3000},
         1,
         [&] { EXPECT_EQ(holds("ELECTRICAL_MAGIC"), 1); }},
        {"the fire spell's note",
         [this] {
             start("warren/burrow", 0, "burrow_seen");
             put_her(41, 6);
         },
         {.close_in_box = true},
         [&] { EXPECT_EQ(holds("FIRE_MAGIC"), 1); },
         {.give_up = 3000},
         1,
         [&] { EXPECT_EQ(holds("FIRE_MAGIC"), 1); }},
        {"Tobbin's greeting",
         [this] {
             start("cavern/market", 0, "market_seen");
             put_her(13, 12);
             game::game_flag("met_tobbin") = 0;
         },
         {.presses = {{300, SDLK_UP}}, .close_in_box = true},
         [] {},
         {.presses = {{300, SDLK_UP}}, .answer = 4, .give_up = 8000},
         1,
         [] { EXPECT_EQ(game::game_flag("met_tobbin"), 1); }},
        {"Tobbin's reward for the spectacles",
         [this] {
             start("cavern/market", 0, "market_seen");
             put_her(13, 12);
             game::game_flag("met_tobbin") = 1;
             game::game_flag("tobbin_errand") = 1;
             game::player_inventory().add("TOBBIN_SPECTACLES", 1);
         },
         {.presses = {{300, SDLK_UP}}, .answer = 3, .close_in_box = true},
         [] {},
         {.presses = {{300, SDLK_UP}}, .answer = 3, .give_up = 8000},
         1,
         [&] {
             EXPECT_EQ(holds("SHADOW_MAGIC"), 1);
             EXPECT_EQ(holds("TOBBIN_SPECTACLES"), 0);
             EXPECT_EQ(holds("GOLD_COIN"), 15);
             EXPECT_EQ(game::game_flag("tobbin_errand"), 2);
         }},
        {"the old key, while the great salamander dies",
         [this] {
             start("cavern/deep", 0, "deep_seen");
             put_her(37, 6);
             for (const entity_ref& salamander : monsters_named("salamander"))
                 salamander->take_damage(1000, int(damage_type::cold));
         },
         {.close_when = [] { return !monsters_named("salamander").empty(); }},
         [] { EXPECT_EQ(monsters_named("salamander").size(), 1u) << "dying"; },
         {.give_up = 4000},
         0,
         [&] {
             bool key = holds("OLD_KEY") > 0;
             for (const entity_ref& e : game::all_objects())
                 if (const auto* item = dynamic_cast<const InventoryObject*>(e.get()))
                     key = key || (e->alive() && item->item() == item_index("OLD_KEY"));
             EXPECT_TRUE(key) << "neither in her bag nor lying in the room";
         }},
    };
    // One place; a failed assertion ends that place only.
    const auto close_and_load = [&](const place& at) {
        reset_all();
        set_user_data_dir(boost::filesystem::current_path());
        boost::filesystem::remove(user_data_os_directory() / "completed.txt");
        at.set_up();
        calm();
        ASSERT_TRUE(play(at.first)) << "the game ended before the window closed";
        if (at.first.close_in_box) {
            ASSERT_EQ(boxes, 1) << "no box showed before the window closed";
        }
        ASSERT_THAT(game::list_savegames(), ::testing::ElementsAre("Play"));

        game::reset();
        game::read_savegame("Play");
        ASSERT_TRUE(game::game_in_progress());
        at.closed();
        play(at.after);
        EXPECT_EQ(boxes, at.boxes_after) << "the boxes shown after the loading";
        at.check();
    };
    for (const place& at : places) {
        SCOPED_TRACE(at.what);
        close_and_load(at);
    }
}

TEST_F(ContentRun, EveryRoomShowsItsOwnNameAsItIsEntered)
{
    // A room entered shows its name over the screen: each cave its own (the
    // Ember Deep and the sea cave are not simply "The Caves"), the Vale its.
    game::state().game_name = "Test";
    game::start_new_game(1, 0);
    std::map<std::string, std::string> shown;
    std::set<std::string> names;
    for (const auto& area : all_areas())
        for (const auto& room : area.rooms) {
            const std::string where = area.name + "/" + room.name;
            const auto level = get_level(where);
            ASSERT_NE(level, nullptr) << where;
            // The first entry the room has.
            int entry = 0;
            while (entry < 15 && level->entries[std::size_t(entry)].column < 0)
                ++entry;
            game::enter_level(where, room.overland ? 0 : entry);
            ASSERT_EQ(game::state().current_level_name, where);
            shown[where] = game::state().overlay_text;
            EXPECT_FALSE(shown[where].empty()) << where;
            EXPECT_NE(shown[where], "The Caves") << where;
            names.insert(shown[where]);
        }
    EXPECT_EQ(names.size(), shown.size()) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown["cavern/deep"], "The Ember Deep");
    EXPECT_EQ(shown["cavern/isle"], "The Isle Grotto");
    EXPECT_EQ(shown["vale/lake"], "Tessarin Vale");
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
          "window", "spell0", "zappp", "bangsht", "spell1", "lightning", "fire00", "low_twang", "rumble"})
        EXPECT_TRUE(seconds.count(needed)) << needed;
    // Every sound in the archive has its recipe.
    for (const std::string& file : fs::resource_archive.list("sounds"))
        EXPECT_TRUE(seconds.count(file.substr(0, file.size() - 5))) << file;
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
    const auto pieces = fs::resource_archive.list("music");
    EXPECT_GE(pieces.size(), 4u);
    for (const std::string& file : pieces) {
        const std::string name = file.substr(0, file.size() - 3);
        const std::string bytes = member("music/" + file);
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
