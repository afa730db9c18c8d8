#pragma once
// Fixtures of the heroine's tests: a game archive with the items, missiles and
// particles she names, small levels drawn as rows of characters (with map codes
// for doors), and a fixture that makes her, drives the controls tick by tick
// and tells which missiles, particles, bubbles and sounds came of it.

#include "game_archive.hpp"
#include "movement_test_support.hpp"

#include "audio/engine_sound.hpp"
#include "engine/entities/missile.hpp"
#include "engine/entities/player.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/input/actions.hpp"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin::test {

// The items the heroine asks about, and a key.
inline std::string player_items()
{
    std::string text;
    const auto item = [&](const std::string& name, const std::string& pos, int tile) {
        text += "item " + name + ":\n    appearance items " + std::to_string(tile) + "\n";
        if (!pos.empty())
            text += "    equip_pos " + pos + "\n";
    };
    item("ICE_MAGIC", "SPELL", 0);
    item("ELECTRICAL_MAGIC", "SPELL", 1);
    item("FIRE_MAGIC", "SPELL", 2);
    item("SHADOW_MAGIC", "SPELL", 3);
    item("RING_ICE", "RING", 4);
    item("RING_FIRE", "RING", 5);
    item("RING_LIGHTNING", "RING", 6);
    item("RING_LIGHT", "RING", 7);
    item("RING_SPEED", "RING", 8);
    item("MEDALLION_WATER_BREATHING", "MEDALLION", 9);
    item("COLLAR_SPELL_SUPPRESSION", "NECK", 10);
    item("OLD_KEY", "", 11);
    return text;
}

// The missiles of the spells, in this order (Missile::kind is the index).
inline const std::vector<std::string>& spell_missiles()
{
    static const std::vector<std::string> names = {
        "SNOWBALL",  "SPARK",         "FLAME_DART",    "HORIZ_COLD_BLAST", "VERT_COLD_BLAST", "LIGHTNING_BALL",
        "DARK_BOLT", "MINOR_SPARK_0", "MINOR_SPARK_1", "MINOR_SPARK_2",    "MINOR_SPARK_3",
    };
    return names;
}

inline std::string spell_missiles_text()
{
    std::string text;
    for (const std::string& name : spell_missiles())
        text += "missile " + name + ":\n    width 4\n    height 4\n";
    return text;
}

// The particles creatures emit and the charge kinds of the spells.
inline std::string player_particles()
{
    std::string text = lasting_particles();
    for (const char* name :
         {"frost_spell_charge", "flame_spell_charge", "lightning_spell_charge", "radiance_spell_charge",
          "phase_spell_charge", "shadow_spell_charge", "morph_spell_charge", "cloud_spell_charge", "void_spell_charge"})
        text += std::string("particle ") + name + ":\n    frames 1000\n";
    return text;
}

// The tilesets of both chapter tables (twelve 64 × 64 tiles each, opaque in
// the middle 32 × 48 of the lower part) and of the spells (32 × 32 glows and
// heads, 16 × 16 beam segments), each member written with put(name, bytes).
inline void put_heroine_tilesets(const std::function<void(const std::string&, const std::string&)>& put)
{
    const std::string body = tileset_file(12, 64, 64, [](int, int x, int y) { return x >= 16 && x < 48 && y >= 16; });
    for (const char* table : {"young_tavia_", "vale_tavia_"})
        for (const char* posture : {"stand", "walk", "down", "up", "jump", "fall", "crouch", "land"})
            put(std::string("tilesets/") + table + posture + ".quorvin_tileset", body);
    const std::string glow = tileset_file(5, 32, 32, [](int, int, int) { return true; });
    for (const char* name : {"ice_magic", "electric_magic", "fire_magic", "shadow_magic"})
        put(std::string("tilesets/") + name + ".quorvin_tileset", glow);
    put("tilesets/fire_beam.quorvin_tileset", tileset_file(2, 16, 16, [](int, int, int) { return true; }));
}
inline void put_heroine_tilesets(corvane::test::game_archive& archive)
{
    put_heroine_tilesets([&archive](const std::string& name, const std::string& bytes) { archive.put(name, bytes); });
}

