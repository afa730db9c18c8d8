#pragma once
// The script's list: values in order, with the methods "append" and "length".

#include "engine/script/value.hpp"
#include "engine/script/value_vector.hpp"

namespace corvane::quorvin {

class deserializer;

class list_object : public object {
public:
    list_object() = default;
    explicit list_object(value_vector items) : items_(std::move(items)) {}
    ~list_object() override;

    value_vector& items() noexcept { return items_; }
    const value_vector& items() const noexcept { return items_; }

    // The class id, the item count, then the items.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // Drops every item: breaks reference cycles through this list.
    void clear_references() noexcept;
    // "append" adds every argument and gives the empty value; "length" gives the item count.
    value call_method(const qstring& name, const std::vector<value>& arguments) override;
    // The item at a number 0 .. count - 1; others raise std::out_of_range "vector::at out of range".
    value get_item(const value& index) override;
    // "[1, abc, [2]]"; a list met again inside itself, or nested too deep, prints as "[...]".
    std::string to_string() const override;

private:
    value_vector items_;
};

} // namespace corvane::quorvin
