/*
 * Gives script objects their default behaviour, mostly a scripting_error for operations a class
 * does not override, and keeps their bytes in the memory account. An object's own size is counted
 * by operator new and returned by operator delete; the bytes beside it pass through hold or
 * hold_anyway, which keep held_ equal to what was charged, so the destructor can return exactly
 * that.
 */
#include "engine/script/object.hpp"

#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/value.hpp"
#include "serialization/garbage_collector.hpp"
#include "util/qstring.hpp"
#include "util/text.hpp"

#include <typeinfo>

namespace corvane::quorvin {

object::~object() { release_memory(held_); }

void* object::operator new(std::size_t size)
{
    // Allocated before counting, so a failed allocation leaves the account unchanged.
    void* p = ::operator new(size);
    charge_memory_anyway(static_cast<std::int64_t>(size));
    return p;
}

// The virtual destructor makes `size` that of the dynamic type, matching what operator new
// counted.
void object::operator delete(void* p, std::size_t size) noexcept
{
    release_memory(static_cast<std::int64_t>(size));
    ::operator delete(p);
}

std::int64_t object::kept_bytes() const { return 0; }

bool object::can_hold_references() const noexcept { return false; }

void object::track_if_holding(const object* held)
{
    if (!held || is_tracked() || !held->can_hold_references())
        return;
    if (garbage_collector* collector = garbage_collector::instance())
        collector->track_held(this);
}

void object::hold(std::int64_t bytes)
{
    // Giving back is never refused; anything else is, past the limit.
    if (bytes < held_) {
        // charge_memory could refuse even a negative amount once the total is past the limit: with
        // 1200 used of 1000, -50 is greater than -200 and would raise.
        hold_anyway(bytes);
        return;
    }
    charge_memory(bytes - held_);
    held_ = bytes;
}

void object::hold_anyway(std::int64_t bytes) noexcept
{
    charge_memory_anyway(bytes - held_);
    held_ = bytes;
}

void object::serialize(serializer& out) const { out.write_class_id(*this); }

value object::call_method(const qstring& name, const std::vector<value>&)
{
    // The text form may be as long as a string: the message quotes its start.
    throw scripting_error("Cannot call method: " + cut_text(name.str()) + " on " + quoted_text_of(*this));
}

void object::set_attribute(const qstring&, const value&) { throw scripting_error("Cannot set attribute"); }

value object::get_item(const value&) { throw scripting_error("Not a sequence"); }

std::string object::to_string() const { return "<object of class " + type_name_of(*this) + ">"; }

value object::add(const value&) { throw scripting_error("Addition not defined"); }

// Without an override, even an object compared with itself is unequal.
bool object::equals(const value&) const { return false; }

std::string quoted_text_of(const object& o)
{
    std::string text = o.to_string();
    // The qualified call skips the override, so this tells whether the text is the base's own
    // form.
    if (text == o.object::to_string())
        return text;
    return cut_text(text);
}

std::string type_name_of(const object& o)
{
    const char* name = typeid(o).name();
    return name[0] == '*' ? name + 1 : name;
}

} // namespace corvane::quorvin
