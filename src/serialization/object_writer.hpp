#pragma once
// The writing object stream: plain values and graphs of serializable objects.
// Every object is written in full once, at its first occurrence, numbered 0,
// 1, 2, ... in that order; later occurrences refer to its number, and static
// objects are written by name. The encoded stream reaches the target at finish.

#include "serialization/encoder.hpp"
#include "serialization/managed_ptr.hpp"
#include "serialization/object_stream.hpp"
#include "util/qstring.hpp"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace corvane {

class serializable;

class object_writer : public object_stream {
public:
    // The stream format's version, written into every header.
    static constexpr std::int32_t format_version = 138;

    // Binary: the kvss object encoding; otherwise the text object encoding.
    // The header (stream id and version) is written at once, into the encoder.
    object_writer(std::string& target, const std::string& id, bool binary);
    ~object_writer();

    // Values

    // A char is one byte, 0 to 255.
    object_writer& operator<<(char c);
    object_writer& operator<<(bool b);
    object_writer& operator<<(double d);
    // Signed integers are written as int64, unsigned ones as uint64.
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)object_writer&
    operator<<(T v)
    {
        if constexpr (std::is_signed_v<T>)
            encoder_->write_int64(v);
        else
            encoder_->write_uint64(v);
        return *this;
    }
    // The twelve bytes in memory order, as unsigned integers.
    object_writer& operator<<(const unsigned char (&bytes)[3][4]);
    object_writer& operator<<(const qstring& s);
    // Interned, then written as a qstring.
    object_writer& operator<<(const std::string& s);
    // As a std::string (and not as a bool, which a pointer would otherwise become).
    object_writer& operator<<(const char* s) { return *this << qstring(s); }
    // The graph writer: null, a reference, a static object's name, or the full form.
    object_writer& operator<<(const managed_ptr<serializable>& object);
    template <typename T>
    requires std::is_base_of_v<serializable, T> &&(!std::is_same_v<T, serializable>)object_writer&
    operator<<(const managed_ptr<T>& object)
    {
        return *this << managed_ptr<serializable>(object);
    }

    // Each byte as by write_byte; nothing for count <= 0.
    void write_bytes(const void* bytes, std::int32_t count);
    // The member name whose value follows.
    void write_name(const qstring& name) { encoder_->write_name(name); }
    // The object's class id as a qstring; serialization_error when unregistered.
    void write_class_id(const serializable* object);
    // Closes the stream and appends it to the target; call once, after the last value.
    void finish();

    serialization_detail::encoder& get_encoder() const { return *encoder_; }
    // Objects written in full so far.
    std::size_t object_count() const { return objects_.size(); }

private:
    std::string& target_;
    boost::intrusive_ptr<serialization_detail::encoder> encoder_;
    // The object table: an object's index is its number. Its entries never move.
    std::deque<managed_ptr<serializable>> objects_;
    std::unordered_map<const serializable*, std::int32_t> numbers_;
    // Full forms open around the object being written.
    int depth_ = 0;
};

} // namespace corvane
