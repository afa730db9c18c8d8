#pragma once
// Byte builders for the game's binary formats, spelled out field by field so
// that the tests do not build their fixtures with the writers under test.

#include "core/error.hpp"
#include "engine/game/tile_map_file.hpp"

#include <boost/exception/get_error_info.hpp>

#include <array>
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

// A version-1 tileset file of n tiles of w × h pixels; tile k (image k + 1) is
// all colour(k), or, with `column`, only its pixel column k (the rest
// see-through).
inline std::uint32_t colour(int k) { return 0x00100000u * std::uint32_t(k + 1) + 0x20; }
inline std::string tileset_bytes(int n, int w, int h, bool column)
{
    bytes b;
    b.i32(1).i32(w).i32(h).i32(n);
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.u32(!column || x == k ? colour(k) : 0xFF000000u);
    b.i32(n);
    for (int k = 0; k < n; ++k)
        b.u16(std::uint16_t(k)).i32(1).u16(std::uint16_t(k + 1)).u8(0);
    return b;
}

// A tile map file of width × height cells over `tileset`; cell (c, r) is cell(c, r).
template <typename F> std::string map_bytes(const std::string& tileset, int width, int height, F cell)
{
    bytes b;
    b.i32(0).i32(std::int32_t(tileset.size())).text(tileset).i32(width).i32(height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const quorvin::tile_map_cell x = cell(c, r);
            for (auto l : x.layers)
                b.u16(l);
            b.u8(x.map_code).u8(x.solidity).u8(x.tile_flags).u8(x.front_split);
        }
    return b;
}

// A cell of those layers and map code; solidity and tile flags are code + 1 and code + 2.
inline quorvin::tile_map_cell cell_of(std::array<std::uint16_t, 4> layers, std::uint8_t code = 0,
                                      std::uint8_t split = 0)
{
    quorvin::tile_map_cell c;
    c.layers = layers;
    c.map_code = code;
    c.solidity = std::uint8_t(code + 1);
    c.tile_flags = std::uint8_t(code + 2);
    c.front_split = split;
    return c;
}

} // namespace corvane::test
