#pragma once
// The common base of the object streams: the named static objects. An object
// the program keeps under a name is written by its name only, and a name read
// resolves to the object the reading stream holds under that name.

#include "serialization/managed_ptr.hpp"

#include <string>
#include <unordered_map>

namespace corvane {

class serializable;

class object_stream {
public:
    object_stream(const object_stream&) = delete;
    object_stream& operator=(const object_stream&) = delete;

    // Enters the object under the name in both tables (a writer uses the name
    // of an object, a reader the object of a name).
    void add_static_object(const std::string& name, const managed_ptr<serializable>& object);
    // The object held under the name, or null.
    serializable* static_object(const std::string& name) const;
    // The name of the object, or null when it is not a static object.
    const std::string* static_object_name(const serializable* object) const;

protected:
    object_stream();
    // Releases every held object.
    ~object_stream();

private:
    struct named_object {
        managed_ptr<serializable> object;
        std::string name;
    };

    std::unordered_map<std::string, managed_ptr<serializable>> static_objects_;
    // Keyed by the object's address.
    std::unordered_map<const serializable*, named_object> static_object_names_;
};

} // namespace corvane
