#pragma once
// The four item windows: the inventory box, the shop's buy and sell windows and
// the free-item window, each a grid of 16 columns of 32 x 32 cells over an
// inventory, with the description of the item under the cursor and the funds
// (the count of "GOLD_COIN"). Modal, sliding in from above; a window closes
// by itself when the game ends while it is open (an item's script). Main
// thread only.

#include <string>
#include <vector>

namespace corvane::quorvin {

class inventory;

void run_inventory_menu(inventory& inv);
// Unknown names, and a "GOLD_COIN" that the items lack, throw as item_index
// ("Illegal item name: 'NAME'") before any window shows: the calling script's
// error.
void run_buy_menu(inventory& inv, const std::vector<std::string>& item_names);
// False, and no window, when nothing can be sold; otherwise items without
// "GOLD_COIN" throw as run_buy_menu's do.
bool run_sell_menu(inventory& inv);
void run_free_item_cheat_menu(inventory& inv);

} // namespace corvane::quorvin
