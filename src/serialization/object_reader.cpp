#include "serialization/object_reader.hpp"

#include "serialization/serializable.hpp"

namespace corvane {

namespace serialization_detail {
decoder::~decoder() = default;
} // namespace serialization_detail

object_reader::object_reader(boost::intrusive_ptr<serialization_detail::decoder> decoder) : decoder_(std::move(decoder))
{}

object_reader::~object_reader() = default;

std::size_t object_reader::reserve_object()
{
    objects_.emplace_back();
    return objects_.size() - 1;
}

void object_reader::set_current_object(const managed_ptr<serializable>& object)
{
    managed_ptr<serializable>& entry = objects_.back();
    if (&object != &entry)
        entry = object;
}

} // namespace corvane
