#pragma once
// The savegame byte encoding, writing side. Layout of a stream:
//
//   offset 0   12 bytes  product id "tessarinvale" (ASCII, no terminator)
//   offset 12   4 bytes  version, unsigned big-endian; always 20 (00 00 00 14)
//   offset 16            stream id as a string ("savegame", "state_snapshot")
//   then                 the body, in an order only the caller knows
//
// Items: integers are signed LEB128 (7 bits a byte, low group first, 0x80 on all but
// the last byte, 0x40 of the last byte is the sign); sizes the same for a
// non-negative number; bytes and booleans one raw byte; a string its byte length as a
// size, then the bytes; an object reference a size code (0 none, 1..n the n-th object
// already written, n + 1 a new object whose record follows: its class id as a
// string, then its fields); a value an object reference, followed by an integer
// when that is 0.

#include "engine/script/value.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::quorvin {

// Product id and the version this writer writes.
inline constexpr char savegame_product_id[] = "tessarinvale";
inline constexpr std::uint32_t savegame_version = 20;
// Deepest nesting of object records, in writing and in reading.
inline constexpr int max_object_nesting = 256;

// Writing fails inside an object's record: a class that is not registered,
// nesting deeper than max_object_nesting, a fault of a class's own fields. Such
// a failure is passed on as a serializer::error that names the kind of the
// object whose record failed and the cause, never the object's text form (a
// list's can be without bound), and nothing is logged here: a save is retried
// often, so its caller logs the failure once per place. The target then holds
// a partial stream.
class serializer {
public:
    class error : public std::runtime_error {
    public:
        // "Error occurred while serializing object KIND: CAUSE".
        error(const std::string& kind, const std::string& cause);
        // The class id of the object whose record failed (the mangled type name
        // of a class that is not registered).
        const std::string& kind() const noexcept { return kind_; }
        const std::string& cause() const noexcept { return cause_; }

    private:
        std::string kind_;
        std::string cause_;
    };

    // Replaces the target's content with the header.
    serializer(std::string& target, const std::string& stream_id);
    serializer(const serializer&) = delete;
    serializer& operator=(const serializer&) = delete;

    void write_byte(std::uint8_t byte);
    void write_bool(bool b) { write_byte(b ? 1 : 0); }
    void write_int(std::int32_t n) { write_signed(n); }
    void write_unsigned(std::uint32_t n) { write_size(n); }
    void write_size(std::uint64_t n);
    void write_string(const std::string& text);
    // The reference code, and the object's record when it is new to this stream;
    // a record that fails raises serializer::error.
    void write_object(const object* o);
    void write_object(const object_ref<object>& o) { write_object(o.get()); }
    void write_value(const value& v);
    // The class id of the object's dynamic type; an unregistered class throws
    // std::runtime_error "Attempt to serialize non-serializable object, class 'TYPE'".
    void write_class_id(const object& o);

    // Primitives the game does not use.
    void write_int8(std::int8_t n) { write_byte(static_cast<std::uint8_t>(n)); }
    void write_uint8(std::uint8_t n) { write_byte(n); }
    void write_int16(std::int16_t n) { write_signed(n); }
    void write_uint16(std::uint16_t n) { write_size(n); }
    void write_int64(std::int64_t n) { write_signed(n); }
    void write_bytes(const void* data, std::size_t size);

private:
    void write_signed(std::int64_t n);

    std::string* target_;
    // Every object written so far, kept alive, and its position for back-references.
    std::vector<object_ref<object>> objects_;
    std::unordered_map<const object*, std::size_t> positions_;
    int depth_ = 0;
};

} // namespace corvane::quorvin
