#pragma once
// Streams that own their stream buffer, and the seekable Boost.Iostreams device
// over an SDL file handle that carries the files of directory archives.

#include <SDL_rwops.h>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <cstdio>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <utility>

namespace corvane::fs {

// An input or output stream (S = std::istream or std::ostream) owning its buffer.
template <typename S> class generic_stream : public S {
public:
    generic_stream() : S(nullptr) {}
    // A null buffer gives a bad stream.
    explicit generic_stream(std::unique_ptr<std::streambuf> buffer) : S(nullptr) { set_buffer(std::move(buffer)); }
    generic_stream(const generic_stream&) = delete;
    generic_stream& operator=(const generic_stream&) = delete;
    ~generic_stream() override { set_buffer(nullptr); }

    // Detaches and deletes the old buffer, then installs the new one. A null
    // buffer leaves the stream bad.
    void set_buffer(std::unique_ptr<std::streambuf> buffer)
    {
        this->rdbuf(buffer.get());
        buffer_.swap(buffer);
    }

    std::streambuf* buffer() const { return buffer_.get(); }

private:
    std::unique_ptr<std::streambuf> buffer_;
};

// Seekable, flushable character device over an SDL_RWops; copies share the
// handle, which the last copy closes.
class sdl_rw_device {
public:
    using char_type = char;
    struct category : boost::iostreams::seekable_device_tag, boost::iostreams::flushable_tag {};

    // Takes ownership of the handle (null is allowed and reads/writes nothing).
    // `stdio_file` is the C stream under a handle made by SDL_RWFromFP: flushing
    // the device hands its bytes to the operating system (SDL has no flush).
    explicit sdl_rw_device(SDL_RWops* handle, std::FILE* stdio_file = nullptr);

    // Count read, or -1 at the end of input (or on an SDL error).
    std::streamsize read(char* s, std::streamsize n);
    // Count written; a short count leaves the rest pending in the stream buffer.
    std::streamsize write(const char* s, std::streamsize n);
    // New position, or -1 on failure.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);
    // True when everything written so far has reached the operating system.
    bool flush();

private:
    std::shared_ptr<SDL_RWops> handle_;
    std::FILE* stdio_file_ = nullptr;
};

// A new buffered stream buffer over the handle (4096 bytes, 4 for putting back);
// deleting it flushes pending output and closes the handle. Syncing the buffer
// (std::ostream::flush) also flushes `stdio_file` when given.
std::unique_ptr<std::streambuf> make_sdl_streambuf(SDL_RWops* handle, std::FILE* stdio_file = nullptr);

} // namespace corvane::fs
