#pragma once
// The reading object stream: its decoder, the table of the objects read so far
// (an object's number is its index), the static objects and the callbacks run
// when the read is finished. Values are read in the order they were written.

#include "serialization/decoder.hpp"
#include "serialization/managed_ptr.hpp"
#include "serialization/object_stream.hpp"

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane {

class serializable;

class object_reader : public object_stream {
public:
    // Text when the data begins with "[", else kvss. Checks the header: the
    // stream id must be the expected one ("serialization id mismatch").
    object_reader(const std::string& data, const qstring& expected_id);
    // Over a decoder made elsewhere, its header read already.
    explicit object_reader(boost::intrusive_ptr<serialization_detail::decoder> decoder);
    ~object_reader();

    serialization_detail::decoder& get_decoder() const { return *decoder_; }
    // The format version read from the header.
    std::int32_t version() const { return decoder_->version(); }

    // Values

    object_reader& operator>>(bool& b);
    object_reader& operator>>(double& d);
    // A char is one byte, 0 to 255.
    object_reader& operator>>(char& c);
    // Range-checked against the type: "Signed integer out of range for type",
    // "Unsigned integer out of range for type".
    template <typename T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)object_reader&
    operator>>(T& v)
    {
        if constexpr (std::is_signed_v<T>) {
            const std::int64_t i = decoder_->read_int64();
            if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
                decoder_->fail("Signed integer out of range for type");
            v = static_cast<T>(i);
        } else {
            const std::uint64_t u = decoder_->read_uint64();
            if (u > std::numeric_limits<T>::max())
                decoder_->fail("Unsigned integer out of range for type");
            v = static_cast<T>(u);
        }
        return *this;
    }
    object_reader& operator>>(unsigned char (&bytes)[3][4]);
    object_reader& operator>>(qstring& s);
    object_reader& operator>>(std::string& s);
    // The graph reader: null, a static object's name, a reference to an object
    // read before, or the full form of a new object.
    object_reader& operator>>(managed_ptr<serializable>& object);
    // As above; an object of another class fails with "Object of unexpected class".
    template <typename T>
    requires std::is_base_of_v<serializable, T> &&(!std::is_same_v<T, serializable>)object_reader&
    operator>>(managed_ptr<T>& object)
    {
        managed_ptr<serializable> read;
        *this >> read;
        T* typed = dynamic_cast<T*>(read.get());
        if (read && !typed)
            decoder_->fail("Object of unexpected class");
        object = typed;
        return *this;
    }

    // count bytes, each as by operator>>(char&).
    void read_bytes(void* bytes, std::int32_t count);
    // Reads a member name and fails when it is another.
    void expect_name(const qstring& name) { decoder_->expect_name(name); }

    // Finishing

    // Run by finish, in order, after every post_deserialize.
    void add_completion_callback(boost::function<void()> callback);
    // Reads the close of the stream, calls post_deserialize of every object in
    // number order (objects added meanwhile too), then the completion callbacks.
    void finish();

    // The object table

    // Appends an empty entry for the object about to be read; returns its number.
    std::size_t reserve_object();
    // Stores the object into the last entry of the table (the one reserved for
    // it), unless the pointer is that entry itself.
    void set_current_object(const managed_ptr<serializable>& object);
    // Creates the object of the last entry through its class's factory, which
    // reads its fields; fails when full forms nest deeper than 256.
    void create_object(managed_ptr<serializable>& result, const qstring& class_id);
    std::size_t object_count() const { return objects_.size(); }
    serializable* object(std::size_t number) const { return objects_.at(number).get(); }

private:
    void read_object(managed_ptr<serializable>& result);

    boost::intrusive_ptr<serialization_detail::decoder> decoder_;
    // Entries never move, so the pointers in them stay where they registered.
    std::deque<managed_ptr<serializable>> objects_;
    std::vector<boost::function<void()>> completion_callbacks_;
    // Full forms open around the object being read.
    int depth_ = 0;
};

} // namespace corvane
