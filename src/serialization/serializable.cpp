/*
 * Supplies hooks that do nothing by default, and enters an object into the reader's table before
 * its derived class reads any fields.
 */
#include "serialization/serializable.hpp"

#include "serialization/managed_ptr.hpp"
#include "serialization/object_reader.hpp"

namespace corvane {

serializable::serializable(object_reader& reader)
{
    const managed_ptr<serializable> self(this);
    reader.set_current_object(self);
}

serializable::~serializable() = default;

void serializable::serialize(object_writer&) const {}

void serializable::post_deserialize(object_reader&) {}

} // namespace corvane
