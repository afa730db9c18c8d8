#include "engine/script/serializer.hpp"

#include "engine/script/class_registry.hpp"
#include "util/text.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {

// What an error names an object by: its class id, or for a class that is not
// registered the type name. Both are short, whatever the object holds.
std::string kind_of(const object& o)
{
    const class_registry_entry* entry = find_class_of(o);
    return entry ? entry->class_id : type_name_of(o);
}

} // namespace

serializer::error::error(const std::string& kind, const std::string& cause)
    : std::runtime_error("Error occurred while serializing object " + kind + ": " + cause), kind_(kind), cause_(cause)
{}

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
        write_class_id(*o);
    } catch (const std::exception& e) {
        throw error(kind_of(*o), e.what());
    }
    waiting_.push_back(o);
    if (!writing_records_)
        write_waiting_records();
}

void serializer::write_waiting_records()
{
    writing_records_ = true;
    struct writing_guard {
        serializer& out;
        ~writing_guard()
        {
            out.writing_records_ = false;
            out.record_of_ = nullptr;
            out.waiting_.clear();
        }
    } guard{*this};
    while (!waiting_.empty()) {
        const object* o = waiting_.front();
        waiting_.pop_front();
        record_of_ = o;
        try {
            o->serialize(*this);
        } catch (const error&) {
            // Named by the record that failed.
            throw;
        } catch (const std::exception& e) {
            throw error(kind_of(*o), e.what());
        }
    }
}

void serializer::write_value(const value& v)
{
    write_object(v.object_ptr());
    if (!v.is_object())
        write_int(v.number());
}

void serializer::write_class_id(const object& o)
{
    if (&o == record_of_) {
        // The base of the record: the class id went with the reference.
        record_of_ = nullptr;
        return;
    }
    const class_registry_entry* entry = find_class_of(o);
    if (!entry)
        throw std::runtime_error("Attempt to serialize non-serializable object, class '" + type_name_of(o) + "'");
    write_string(entry->class_id);
}

void serializer::write_int_in(std::int64_t n, const int_bound& bound)
{
    if (!bound.holds(n))
        throw std::runtime_error(bound.refusal);
    write_signed(n);
}

void serializer::write_ticks(std::int32_t ticks, const char* refusal)
{
    write_int_in(ticks, int_bound{0, max_ticks, refusal});
}

void serializer::write_count(std::size_t n, const count_bound& bound)
{
    if (!bound.holds(n))
        throw std::runtime_error(bound.refusal);
    write_size(n);
}

void serializer::write_text(const std::string& text)
{
    write_text(text, count_bound{static_cast<std::size_t>(script_string_bytes), "text too long"});
}

void serializer::write_text(const std::string& text, const count_bound& bytes)
{
    // The reader mends every byte that is no UTF-8 into three, and takes no
    // text longer than the bound once mended.
    if (!bytes.holds(text.size()) || (text.size() > bytes.most / 3 && !bytes.holds(size_read(text))))
        throw std::runtime_error(bytes.refusal);
    write_string(text);
}

void serializer::count_script_memory(std::int64_t bytes)
{
    if (bytes < 0 || bytes > static_cast<std::int64_t>(record_script_memory.most) - script_memory_)
        throw std::runtime_error(record_script_memory.refusal);
    script_memory_ += bytes;
}

std::size_t serializer::size_read(const std::string& text) { return readable_size(text); }

} // namespace corvane::quorvin
