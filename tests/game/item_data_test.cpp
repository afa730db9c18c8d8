// The item file: entries and properties as the table reads them, what each
// faulty line logs and keeps, the lookups by name and number, and running an
// event. (The sample game's own "items.txt" is read in screens/item_windows_test.cpp.)

#include "engine/game/item_data.hpp"

#include "item_test_support.hpp"

#include "core/told_once.hpp"
#include "engine/script/token_stream.hpp"
#include "util/fs/compound_archive.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

// What a definition holds, for comparing with a table of expectations.
struct item_summary {
    std::string name;
    std::string tileset;
    // A definition without an appearance line reads as an empty tileset name and tile 0, which is
    // what most cases below expect.
    int tile = 0;
    std::string text;
    // Stays -1 when the entry has no value line that was kept. Negative values are legal in the
    // file (a case reads -7), so a case that wrote -1 could not be told from one without a value.
    int value = -1;
    // The cases map SPELL to 0, MEDALLION to 1, RING to 2 and NECK to 4; -1 stands for an entry
    // without a valid equip_pos line.
    int equip_pos = -1;
    // The three flags come last and default to false, so a case for an item without scripts can
    // leave them out of its braces.
    bool use = false;
    bool equip = false;
    bool unequip = false;
    // Defaulted, so a field added to the struct joins the comparison by itself; the printing below
    // has to be extended by hand.
    friend bool operator==(const item_summary&, const item_summary&) = default;
};

// GoogleTest finds this through the argument's namespace and uses it when two lists differ;
// without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const item_summary& s)
{
    return out << "{" << s.name << ", " << s.tileset << " " << s.tile << ", \"" << s.text << "\", value " << s.value
               << ", pos " << s.equip_pos << ", use " << s.use << ", equip " << s.equip << ", unequip " << s.unequip
               << "}";
}

// Keeps the order of the table, so the expectations also check that entries stay in file order. A
// script is reduced to whether it has a body: the cases see that an event is present, not which
// source it came from.
std::vector<item_summary> summaries(const std::vector<item_definition>& items)
{
    std::vector<item_summary> out;
    for (const item_definition& d : items)
        out.push_back({d.name, d.look.tileset_name(), d.look.tile_index(), d.text, d.value, d.equip_pos,
                       bool(d.use.body), bool(d.equip.body), bool(d.unequip.body)});
    return out;
}

// The start of a parse error's text on a token of "items.txt".
std::string at(const std::string& token, int line, int column)
{
    return "Parse error on " + token + " [File: 'items.txt' Line: " + std::to_string(line) +
           " Column: " + std::to_string(column) + "]: ";
}

struct file_case {
    const char* label;
    const char* source;
    std::vector<item_summary> items;
    // The error-level lines, in order.
    std::vector<std::string> errors;
};

TEST(ItemFile, EntriesPropertiesAndFaults)
{
    const file_case cases[] = {
        {"empty file", "", {}, {}},
        {"comments only", "# nothing here\n", {}, {}},
        {"every property",
         "item RING:\n"
         "    appearance items 7\n"
         "    text \"A ring.\"\n"
         "    value 0x3c\n"
         "    equip_pos RING\n"
         "    on use:\n        return 1\n"
         "    on equip:\n        return 2\n"
         "    on unequip: return 3\n",
         {{"RING", "items", 7, "A ring.", 60, 2, true, true, true}},
         {}},
        {"the four positions and defaults",
         "item A:\n    equip_pos SPELL\nitem B:\n    equip_pos MEDALLION\nitem C:\n    equip_pos NECK\n"
         "item D:\n    text \"plain\"\n",
         {{"A", "", 0, "", -1, 0}, {"B", "", 0, "", -1, 1}, {"C", "", 0, "", -1, 4}, {"D", "", 0, "plain", -1, -1}},
         {}},
        {"a negative value", "item A:\n    value -7\n", {{"A", "", 0, "", -7, -1}}, {}},
        {"a duplicate name keeps the first",
         "item A:\n    value 1\nitem A:\n    value 2\nitem B:\n    value 3\n",
         {{"A", "", 0, "", 1, -1}, {"B", "", 0, "", 3, -1}},
         {at("WORD ('A')", 3, 6) + "Duplicate item name"}},
        {"ring in lower case",
         "item A:\n    equip_pos ring\n    value 4\n",
         {{"A", "", 0, "", 4, -1}},
         {at("WORD ('ring')", 2, 15) + "Invalid equip_pos"}},
        {"extra tokens keep the value",
         "item A:\n    value 12 3\n    text \"kept\"\n",
         {{"A", "", 0, "kept", 12, -1}},
         {at("WORD ('3')", 2, 14) + "expected newline"}},
        {"a property given twice keeps the last", "item A:\n    value 1\n    value 2\n", {{"A", "", 0, "", 2, -1}}, {}},
        {"an unknown property",
         "item A:\n    colour red\n    value 5\n",
         {{"A", "", 0, "", 5, -1}},
         {at("WORD ('colour')", 2, 5) + "Illegal item property: 'colour'"}},
        {"an unknown event drops the next property line",
         "item A:\n    on drink:\n        return 1\n    value 5\n    text \"kept\"\n",
         {{"A", "", 0, "kept", -1, -1}},
         {at("WORD ('drink')", 2, 8) + "Illegal event name: 'drink'"}},
        // The compiler's own error; the value line after the block goes with it.
        {"an event that does not compile keeps the earlier script",
         "item A:\n    on use:\n        return 1\n    on use:\n        = 1\n    value 5\n",
         {{"A", "", 0, "", -1, -1, true}},
         {at("SYMBOL ('=')", 5, 9) + "expected word"}},
        {"a header without a colon is skipped with its block",
         "item A\n    value 1\nitem B:\n    value 2\n",
         {{"B", "", 0, "", 2, -1}},
         {at("NEWLINE", 2, 1) + "expected symbol ':'"}},
        {"a line that is no entry",
         "thing A:\n    value 1\nitem B:\n",
         {},
         // Each error on a line of its own.
         {at("WORD ('thing')", 1, 1) + "expected keyword 'item'", at("EOF", 4, 1) + "block expected"}},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each text is the file's first reading (its faults are told once in the program's life).
        forget_all_told_places();
        // Made anew for each case and before the reading, so it holds the errors of this source
        // alone.
        corvane::test::log_capture sink;
        const std::vector<item_definition> items = read_item_definitions(c.source);
        EXPECT_EQ(summaries(items), c.items);
        EXPECT_EQ(sink.texts_from(3), c.errors);
    }
}

