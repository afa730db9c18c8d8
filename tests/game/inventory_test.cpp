// The inventory's rules: counts, rings in two places, medallions and spells
// replacing each other, using items, the order in which the item scripts run,
// scripts that equip each other without end, and the savegame layout.

#include "engine/game/inventory.hpp"

#include "game_script_support.hpp"
#include "item_test_support.hpp"

#include "engine/game/game_builtins.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/function.hpp"
#include "engine/script/serializer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvane::quorvin::test {
namespace {

using namespace std::string_literals;

class Inventory : public item_test {};

// The holders of the equip positions 0..4 and every equipped flag, as text:
// "spell medallion ring second neck | equipped ...".
std::string equipment(const inventory& inv)
{
    std::string text;
    for (int p = 0; p <= 4; ++p) {
        const std::string& name = inv.equipped_item(p);
        text += (name.empty() ? "-" : name) + " ";
    }
    text += "|";
    for (int i = 0; i < inv.size(); ++i)
        if (inv[i].equipped)
            text += " " + item_definition_of(i).name;
    return text;
}

// A step of a scenario: what is done to the inventory.
struct step {
    enum kind_t { receive, pick_up, add, equip, unequip, use } kind;
    int item;
    int n = 1;
};

// player_receive as the built-in does it: add, then equip a kind new to the inventory.
// (A pick-up or a purchase adds and then always tries auto_equip.)
void receive(inventory& inv, int item, int n)
{
    inv.add(item, n);
    if (n >= 1 && inv[item].count == n)
        inv.auto_equip(item);
}

struct rule_case {
    const char* label;
    std::vector<step> before;
    std::vector<step> steps;
    // equipment() afterwards.
    const char* equipment;
    // The scripts the steps ran, in order.
    std::vector<std::string> scripts;
};

TEST_F(Inventory, EquipRules)
{
    using s = step;
    const rule_case cases[] = {
        {"a first ring goes to the first place",
         {},
         {{s::receive, ring_a}},
         "- - RING_A - - | RING_A",
         {"equip RING_A"}},
        {"a second ring moves the first to the second hand",
         {{s::receive, ring_a}},
         {{s::receive, ring_b}},
         "- - RING_B RING_A - | RING_A RING_B",
         {"equip RING_B"}},
        {"a third ring takes the second hand's ring off first",
         {{s::receive, ring_a}, {s::receive, ring_b}},
         {{s::equip, ring_c}},
         "- - RING_C RING_B - | RING_B RING_C",
         {"unequip RING_A", "equip RING_C"}},
        {"a third ring received is not put on",
         {{s::receive, ring_a}, {s::receive, ring_b}},
         {{s::receive, ring_c}},
         "- - RING_B RING_A - | RING_A RING_B",
         {}},
        {"another copy of a worn ring moves it to the second hand",
         {{s::receive, ring_a}},
         {{s::pick_up, ring_a}},
         "- - - RING_A - | RING_A",
         {"equip RING_A"}},
        {"a medallion replaces another, unequip script first",
         {{s::receive, medal_a}},
         {{s::equip, medal_b}},
         "- MEDAL_B - - - | MEDAL_B",
         {"unequip MEDAL_A", "equip MEDAL_B"}},
        {"a second medallion received waits",
         {{s::receive, medal_a}},
         {{s::receive, medal_b}},
         "- MEDAL_A - - - | MEDAL_A",
         {}},
        {"a second copy received is not equipped again",
         {{s::receive, medal_a}, {s::unequip, medal_a}},
         {{s::receive, medal_a}},
         "- - - - - |",
         {}},
        {"using a medallion toggles it",
         {{s::receive, medal_a}, {s::unequip, medal_a}},
         {{s::use, medal_a}, {s::use, medal_a}, {s::use, medal_a}},
         "- MEDAL_A - - - | MEDAL_A",
         {"equip MEDAL_A", "unequip MEDAL_A", "equip MEDAL_A"}},
        {"using the current spell does nothing; equipping another replaces it",
         {{s::receive, spell_a}, {s::receive, spell_b}},
         {{s::use, spell_a}, {s::use, spell_b}},
         "SPELL_B - - - - | SPELL_B",
         {"unequip SPELL_A", "equip SPELL_B"}},
        {"an item with a use script is never equipped by using it",
         {{s::add, potion, 2}},
         {{s::use, potion}},
         "- - - - - |",
         {}},
        {"removing the last of an equipped item unequips it",
         {{s::receive, ring_a, 2}},
         {{s::add, ring_a, -1}, {s::add, ring_a, -1}},
         "- - - - - |",
         {"unequip RING_A"}},
        {"unequipping runs the script even when not equipped",
         {},
         {{s::unequip, ring_b}},
         "- - - - - |",
         {"unequip RING_B"}},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.label);
        game::state().player_inventory.reset();
        inventory& inv = carried();
        const auto run = [&](const std::vector<step>& steps) {
            for (const step& st : steps) {
                switch (st.kind) {
                case step::receive: receive(inv, st.item, st.n); break;
                case step::pick_up:
                    inv.add(st.item, st.n);
                    inv.auto_equip(st.item);
                    break;
                case step::add: inv.add(st.item, st.n); break;
                case step::equip: inv.equip(st.item); break;
                case step::unequip: inv.unequip(st.item); break;
                case step::use: EXPECT_FALSE(inv.use_item(st.item)); break;
                }
            }
        };
        run(c.before);
        corvane::test::log_capture sink;
        run(c.steps);
        EXPECT_EQ(equipment(inv), c.equipment);
        EXPECT_EQ(traces(sink), c.scripts);
    }
}

