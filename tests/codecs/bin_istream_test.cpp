/*
 * Checks the binary stream readers and writers byte by byte. Values go through in-memory string
 * streams, so expected bytes are spelled out in full and a round trip cannot hide an error made
 * the same way both ways. Later tests cut the input short, give counts too large for the data or
 * for the count field, and look at the state left behind: the stream's fail bit, the target's
 * value, and the position carried by a parse error.
 */
#include "util/bin_istream.hpp"

#include "core/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

namespace corvane {
namespace {

// Unsigned bytes let the expected lists hold values above 0x7F such as 0xFE, which would be a
// narrowing error in braces where char is signed.
std::vector<unsigned char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

template <typename T> std::vector<unsigned char> written(const T& value)
{
    std::ostringstream os;
    write_binary(os, value);
    return bytes_of(os.str());
}

template <typename T> T read_back(const std::vector<unsigned char>& bytes)
{
    std::istringstream is(std::string(bytes.begin(), bytes.end()));
    // Value-initialised because the check below does not stop the test: after a failed read the
    // value is still returned and compared.
    T value{};
    read_binary(is, value);
    EXPECT_TRUE(is) << "stream failed";
    return value;
}

using B = std::vector<unsigned char>;

TEST(BinaryStream, EveryTypeIsLittleEndianBothWays)
{
    EXPECT_EQ(written(char('a')), (B{0x61}));
    EXPECT_EQ(written(static_cast<signed char>(-2)), (B{0xFE}));
    EXPECT_EQ(written(static_cast<unsigned char>(0xC3)), (B{0xC3}));
    EXPECT_EQ(written(static_cast<std::int16_t>(-2)), (B{0xFE, 0xFF}));
    EXPECT_EQ(written(static_cast<std::uint16_t>(0xBEEF)), (B{0xEF, 0xBE}));
    EXPECT_EQ(written(static_cast<std::int32_t>(-2)), (B{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(written(static_cast<std::uint32_t>(0x12345678)), (B{0x78, 0x56, 0x34, 0x12}));
    // A char32_t is written as its four-byte code point, not as UTF-8: 0x1F600 gives 00 F6 01 00.
    EXPECT_EQ(written(static_cast<char32_t>(0x1F600)), (B{0x00, 0xF6, 0x01, 0x00}));
    EXPECT_EQ(written(std::string("abc")), (B{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(written(std::string()), (B{0, 0, 0, 0}));

    EXPECT_EQ(read_back<char>(B{0x61}), 'a');
    EXPECT_EQ(read_back<signed char>(B{0xFE}), -2);
    EXPECT_EQ(read_back<unsigned char>(B{0xC3}), 0xC3);
    EXPECT_EQ(read_back<std::int16_t>(B{0xFE, 0xFF}), -2);
    EXPECT_EQ(read_back<std::uint16_t>(B{0xEF, 0xBE}), 0xBEEF);
    // The last byte is the most significant, so 0x80 there sets the sign bit: 0x80000000 is
    // -2147483648.
    EXPECT_EQ(read_back<std::int32_t>(B{0x00, 0x00, 0x00, 0x80}), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read_back<std::uint32_t>(B{0x78, 0x56, 0x34, 0x12}), 0x12345678u);
    EXPECT_EQ(read_back<char32_t>(B{0x00, 0xF6, 0x01, 0x00}), U'\U0001F600');
    // A byte other than 0 or 1 must still give true.
    EXPECT_TRUE(read_back<bool>(B{0x02}));
    EXPECT_FALSE(read_back<bool>(B{0x00}));
    EXPECT_EQ(read_back<std::string>(B{3, 0, 0, 0, 'a', 'b', 'c'}), "abc");
    EXPECT_EQ(read_back<std::string>(B{0, 0, 0, 0}), "");
}

TEST(BinaryStream, StringRoundTripReplacesOldContentsAndKeepsEveryByte)
{
    std::string body(200000, '\0');
    // Since 7 is odd, the low byte of i * 7 takes all 256 values in every 256 steps, zero and line
    // ends included.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    std::stringstream ss;
    write_binary(ss, body);
    write_binary(ss, std::string("tail"));
    std::string value = "previous contents";
    read_binary(ss, value);
    EXPECT_EQ(value, body);
    // The target now holds 200,000 characters, so the four of the tail must replace them, not
    // overwrite the front.
    read_binary(ss, value);
    EXPECT_EQ(value, "tail");
    EXPECT_TRUE(ss);
}

TEST(BinaryStream, ShortReadsLeaveTheStreamFailed)
{
    {
        std::istringstream is(std::string("\x01\x02", 2));
        std::uint32_t v = 0;
        read_binary(is, v);
        EXPECT_TRUE(is.fail());
    }
    {
        std::istringstream is(std::string("\x01", 1));
        std::int16_t v = 0;
        read_binary(is, v);
        EXPECT_TRUE(is.fail());
    }
    {
        std::istringstream is;
        char c = 'x';
        read_binary(is, c);
        EXPECT_TRUE(is.fail());
        // The failed read clears the character; it does not keep 'x'.
        EXPECT_EQ(c, '\0');
    }
    {
        // The length is given because the literal holds a zero byte. Only two of the count's four
        // bytes are there, and the old text must still go.
        std::istringstream is(std::string("\x02\x00", 2));
        std::string s = "old";
        read_binary(is, s);
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(s, "");
    }
}

TEST(BinaryStream, HostileStringCountReadsOnlyWhatIsThere)
{
    // A count of 4 GiB - 1 in front of five bytes: the reader must neither
    // allocate by the count nor loop past the end.
    std::istringstream is(std::string("\xFF\xFF\xFF\xFF"
                                      "hello",
                                      9));
    std::string s;
    read_binary(is, s);
    EXPECT_TRUE(is.fail());
    EXPECT_EQ(s, "hello");
    // The 1 MiB bound leaves room for growth in steps but not for a buffer sized by the count.
    EXPECT_LT(s.capacity(), 1u << 20);
}

TEST(BinaryStream, WriterRefusesAStringLongerThanItsCount)
{
    // 1 << 32 is one more than a 32-bit count can hold; cut to 32 bits it would be 0.
    std::ostringstream os;
    const char byte = 'x';
    // The size check comes before any byte is touched, so a fake size is safe here.
    EXPECT_THROW(bin_detail::write_string(os, &byte, std::size_t{1} << 32), error);
    // Not even the count may be written before the throw, so the same stream takes the next string
    // from its start.
    EXPECT_TRUE(os.str().empty());
    bin_detail::write_string(os, &byte, 1);
    EXPECT_EQ(os.str(), std::string("\x01\x00\x00\x00x", 5));
}

TEST(BinaryStream, FailRecordsThePositionAndDescription)
{
    std::istringstream is(std::string("abcdef"));
    bin_istream in(is);
    char c;
    for (int i = 0; i < 3; ++i)
        read_binary(in.stream(), c);
    try {
        in.fail("Bad magic");
        FAIL() << "fail returned";
    } catch (const parse_error& e) {
        EXPECT_EQ(*boost::get_error_info<stream_pos_info>(e), 3);
        EXPECT_EQ(*boost::get_error_info<error_description_info>(e), "Bad magic");
    }
    // Three of the six bytes are left, so this four-byte read fails, and the position reported is
    // then -1, as tellg gives on a failed stream.
    std::uint32_t v;
    read_binary(in.stream(), v);
    try {
        in.fail("Truncated");
    } catch (const parse_error& e) {
        EXPECT_EQ(*boost::get_error_info<stream_pos_info>(e), -1);
    }
}

} // namespace
} // namespace corvane
