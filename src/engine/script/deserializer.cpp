/*
 * Rebuilds a graph of script objects from savegame bytes, with one table slot per object in the
 * order the objects began. The constructor checks the header, then read_object resolves codes: a
 * known one gives back a table entry, the next unused one runs create_object, whose factory fills
 * the slot and hands its field reader to read_record. Older streams have that record read on the
 * spot, newer ones queue it for read_waiting_records. Any fault sets failed_ on its way out, which
 * tells the destructor to break up the half-read graph.
 */
#include "engine/script/deserializer.hpp"

#include "core/data_failures.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/quit_request.hpp"
#include "engine/script/limits.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace corvane::quorvin {

deserializer::error::error(std::string message) : made_(std::make_shared<const std::string>(std::move(message))) {}

void deserializer::error::raise(const char* message) { throw error(message); }

void deserializer::fail(const char* message)
{
    failed_ = true;
    error::raise(message);
}

void deserializer::fail(std::string message)
{
    failed_ = true;
    throw error(std::move(message));
}

// The handlers are tried in order, so the particular types must stand before std::exception, which
// would otherwise swallow them and reword them. An error already made by this reader passes
// unchanged: where records nest, the message keeps naming the innermost class at fault.
template <typename Step> void deserializer::as_record_of(const class_registry_entry* entry, Step&& step)
{
    try {
        step();
    } catch (const error&) {
        failed_ = true;
        throw;
    } catch (const quit_request&) {
        failed_ = true;
        throw;
    } catch (const std::bad_alloc&) {
        failed_ = true;
        throw;
    } catch (const data_waits&) {
        failed_ = true;
        throw;
    } catch (const std::exception& e) {
        // The tables a reader looks names up in, the descriptions it reads
        // and the checks of its figures raise their own errors (a name the
        // data lacks, a figure outside what the game makes): each is this
        // record's fault.
        fail(std::string("Invalid ") + (entry ? entry->class_id : "object") + " record: " + data_fault_text(e));
    }
}

// Null before the first slot exists, and while a slot's class id is still unread.
const class_registry_entry* deserializer::current_class() const noexcept
{
    return current_slot_ < classes_.size() ? classes_[current_slot_] : nullptr;
}

deserializer::deserializer(const std::string& data, const std::string& expected_stream_id) : data_(&data)
{
    constexpr std::size_t id_size = sizeof savegame_product_id - 1;
    if (bytes_left() < id_size)
        fail("deserialization past end of stream");
    if (data.compare(0, id_size, savegame_product_id) != 0)
        fail("missing serialization header");
    position_ = id_size;
    // Four bytes, highest first: 00 00 00 16 gives 22. The limit is tested while the number is
    // unsigned, so a first byte of 80 or more is refused as too high and cannot turn negative.
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | read_byte();
    if (v > savegame_version)
        fail("illegal serialization version");
    version = static_cast<std::int32_t>(v);
    if (read_string() != expected_stream_id)
        fail("serialization id mismatch");
}

deserializer::~deserializer()
{
    if (!failed_)
        return;
    // The two tables may differ by one slot if growing the second one threw, and a slot stays
    // empty when its factory failed early. The table still holds a reference to each object during
    // the loop, so clearing one cannot destroy another that is yet to be cleared.
    for (std::size_t i = 0; i < objects_.size() && i < classes_.size(); ++i)
        if (objects_[i] && classes_[i] && classes_[i]->clear)
            classes_[i]->clear(*objects_[i]);
}

std::uint8_t deserializer::read_byte()
{
    if (position_ >= data_->size())
        fail("deserialization past end of stream");
    return static_cast<std::uint8_t>((*data_)[position_++]);
}

