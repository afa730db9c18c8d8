#pragma once
// The savegame byte encoding, reading side (the layout is in serializer.hpp). The
// bytes are untrusted: every count is checked against the bytes left before
// anything is allocated, integers longer than their type's encoding, references
// to objects not yet read and what lies beyond the game's bounds
// (game_bounds.hpp) are errors, and every error is a deserializer::error. Streams
// of version 21 and later are read without recursion along chains of objects;
// the records of older streams nest, and nesting deeper than
// max_object_nesting is an error.
//
// A class's reader (its read_fields and what it calls: the tables of kinds,
// items and descriptions it looks names up in) fails as the class does; the
// reader turns whatever it raises into a deserializer::error naming the class
// and the fault ("Invalid missile record: Illegal missile name: 'X'"), so that
// no name or figure a record holds ends a read any other way. Only what is no
// fault of the bytes passes as it is: a quit request, std::bad_alloc, and
// corvane::data_waits (a read of the game's data put off to a later frame,
// which the caller makes again).

#include "engine/script/class_registry.hpp"
#include "engine/script/serializer.hpp"
#include "engine/script/value.hpp"
#include "engine/script/value_vector.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin {

class deserializer {
public:
    class error : public std::exception {
    public:
        // A message that outlives the error (a literal).
        explicit error(const char* message) noexcept : message_(message) {}
        // A message made for this error (a class's fault with its figures).
        explicit error(std::string message);
        const char* what() const noexcept override { return made_ ? made_->c_str() : message_; }
        [[noreturn]] static void raise(const char* message);

    private:
        const char* message_ = nullptr;
        // Shared, so that copying the error cannot throw.
        std::shared_ptr<const std::string> made_;
    };

    // Reads and checks the header: product id, a version of at most 22, the stream id.
    deserializer(const std::string& data, const std::string& expected_stream_id);
    deserializer(const deserializer&) = delete;
    deserializer& operator=(const deserializer&) = delete;
    // Releases the objects read. After a failed read it first breaks the reference
    // cycles of the objects it made (clear_references), so a half-read graph is freed
    // whole; the caller is expected to drop whatever it got from a failed read.
    ~deserializer();

    // The version from the header; readers of records that changed over the versions test it.
    std::int32_t version = 0;

    // Primitive items.
    std::uint8_t read_byte();
    bool read_bool() { return read_byte() != 0; }
    std::int32_t read_int() { return static_cast<std::int32_t>(read_leb(5)); }
    std::uint32_t read_unsigned() { return static_cast<std::uint32_t>(read_leb(5)); }
    // Bytes of any length the stream holds: a class id, a snapshot's stream.
    std::string read_string();
    // A text of the game (a name, a script's string, a text shown): at most
    // one script string's length (script_string_bytes), as the game makes none
    // longer, else "text too long"; every malformed UTF-8 sequence replaced by
    // U+FFFD (readable_text), so that no text a savegame brings stops a drawing.
    std::string read_text();
    // A name: a text held to the bound's bytes, mended or not (its refusal).
    std::string read_text(const count_bound& bytes);
    // Counts bytes of the scripts' memory account that the record holds (as
    // serializer::count_script_memory does; every object read counts its
    // class's size as it is made and what it keeps once its record is read):
    // more than record_script_memory in all fails the read.
    void count_script_memory(std::int64_t bytes);
    // Fails the read as count_script_memory would, counting nothing: for
    // what a record claims before its bytes are read (a list's items).
    void check_script_memory(std::int64_t bytes);
    // A count of items that each take at least one byte: negative counts and counts
    // beyond the bytes left are errors.
    std::size_t read_count();

    // Bounded values. What indexes a table, picks a case, drives a loop or sizes
    // an allocation is checked as it is read: outside [lo, hi] it fails the
    // read with the message ("player speed out of range"), a number beyond
    // 32 bits too.
    std::int32_t read_int_in(std::int32_t lo, std::int32_t hi, const char* message);
    std::int32_t read_int_in(const int_bound& bound) { return read_int_in(bound.lo, bound.hi, bound.refusal); }
    // A count as read_count does, and at most the bound's (its refusal).
    std::size_t read_count(const count_bound& bound);
    // A count of ticks (0 to max_ticks, game_bounds.hpp).
    std::int32_t read_ticks(const char* message) { return read_int_in(0, max_ticks, message); }

