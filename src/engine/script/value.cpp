/*
 * Holds the parts of a script value that need the object classes: text is wrapped in a new string
 * object, while calls, attributes and comparison are passed to the held object or, for a number,
 * settled here.
 */
#include "engine/script/value.hpp"

#include "engine/script/string_object.hpp"
#include "util/qstring.hpp"
#include "util/text.hpp"

#include <ostream>

namespace corvane::quorvin {

value::value(const char* text) : value(new string_object(text)) {}

value::value(const std::string& text) : value(new string_object(text)) {}

void value::throw_not_int() { throw scripting_error("object not convertible to int"); }

std::string value::to_string() const { return object_ ? object_ptr()->to_string() : std::to_string(number_); }

void value::set_attribute(const qstring& name, const value& v) const
{
    if (!object_)
        throw scripting_error("Cannot set attribute of number");
    object_ptr()->set_attribute(name, v);
}

value value::call_method(const qstring& name, const std::vector<value>& arguments) const
{
    if (!object_)
        throw scripting_error("Scripting error");
    // Keeps the object alive while its method runs, whatever the method does to its holders.
    const value keep(*this);
    try {
        return object_ptr()->call_method(name, arguments);
    } catch (const std::runtime_error& e) {
        // Reads the text through keep and not *this, which the method may have emptied or
        // destroyed by now.
        throw scripting_error(quoted_text_of(*keep.object_ptr()) + "." + cut_text(name.str()) + ": " + e.what());
    }
}

bool operator==(const value& left, const value& right)
{
    // Settles numbers: 3 and 3 match with both pointers null, 3 and 4 end in false below. An
    // object compared with itself never reaches its equals.
    if (left.object_ == right.object_ && left.number_ == right.number_)
        return true;
    if (!left.object_)
        return false;
    return left.object_ptr()->equals(right);
}

std::ostream& operator<<(std::ostream& out, const value& v) { return out << v.to_string(); }

} // namespace corvane::quorvin