// Each byte brings seven bits, lowest group first, and bit 0x80 says that more follow. Bit 0x40 of
// the last byte is the sign: the single byte 40 is -64, while 64 needs the two bytes C0 00.
std::int64_t deserializer::read_leb(int max_bytes)
{
    // Read from the bytes at hand, not byte by byte through read_byte: a list
    // of millions of items is as many integers.
    const char* const data = data_->data();
    const std::size_t size = data_->size();
    std::size_t at = position_;
    std::uint64_t result = 0;
    int shift = 0;
    std::uint8_t byte;
    do {
        // Tested before the next byte is taken: with max_bytes 5, shift is 35 after five continued
        // bytes and a sixth is refused. With 10, the last group is shifted by 63, still within the
        // 64 bits.
        if (shift >= 7 * max_bytes) {
            position_ = at;
            fail("integer encoding too long");
        }
        if (at >= size) {
            position_ = at;
            fail("deserialization past end of stream");
        }
        byte = static_cast<std::uint8_t>(data[at++]);
        result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    position_ = at;
    // Shifting by 64 or more is undefined. After ten bytes shift is 70 and bit 63 is already set
    // from the stream, so nothing is left to extend.
    if ((byte & 0x40) && shift < 64)
        result |= ~std::uint64_t{0} << shift;
    return static_cast<std::int64_t>(result);
}

std::size_t deserializer::read_count()
{
    const std::int32_t count = read_int();
    if (count < 0)
        fail("negative size");
    // The count's own bytes are already behind the position, so a count equal to the bytes left
    // passes: a string may run to the very end.
    if (static_cast<std::size_t>(count) > bytes_left())
        fail("deserialization past end of stream");
    return static_cast<std::size_t>(count);
}

std::size_t deserializer::read_count(const count_bound& bound)
{
    const std::size_t count = read_count();
    if (!bound.holds(count))
        fail(bound.refusal);
    return count;
}

std::int32_t deserializer::read_int_in(std::int32_t lo, std::int32_t hi, const char* message)
{
    // Checked before it is cut to 32 bits: five bytes hold 35, and a number
    // beyond the type, which the game never writes, lies outside the bound.
    const std::int64_t v = read_leb(5);
    if (v < lo || v > hi)
        fail(message);
    return static_cast<std::int32_t>(v);
}

std::string deserializer::read_string()
{
    const std::size_t size = read_count();
    std::string text(*data_, position_, size);
    position_ += size;
    return text;
}

std::string deserializer::read_text()
{
    return read_text(count_bound{static_cast<std::size_t>(script_string_bytes), "text too long"});
}

std::string deserializer::read_text(const count_bound& bytes)
{
    const std::size_t size = read_count();
    // The raw length is tested first, so that an overlong text is refused before it is copied and
    // mended.
    if (!bytes.holds(size))
        fail(bytes.refusal);
    std::string text = readable_text(std::string(*data_, position_, size));
    // Moves by the length in the stream, not by that of the mended text, which may differ.
    position_ += size;
    // Mending may lengthen a text: three bytes for each byte that is no UTF-8.
    if (!bytes.holds(text.size()))
        fail(bytes.refusal);
    return text;
}

void deserializer::count_script_memory(std::int64_t bytes)
{
    check_script_memory(bytes);
    script_memory_ += bytes;
}

void deserializer::check_script_memory(std::int64_t bytes)
{
    // Compared by subtraction, since adding a huge claim to the sum could overflow. The sum never
    // passes the bound, so the difference is never negative.
    if (bytes < 0 || bytes > static_cast<std::int64_t>(record_script_memory.most) - script_memory_)
        fail(record_script_memory.refusal);
}

void deserializer::read_bytes(void* target, std::size_t size)
{
    if (size > bytes_left())
        fail("deserialization past end of stream");
    // An empty target may be a null pointer, which memcpy does not allow even for no bytes.
    if (size > 0)
        std::memcpy(target, data_->data() + position_, size);
    position_ += size;
}

// With two objects in the table, code 0 is no object, 1 and 2 refer back, 3 begins a new object
// and 4 is an error. While the records are being drained, a new object comes back with its fields
// still unread, so a record's reader must not rely on the contents of what it refers to.
object_ref<object> deserializer::read_object()
{
    const std::int32_t code = read_int();
    if (code == 0)
        return {};
    const std::size_t table_size = objects_.size();
    if (code > 0 && static_cast<std::size_t>(code) <= table_size) {
        const object_ref<object>& found = objects_[static_cast<std::size_t>(code) - 1];
        // A slot is reserved but empty until the factory calls set_current_object.
        if (!found)
            fail("reference to an object not yet read");
        return found;
    }
    if (code < 0 || static_cast<std::size_t>(code) != table_size + 1)
        fail("illegal object code");
    const bool nested = static_cast<std::uint32_t>(version) < first_unnested_version;
    // Each nested record takes its share of the call stack, so the depth must be bounded before
    // going further in.
    if (nested && depth_ >= max_object_nesting)
        fail("object nesting too deep");
    // Reserved before the object is made, so that objects begun inside its record get the codes
    // after it.
    objects_.emplace_back();
    classes_.resize(objects_.size(), nullptr);
    const std::size_t saved_slot = current_slot_;
    current_slot_ = table_size;
    ++depth_;
    object_ref<object> made;
    try {
        made = create_object();
        --depth_;
        current_slot_ = saved_slot;
    } catch (...) {
        failed_ = true;
        --depth_;
        // Restored on failure as on success, so that the slot again names the object whose reading
        // was interrupted.
        current_slot_ = saved_slot;
        throw;
    }
    // When a drain is already running further up the stack, its loop takes the new record.
    // Starting another here would recurse once per object along a chain.
    if (!nested && !reading_records_)
        read_waiting_records();
    return made;
}

// The class is stored with the waiting record because current_slot_ will have moved on by the time
// it is read. The reference keeps the object alive until then.
void deserializer::read_record(object& o, read_function read)
{
    if (static_cast<std::uint32_t>(version) < first_unnested_version)
        read_fields_of(o, current_class(), read);
    else
        waiting_.push_back({object_ref<object>(&o), current_class(), read});
}

void deserializer::read_fields_of(object& o, const class_registry_entry* entry, read_function read)
{
    as_record_of(entry, [&] {
        read(o, *this);
        // Runs once the fields are in and before held_bytes is asked. A fault it raises is named
        // as this record's.
        o.recount();
    });
    count_script_memory(o.held_bytes());
}

// First in, first out, as the stream has them: if A's record begins B and C, their class ids stand
// inside it, and B's record and then C's follow.
void deserializer::read_waiting_records()
{
    reading_records_ = true;
    try {
        while (!waiting_.empty()) {
            waiting_record next = std::move(waiting_.front());
            // Taken off before it is read, since reading it may append more records.
            waiting_.pop_front();
            read_fields_of(*next.made, next.entry, next.read);
        }
    } catch (...) {
        failed_ = true;
        reading_records_ = false;
        // Their place in the stream is lost, so a later read must not find them.
        waiting_.clear();
        throw;
    }
    reading_records_ = false;
}

object_ref<object> deserializer::create_object()
{
    const std::string class_id = read_string();
    const class_registry_entry* entry = find_class_by_id(class_id);
    if (!entry) {
        // The id comes from the stream and may be as long as the savegame: its
        // start tells enough.
        log(log_level::error, "Invalid class id: '%s'", cut_text(class_id));
        fail("invalid class id");
    }
    // Entered before the factory runs, because read_record and the destructor look the class up
    // here.
    if (current_slot_ < classes_.size())
        classes_[current_slot_] = entry;
    // The object's own size, before it is made.
    count_script_memory(static_cast<std::int64_t>(entry->size));
    object_ref<object> made;
    as_record_of(entry, [&] { made = entry->factory(*this); });
    return made;
}

// A factory calls this before reading fields, so that a record can refer to its own object.
// Without a reserved slot nothing is stored.
void deserializer::set_current_object(const object_ref<object>& o)
{
    if (current_slot_ < objects_.size())
        objects_[current_slot_] = o;
}

value deserializer::read_value()
{
    // A number, the most common value: the code of no object in its one
    // byte, then the number.
    if (position_ < data_->size() && (*data_)[position_] == 0) {
        ++position_;
        return value(read_int());
    }
    object_ref<object> o = read_object();
    if (o)
        return value(o);
    // Reached when code 0 came in a longer encoding, such as 80 00, which the test of a single
    // byte lets through.
    return value(read_int());
}

std::size_t deserializer::reservable(std::size_t count) noexcept
{
    // A count of 3 reserves 3 items, one of 5000000 only 1024.
    constexpr std::size_t max_reserved_items = 1024;
    return std::min(count, max_reserved_items);
}

void deserializer::read_value_vector(value_vector& out)
{
    const std::size_t count = read_count();
    out.clear();
    out.reserve(reservable(count));
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(read_value());
}

void deserializer::read_string_vector(std::vector<std::string>& out)
{
    const std::size_t count = read_count();
    out.clear();
    out.reserve(reservable(count));
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(read_text());
}

namespace {

// A map's count: 0 or less reads nothing more; more entries than bytes left cannot be there.
std::int32_t map_count(deserializer& in)
{
    const std::int32_t count = in.read_int();
    if (count > 0 && static_cast<std::size_t>(count) > in.bytes_left())
        in.fail("deserialization past end of stream");
    return count;
}

} // namespace

void deserializer::read_string_int_map(std::map<std::string, std::int32_t>& out)
{
    out.clear();
    for (std::int32_t i = 0, count = map_count(*this); i < count; ++i) {
        // Key and number are read in statements of their own, because the order in which a call's
        // arguments are evaluated is not fixed. A repeated key still has its number read, which
        // keeps the position right: a=1, a=2 leaves 1.
        std::string key = read_text();
        const std::int32_t v = read_int();
        out.emplace(std::move(key), v);
    }
}

void deserializer::read_string_uint_map(std::map<std::string, std::uint32_t>& out)
{
    out.clear();
    for (std::int32_t i = 0, count = map_count(*this); i < count; ++i) {
        std::string key = read_text();
        // The encoding is signed, so the single byte 7F is -1 and becomes 4294967295 here.
        const std::uint32_t v = read_unsigned();
        out.emplace(std::move(key), v);
    }
}

void deserializer::read_string_int_set_map(std::map<std::string, std::set<std::int32_t>>& out)
{
    out.clear();
    for (std::int32_t i = 0, count = map_count(*this); i < count; ++i) {
        std::string key = read_text();
        std::set<std::int32_t> items;
        // Repeated numbers merge, and a count of 0 leaves the key with an empty set. The set of a
        // repeated key is read and dropped, not joined to the first.
        for (std::int32_t j = 0, n = map_count(*this); j < n; ++j)
            items.insert(read_int());
        out.emplace(std::move(key), std::move(items));
    }
}

} // namespace corvane::quorvin
