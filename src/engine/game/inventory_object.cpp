/*
 * Carries an item from its place in the level into the player's inventory. The constructors and
 * read_fields both settle on an item number and take the picture from that item's definition, so
 * item_ and look_ change together. Each update moves sideways, then vertically, and only then
 * tests for contact with the player.
 */
#include "engine/game/inventory_object.hpp"

#include "audio/engine_sound.hpp"
#include "engine/game/game_draw.hpp"
#include "engine/game/game_state.hpp"
#include "engine/game/inventory.hpp"
#include "engine/game/item_data.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"

#include <algorithm>
#include <limits>

namespace corvane::quorvin {

QUORVIN_REGISTER_CLASS(InventoryObject, "inventory_object");

namespace {

// A speed of 1/4 pixel per tick as a move in 1/8 pixel, saturated at the int32 range.
int twice(std::int32_t speed)
{
    // Widened before doubling: 1500000000 becomes 3000000000 and is held to 2147483647 instead of
    // overflowing.
    return static_cast<int>(std::clamp<std::int64_t>(2 * std::int64_t{speed}, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

} // namespace

InventoryObject::InventoryObject(int x, int y, int flag_id, const std::string& item_name, int count, int dx, int dy)
    : InventoryObject(x, y, flag_id, item_index(item_name), count, dx, dy, true)
{}

InventoryObject::InventoryObject(int x, int y, int item, int count, int dx, int dy)
    : InventoryObject(x, y, -1, item, count, dx, dy, true)
{}

InventoryObject::InventoryObject(int x, int y, int flag_id, int item, int count, int dx, int dy, bool)
    : entity(x, y, flag_id), look_(item_definition_of(item).look), dx_(dx), dy_(dy), item_(item), count_(count)
{}

// Savegame

void InventoryObject::serialize(serializer& out) const
{
    entity::serialize(out);
    // Stored by name, so a record still finds its item after the table's numbering changes;
    // read_fields must take the fields in this order.
    out.write_text(item_definition_of(item_).name);
    out.write_int(count_);
    out.write_int(dx_);
    out.write_int(dy_);
}

void InventoryObject::read_fields(deserializer& in)
{
    entity::read_fields(in);
    const std::string name = in.read_text();
    count_ = in.read_int();
    dx_ = in.read_int();
    dy_ = in.read_int();
    item_ = item_index(name);
    look_ = item_definition_of(item_).look;
}

std::int64_t InventoryObject::kept_bytes() const
{
    return look_.kept_bytes() + static_cast<std::int64_t>(item_definition_of(item_).name.size());
}

// The world

void InventoryObject::draw(const draw_context& dc, int x, int y)
{
    dc.draw_appearance(look_, x, y, game::current_frame(), 0, 255);
}

void InventoryObject::update()
{
    if (move(2, twice(dx_)) == 0)
        dx_ = 0;
    // Gravity adds 1/4 pixel per tick until 64, a fall of 16 pixels per tick.
    if (dy_ < 64)
        ++dy_;
    if (dy_ != 0 && move(4, twice(dy_)) == 0) {
        if (dy_ <= 0) {
            dy_ = 0;
        } else {
            // A bounce at half the speed; a slow one also ends the slide.
            const bool slow = dy_ <= 7;
            // Landing at 20 gives -10, at 7 gives -3 and stops the slide. At 1 the division gives
            // 0, so a resting item presses on the floor again next tick.
            dy_ = -(dy_ / 2);
            if (slow)
                dx_ = 0;
        }
    }
    // Held: the item's equip script may end the game.
    const entity_ref player = game::player();
    if (player && intersects(*player)) {
        play_sound(get_sound("chimehi"), 255);
        // Called before the inventory changes, because auto_equip may run an equip script; add
        // precedes auto_equip so that script finds the item already counted.
        die();
        inventory& carried = game::player_inventory();
        carried.add(item_, count_);
        carried.auto_equip(item_);
    }
}

int InventoryObject::width()
{
    const Tile* tile = look_.tile();
    return tile != nullptr ? tile->width() : 0;
}

int InventoryObject::height()
{
    const Tile* tile = look_.tile();
    return tile != nullptr ? tile->height() : 0;
}

} // namespace corvane::quorvin
