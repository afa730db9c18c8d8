#pragma once
// Registration records of serializable classes, made by static initialisers,
// and the class registry that the "serializer" module builds from them at
// start-up: run-time type to class id for writing, class id to factory for reading.

#include "serialization/managed_ptr.hpp"
#include "serialization/serializable.hpp"
#include "util/qstring.hpp"

#include <typeinfo>

namespace corvane {

// Constructs a new object of its class through the reading constructor and
// stores a counted pointer to it in the result.
using serializable_factory = void (*)(managed_ptr<serializable>& result, object_reader& reader);

class serializable_class {
public:
    // Fills the record and puts it at the head of the global list. Meant for
    // static objects: a record made after start-up is seen only when the
    // registry is built again.
    serializable_class(const char* class_id, const std::type_info& type, serializable_factory factory);
    serializable_class(const serializable_class&) = delete;
    serializable_class& operator=(const serializable_class&) = delete;

    // The record registered last; null before the first registration.
    static const serializable_class* head() noexcept;

    // The class's stable name in object streams (ASCII).
    const char* const class_id;
    const std::type_info* const type;
    const serializable_factory factory;
    // The record registered before this one.
    const serializable_class* const next;
};

// The factory of a class T with a reading constructor T(object_reader&).
template <typename T> void construct_serializable(managed_ptr<serializable>& result, object_reader& reader)
{
    // The creator's reference goes once the result holds the object, and also
    // when storing it fails.
    struct creator_reference {
        T* object;
        ~creator_reference() { object->release(); }
    } const created{new T(reader)};
    result = created.object;
}

// The registration record of T: `static const serializable_class_of<T> record("id");`
template <typename T> class serializable_class_of : public serializable_class {
public:
    explicit serializable_class_of(const char* class_id)
        : serializable_class(class_id, typeid(T), &construct_serializable<T>)
    {}
};

// The class id of the object's dynamic type. Throws serialization_error when
// that type is not registered (its bases do not count).
qstring get_class_id(const serializable* object);

// Creates an object of the class through its factory. An unknown id is logged
// and fails the reader's decoder; the result is then left as it was.
void create_by_class_id(managed_ptr<serializable>& result, object_reader& reader, const qstring& class_id);

// True between the start and the stop of the "serializer" module, when the
// two functions above may be used.
bool class_registry_exists() noexcept;
// Number of class ids in the running registry.
std::size_t registered_class_count();

} // namespace corvane
