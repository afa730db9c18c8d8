/*
 * Gives scripts their text value, backed by one std::string. Construction books the text's size
 * with hold, and kept_bytes reports the current size on request. Saving writes the base part and
 * then the text, which read_fields takes back, so the two must change together.
 */
#include "engine/script/string_object.hpp"

#include "engine/script/class_registry.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"

namespace corvane::quorvin {

QUORVIN_REGISTER_CLASS(string_object, "string_object");

string_object::string_object() { hold(0); }

string_object::string_object(std::string text) : text_(std::move(text))
{
    hold(static_cast<std::int64_t>(text_.size()));
}

string_object::~string_object() = default;

void string_object::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_text(text_);
}

void string_object::read_fields(deserializer& in) { text_ = in.read_text(); }

std::int64_t string_object::kept_bytes() const { return static_cast<std::int64_t>(text_.size()); }

std::string string_object::to_string() const
{
    // The copy is work of the running script, counted as it is made: a text
    // is taken wherever the engine reads one, so it never raises here.
    charge_steps_deferred(static_cast<std::int64_t>(text_.size() / 64));
    return text_;
}

value string_object::add(const value& right)
{
    // A null object pointer and an object of another class both give null here, so one test covers
    // both.
    const auto* other = dynamic_cast<const string_object*>(right.object_ptr());
    if (!other)
        throw scripting_error("Addition between string and other not defined");
    const std::size_t size = text_.size() + other->text_.size();
    // Steps and length are settled before the joined text is allocated. Two texts of 100 bytes
    // cost 1 + 200 / 64 = 4 steps.
    charge_steps(1 + static_cast<std::int64_t>(size / 64));
    check_string_size(static_cast<std::int64_t>(size));
    std::string joined;
    joined.reserve(size);
    joined += text_;
    joined += other->text_;
    return value(new string_object(std::move(joined)));
}

bool string_object::equals(const value& other) const { return other.to_string() == text_; }

} // namespace corvane::quorvin