TEST_F(Inventory, CountsAreCappedAbove)
{
    struct count_case {
        std::int32_t start;
        std::int32_t n;
        std::int32_t after;
    } const cases[] = {
        {0, 1, 1},
        {998, 5, 999},
        {3, -5, -2},
        {0, std::numeric_limits<std::int32_t>::max(), 999},
        {999, std::numeric_limits<std::int32_t>::max(), 999},
        {-5, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<std::int32_t>::min(), -1, std::numeric_limits<std::int32_t>::min()},
    };
    for (const count_case& c : cases) {
        carried()[trinket].count = c.start;
        carried().add(trinket, c.n);
        EXPECT_EQ(carried()[trinket].count, c.after) << c.start << " + " << c.n;
    }
    carried().add("PEBBLE", 4);
    EXPECT_EQ(carried()[pebble].count, 4);
    EXPECT_THROW(carried().add("NOPE", 1), std::runtime_error);
}

TEST_F(Inventory, AnUnequipScriptThatChangesTheCountIsCountedIn)
{
    reset_item_data();
    archive.put("items.txt", "item A:\n    equip_pos NECK\n    on unequip:\n        player_receive(\"A\", 5)\n");
    game::state().player_inventory.reset();
    carried().add(0, 1);
    carried().equip(0);
    carried().add(0, -1);
    // 1 - 1 <= 0 unequips; the script adds 5; the count is then 6 - 1.
    EXPECT_EQ(carried()[0].count, 5);
    EXPECT_FALSE(carried()[0].equipped);
}

TEST_F(Inventory, UsingAPotionRunsItsScriptOnly)
{
    carried().add(potion, 2);
    EXPECT_FALSE(carried().use_item(potion));
    EXPECT_EQ(carried()[potion].count, 1);
    game::game_flag("potion_closes") = 1;
    EXPECT_TRUE(carried().use_item(potion));
    EXPECT_EQ(carried()[potion].count, 0);
    EXPECT_FALSE(carried()[potion].equipped);
    EXPECT_FALSE(carried().use_item(pebble)) << "not equipment, no script";
    EXPECT_FALSE(carried()[pebble].equipped);
}

