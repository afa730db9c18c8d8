#pragma once
// What the heroine carries: per item kind a count and an equipped flag, and the
// ring worn on her second hand. The operations apply the rules for rings,
// medallions, spells and potions and run the items' scripts. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::quorvin {

class serializer;
class deserializer;

class inventory {
public:
    struct entry {
        std::int32_t count = 0;
        bool equipped = false;
    };

    // One entry per item kind, all {0, false}; no second ring.
    inventory();

    entry& operator[](int item) { return entries_.at(static_cast<std::size_t>(item)); }
    const entry& operator[](int item) const { return entries_.at(static_cast<std::size_t>(item)); }
    int size() const noexcept { return static_cast<int>(entries_.size()); }
    std::int32_t second_ring() const noexcept { return second_ring_; }

    // Changes the count by n, held to item_count_carried (at most 999);
    // removing the last of an equipped item unequips it first.
    void add(int item, int n);
    void equip(int item);
    void unequip(int item);
    // Equips the item when its position has room.
    void auto_equip(int item);
    // Runs the use script, or equips or unequips; true asks an open inventory
    // window to close.
    bool use_item(int item);
    // The name of the holder of the position, or "" without one.
    const std::string& equipped_item(int position) const;
    // The holder's number, or -1.
    int equipped_index(int position) const;

    // The same by name (unknown names throw as item_index).
    void add(const std::string& item, int n);

private:
    friend void read_inventory(deserializer& in, inventory& inv);

    std::vector<entry> entries_;
    std::int32_t second_ring_ = -1;
};

// Savegame: the carried kinds (count not 0) by name with count and equipped flag,
// then the second ring's name ("" without one). A load takes each kind of the
// item table once at most, with a count within item_count_carried; a name the
// table lacks fails it ("Illegal item name: 'NAME'", a deserializer::error).
void write_inventory(serializer& out, const inventory& inv);
void read_inventory(deserializer& in, inventory& inv);

} // namespace corvane::quorvin
