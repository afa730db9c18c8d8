#pragma once
// The reading side of one object-stream encoding, as the object reader sees it.
// Every read consumes one item; every query only looks at the next one; every
// error goes through fail.

#include "util/qstring.hpp"

#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <cstdint>
#include <string>

namespace corvane::serialization_detail {

class decoder : public boost::intrusive_ref_counter<decoder, boost::thread_safe_counter> {
public:
    virtual ~decoder();

    // Reading

    // Reads a member name; fails when it is not this one.
    virtual void expect_name(const qstring& name) = 0;
    virtual qstring read_name() = 0;
    // The next member name without consuming it (what "no name" gives depends on the encoding).
    virtual qstring peek_name() = 0;
    virtual qstring read_qstring() = 0;
    virtual bool read_bool() = 0;
    virtual std::int64_t read_int64() = 0;
    virtual std::uint64_t read_uint64() = 0;
    virtual double read_double() = 0;
    // Reads the close of the top-level array.
    virtual void finish() = 0;
    // Throws corvane::parse_error, located at the current read position.
    [[noreturn]] virtual void fail(const std::string& message) const = 0;
    virtual void read_null() = 0;
    // A string of the third kind (a static object's name).
    virtual qstring read_string() = 0;
    virtual std::int32_t read_object_reference() = 0;
    // Reads the start of the full form of object `number`; returns its class id.
    virtual qstring begin_inline_object(std::int32_t number) = 0;
    virtual void end_inline_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    // The format version read from the stream's header.
    virtual std::int32_t version() const = 0;

    // Queries

    virtual bool is_null() = 0;
    virtual bool is_string() = 0;
    virtual bool is_object_reference() = 0;
    virtual bool is_inline_object() = 0;
    virtual bool is_array() = 0;
    virtual bool is_name() = 0;
    virtual bool is_qstring() = 0;
    virtual bool is_integer() = 0;
    virtual bool is_bool() = 0;
    virtual bool is_double() = 0;
    // True at the end of the data, or before the close of the innermost array or object.
    virtual bool at_end() = 0;
};

} // namespace corvane::serialization_detail
