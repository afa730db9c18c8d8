#pragma once
// Object codes: a number read before an object that says how to read it. Code
// 0 is a class instance (its class id, then its fields), code 7 a static
// object (its name); the other codes of 0 to 31 are free.

#include "serialization/managed_ptr.hpp"

namespace corvane {

class object_reader;
class serializable;

namespace serialization_detail {

// Reads the object that a code announces into the result.
using object_code_reader = void (*)(managed_ptr<serializable>& result, object_reader& reader);

// Sets the reader of a code from 0 to 31; meant for static initialisers.
void register_object_code(int code, object_code_reader reader);
// Reads a code as an int, then the object by that code's reader; an unset or
// out-of-range code fails with "Invalid object code".
void read_object_by_code(managed_ptr<serializable>& result, object_reader& reader);
// Code 0: a class id, then the object through its factory. The object gets
// the next number of the reader's table.
void read_class_instance(managed_ptr<serializable>& result, object_reader& reader);
// Code 7: a name, looked up among the reader's static objects; an unknown name
// is logged as a warning and reads as null.
void read_static_object(managed_ptr<serializable>& result, object_reader& reader);

} // namespace serialization_detail
} // namespace corvane
