#pragma once
// The classes whose objects a savegame can hold, by class id. Each class registers
// itself from a static initialiser in its own source file:
//
//     QUORVIN_REGISTER_CLASS(Monster, "monster");
//
// A registered class T writes itself with serialize (the base writes the class id,
// then T writes its fields) and reads itself back in two steps: the factory makes
// an empty T with its default constructor (private is fine with
// `friend object_ref<object> deserialize_object<T>(deserializer&);`), enters it into
// the reader's object table, then calls T::read_fields(deserializer&), which reads
// the fields in the order serialize wrote them (the base's first). A read that fails
// halfway thus leaves whole objects behind, which the reader releases normally.
// When T can hold references that form cycles (as lists and some entities do),
// it may also define clear_references(), which a failed read calls on every
// object it made (and the world on an entity that leaves it).
//
// Registration happens before main in the translation unit of the class, so the
// library holding it must be linked whole into the program.

#include "engine/script/object.hpp"

#include <cstddef>
#include <string>
#include <typeinfo>
#include <vector>

namespace corvane::quorvin {

class deserializer;

struct class_registry_entry {
    using factory_function = object_ref<object> (*)(deserializer&);
    using clear_function = void (*)(object&);

    // Fills the entry and makes it the head of the list of registered classes.
    class_registry_entry(const char* class_id, const char* type_name, std::size_t size, factory_function factory,
                         clear_function clear) noexcept;
    class_registry_entry(const class_registry_entry&) = delete;
    class_registry_entry& operator=(const class_registry_entry&) = delete;

    // The name written in the stream ("list_object").
    const char* class_id;
    // The mangled type name as type information gives it (a leading "*" is ignored).
    const char* type_name;
    // The size of an object of the class: what the scripts' memory account
    // holds for it beside what it keeps (object.hpp).
    std::size_t size;
    factory_function factory;
    // Breaks the object's reference cycles; null for classes without clear_references().
    clear_function clear;
    // The entry registered before this one.
    const class_registry_entry* next;
};

// The most recently registered entry (the list runs to older ones).
const class_registry_entry* first_registered_class() noexcept;
// The entry of a class id, or null.
const class_registry_entry* find_class_by_id(const std::string& class_id);
// The entry of the dynamic type of an object, or null when its class is not registered.
const class_registry_entry* find_class_of(const object& o);

// The factory of a registered class (see the comment at the top).
template <typename T> object_ref<object> deserialize_object(deserializer& in);

template <typename T> void clear_object_references(object& o) { static_cast<T&>(o).clear_references(); }

template <typename T> constexpr class_registry_entry::clear_function clear_function_for()
{
    if constexpr (requires(T & t) { t.clear_references(); })
        return &clear_object_references<T>;
    else
        return nullptr;
}

} // namespace corvane::quorvin

#define QUORVIN_REGISTRY_CONCAT2(a, b) a##b
#define QUORVIN_REGISTRY_CONCAT(a, b) QUORVIN_REGISTRY_CONCAT2(a, b)
// Registers `type` under the class id `id` (a string literal); use once, at namespace scope,
// in the class's own source file, after including deserializer.hpp.
#define QUORVIN_REGISTER_CLASS(type, id)                                                                               \
    static const ::corvane::quorvin::class_registry_entry QUORVIN_REGISTRY_CONCAT(quorvin_class_entry_, __COUNTER__)(  \
        id, typeid(type).name(), sizeof(type), &::corvane::quorvin::deserialize_object<type>,                          \
        ::corvane::quorvin::clear_function_for<type>())
