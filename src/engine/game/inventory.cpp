#include "engine/game/inventory.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

inventory::inventory() { not_yet("inventory::inventory"); }
void inventory::add(int, int) { not_yet("inventory::add"); }
void inventory::equip(int) { not_yet("inventory::equip"); }
void inventory::unequip(int) { not_yet("inventory::unequip"); }
void inventory::auto_equip(int) { not_yet("inventory::auto_equip"); }
bool inventory::use_item(int) { not_yet("inventory::use_item"); }
const std::string& inventory::equipped_item(int) const { not_yet("inventory::equipped_item"); }
int inventory::equipped_index(int) const { not_yet("inventory::equipped_index"); }
void inventory::add(const std::string&, int) { not_yet("inventory::add"); }
void write_inventory(serializer&, const inventory&) { not_yet("write_inventory"); }
void read_inventory(deserializer&, inventory&) { not_yet("read_inventory"); }

} // namespace corvane::quorvin
