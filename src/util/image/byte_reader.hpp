#pragma once
// A bounds-checked cursor over a file held in memory, for the image readers:
// every read checks the bytes that remain, and failures are corvane::parse_error
// carrying the cursor's position.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvane::image_detail {

// Throws corvane::parse_error with the position and the description.
[[noreturn]] void fail_at(std::size_t position, const std::string& description);

class byte_reader {
public:
    explicit byte_reader(const std::string& bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size())
    {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return size_; }
    std::size_t remaining() const { return size_ - position_; }
    const unsigned char* here() const { return data_ + position_; }

    [[noreturn]] void fail(const std::string& description) const { fail_at(position_, description); }

    // Fails with `truncated` unless `count` bytes remain.
    void need(std::uint64_t count, const std::string& truncated) const
    {
        if (count > remaining())
            fail(truncated);
    }

    void skip(std::uint64_t count, const std::string& truncated)
    {
        need(count, truncated);
        position_ += static_cast<std::size_t>(count);
    }

    // Moves to an absolute offset; `past_end` when it lies beyond the data.
    void seek(std::uint64_t offset, const std::string& past_end)
    {
        if (offset > size_)
            fail(past_end);
        position_ = static_cast<std::size_t>(offset);
    }

    std::uint8_t u8(const std::string& truncated)
    {
        need(1, truncated);
        return data_[position_++];
    }

    std::uint16_t u16le(const std::string& truncated)
    {
        need(2, truncated);
        const unsigned char* p = data_ + position_;
        position_ += 2;
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }

    std::uint32_t u32le(const std::string& truncated)
    {
        need(4, truncated);
        const unsigned char* p = data_ + position_;
        position_ += 4;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }

    // True when the next bytes equal `text` (false too when fewer remain); consumes nothing.
    bool starts_with(const char* text, std::size_t length) const
    {
        return remaining() >= length && std::memcmp(here(), text, length) == 0;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace corvane::image_detail
