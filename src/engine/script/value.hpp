#pragma once
// A script value: a 32-bit number, or a counted reference to an object (the
// number is then 0). The empty value is the number 0; there is no boolean and no
// null apart from it.

#include "engine/script/object.hpp"
#include "util/qstring.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace corvane::quorvin {

class value {
public:
    value() noexcept = default;
    value(int number) noexcept : number_(number) {}
    // An empty pointer gives the empty value.
    value(object* o) noexcept : object_(o)
    {
        if (o)
            o->retain();
    }
    template <typename T> value(const object_ref<T>& o) noexcept : value(static_cast<object*>(o.get())) {}
    // A new string object holding the text.
    value(const char* text);
    value(const std::string& text);

    value(const value& other) noexcept : value(other.object_ptr()) { number_ = other.number_; }
    value(value&& other) noexcept : object_(std::exchange(other.object_, nullptr)), number_(other.number_) {}
    value& operator=(const value& other) noexcept
    {
        value(other).swap(*this);
        return *this;
    }
    value& operator=(value&& other) noexcept
    {
        value(std::move(other)).swap(*this);
        return *this;
    }
    ~value()
    {
        if (object_)
            object_->release();
    }
    void swap(value& other) noexcept
    {
        std::swap(object_, other.object_);
        std::swap(number_, other.number_);
    }

    bool is_object() const noexcept { return object_ != nullptr; }
    // The object, or null for a number.
    object* object_ptr() const noexcept { return static_cast<object*>(object_); }
    object_ref<object> get_object() const noexcept { return object_ref<object>(object_ptr()); }
    // The reference slot, for the visit_references of an object that holds
    // values (a managed object's visitor may empty it: the value becomes 0).
    managed_object** reference_slot() noexcept { return &object_; }
    // The number as stored (0 for an object).
    std::int32_t number() const noexcept { return number_; }
    // True when it holds an object or a non-zero number.
    bool truth() const noexcept { return object_ != nullptr || number_ != 0; }
    explicit operator bool() const noexcept { return truth(); }

    // The number; an object raises "object not convertible to int".
    std::int32_t to_int() const
    {
        if (object_)
            throw_not_int();
        return number_;
    }
    // The decimal number, or the object's text form.
    std::string to_string() const;
    // On a number raises "Cannot set attribute of number".
    void set_attribute(const qstring& name, const value& v) const;
    // On a number raises "Scripting error"; an error raised inside the method becomes
    // "TEXT.NAME: MESSAGE" (std::runtime_error only; other errors pass unchanged).
    value call_method(const qstring& name, const std::vector<value>& arguments) const;

    // Equality decided by the left operand: the same object and number, or else the
    // left object's equals with the right value (a number on the left equals nothing else).
    friend bool operator==(const value& left, const value& right);

private:
    [[noreturn]] static void throw_not_int();

    // Always a script object (or null); held as its managed base for the slot above.
    managed_object* object_ = nullptr;
    std::int32_t number_ = 0;
};

// Writes the text form.
std::ostream& operator<<(std::ostream& out, const value& v);

} // namespace corvane::quorvin
