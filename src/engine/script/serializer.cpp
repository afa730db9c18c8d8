#include "engine/script/serializer.hpp"

#include "engine/script/class_registry.hpp"
#include "util/text.hpp"

#include <stdexcept>

namespace corvane::quorvin {

namespace {

// The error of a class that is not registered (an error names such an object
// by its type name; one that is, by its class id: both are short, whatever
// the object holds).
std::string unregistered_class(const object& o)
{
    return "Attempt to serialize non-serializable object, class '" + type_name_of(o) + "'";
}

} // namespace

serializer::error::error(const std::string& kind, const std::string& cause)
    : std::runtime_error("Error occurred while serializing object " + kind + ": " + cause), kind_(kind), cause_(cause)
{}

serializer::nesting_too_deep::nesting_too_deep()
    : std::runtime_error("object records nested more than " + std::to_string(max_object_nesting) + " deep")
{}

serializer::later_version_needed::later_version_needed(std::uint32_t version)
    : std::runtime_error("stream version " + std::to_string(version) + " needed"), version_(version)
{}

serializer::serializer(std::string& target, const std::string& stream_id, std::uint32_t version)
    : target_(&target), version_(version)
{
    target.assign(savegame_product_id, sizeof savegame_product_id - 1);
    for (int shift = 24; shift >= 0; shift -= 8)
        target += static_cast<char>((version >> shift) & 0xFF);
    write_string(stream_id);
}

void serializer::check_size() const
{
    if (target_->size() > most_bytes_)
        throw std::runtime_error("larger than " + std::to_string(most_bytes_) + " bytes");
}

void serializer::write_byte(std::uint8_t byte) { *target_ += static_cast<char>(byte); }

namespace {

// The most bytes of an integer's encoding (64 bits, 7 a byte).
constexpr std::size_t max_encoded_bytes = 10;

// Encodings put into a caller's buffer of max_encoded_bytes at least, so that
// an item's bytes join the target in one append: the target's own per-byte
// growth, repeated for each item of a list of millions, was most of a save.
std::size_t put_signed(char* out, std::int64_t n)
{
    std::size_t size = 0;
    while (n < -64 || n > 63) {
        out[size++] = static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7; // arithmetic: rounds towards minus infinity
    }
    out[size++] = static_cast<char>(n & 0x7F);
    return size;
}

std::size_t put_size(char* out, std::uint64_t n)
{
    std::size_t size = 0;
    while (n >= 64) {
        out[size++] = static_cast<char>(0x80 | (n & 0x7F));
        n >>= 7;
    }
    out[size++] = static_cast<char>(n);
    return size;
}

} // namespace

void serializer::write_signed(std::int64_t n)
{
    char bytes[max_encoded_bytes];
    target_->append(bytes, put_signed(bytes, n));
}

void serializer::write_size(std::uint64_t n)
{
    char bytes[max_encoded_bytes];
    target_->append(bytes, put_size(bytes, n));
}

void serializer::write_string(const std::string& text)
{
    write_size(text.size());
    *target_ += text;
    check_size();
}

void serializer::write_bytes(const void* data, std::size_t size)
{
    target_->append(static_cast<const char*>(data), size);
    check_size();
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
    const class_registry_entry* entry = find_class_of(*o);
    if (!entry)
        throw error(type_name_of(*o), unregistered_class(*o));
    write_string(entry->class_id);
    if (version_ < first_unnested_version) {
        // The record at once, inside the one that refers to it.
        if (depth_ >= max_object_nesting)
            throw nesting_too_deep();
        ++depth_;
        struct depth_guard {
            int& depth;
            ~depth_guard() { --depth; }
        } guard{depth_};
        write_record(*o, *entry);
        return;
    }
    waiting_.emplace_back(o, entry);
    if (!writing_records_)
        write_waiting_records();
}

void serializer::write_record(const object& o, const class_registry_entry& entry)
{
    record_of_ = &o;
    ++records_open_;
    struct open_guard {
        int& open;
        ~open_guard() { --open; }
    } guard{records_open_};
    try {
        // Its class's size and what it keeps; each text it writes adds what
        // mending adds to it as a load reads it (write_text).
        count_script_memory(static_cast<std::int64_t>(entry.size) + o.kept_bytes());
        o.serialize(*this);
        check_size();
    } catch (const error&) {
        // Named by the record that failed.
        throw;
    } catch (const nesting_too_deep&) {
        throw;
    } catch (const std::exception& e) {
        throw error(entry.class_id, e.what());
    }
    record_of_ = nullptr;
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
        const auto [o, entry] = waiting_.front();
        waiting_.pop_front();
        write_record(*o, *entry);
    }
}

void serializer::write_value(const value& v)
{
    if (const object* o = v.object_ptr()) {
        write_object(o);
        return;
    }
    // The code of no object, then the number.
    char bytes[1 + max_encoded_bytes];
    bytes[0] = 0;
    target_->append(bytes, 1 + put_signed(bytes + 1, v.number()));
}

void serializer::write_values(const value* first, const value* last)
{
    // Numbers, the most common items, are gathered and appended by the
    // buffer's load; an object goes through write_object, after what came
    // before it. (A small buffer: a short list, the most common, pays little
    // for it.)
    char buffer[128];
    std::size_t used = 0;
    for (; first != last; ++first) {
        if (const object* o = first->object_ptr()) {
            target_->append(buffer, used);
            used = 0;
            write_object(o);
            continue;
        }
        if (used > sizeof buffer - 1 - max_encoded_bytes) {
            target_->append(buffer, used);
            used = 0;
        }
        // The code of no object, then the number.
        buffer[used++] = 0;
        used += put_signed(buffer + used, first->number());
    }
    target_->append(buffer, used);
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
        throw std::runtime_error(unregistered_class(o));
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
    // text longer than the bound once mended. An object keeps a text as it
    // was read, mended: what mending adds counts in the record's share of the
    // account, as the reader counts it.
    if (!bytes.holds(text.size()))
        throw std::runtime_error(bytes.refusal);
    const bool in_record = records_open_ > 0;
    if (in_record || text.size() > bytes.most / 3) {
        const std::size_t mended = size_read(text);
        if (!bytes.holds(mended))
            throw std::runtime_error(bytes.refusal);
        if (in_record)
            count_script_memory(static_cast<std::int64_t>(mended - text.size()));
    }
    write_string(text);
}

void serializer::count_script_memory(std::int64_t bytes)
{
    if (bytes < 0 || bytes > static_cast<std::int64_t>(record_script_memory.most) - script_memory_)
        throw std::runtime_error(record_script_memory.refusal);
    script_memory_ += bytes;
}

std::size_t serializer::size_read(const std::string& text) { return readable_size(text); }

void write_stream(std::string& target, const std::string& stream_id, const std::function<void(serializer&)>& write_body,
                  std::uint64_t most_bytes)
{
    std::uint32_t version = nested_version;
    for (;;) {
        try {
            serializer out(target, stream_id, version);
            out.limit_size(most_bytes);
            write_body(out);
            return;
        } catch (const serializer::nesting_too_deep&) {
            if (version >= first_unnested_version)
                throw;
            version = first_unnested_version;
        } catch (const serializer::later_version_needed& e) {
            // Each try is of a later version, up to the newest.
            if (e.version() <= version || e.version() > savegame_version)
                throw;
            version = e.version();
        }
    }
}

} // namespace corvane::quorvin
