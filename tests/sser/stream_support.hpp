#pragma once
// Shared pieces of the encoding tests: bytes spelled in hex, object values, and the parts of a
// parse_error.

#include "core/error.hpp"
#include "serialization/value.hpp"

#include <boost/exception/get_error_info.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace corvane::test {

// An object value of these members.
inline sser::value object_of(std::initializer_list<std::pair<const char*, sser::value>> members)
{
    sser::value_object o;
    for (const auto& [key, v] : members)
        o[qstring(key)] = v;
    return o;
}

// "E4 00 00" -> the three bytes.
inline std::string bytes(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The bytes as "E4 00 00".
inline std::string hex(const std::string& data)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : data) {
        if (!out.empty())
            out += ' ';
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// The kvss signature in hex, the start of every kvss stream.
inline const std::string signature_hex = "6B 76 73 73 00 0D 0A 1A 0A FF 71 3D";

// What a parse_error carried.
struct error_details {
    std::string description;
    std::optional<int> stream_pos;
    std::optional<int> line;
    std::optional<int> column;
    std::optional<std::string> file;
};

inline error_details details_of(const parse_error& e)
{
    error_details d;
    if (const auto* p = boost::get_error_info<error_description_info>(e))
        d.description = *p;
    if (const auto* p = boost::get_error_info<stream_pos_info>(e))
        d.stream_pos = *p;
    if (const auto* p = boost::get_error_info<line_info>(e))
        d.line = *p;
    if (const auto* p = boost::get_error_info<column_info>(e))
        d.column = *p;
    if (const auto* p = boost::get_error_info<file_name_info>(e))
        d.file = *p;
    return d;
}

// The parse_error that the body throws; an empty description when it throws none.
inline error_details parse_failure(const std::function<void()>& body)
{
    try {
        body();
    } catch (const parse_error& e) {
        return details_of(e);
    }
    return {};
}

} // namespace corvane::test