// A map of those rows (cells as cell_for draws them) with map codes at (column, row).
inline std::shared_ptr<TileMap> map_with_codes(const std::vector<std::string>& rows,
                                               const std::map<std::pair<int, int>, int>& codes)
{
    tileset_contents t;
    t.tile_width = 32;
    t.tile_height = 32;
    tile_map_contents m;
    m.tileset = "cells";
    m.height = static_cast<std::int32_t>(rows.size());
    m.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            tile_map_cell cell = cell_for(rows[r][c]);
            if (const auto it = codes.find({int(c), int(r)}); it != codes.end())
                cell.map_code = std::uint8_t(it->second);
            m.cells.push_back(cell);
        }
    return std::make_shared<TileMap>("cells", std::move(m), TileSet::make("cells", t));
}

// What the controls say during one tick.
struct controls {
    int h = 0;
    int v = 0;
    bool jump = false;
    bool fire = false;
    bool select = false;
};

class player_test : public movement_test {
protected:
    player_test()
    {
        reset_item_data();
        reset_input_state();
        reset_audio_state();
        archive.put("items.txt", player_items());
        archive.put("missiles.txt", spell_missiles_text());
        archive.put("particles.txt", player_particles());
    }
    ~player_test() override
    {
        reset_input_state();
        reset_audio_state();
        reset_item_data();
    }

    // The heroine at pixel (px, py) facing right, made the game's player.
    Player& make_player(int px, int py, int dir = 2)
    {
        game::create_player(px, py, dir);
        return *game::heroine();
    }
    Player& hero() { return *game::heroine(); }

    // One game tick of the heroine: the input pump with these controls, the
    // frame counter, the previous position, her update.
    void tick(const controls& c = {})
    {
        begin_input_pump();
        set_action_source(input_action::left, 1, c.h < 0);
        set_action_source(input_action::right, 1, c.h > 0);
        set_action_source(input_action::up, 1, c.v < 0);
        set_action_source(input_action::down, 1, c.v > 0);
        set_action_source(input_action::jump, 1, c.jump);
        set_action_source(input_action::fire, 1, c.fire);
        set_action_source(input_action::select, 1, c.select);
        end_input_pump();
        ++game::state().frame;
        hero().preupdate();
        hero().update();
    }
    void ticks(int n, const controls& c = {})
    {
        for (int i = 0; i < n; ++i)
            tick(c);
    }

    inventory& carried() { return game::player_inventory(); }
    void give(const std::string& item, int n = 1) { carried().add(item, n); }
    void wear(const std::string& item)
    {
        if (carried()[item_index(item)].count == 0)
            give(item);
        carried().equip(item_index(item));
    }

    // The names of the sounds asked for since the last call.
    std::set<std::string> sounds()
    {
        std::set<std::string> names;
        for (const auto& [name, sound] : audio_state().sound_cache)
            names.insert(name);
        reset_audio_state();
        return names;
    }

    // The missiles of the game, in list order.
    std::vector<object_ref<Missile>> missiles()
    {
        std::vector<object_ref<Missile>> found;
        for (const entity_ref& e : game::state().entities)
            if (auto* m = dynamic_cast<Missile*>(e.get()); m != nullptr && m->alive())
                found.emplace_back(m);
        return found;
    }
    static const std::string& kind_of(const Missile& m) { return spell_missiles().at(std::size_t(m.kind())); }

    // The air bubbles of the game.
    int bubbles()
    {
        int n = 0;
        for (const entity_ref& e : game::state().entities)
            n += dynamic_cast<Bubble*>(e.get()) != nullptr ? 1 : 0;
        return n;
    }

    corvane::test::game_archive archive;
};

} // namespace corvane::quorvin::test
