/*
 * Keeps two maps in step, name to object and address to name, so that a writer can ask for an
 * object's name and a reader for a name's object.
 */
#include "serialization/object_stream.hpp"

#include "serialization/serializable.hpp"

namespace corvane {

object_stream::object_stream() = default;
object_stream::~object_stream() = default;

void object_stream::add_static_object(const std::string& name, const managed_ptr<serializable>& object)
{
    static_objects_[name] = object;
    // A null object is entered by name only; static_object then answers null, just as for an
    // unknown name.
    if (object)
        static_object_names_[object.get()] = named_object{object, name};
}

serializable* object_stream::static_object(const std::string& name) const
{
    const auto found = static_objects_.find(name);
    return found == static_objects_.end() ? nullptr : found->second.get();
}

const std::string* object_stream::static_object_name(const serializable* object) const
{
    const auto found = static_object_names_.find(object);
    return found == static_object_names_.end() ? nullptr : &found->second.name;
}

} // namespace corvane
