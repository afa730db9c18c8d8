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

// Lists destroyed inside the destruction of a list this deep hand their items to
// the outermost destruction, which drops them one by one: a long chain of nested
// lists is freed without a deep recursion.
constexpr int max_destroy_depth = 64;
thread_local int destroy_depth = 0;
thread_local std::vector<value> deferred_items;

// The lists whose text form is being built on this thread, outermost first.
thread_local std::vector<const list_object*> printing;

std::int64_t footprint(std::size_t items)
{
    return static_cast<std::int64_t>(sizeof(list_object) + items * sizeof(value));
}

} // namespace

list_object::list_object() { count_items(); }

list_object::list_object(std::vector<value> items) : items_(std::move(items)) { count_items(); }

void list_object::count_items()
{
    const std::int64_t now = footprint(items_.size());
    charge_memory(now - counted_);
    counted_ = now;
}

list_object::~list_object()
{
    release_memory(counted_);
    if (destroy_depth >= max_destroy_depth) {
        for (value& item : items_)
            if (item.is_object())
                deferred_items.push_back(std::move(item));
        return;
    }
    ++destroy_depth;
    items_.clear();
    if (destroy_depth == 1) {
        while (!deferred_items.empty()) {
            value item = std::move(deferred_items.back());
            deferred_items.pop_back();
        }
    }
    --destroy_depth;
}

void list_object::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_size(items_.size());
    for (const value& item : items_)
        out.write_value(item);
}

void list_object::read_fields(deserializer& in)
{
    in.read_value_vector(items_);
    count_items();
}

void list_object::clear_references() noexcept
{
    std::vector<value> items;
    items.swap(items_);
    release_memory(counted_ - footprint(0));
    counted_ = footprint(0);
}

value list_object::call_method(const qstring& name, const std::vector<value>& arguments)
{
    if (name.id() == ss_append) {
        charge_steps(static_cast<std::int64_t>(arguments.size()));
        charge_memory(static_cast<std::int64_t>(arguments.size() * sizeof(value)));
        counted_ += static_cast<std::int64_t>(arguments.size() * sizeof(value));
        items_.insert(items_.end(), arguments.begin(), arguments.end());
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
    std::string text = "[";
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            text += ", ";
        const std::size_t before = text.size();
        text += items_[i].to_string();
        // The text may repeat one long item many times: its bytes cost steps too.
        charge_steps(static_cast<std::int64_t>((text.size() - before) / 64));
    }
    text += "]";
    return text;
}

} // namespace corvane::quorvin
