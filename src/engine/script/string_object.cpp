#include "engine/script/string_object.hpp"

#include "engine/script/class_registry.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"

namespace corvane::quorvin {

QUORVIN_REGISTER_CLASS(string_object, "string_object");

void string_object::serialize(serializer& out) const
{
    object::serialize(out);
    out.write_string(text_);
}

void string_object::read_fields(deserializer& in) { text_ = in.read_string(); }

std::string string_object::to_string() const { return text_; }

value string_object::add(const value& right)
{
    const auto* other = dynamic_cast<const string_object*>(right.object_ptr());
    if (!other)
        throw scripting_error("Addition between string and other not defined");
    const std::size_t size = text_.size() + other->text_.size();
    charge_steps(1 + static_cast<std::int64_t>(size / 64));
    std::string joined;
    joined.reserve(size);
    joined += text_;
    joined += other->text_;
    return value(new string_object(std::move(joined)));
}

bool string_object::equals(const value& other) const { return other.to_string() == text_; }

} // namespace corvane::quorvin
