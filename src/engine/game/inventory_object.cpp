#include "engine/game/inventory_object.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {
[[noreturn]] void not_yet(const char* what) { throw std::logic_error(what); }
} // namespace

InventoryObject::InventoryObject(int x, int y, int flag_id, const std::string&, int, int, int) : entity(x, y, flag_id)
{
    not_yet("InventoryObject::InventoryObject");
}
InventoryObject::InventoryObject(int x, int y, int, int, int, int) : entity(x, y, -1)
{
    not_yet("InventoryObject::InventoryObject");
}
void InventoryObject::serialize(serializer&) const { not_yet("InventoryObject::serialize"); }
void InventoryObject::read_fields(deserializer&) { not_yet("InventoryObject::read_fields"); }
void InventoryObject::draw(const draw_context&, int, int) { not_yet("InventoryObject::draw"); }
void InventoryObject::update() { not_yet("InventoryObject::update"); }
int InventoryObject::width() { not_yet("InventoryObject::width"); }
int InventoryObject::height() { not_yet("InventoryObject::height"); }

} // namespace corvane::quorvin