    // Objects and values.
    object_ref<object> read_object();
    value read_value();
    // An object reference of class T (or none); another class is "deserialized object has incorrect type".
    template <typename T> object_ref<T> read_object_as();
    // Puts the object being read into its reserved slot of the object table.
    void set_current_object(const object_ref<object>& o);
    // Reads a class id and runs the class's factory.
    object_ref<object> create_object();
    // The second step of a factory: reads the object's fields with `read`, at
    // once in a stream whose records nest, else once the records begun before
    // it are read (before the outermost read_object returns).
    using read_function = void (*)(object&, deserializer&);
    void read_record(object& o, read_function read);

    // Containers (their strings are texts, read_text).
    // A count's items are reserved at most up to this many: vectors grow with
    // the items actually read rather than with their stated count (nested
    // counts could otherwise each claim the bytes left, many times over, and
    // an item may take far more memory than its first byte).
    static std::size_t reservable(std::size_t count) noexcept;
    void read_value_vector(value_vector& out);
    void read_string_vector(std::vector<std::string>& out);
    // Maps are emptied first; a count of 0 or less reads nothing more; a repeated key keeps its first entry.
    void read_string_int_map(std::map<std::string, std::int32_t>& out);
    void read_string_uint_map(std::map<std::string, std::uint32_t>& out);
    void read_string_int_set_map(std::map<std::string, std::set<std::int32_t>>& out);

    // Primitives the game does not use.
    std::int8_t read_int8() { return static_cast<std::int8_t>(read_byte()); }
    std::uint8_t read_uint8() { return read_byte(); }
    std::int16_t read_int16() { return static_cast<std::int16_t>(read_leb(5)); }
    std::uint16_t read_uint16() { return static_cast<std::uint16_t>(read_leb(5)); }
    std::int64_t read_int64() { return read_leb(10); }
    void read_bytes(void* target, std::size_t size);

    std::size_t position() const noexcept { return position_; }
    std::size_t bytes_left() const noexcept { return data_->size() - position_; }
    // The objects read so far, in the order their records began.
    const std::vector<object_ref<object>>& objects() const noexcept { return objects_; }

    // Raises the error and marks this reader as failed.
    [[noreturn]] void fail(const char* message);
    [[noreturn]] void fail(std::string message);
    // Marks this reader as failed for a fault found outside it (a record whose
    // objects were read but whose other parts do not fit), or as done with
    // objects that were only read to be checked: the caller drops what it
    // read, and the destructor breaks the objects' reference cycles.
    void abandon() noexcept { failed_ = true; }

private:
    // Signed LEB128 of at most max_bytes bytes, sign-extended from its last group.
    std::int64_t read_leb(int max_bytes);
    // Reads the records waiting, in the order their objects were made.
    void read_waiting_records();
    // Reads o's record with `read`, then counts what o keeps; a fault of the
    // reader is o's class's (as_record_of).
    void read_fields_of(object& o, const class_registry_entry* entry, read_function read);
    // Runs `step` of the reading of an object of the class; what it raises
    // becomes this reader's error, naming the class, but for what passes
    // every reader (see the top of this file).
    template <typename Step> void as_record_of(const class_registry_entry* entry, Step&& step);
    // The registry entry of the object being made, or null.
    const class_registry_entry* current_class() const noexcept;

    const std::string* data_;
    std::size_t position_ = 0;
    std::vector<object_ref<object>> objects_;
    // The registry entry of every object this reader made, by table slot.
    std::vector<const class_registry_entry*> classes_;
    std::size_t current_slot_ = 0;
    int depth_ = 0;
    bool failed_ = false;
    // Objects made whose records follow, with their classes and readers.
    struct waiting_record {
        object_ref<object> made;
        const class_registry_entry* entry;
        read_function read;
    };
    std::deque<waiting_record> waiting_;
    bool reading_records_ = false;
    // The bytes of the scripts' memory account read so far.
    std::int64_t script_memory_ = 0;
};

template <typename T> object_ref<T> deserializer::read_object_as()
{
    object_ref<object> o = read_object();
    if (!o)
        return {};
    T* typed = dynamic_cast<T*>(o.get());
    if (!typed)
        fail("deserialized object has incorrect type");
    return object_ref<T>(typed);
}

template <typename T> object_ref<object> deserialize_object(deserializer& in)
{
    object_ref<T> made(new T());
    in.set_current_object(made);
    in.read_record(*made, [](object& o, deserializer& from) { static_cast<T&>(o).read_fields(from); });
    return made;
}

} // namespace corvane::quorvin
