#include "engine/game/inventory_menus.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

void run_inventory_menu(inventory&) { not_yet("run_inventory_menu"); }
void run_buy_menu(inventory&, const std::vector<std::string>&) { not_yet("run_buy_menu"); }
bool run_sell_menu(inventory&) { not_yet("run_sell_menu"); }
void run_free_item_cheat_menu(inventory&) { not_yet("run_free_item_cheat_menu"); }

} // namespace corvane::quorvin
