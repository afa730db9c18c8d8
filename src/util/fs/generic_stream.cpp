/*
 * Adapts an SDL_RWops to a Boost.Iostreams device and wraps it in a buffered std::streambuf, which
 * drives the device's read, write, seek and flush. With a null handle, reads report end of input,
 * writes take nothing and seeks fail.
 */
#include "util/fs/generic_stream.hpp"

#include <boost/iostreams/stream_buffer.hpp>

namespace corvane::fs {

namespace {
// A shared_ptr given a deleter calls it even for a null pointer, hence the check.
void close_handle(SDL_RWops* handle)
{
    if (handle)
        SDL_RWclose(handle);
}
} // namespace

sdl_rw_device::sdl_rw_device(SDL_RWops* handle, std::FILE* stdio_file)
    : handle_(handle, &close_handle), stdio_file_(handle ? stdio_file : nullptr)
{}

bool sdl_rw_device::flush() { return !stdio_file_ || std::fflush(stdio_file_) == 0; }

std::streamsize sdl_rw_device::read(char* s, std::streamsize n)
{
    if (!handle_ || n <= 0)
        return -1;
    const std::size_t got = SDL_RWread(handle_.get(), s, 1, static_cast<std::size_t>(n));
    // SDL's 0 becomes -1, which is how a Boost.Iostreams device signals the end of input.
    return got == 0 ? -1 : static_cast<std::streamsize>(got);
}

std::streamsize sdl_rw_device::write(const char* s, std::streamsize n)
{
    if (!handle_ || n <= 0)
        return 0;
    return static_cast<std::streamsize>(SDL_RWwrite(handle_.get(), s, 1, static_cast<std::size_t>(n)));
}

std::streampos sdl_rw_device::seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
{
    if (!handle_)
        return std::streampos(-1);
    int whence = RW_SEEK_SET;
    if (way == std::ios_base::cur)
        whence = RW_SEEK_CUR;
    else if (way == std::ios_base::end)
        whence = RW_SEEK_END;
    const Sint64 pos = SDL_RWseek(handle_.get(), offset, whence);
    return std::streampos(static_cast<std::streamoff>(pos));
}

std::unique_ptr<std::streambuf> make_sdl_streambuf(SDL_RWops* handle, std::FILE* stdio_file)
{
    return std::make_unique<boost::iostreams::stream_buffer<sdl_rw_device>>(sdl_rw_device(handle, stdio_file));
}

} // namespace corvane::fs
