#pragma once
// The dynamic value of the value streams: null, boolean, integer, string,
// array or object. Arrays and objects sit in their own allocation, so a value
// can hold values; copying a value copies the whole tree.

#include "serialization/value_map.hpp"
#include "util/qstring.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace corvane::sser {

class value;

// The empty marker of the null alternative.
struct null_value {
    friend bool operator==(null_value, null_value) noexcept { return true; }
};

using value_array = std::vector<value>;
// Keys hash with their stored hash and compare by interned identity.
using value_object = basic_value_map<value>;

// The kind of the next element of a stream, as a decoder's peek reports it.
enum element_kind : std::int32_t {
    element_null = 0,
    element_bool = 1,
    element_integer = 2,
    element_string = 3,
    element_array = 4,
    element_object = 5,
    // No further element in the innermost open container, or no more data.
    element_end = 6,
};

// A heap-held T with value semantics: copies copy the T.
template <typename T> class value_box {
public:
    value_box() : held_(std::make_unique<T>()) {}
    explicit value_box(T content) : held_(std::make_unique<T>(std::move(content))) {}
    value_box(const value_box& other) : held_(std::make_unique<T>(*other.held_)) {}
    value_box(value_box&&) noexcept = default;
    value_box& operator=(const value_box& other)
    {
        held_ = std::make_unique<T>(*other.held_);
        return *this;
    }
    value_box& operator=(value_box&&) noexcept = default;
    ~value_box() = default;

    T& get() noexcept { return *held_; }
    const T& get() const noexcept { return *held_; }

private:
    std::unique_ptr<T> held_;
};

class value {
public:
    // The alternatives, in the fixed index order 0 to 5.
    using variant_type =
        std::variant<null_value, bool, std::int64_t, qstring, value_box<value_array>, value_box<value_object>>;

    value() noexcept = default;
    value(null_value) noexcept {}
    value(bool b) noexcept : content_(b) {}
    value(int i) noexcept : content_(std::int64_t{i}) {}
    value(std::int64_t i) noexcept : content_(i) {}
    value(qstring s) noexcept : content_(std::move(s)) {}
    value(const std::string& s) : content_(qstring(s)) {}
    value(const char* s) : content_(qstring(s)) {}
    value(value_array a) : content_(value_box<value_array>(std::move(a))) {}
    value(value_object o) : content_(value_box<value_object>(std::move(o))) {}

    // 0 null, 1 boolean, 2 integer, 3 string, 4 array, 5 object.
    std::size_t index() const noexcept { return content_.index(); }
    bool is_null() const noexcept { return index() == 0; }
    bool is_bool() const noexcept { return index() == 1; }
    bool is_integer() const noexcept { return index() == 2; }
    bool is_string() const noexcept { return index() == 3; }
    bool is_array() const noexcept { return index() == 4; }
    bool is_object() const noexcept { return index() == 5; }

    // The content; std::bad_variant_access for another alternative.
    bool as_bool() const { return std::get<bool>(content_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(content_); }
    const qstring& as_string() const { return std::get<qstring>(content_); }
    const value_array& as_array() const { return std::get<value_box<value_array>>(content_).get(); }
    value_array& as_array() { return std::get<value_box<value_array>>(content_).get(); }
    const value_object& as_object() const { return std::get<value_box<value_object>>(content_).get(); }
    value_object& as_object() { return std::get<value_box<value_object>>(content_).get(); }

    const variant_type& content() const noexcept { return content_; }

    // Deep comparison; objects compare as sets of members.
    friend bool operator==(const value& a, const value& b);

private:
    variant_type content_;
};

// A readable one-line form for test failures and logs: null, true, 5, "text",
// [a, b], {"key": value} (object members in map order).
std::string to_debug_string(const value& v);

} // namespace corvane::sser
