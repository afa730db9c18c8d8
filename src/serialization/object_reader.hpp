#pragma once
// The reading object stream: its decoder and the table of the objects read so
// far, in which an object's number is its index.

#include "serialization/decoder.hpp"
#include "serialization/managed_ptr.hpp"

#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <vector>

namespace corvane {

class serializable;

class object_reader {
public:
    explicit object_reader(boost::intrusive_ptr<serialization_detail::decoder> decoder);
    object_reader(const object_reader&) = delete;
    object_reader& operator=(const object_reader&) = delete;
    ~object_reader();

    serialization_detail::decoder& get_decoder() const { return *decoder_; }

    // Appends an empty entry for the object about to be read; returns its number.
    std::size_t reserve_object();
    // Stores the object into the last entry of the table (the one reserved for
    // it), unless the pointer is that entry itself.
    void set_current_object(const managed_ptr<serializable>& object);
    std::size_t object_count() const { return objects_.size(); }
    serializable* object(std::size_t number) const { return objects_.at(number).get(); }

private:
    boost::intrusive_ptr<serialization_detail::decoder> decoder_;
    std::vector<managed_ptr<serializable>> objects_;
};

} // namespace corvane
