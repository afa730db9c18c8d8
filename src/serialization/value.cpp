/*
 * Compares two value trees and renders one as a line of text. Both recurse through arrays and
 * objects by switching on the variant index, with objects as the default case, so the case numbers
 * must follow the order of variant_type.
 */
#include "serialization/value.hpp"

namespace corvane::sser {

bool operator==(const value& a, const value& b)
{
    // The accessors below throw for another alternative, so the kinds must match first; integer 1
    // and boolean true are unequal.
    if (a.index() != b.index())
        return false;
    switch (a.index()) {
    case 0: return true;
    case 1: return a.as_bool() == b.as_bool();
    case 2: return a.as_integer() == b.as_integer();
    case 3: return a.as_string() == b.as_string();
    case 4: return a.as_array() == b.as_array();
    default: return a.as_object() == b.as_object();
    }
}

namespace {

void append_debug(std::string& out, const value& v)
{
    switch (v.index()) {
    case 0: out += "null"; break;
    case 1: out += v.as_bool() ? "true" : "false"; break;
    case 2: out += std::to_string(v.as_integer()); break;
    case 3:
        out += '"';
        // Text goes in unescaped, as keys do below, so a quote inside it appears bare.
        out += v.as_string().str();
        out += '"';
        break;
    case 4: {
        out += '[';
        bool first = true;
        for (const value& element : v.as_array()) {
            if (!first)
                out += ", ";
            first = false;
            append_debug(out, element);
        }
        out += ']';
        break;
    }
    default: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.as_object()) {
            if (!first)
                out += ", ";
            first = false;
            out += '"';
            out += key.str();
            out += "\": ";
            append_debug(out, member);
        }
        out += '}';
    }
    }
}

} // namespace

std::string to_debug_string(const value& v)
{
    std::string out;
    append_debug(out, v);
    return out;
}

} // namespace corvane::sser
