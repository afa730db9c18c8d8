#pragma once
// The writing side of one object-stream encoding, as the object writer sees it.

#include "util/qstring.hpp"

#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <cstdint>
#include <string>

namespace corvane::serialization_detail {

class encoder : public boost::intrusive_ref_counter<encoder, boost::thread_safe_counter> {
public:
    virtual ~encoder();

    // The name of the member whose value follows.
    virtual void write_name(const qstring& name) = 0;
    // An interned string value.
    virtual void write_qstring(const qstring& s) = 0;
    virtual void write_bool(bool b) = 0;
    virtual void write_double(double d) = 0;
    virtual void write_int64(std::int64_t i) = 0;
    virtual void write_uint64(std::uint64_t u) = 0;
    virtual void write_null() = 0;
    // A string of the third kind: the name of a static object.
    virtual void write_string(const qstring& s) = 0;
    virtual void write_object_reference(std::int32_t number) = 0;
    // Starts the full form of object `number` of the class.
    virtual void begin_inline_object(std::int32_t number, const qstring& class_id) = 0;
    virtual void end_inline_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    // Closes the stream's top-level array.
    virtual void finish() = 0;
    // The encoded stream so far.
    virtual std::string result() const = 0;
    // One byte as an integer value.
    virtual void write_byte(std::uint8_t b) = 0;
    // write_byte for each byte, with no array around them; nothing for count <= 0.
    virtual void write_bytes(const std::uint8_t* bytes, std::int32_t count);
};

} // namespace corvane::serialization_detail
