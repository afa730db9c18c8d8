#pragma once
// The script's list: values in order, with the methods "append" and "length".
// Each list counts its items in the script memory account (limits.hpp).

#include "engine/script/value.hpp"

#include <vector>

namespace corvane::quorvin {

class deserializer;

class list_object : public object {
public:
    list_object();
    // Raises "Memory limit exceeded" when the items do not fit in the limit in force.
    explicit list_object(std::vector<value> items);
    ~list_object() override;

    std::vector<value>& items() noexcept { return items_; }
    const std::vector<value>& items() const noexcept { return items_; }

    // The class id, the item count, then the items.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // Drops every item: breaks reference cycles through this list.
    void clear_references() noexcept;
    // "append" adds every argument and gives the empty value (or raises "Memory
    // limit exceeded", adding nothing); "length" gives the item count.
    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    // The item at a number 0 .. count - 1; others raise std::out_of_range "vector::at out of range".
    value get_item(const value& index) override;
    // "[1, abc, [2]]"; a list met again inside itself, or nested too deep, prints as "[...]".
    std::string to_string() const override;

private:
    // Counts the items' change since the last count in the memory account.
    void count_items();

    std::vector<value> items_;
    // Bytes this list has in the memory account.
    std::int64_t counted_ = 0;
};

} // namespace corvane::quorvin
