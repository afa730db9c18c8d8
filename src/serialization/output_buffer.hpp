#pragma once
// The growing output of an encoder, in chunks: appends of a few bytes are
// plain stores into spare room, and nothing written is ever moved until the
// whole output is taken as one string.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::serialization_detail {

class output_buffer {
public:
    output_buffer() = default;
    output_buffer(const output_buffer&) = delete;
    output_buffer& operator=(const output_buffer&) = delete;

    // Room for n more bytes; write them at the pointer, then commit them.
    char* reserve(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - cursor_) < n)
            new_chunk(n);
        return cursor_;
    }
    void commit(std::size_t n) noexcept { cursor_ += n; }

    void put(char c) { *reserve(1) = c, ++cursor_; }
    void put(std::string_view s)
    {
        std::memcpy(reserve(s.size()), s.data(), s.size());
        cursor_ += s.size();
    }
    // n spaces, eight at a time.
    void spaces(std::size_t n)
    {
        char* p = reserve(n + 8);
        for (std::size_t i = 0; i < n; i += 8)
            std::memcpy(p + i, "        ", 8);
        cursor_ += n;
    }

    std::size_t size() const noexcept { return done_ + static_cast<std::size_t>(cursor_ - start_); }
    // Everything written, as one string.
    std::string str() const;

private:
    struct chunk {
        std::unique_ptr<char[]> data;
        std::size_t used;
    };

    void new_chunk(std::size_t n);

    std::vector<chunk> chunks_; // the full ones
    std::size_t done_ = 0;      // bytes in them
    std::unique_ptr<char[]> current_;
    char* start_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
};

} // namespace corvane::serialization_detail
