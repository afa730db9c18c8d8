#pragma once
// A cursor over the bytes of a binary game file that reads little-endian
// integers and reports every shortfall as the file's own error.

#include "engine/script/game_bounds.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::quorvin {

class binary_reader {
public:
    // what names the file in errors: "Invalid tileset 'cave'".
    binary_reader(std::string what, std::string_view bytes)
        : what_(std::move(what)), bytes_(bytes), file_bytes_(bytes.size())
    {}
    // Over the first bytes of a file of `file_bytes` bytes (no fewer than
    // given): fields are read from them, counts checked against what the
    // whole file holds (require), so that a header is refused from its first
    // bytes as from the whole.
    binary_reader(std::string what, std::string_view head, std::uint64_t file_bytes)
        : what_(std::move(what)), bytes_(head), file_bytes_(std::max<std::uint64_t>(file_bytes, head.size()))
    {}

    // The bytes of the file after the cursor.
    std::uint64_t left() const { return file_bytes_ - pos_; }
    std::uint64_t position() const { return pos_; }

    // Little-endian fields; inline, since a tile map or a tileset reads one
    // or more for each of its cells and pixels.
    std::uint8_t u8(const char* field)
    {
        need(1, field);
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::uint16_t u16(const char* field)
    {
        need(2, field);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
        pos_ += 2;
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    std::uint32_t u32(const char* field)
    {
        need(4, field);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
        pos_ += 4;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
    std::int32_t i32(const char* field) { return static_cast<std::int32_t>(u32(field)); }
    // A run of n bytes (n already checked by the caller or here).
    std::string_view bytes(std::uint64_t n, const char* field);

    // Throws unless count items of item_size bytes each fit in the bytes left:
    // "Invalid tileset 'cave': 70000 images of 4096 bytes exceed the 100 bytes
    // left"; for single bytes "tileset name of 1000 bytes exceeds the 3 bytes left".
    void require(std::uint64_t count, std::uint64_t item_size, const char* items);
    // Throws unless n holds to the bound: "Invalid tileset 'cave': more images
    // than frames can name (70000 images, at most 8191)" (data_file.hpp).
    void bound(std::uint64_t n, const count_bound& b, const char* unit) const;
    // Throws corvane::data_error "<what>: <text>".
    [[noreturn]] void fail(const std::string& text) const;

private:
    // The bytes given after the cursor.
    std::uint64_t given() const { return bytes_.size() - pos_; }
    void need(std::uint64_t n, const char* field)
    {
        if (n > given()) [[unlikely]]
            ends_inside(n, field);
    }
    [[noreturn]] void ends_inside(std::uint64_t n, const char* field) const;

    std::string what_;
    std::string_view bytes_;
    std::uint64_t file_bytes_;
    std::uint64_t pos_ = 0;
};

} // namespace corvane::quorvin
