#pragma once
// The script's list: values in order, with the methods "append" and "length".
// Each list keeps its items in the scripts' memory account (object.hpp).
//
// Lists are the script objects that hold others freely, so they are what most
// reference cycles are made of ("l.append(l)"); entities hold values and
// entities too (a monster's aux values), and a script can keep one out of the
// world in a cycle with lists ("l.append(m)", "m.aux0 = l"). A list that holds
// an object that can hold others (a list, or such an entity:
// can_hold_references) is handed to the process's cycle collector
// (serialization/garbage_collector.hpp) when one runs, as such an entity is
// once it holds one: groups that nothing outside them holds any more are
// freed, and their memory comes back to the account. A list that holds only
// numbers, strings and entities that hold nothing is in no cycle. (The world
// lets go of what an entity holds as it leaves, game_state.cpp, so cycles
// through the world's entities are mostly broken before any collection.)

#include "engine/script/value.hpp"
#include "engine/script/value_vector.hpp"

namespace corvane::quorvin {

class deserializer;

class list_object : public object {
public:
    list_object();
    // Raises "Memory limit exceeded" when the items do not fit in the limit in force.
    explicit list_object(value_vector items);
    ~list_object() override;

    const value_vector& items() const noexcept { return items_; }
    // Adds the items [first, last) to the end: they are counted (memory and a
    // step each) first, and nothing is added when they do not fit.
    void append(const value* first, const value* last);

    // The class id, the item count, then the items.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // The items' bytes.
    std::int64_t kept_bytes() const override;
    // Drops every item: breaks reference cycles through this list.
    void clear_references() noexcept;
    // "append" adds every argument and gives the empty value (or raises "Memory
    // limit exceeded", adding nothing); "length" gives the item count.
    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    // The item at a number 0 .. count - 1; others raise std::out_of_range "vector::at out of range".
    value get_item(const value& index) override;
    // "[1, abc, [2]]"; a list met again inside itself, or nested too deep, prints
    // as "[...]". The text is counted as it grows (charged_text in limits.hpp): a
    // text form beyond script_string_bytes raises "String too long" under the
    // memory limit.
    std::string to_string() const override;

    // The cycle collector's view: every item that is an object, and at
    // finalization every item dropped.
    void visit_references(reference_visitor visitor) override;
    void release_references() override;
    bool can_hold_references() const noexcept override { return true; }

private:
    // Hands the list to the collector once one of [first, last), new items of
    // it, can hold references (track_if_holding).
    void track_if_holding_any(const value* first, const value* last);

    value_vector items_;
};

} // namespace corvane::quorvin
