#pragma once
// Fixtures of the item tests: a tileset file "items" spelled out byte by byte,
// a small item file whose scripts leave a trace in the log ("trace ..." lines
// at info level), and a fixture that mounts them as the game's archive with the
// game state and the item table fresh around each test.

#include "game_archive.hpp"
#include "game_test_support.hpp"
#include "log_capture.hpp"
#include "world_test_support.hpp"

#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"

#include <string>
#include <vector>

namespace corvane::quorvin::test {

// A tileset file (version 1) of `count` tiles of size x size pixels, tile i
// showing image i + 1: colour `colours[i % 4]` in its top `painted_rows` rows,
// clear below (so text drawn over the lower part stays readable).
inline std::string item_tileset_bytes(int count, int size = 16, int painted_rows = 4)
{
    static const std::uint32_t colours[] = {0x00C09020, 0x0030A040, 0x002040C0, 0x00B02030};
    corvane::test::bytes b;
    b.i32(1).i32(size).i32(size).i32(count);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                b.u32(y < painted_rows ? colours[i % 4] : 0xFF000000u);
    b.i32(count);
    for (int i = 0; i < count; ++i)
        b.u16(std::uint16_t(i)).i32(1).u16(std::uint16_t(i + 1)).u8(0);
    return b;
}

// An item whose equip and unequip scripts log "trace equip NAME" and "trace unequip NAME".
inline std::string traced_item(const std::string& name, int tile, const std::string& equip_pos, int value = -1)
{
    std::string text = "item " + name + ":\n    appearance items " + std::to_string(tile) + "\n";
    text += "    text \"The item " + name + ".\"\n";
    if (value >= 0)
        text += "    value " + std::to_string(value) + "\n";
    if (!equip_pos.empty())
        text += "    equip_pos " + equip_pos + "\n";
    text += "    on equip:\n        log(\"trace equip " + name + "\")\n";
    text += "    on unequip:\n        log(\"trace unequip " + name + "\")\n";
    return text;
}

// Item numbers of test_items().
enum test_item : int {
    gold_coin,
    ring_a,
    ring_b,
    ring_c,
    medal_a,
    medal_b,
    spell_a,
    spell_b,
    potion,
    tonic,
    pebble,
    trinket,
    test_item_count,
};

// GOLD_COIN, three rings, two medallions, two spells; POTION (a medallion with a
// use script that removes one and returns the flag "potion_closes"), TONIC (no
// price; its use script removes one and returns nothing), PEBBLE (value 1) and
// TRINKET (value 5, not equipment).
inline std::string test_items()
{
    std::string text = "item GOLD_COIN:\n    appearance items 0\n    text \"Gold coins.\"\n";
    text += traced_item("RING_A", 1, "RING", 60);
    text += traced_item("RING_B", 2, "RING", 60);
    text += traced_item("RING_C", 3, "RING", 60);
    text += traced_item("MEDAL_A", 4, "MEDALLION", 90);
    text += traced_item("MEDAL_B", 5, "MEDALLION", 90);
    text += traced_item("SPELL_A", 6, "SPELL");
    text += traced_item("SPELL_B", 7, "SPELL");
    text += "item POTION:\n    appearance items 8\n    text \"A potion.\"\n    value 10\n    equip_pos MEDALLION\n"
            "    on use:\n        player_receive(\"POTION\", -1)\n        return $potion_closes\n";
    text += "item TONIC:\n    appearance items 9\n    text \"A tonic.\"\n"
            "    on use:\n        player_receive(\"TONIC\", -1)\n";
    text += "item PEBBLE:\n    appearance items 10\n    text \"A pebble.\"\n    value 1\n";
    text += "item TRINKET:\n    appearance items 11\n    text \"A trinket.\"\n    value 5\n";
    return text;
}

// The "trace ..." lines logged so far, without "trace ".
inline std::vector<std::string> traces(const corvane::test::log_capture& sink)
{
    std::vector<std::string> out;
    for (const std::string& line : sink.with(1, "trace "))
        out.push_back(line.substr(6));
    return out;
}

// The game's archive holding "items.txt" (test_items() unless given) and the
// tileset "items"; the game state and the item table fresh around each test.
class item_test : public world_test {
protected:
    explicit item_test(const std::string& items = test_items())
    {
        reset_item_data();
        archive.put("items.txt", items);
        archive.put("tilesets/items.quorvin_tileset", item_tileset_bytes(16));
    }
    ~item_test() override { reset_item_data(); }

    inventory& carried() { return game::player_inventory(); }

    corvane::test::game_archive archive;
};

} // namespace corvane::quorvin::test
