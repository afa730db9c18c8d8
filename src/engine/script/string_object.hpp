#pragma once
// The script's string: UTF-8 bytes, no methods, no indexing; "+" concatenates.
// Each string keeps its bytes in the scripts' memory account (object.hpp).

#include "engine/script/value.hpp"

#include <string>

namespace corvane::quorvin {

class deserializer;

class string_object : public object {
public:
    string_object();
    // Raises "Memory limit exceeded" when the text does not fit in the limit in force.
    explicit string_object(std::string text);
    ~string_object() override;

    const std::string& text() const noexcept { return text_; }

    // The class id, then the text.
    void serialize(serializer& out) const override;
    void read_fields(deserializer& in);
    // The text's bytes.
    std::int64_t kept_bytes() const override;
    // The text itself, without quotes; the copy costs the running script a
    // step per 64 bytes.
    std::string to_string() const override;
    // A new string of both texts; any right operand but a string raises
    // "Addition between string and other not defined", a result longer than
    // script_string_bytes under the memory limit "String too long".
    value add(const value& right) override;
    // True when the other value's text form is the same bytes.
    bool equals(const value& other) const override;

private:
    std::string text_;
};

} // namespace corvane::quorvin