class ItemTable : public item_test {};

TEST_F(ItemTable, LookupsByNameAndNumber)
{
    // The enumerator after the last item number, so it equals the number of entries as long as the
    // enum and test_items() list the same items in the same order.
    EXPECT_EQ(item_count(), test_item_count);
    EXPECT_EQ(item_index("GOLD_COIN"), gold_coin);
    EXPECT_EQ(item_index("TRINKET"), trinket);
    EXPECT_EQ(item_definition_of(ring_b).name, "RING_B");
    EXPECT_EQ(item_definition_of(ring_b).equip_pos, equip_ring);
    const appearance look = item_appearance("MEDAL_A");
    EXPECT_EQ(look.tileset_name(), "items");
    EXPECT_EQ(look.tile_index(), 4);
    // The lower-case name shows that the lookup is case-sensitive, as GOLD_COIN is found above.
    for (const std::string name : {"", "gold_coin", "NOPE"}) {
        try {
            item_index(name);
            // Reached only if the lookup did not throw; FAIL() then leaves the whole test, so the
            // remaining names are not tried.
            FAIL() << "found '" << name << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Illegal item name: '" + name + "'");
        }
    }
    EXPECT_THROW(item_appearance("NOPE"), std::runtime_error);
}

TEST_F(ItemTable, EventsRunWithoutSelfAndArgZero)
{
    // Drops any table already read, so that the lookups below read the text put into the archive
    // next.
    reset_item_data();
    archive.put("items.txt", "item A:\n    on use:\n        return arg + 5\n    on equip:\n        $seen = 1\n");
    // The result 5 is 0 + 5, which shows that arg is 0 when the event runs.
    EXPECT_EQ(run_item_event(item_definition_of(0).use, "use").to_int(), 5);
    // A script that ends without a return yields 0; its effect is checked through the flag it
    // sets.
    EXPECT_EQ(run_item_event(item_definition_of(0).equip, "equip").to_int(), 0);
    EXPECT_EQ(game::game_flag("seen"), 1);
    // The item has no unequip script: running the empty event is allowed and gives a value that is
    // not an object.
    EXPECT_FALSE(run_item_event(item_definition_of(0).unequip, "unequip").is_object());
}

TEST_F(ItemTable, AMissingFileFailsEachLookupUntilItExists)
{
    // Both steps are needed: a table still in memory could answer without the file, and a mounted
    // archive would supply it again.
    reset_item_data();
    fs::resource_archive.clear();
    EXPECT_ANY_THROW(item_count());
    // Mounts the fixture's files again with no further reset, so the count succeeds only if the
    // failed reading was not remembered.
    fs::resource_archive.add_dir_archive("game");
    EXPECT_EQ(item_count(), test_item_count);
}

} // namespace
} // namespace corvane::quorvin::test
