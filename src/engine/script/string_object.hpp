#pragma once
// The script's string: UTF-8 bytes, no methods, no indexing; "+" concatenates.

#include "engine/script/value.hpp"

#include <string>

namespace corvane::quorvin {

class deserializer;

class string_object : public object {
public:
    string_object() = default;
    explicit string_object(std::string text) : text_(std::move(text)) {}

    const std::string& text() const noexcept { return text_; }

    // The class id, then the text.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // The text itself, without quotes.
    std::string to_string() const override;
    // A new string of both texts; any right operand but a string raises
    // "Addition between string and other not defined".
    value add(const value& right) override;
    // True when the other value's text form is the same bytes.
    bool equals(const value& other) const override;

private:
    std::string text_;
};

} // namespace corvane::quorvin