TEST_F(Inventory, ScriptsThatEquipEachOtherStopAtTheCallDepthLimit)
{
    reset_item_data();
    reset_guarded_scripts();
    archive.put("items.txt", "item A:\n    equip_pos MEDALLION\n    on equip:\n        player_equip(\"B\")\n"
                             "item B:\n    equip_pos MEDALLION\n    on equip:\n        player_equip(\"A\")\n");
    game::state().player_inventory.reset();
    corvane::test::log_capture errors(3);
    // The innermost script is stopped, with every script that ran it, in one line.
    carried().equip(0);
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0], "Script stopped (items.txt line 4, event 'equip of A', run by items.txt line 4, "
                                 "event 'equip of A'): Script calls nested too deeply (more than 64)");
    // The same cycle started by a script that runs outside the limits: the
    // cycle is stopped the same way, its line naming the items' scripts alone
    // (those reported above are forgotten first, or it would not be logged
    // again), and that script goes on.
    reset_guarded_scripts();
    game::state().player_inventory.reset();
    run_game_script("player_receive(\"B\")\n$after = 1\n");
    EXPECT_EQ(game::game_flag("after"), 1);
    ASSERT_EQ(errors.texts().size(), 2u);
    EXPECT_EQ(errors.texts()[1], "Script stopped (items.txt line 4, event 'equip of A', run by items.txt line 8, "
                                 "event 'equip of B'): Script calls nested too deeply (more than 64)");
}

// Savegame

std::string saved(const inventory& inv)
{
    std::string data;
    serializer out(data, "t");
    write_inventory(out, inv);
    return data;
}

void load(const std::string& data, inventory& inv)
{
    deserializer in(data, "t");
    read_inventory(in, inv);
}

// The header of a stream "t" and then the body bytes.
std::string stream_with(const std::string& body) { return "tessarinvale"s + "\0\0\0\x15"s + "\x01t"s + body; }

TEST_F(Inventory, SavegameLayout)
{
    carried().add(ring_a, 1);
    carried().equip(ring_a);
    carried().add(ring_b, 1);
    carried().equip(ring_b);
    carried().add(trinket, -3);
    carried()[medal_a].equipped = true; // equipped with count 0: not written
    // K = 3; RING_A 1 equipped; RING_B 1 equipped; TRINKET -3; second ring RING_A.
    EXPECT_EQ(saved(carried()), stream_with("\x03"s + "\x06RING_A\x01\x01"s + "\x06RING_B\x01\x01"s +
                                            "\x07TRINKET\x7d\x00"s + "\x06RING_A"s));

    inventory loaded;
    loaded.add(pebble, 9);
    load(saved(carried()), loaded);
    EXPECT_EQ(equipment(loaded), "- - RING_B RING_A - | RING_A RING_B");
    EXPECT_EQ(loaded[trinket].count, -3);
    EXPECT_EQ(loaded[pebble].count, 0) << "entries not in the savegame are cleared";
    EXPECT_FALSE(loaded[medal_a].equipped) << "an equipped item of count 0 loads unequipped";

    // No second ring, nothing carried.
    EXPECT_EQ(saved(inventory()), stream_with("\x00\x00"s));
}

TEST_F(Inventory, AFailedLoadLeavesTheInventoryAsItWas)
{
    carried().add(pebble, 4);
    const std::string unknown_name = stream_with("\x01\x04NOPE\x02\x00\x00"s);
    try {
        load(unknown_name, carried());
        FAIL() << "an unknown item was read";
    } catch (const deserializer::error& e) {
        EXPECT_STREQ(e.what(), "Illegal item name: 'NOPE'");
    }
    const std::string unknown_ring = stream_with("\x01\x06PEBBLE\x02\x00\x04NOPE"s);
    EXPECT_THROW(load(unknown_ring, carried()), deserializer::error);
    const std::string truncated = stream_with("\x02\x06PEBBLE\x02\x00"s);
    EXPECT_THROW(load(truncated, carried()), deserializer::error);
    EXPECT_EQ(carried()[pebble].count, 4);
}

} // namespace
} // namespace corvane::quorvin::test
