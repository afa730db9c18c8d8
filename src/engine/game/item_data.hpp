#pragma once
// Item kinds: everything the heroine can carry, spells included, described in
// "items.txt" (picture, description, price, equip position and the "use",
// "equip" and "unequip" scripts). The table is read once, on first use (at
// start, as a read the player waits for: the game does not start without it)
// and kept for the program's life, so that no lookup in play reads or waits;
// an item's number is its position in the file. The table is what the game's
// state needs (util/data_budget.hpp): a read that waits (only past the frame's
// hang guard, or past the data's memory hard bound, which no start meets) raises corvane::data_waits to the lookup that asked, nothing
// remembered, and is made at a later one. Main thread only.

#include "engine/game/appearance.hpp"
#include "engine/script/function.hpp"
#include "engine/script/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::quorvin {

// Equip positions; -1 is not equipment.
enum equip_position : std::int32_t {
    equip_none = -1,
    equip_spell = 0,
    equip_medallion = 1,
    equip_ring = 2,
    // The second ring of an inventory; no item kind has it.
    equip_second_ring = 3,
    equip_neck = 4,
};

struct item_definition {
    std::string name;
    appearance look;
    std::string text;
    // Price in gold coins; -1 has none.
    std::int32_t value = -1;
    std::int32_t equip_pos = equip_none;
    compiled_function use;
    compiled_function equip;
    compiled_function unequip;
};

// The number of item kinds ("items.txt" is read on the first call of any of these).
int item_count();
// The definition of item number n (0 <= n < item_count()).
const item_definition& item_definition_of(int item);
// An unknown name throws std::runtime_error "Illegal item name: 'NAME'": for
// names a script or a savegame gives, whose unknown item is its error.
int item_index(const std::string& name);
// The item's number, or -1 for a name the table lacks: a question the engine
// asks of its own accord ("does she carry it?"), which a game without the item
// answers with none.
int find_item(const std::string& name);
appearance item_appearance(const std::string& name);
// The item's picture whole at pixel (x, y).
void draw_item_icon(int x, int y, int item, int frame);
// Runs an item script with no arguments in a game context without self, "arg" 0,
// under the script limits (call_guarded, which names it by `event_name`, "use of
// ITEM"); the empty value for an empty script or one stopped by a limit.
value run_item_event(const compiled_function& event, std::string_view event_name);
// Forgets the table (tests).
void reset_item_data();

// The entries of an item file's text, in file order (what the table reads from
// "items.txt"; tests and fuzzing). A faulty entry or property line is logged at
// error level as its parse error and skipped; a repeated name keeps the first.
// A text of more entries than item_kinds (game_bounds.hpp) is refused whole:
// corvane::data_error "items.txt: too many items (more than MOST)".
std::vector<item_definition> read_item_definitions(const std::string& text);

} // namespace corvane::quorvin
