#include "engine/script/string_object.hpp"

#include "engine/script/class_registry.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"

namespace corvane::quorvin {

QUORVIN_REGISTER_CLASS(string_object, "string_object");

namespace {

std::int64_t footprint(const std::string& text)
{
    return static_cast<std::int64_t>(sizeof(string_object) + text.size());
}

} // namespace

string_object::string_object() { charge_memory(footprint(text_)); }

string_object::string_object(std::string text) : text_(std::move(text)) { charge_memory(footprint(text_)); }

string_object::~string_object() { release_memory(footprint(text_)); }

// A string is held to one string's length, and with the others a record
// holds to the scripts' memory, as the memory account counts it: the object
// with its bytes, those of the text as a load gives it back (mended).
void string_object::serialize(serializer& out) const
{
    object::serialize(out);
    out.count_script_memory(static_cast<std::int64_t>(sizeof(string_object) + serializer::size_read(text_)));
    out.write_text(text_);
}

void string_object::read_fields(deserializer& in)
{
    std::string text = in.read_text();
    in.count_script_memory(footprint(text));
    charge_memory(static_cast<std::int64_t>(text.size()));
    release_memory(static_cast<std::int64_t>(text_.size()));
    text_ = std::move(text);
}

std::string string_object::to_string() const
{
    // The copy is work of the running script, counted as it is made: a text
    // is taken wherever the engine reads one, so it never raises here.
    charge_steps_deferred(static_cast<std::int64_t>(text_.size() / 64));
    return text_;
}

value string_object::add(const value& right)
{
    const auto* other = dynamic_cast<const string_object*>(right.object_ptr());
    if (!other)
        throw scripting_error("Addition between string and other not defined");
    const std::size_t size = text_.size() + other->text_.size();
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
