#pragma once
// Byte builders for the game's binary formats, spelled out field by field so
// that the tests do not build their fixtures with the writers under test.

#include "core/error.hpp"

#include <boost/exception/get_error_info.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace corvane::test {

class bytes {
public:
    bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    bytes& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s_.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    bytes& u16(std::uint16_t v)
    {
        s_.push_back(static_cast<char>(v));
        s_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    bytes& u8(std::uint8_t v)
    {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    bytes& text(const std::string& t)
    {
        s_ += t;
        return *this;
    }
    const std::string& str() const { return s_; }
    operator std::string() const { return s_; }

private:
    std::string s_;
};

// The description a corvane error carries.
inline std::string description_of(const corvane::error& e)
{
    const std::string* text = boost::get_error_info<error_description_info>(e);
    return text ? *text : std::string();
}

} // namespace corvane::test
