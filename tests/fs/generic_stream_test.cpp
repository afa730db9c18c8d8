/*
 * Checks that generic_stream owns the buffer it is given, and that SDL file handles work as
 * seekable stream buffers. Files are written in the test's own folder through relative names.
 */
#include "fs_test_support.hpp"

#include "util/fs/generic_stream.hpp"

#include <gtest/gtest.h>

namespace corvane::fs {
namespace {

using testing::read_file;
using testing::write_file;

class GenericStream : public testing::fs_test {};

// Counts deletions of the buffers it makes.
struct counted_buffer : std::stringbuf {
    explicit counted_buffer(int& deleted) : std::stringbuf("abc"), deleted_(deleted) {}
    ~counted_buffer() override { ++deleted_; }
    int& deleted_;
};

TEST_F(GenericStream, OwnsItsBuffer)
{
    int deleted = 0;
    {
        generic_stream<std::istream> in(std::make_unique<counted_buffer>(deleted));
        std::string s;
        in >> s;
        EXPECT_EQ(s, "abc");
        // The old buffer is deleted at the exchange, not when the stream ends, and the new one
        // leaves the stream in a good state.
        in.set_buffer(std::make_unique<counted_buffer>(deleted));
        EXPECT_EQ(deleted, 1);
        EXPECT_TRUE(in.good());
        in.set_buffer(nullptr);
        EXPECT_EQ(deleted, 2);
        EXPECT_TRUE(in.bad());
    }
    EXPECT_EQ(deleted, 2); // the null buffer deletes nothing
    generic_stream<std::ostream> out;
    EXPECT_TRUE(out.bad());
    // With no buffer the stream is already bad, so this must do nothing rather than crash.
    out << "nowhere";
}

TEST_F(GenericStream, SdlFilesSeekAndReadAgain)
{
    write_file("f.bin", "0123456789");
    generic_stream<std::istream> in(make_sdl_streambuf(SDL_RWFromFile("f.bin", "rb")));
    std::string first(10, '\0');
    // Reading exactly 10 bytes does not run past the end, so no eof state is set before the seeks.
    in.read(first.data(), 10);
    EXPECT_EQ(first, "0123456789");
    in.seekg(0, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(10));
    in.seekg(0, std::ios::beg);
    std::string again(10, '\0');
    in.read(again.data(), 10);
    EXPECT_EQ(again, first);
    // Three back from the end of 10 bytes is offset 7, which leaves "789".
    in.seekg(-3, std::ios::end);
    std::string tail;
    in >> tail;
    EXPECT_EQ(tail, "789");
    EXPECT_TRUE(in.eof());
}

TEST_F(GenericStream, SdlWritesReachTheFileWhenTheStreamIsDestroyed)
{
    // The stream is never flushed by hand, so its destructor has to write out what is still
    // buffered.
    std::string big(10000, 'q');
    {
        generic_stream<std::ostream> out(make_sdl_streambuf(SDL_RWFromFile("out.bin", "wb")));
        out << "head:" << big;
        EXPECT_TRUE(out.good());
    }
    EXPECT_EQ(read_file("out.bin"), "head:" + big);
}

TEST_F(GenericStream, ANullHandleReadsAndWritesNothing)
{
    generic_stream<std::istream> in(make_sdl_streambuf(nullptr));
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    sdl_rw_device device(nullptr);
    char c = 0;
    // Boost.Iostreams takes -1 from a read as the end of the data.
    EXPECT_EQ(device.read(&c, 1), -1);
    EXPECT_EQ(device.write(&c, 1), 0);
    EXPECT_EQ(device.seek(0, std::ios::beg), std::streampos(-1));
}

} // namespace
} // namespace corvane::fs
