#include "engine/script/list_object.hpp"

#include "engine/script/class_registry.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "util/qstring.hpp"

#include <algorithm>
#include <stdexcept>

namespace corvane::quorvin {

QUORVIN_REGISTER_CLASS(list_object, "list_object");

namespace {

// The lists whose text form is being built on this thread, outermost first.
thread_local std::vector<const list_object*> printing;

std::int64_t items_bytes(std::size_t items) { return static_cast<std::int64_t>(items * sizeof(value)); }

} // namespace

list_object::list_object() { hold(0); }

list_object::list_object(value_vector items) : items_(std::move(items))
{
    hold(items_bytes(items_.size()));
    track_if_holding_any(items_.begin(), items_.end());
}

std::int64_t list_object::kept_bytes() const { return items_bytes(items_.size()); }

void list_object::track_if_holding_any(const value* first, const value* last)
{
    // Items that are numbers, the most common, cost one test each.
    for (; first != last && !is_tracked(); ++first)
        if (first->is_object())
            track_if_holding(first->object_ptr());
}

// Chains of nested lists of any length are freed without a deep recursion: the
// items are released one by one, and the managed object finishes releases that
// nest too deeply from its work list.
list_object::~list_object() = default;

void list_object::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_size(items_.size());
    out.write_values(items_.begin(), items_.end());
}

void list_object::read_fields(deserializer& in)
{
    const std::size_t count = in.read_count();
    // The items the count claims must fit in the record's account before
    // they are read (each takes far more memory than its first byte).
    in.check_script_memory(items_bytes(count));
    items_.clear();
    items_.reserve(deserializer::reservable(count));
    for (std::size_t i = 0; i < count; ++i)
        items_.push_back(in.read_value());
    track_if_holding_any(items_.begin(), items_.end());
}

void list_object::clear_references() noexcept
{
    value_vector items;
    items.swap(items_);
    hold_anyway(0);
}

void list_object::visit_references(reference_visitor visitor)
{
    for (value& item : items_)
        if (item.is_object())
            visitor(item.reference_slot());
}

void list_object::release_references()
{
    // The base's visit would drop the items one by one before they are dropped
    // all together below; it is only wanted for a weak block (none is ever made
    // for a script object, but the contract is kept).
    if (weak_block())
        managed_object::release_references();
    clear_references();
}

void list_object::append(const value* first, const value* last)
{
    const auto count = static_cast<std::int64_t>(last - first);
    charge_steps(count);
    const std::int64_t before = held_bytes();
    hold(before + items_bytes(static_cast<std::size_t>(count)));
    try {
        items_.append(first, last);
    } catch (...) {
        hold_anyway(before);
        throw;
    }
    track_if_holding_any(first, last);
}

value list_object::call_method(const qstring& name, const std::vector<value>& arguments)
{
    if (name.id() == ss_append) {
        append(arguments.data(), arguments.data() + arguments.size());
        return value();
    }
    if (name.id() == ss_length)
        return value(static_cast<std::int32_t>(items_.size()));
    return object::call_method(name, arguments);
}

value list_object::get_item(const value& index)
{
    const std::int32_t i = index.to_int();
    if (i < 0 || static_cast<std::size_t>(i) >= items_.size())
        throw std::out_of_range("vector::at out of range");
    return items_[static_cast<std::size_t>(i)];
}

std::string list_object::to_string() const
{
    if (printing.size() >= static_cast<std::size_t>(max_print_depth) ||
        std::find(printing.begin(), printing.end(), this) != printing.end())
        return "[...]";
    charge_steps(1 + static_cast<std::int64_t>(items_.size()));
    printing.push_back(this);
    struct pop_guard {
        ~pop_guard() { printing.pop_back(); }
    } guard;
    charged_text counted;
    std::string text = "[";
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += items_[i].to_string();
        // The text may repeat one long item many times: it costs what a string
        // of its size costs, and is held to the same limit.
        counted.grow_to(text.size());
    }
    text += "]";
    counted.grow_to(text.size());
    return text;
}

} // namespace corvane::quorvin
