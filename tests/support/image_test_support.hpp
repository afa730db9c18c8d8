#pragma once
// Helpers shared by the image codec tests: error descriptions, fixture files and
// small pixel arrays written out in full.

#include "core/error.hpp"
#include "files.hpp"
#include "util/image/multi_array.hpp"

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {

// Failure messages show pixel arrays as their bounds and hex pixels.
inline void PrintTo(const multi_array<unsigned int, 2>& p, std::ostream* os)
{
    *os << "[" << p.base_x() << ", " << p.end_x() << ") x [" << p.base_y() << ", " << p.end_y() << ")" << std::hex;
    for (int y = p.base_y(); y < p.end_y(); ++y) {
        *os << "\n ";
        for (int x = p.base_x(); x < p.end_x(); ++x)
            *os << " " << p(x, y);
    }
    *os << std::dec;
}

} // namespace corvane

namespace corvane::test {

using pixels = multi_array<unsigned int, 2>;

inline std::string description(const corvane::exception& e)
{
    const std::string* text = boost::get_error_info<error_description_info>(e);
    return text ? *text : std::string();
}

// The description of the parse_error the call throws; "" (and a test failure) when
// it throws nothing or something else.
inline std::string parse_failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const parse_error& e) {
        return description(e);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a parse_error: " << e.what();
        return {};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

// The stream position a parse_error carries.
inline int failure_position(const std::function<void()>& call)
{
    try {
        call();
    } catch (const parse_error& e) {
        const int* pos = boost::get_error_info<stream_pos_info>(e);
        return pos ? *pos : -2;
    }
    return -3;
}

// A width × height array based at (0, 0), filled row by row from `values`.
inline pixels make_pixels(int width, int height, std::initializer_list<unsigned int> values)
{
    pixels p(width, height);
    std::size_t i = 0;
    for (unsigned int v : values)
        p.data()[i++] = v;
    return p;
}

inline std::string fixture_path(const std::string& name)
{
    return std::string(CORVANE_SOURCE_DIR) + "/tests/data/images/" + name;
}

inline std::string read_fixture(const std::string& name)
{
    std::ifstream in(fixture_path(name), std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return read_all(in);
}

// NAME.expected: "width height", then the rows' pixels in hex.
inline pixels read_expected(const std::string& name)
{
    std::istringstream in(read_fixture(name + ".expected"));
    int width = 0, height = 0;
    in >> width >> height;
    pixels p(width, height);
    for (auto& v : p.elements())
        in >> std::hex >> v;
    EXPECT_FALSE(in.fail()) << name << ".expected is short";
    return p;
}

// Little-endian field writers for spelling files out.
inline void put_u16(std::string& s, std::uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

inline void put_u32(std::string& s, std::uint32_t v)
{
    put_u16(s, v & 0xFFFF);
    put_u16(s, v >> 16);
}

inline std::string byte_string(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

} // namespace corvane::test
