#include "engine/script/serializer.hpp"

#include "core/log.hpp"
#include "engine/script/class_registry.hpp"

#include <stdexcept>

namespace corvane::quorvin {

serializer::serializer(std::string& target, const std::string& stream_id) : target_(&target)
{
    target.assign(savegame_product_id, sizeof savegame_product_id - 1);
    for (int shift = 24; shift >= 0; shift -= 8)
        target += static_cast<char>((savegame_version >> shift) & 0xFF);
    write_string(stream_id);
}

void serializer::write_byte(std::uint8_t byte) { *target_ += static_cast<char>(byte); }

void serializer::write_signed(std::int64_t n)
{
    while (n < -64 || n > 63) {
        write_byte(static_cast<std::uint8_t>(0x80 | (n & 0x7F)));
        n >>= 7; // arithmetic: rounds towards minus infinity
    }
    write_byte(static_cast<std::uint8_t>(n & 0x7F));
}

void serializer::write_size(std::uint64_t n)
{
    while (n >= 64) {
        write_byte(static_cast<std::uint8_t>(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    write_byte(static_cast<std::uint8_t>(n));
}

void serializer::write_string(const std::string& text)
{
    write_size(text.size());
    *target_ += text;
}

void serializer::write_bytes(const void* data, std::size_t size)
{
    target_->append(static_cast<const char*>(data), size);
}

void serializer::write_object(const object* o)
{
    if (!o) {
        write_size(0);
        return;
    }
    if (const auto found = positions_.find(o); found != positions_.end()) {
        write_size(found->second + 1);
        return;
    }
    objects_.emplace_back(const_cast<object*>(o));
    positions_.emplace(o, objects_.size() - 1);
    write_size(objects_.size());
    try {
        if (depth_ >= max_object_nesting)
            throw std::runtime_error("Object nesting too deep to serialize");
        ++depth_;
        struct depth_guard {
            int& depth;
            ~depth_guard() { --depth; }
        } guard{depth_};
        o->serialize(*this);
    } catch (...) {
        log(log_level::error, "Error occurred while serializing object %s", o->to_string());
        throw;
    }
}

void serializer::write_value(const value& v)
{
    try {
        write_object(v.object_ptr());
    } catch (...) {
        // The stored text keeps its spelling.
        log(log_level::error, "Error occurered while serializing value %s", v.to_string());
        throw;
    }
    if (!v.is_object())
        write_int(v.number());
}

void serializer::write_class_id(const object& o)
{
    const class_registry_entry* entry = find_class_of(o);
    if (!entry)
        throw std::runtime_error("Attempt to serialize non-serializable object, class '" + type_name_of(o) + "'");
    write_string(entry->class_id);
}

} // namespace corvane::quorvin
