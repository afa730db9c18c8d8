#include "engine/game/inventory.hpp"

#include "engine/game/item_data.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/serializer.hpp"
#include "util/text.hpp"

#include <algorithm>

namespace corvane::quorvin {

namespace {

// An inventory holds each kind of the item table once.
count_bound entries_of(std::size_t kinds) { return {kinds, "too many inventory entries"}; }

const std::string& no_item_name()
{
    static const std::string empty;
    return empty;
}

// The number of the item a record names, below `kinds`; a name the table
// lacks fails the read as the item's own lookup words it (item_index).
std::size_t item_named(deserializer& in, const std::string& name, std::size_t kinds)
{
    const int item = find_item(name);
    if (item < 0 || static_cast<std::size_t>(item) >= kinds)
        in.fail("Illegal item name: '" + cut_text(name) + "'");
    return static_cast<std::size_t>(item);
}

} // namespace

inventory::inventory() : entries_(static_cast<std::size_t>(item_count())) {}

void inventory::add(int item, int n)
{
    // In 64 bits: a count near the int32 range plus n must not overflow.
    std::int64_t now = std::int64_t{(*this)[item].count} + n;
    if (now <= 0 && (*this)[item].equipped) {
        unequip(item);
        // The unequip script may have changed the count.
        now = std::int64_t{(*this)[item].count} + n;
    }
    (*this)[item].count = item_count_carried.clamp(now);
}

void inventory::add(const std::string& item, int n) { add(item_index(item), n); }

void inventory::unequip(int item)
{
    if (second_ring_ == item)
        second_ring_ = -1;
    (*this)[item].equipped = false;
    // The script runs whether or not the item was equipped.
    const item_definition& definition = item_definition_of(item);
    run_item_event(definition.unequip, "unequip of " + definition.name);
}

void inventory::equip(int item)
{
    const int position = item_definition_of(item).equip_pos;
    const int holder = equipped_index(position);
    if (holder >= 0) {
        if (position == equip_ring) {
            // The ring already worn moves to the second hand, whose ring comes off.
            if (second_ring_ >= 0)
                unequip(second_ring_);
            second_ring_ = holder;
        } else {
            unequip(holder);
        }
    }
    (*this)[item].equipped = true;
    const item_definition& definition = item_definition_of(item);
    run_item_event(definition.equip, "equip of " + definition.name);
}

void inventory::auto_equip(int item)
{
    const int position = item_definition_of(item).equip_pos;
    if (position == equip_none)
        return;
    if (equipped_index(position) < 0 || (position == equip_ring && second_ring_ < 0))
        equip(item);
}

bool inventory::use_item(int item)
{
    const item_definition& definition = item_definition_of(item);
    if (definition.use.body)
        return run_item_event(definition.use, "use of " + definition.name).truth();
    if (definition.equip_pos == equip_none)
        return false;
    if (!(*this)[item].equipped)
        equip(item);
    else if (definition.equip_pos != equip_spell)
        unequip(item);
    return false;
}

int inventory::equipped_index(int position) const
{
    if (position == equip_second_ring)
        return second_ring_;
    for (int item = 0; item < size(); ++item)
        if (entries_[static_cast<std::size_t>(item)].equipped && item != second_ring_ &&
            item_definition_of(item).equip_pos == position)
            return item;
    return -1;
}

const std::string& inventory::equipped_item(int position) const
{
    const int item = equipped_index(position);
    return item >= 0 ? item_definition_of(item).name : no_item_name();
}

// Savegame

void write_inventory(serializer& out, const inventory& inv)
{
    std::size_t carried = 0;
    for (int item = 0; item < inv.size(); ++item)
        carried += inv[item].count != 0 ? 1 : 0;
    out.write_count(carried, entries_of(static_cast<std::size_t>(inv.size())));
    for (int item = 0; item < inv.size(); ++item) {
        if (inv[item].count == 0)
            continue;
        out.write_text(item_definition_of(item).name);
        out.write_int_in(inv[item].count, item_count_carried);
        out.write_bool(inv[item].equipped);
    }
    out.write_text(inv.second_ring() >= 0 ? item_definition_of(inv.second_ring()).name : std::string());
}

void read_inventory(deserializer& in, inventory& inv)
{
    // Read aside and taken over whole, so a failed read leaves the inventory as it was.
    // Each kind of the table is written once, with its count.
    std::vector<inventory::entry> entries(inv.entries_.size());
    const std::size_t carried = in.read_count(entries_of(entries.size()));
    std::vector<bool> read(entries.size());
    for (std::size_t i = 0; i < carried; ++i) {
        const std::size_t item = item_named(in, in.read_text(), entries.size());
        if (read[item])
            in.fail("inventory entry repeated");
        read[item] = true;
        inventory::entry& e = entries[item];
        e.count = in.read_int_in(item_count_carried);
        e.equipped = in.read_bool();
    }
    const std::string second = in.read_text();
    const std::int32_t second_ring =
        second.empty() ? -1 : static_cast<std::int32_t>(item_named(in, second, entries.size()));
    inv.entries_ = std::move(entries);
    inv.second_ring_ = second_ring;
}

} // namespace corvane::quorvin
