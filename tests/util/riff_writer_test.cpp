// The RIFF chunk writer against byte layouts spelled out by hand.

#include "util/riff_writer.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::riff_writer;

// Each value is narrowed to a char and appended singly, so zero bytes stay in the string, where a
// C string literal would end at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Codes are held with the first character in the lowest byte: 0x45564157 is written as 57 41 56
// 45, the letters "WAVE".
constexpr std::uint32_t wave = 0x45564157;
constexpr std::uint32_t data_id = 0x61746164;

TEST(RiffWriter, AnEmptyRiffChunkIsTwelveBytes)
{
    riff_writer w(wave);
    w.end_chunk();
    // The size field is 4: it counts the type code but not the eight bytes of tag and size before
    // it.
    EXPECT_EQ(w.data(), bytes({0x52, 0x49, 0x46, 0x46, 0x04, 0, 0, 0, 0x57, 0x41, 0x56, 0x45}));
}

TEST(RiffWriter, WaveWithAnOddDataChunk)
{
    riff_writer w(wave);
    w.begin_chunk(data_id).write("\x01\x02\x03", 3);
    // Chunks close from the inside out: this call ends "data", the next one the RIFF chunk.
    w.end_chunk();
    w.end_chunk();
    // The data size stays 3 although a pad byte follows, while the enclosing chunk counts the pad:
    // 4 for the type + 8 header + 3 data + 1 pad = 0x10.
    const std::string expected = bytes({'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W',  'A',  'V',  'E', //
                                        'd', 'a', 't', 'a', 0x03, 0, 0, 0, 0x01, 0x02, 0x03, 0x00});
    EXPECT_EQ(w.data().size(), 24u);
    EXPECT_EQ(w.data(), expected);
}

TEST(RiffWriter, NestedListsAndEmptyChunks)
{
    riff_writer w(corvane::qstring("AVI "));
    w.begin_list(corvane::qstring("hdrl"));
    w.end_chunk(); // empty list: its type only
    w.begin_chunk(corvane::qstring("JUNK"));
    w.end_chunk();            // empty chunk at an even position: size 0, no pad
    w.begin_list(0x69766F6D); // "movi"
    w.begin_chunk(corvane::qstring("00dc")) << "abcde";
    w.end_chunk();
    w.end_chunk();
    w.end_chunk();
    // The sizes add up from the inside: "movi" holds 4 + 8 + 5 + 1 pad = 18, and the whole holds 4
    // + 12 for "hdrl" + 8 for "JUNK" + 26 for "movi" = 50.
    const std::string expected = bytes({'R', 'I', 'F', 'F', 50, 0, 0, 0, 'A', 'V', 'I', ' ', //
                                        'L', 'I', 'S', 'T', 4,  0, 0, 0, 'h', 'd', 'r', 'l', //
                                        'J', 'U', 'N', 'K', 0,  0, 0, 0,                     //
                                        'L', 'I', 'S', 'T', 18, 0, 0, 0, 'm', 'o', 'v', 'i', //
                                        '0', '0', 'd', 'c', 5,  0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0});
    EXPECT_EQ(w.data(), expected);
}

TEST(RiffWriter, OpenChunksShowZeroSizes)
{
    riff_writer w(wave);
    w.begin_chunk(data_id) << "xy";
    // A size is only known at end_chunk, so data() taken earlier shows zeros in both size fields.
    EXPECT_EQ(w.data(), bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', //
                               'd', 'a', 't', 'a', 0, 0, 0, 0, 'x', 'y'}));
}

TEST(RiffWriter, CodesFromTextsAndIntegersAgree)
{
    EXPECT_EQ(corvane::riff_code("fmt "), 0x20746D66u);
    EXPECT_EQ(corvane::riff_code("RIFF"), 0x46464952u);
    EXPECT_EQ(corvane::riff_code("LIST"), 0x5453494Cu);
    // Characters after the fourth are ignored.
    EXPECT_EQ(corvane::riff_code("longer"), corvane::riff_code("long"));
    EXPECT_EQ(corvane::riff_code("ab"), 0x6261u); // zero-filled
    riff_writer a(wave), b(wave);
    a.begin_chunk(corvane::qstring("fmt "));
    b.begin_chunk(0x20746D66);
    EXPECT_EQ(a.data(), b.data());
    // Offset 12 skips the RIFF tag, its size and the type code.
    EXPECT_EQ(a.data().substr(12, 4), "fmt ");
}

TEST(RiffWriter, ClosingWithNothingOpenIsAnError)
{
    riff_writer w(wave);
    w.end_chunk();
    // The copy proves that the refused call adds no pad and changes no size.
    const std::string before = w.data();
    EXPECT_THROW(w.end_chunk(), corvane::error);
    EXPECT_EQ(w.data(), before);
}

} // namespace
