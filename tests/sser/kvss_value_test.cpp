// The kvss value encoding, checked against bytes spelled out from its layout.

#include "cpu_time.hpp"
#include "serialization/kvss_value.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace corvane::sser {
namespace {

using test::bytes;
using test::hex;
using test::parse_failure;
using test::signature_hex;

// The bytes after the signature.
std::string body(const kvss_encoder& e)
{
    // The signature takes 12 bytes, which is why stream positions in the tests below are 12 plus
    // an offset into the body.
    const std::string all = e.result();
    EXPECT_EQ(hex(all.substr(0, 12)), signature_hex);
    return hex(all.substr(12));
}

kvss_decoder decoder_over(const std::string& body_hex) { return kvss_decoder(bytes(signature_hex + body_hex)); }

TEST(KvssValue, IntegersHaveTheirGoldenBytesAndReadBack)
{
    struct integer_case {
        std::int64_t value;
        const char* expected;
    };
    // Values 0 to 127 are their own byte. Larger ones get 80 plus the number of big-endian payload
    // bytes, so 256 is 82 01 00. A negative v stores -1 - v under 90 plus the count: -1 leaves 0
    // and needs no payload, and -129 leaves 128, which is 91 80.
    const integer_case cases[] = {
        {0, "00"},
        {127, "7F"},
        {128, "81 80"},
        {256, "82 01 00"},
        {4294967296, "85 01 00 00 00 00"},
        {-1, "90"},
        {-2, "91 01"},
        {-128, "91 7F"},
        {-129, "91 80"},
        {std::numeric_limits<std::int64_t>::min(), "98 7F FF FF FF FF FF FF FF"},
        {std::numeric_limits<std::int64_t>::max(), "88 7F FF FF FF FF FF FF FF"},
    };
    for (const integer_case& c : cases) {
        kvss_encoder e;
        e.write_int64(c.value);
        EXPECT_EQ(body(e), c.expected) << c.value;
        kvss_decoder d = decoder_over(c.expected);
        // peek must leave the integer in place, since read_int64 takes it next.
        EXPECT_EQ(d.peek(), element_integer);
        EXPECT_EQ(d.read_int64(), c.value);
        EXPECT_EQ(d.peek(), element_end);
    }
    kvss_encoder e;
    // This uses the same eight-byte form as a large int64. The bytes do not tell signed from
    // unsigned; the reading call sets the range.
    e.write_uint64(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(body(e), "88 FF FF FF FF FF FF FF FF");
    EXPECT_EQ(decoder_over("88 FF FF FF FF FF FF FF FF").read_uint64(), std::numeric_limits<std::uint64_t>::max());
    // The counted form, which the writer never makes, reads too.
    EXPECT_EQ(decoder_over("8F 02 01 00").read_int64(), 256);
    // The count is 1 and the payload 0, so the value is -1 - 0, which the writer would put in the
    // single byte 90.
    EXPECT_EQ(decoder_over("9F 01 00").read_int64(), -1);
}

TEST(KvssValue, StringsAreWrittenOnceThenByTableIndex)
{
    // A short length sits in the low half of the first byte, as in A3. A length of 15 would
    // collide with AF, the mark for a length that follows as an integer: 0F for 15, 81 C8 for 200.
    kvss_encoder e;
    e.write_string(qstring(""));
    e.write_string(qstring("abc"));
    e.write_string(qstring(std::string(15, 'x')));
    e.write_string(qstring(std::string(200, 'y')));
    e.write_string(qstring("abc"));
    e.write_string(qstring(std::string(15, 'x')));
    const std::string x15 = hex(std::string(15, 'x'));
    const std::string y200 = hex(std::string(200, 'y'));
    // Indices count from 0 in order of first appearance. The empty string takes 0, so abc is 1 and
    // the fifteen x are 2.
    EXPECT_EQ(body(e), "A0 A3 61 62 63 AF 0F " + x15 + " AF 81 C8 " + y200 + " E0 01 E0 02");

    // The decoder rebuilds the table as it reads, so the last two references depend on the earlier
    // strings having been taken in order.
    kvss_decoder d(e.result());
    for (const std::string& expected : {std::string(), std::string("abc"), std::string(15, 'x'), std::string(200, 'y'),
                                        std::string("abc"), std::string(15, 'x')}) {
        EXPECT_EQ(d.peek(), element_string);
        EXPECT_EQ(d.read_string(), expected);
    }
}

TEST(KvssValue, ContainersAndKeysShareTheStringTable)
{
    value_object member;
    member[qstring("a")] = 1;
    writer w(kvss_format);
    // The key a gets index 0 and is spelled out once; the second object refers to it with E0 00.
    // FF closes objects and arrays alike.
    w << value(member) << value(member) << value(value_array{}) << null_value{} << true << false;
    EXPECT_EQ(hex(w.result().substr(12)), "F4 A1 61 01 FF F4 E0 00 01 FF F3 FF F0 F2 F1");
}

TEST(KvssValue, EitherEndMarkerClosesEitherContainer)
{
    // An array holding an object. FF carries no kind, so end_array closes the object here and
    // end_object the array.
    kvss_decoder d = decoder_over("F3 F4 FF FF");
    d.begin_array();
    d.begin_object();
    EXPECT_EQ(d.peek(), element_end);
    d.end_array();
    d.end_object();
    EXPECT_EQ(d.peek(), element_end);
}

TEST(KvssValue, DamagedDataFailsWithItsMessage)
{
    struct damage_case {
        const char* label;
        std::string data; // after the signature unless it starts with it
        std::function<void(kvss_decoder&)> read;
        const char* message;
    };
    const auto int64 = [](kvss_decoder& d) { d.read_int64(); };
    const auto uint64 = [](kvss_decoder& d) { d.read_uint64(); };
    const auto string = [](kvss_decoder& d) { d.read_string(); };
    const auto peek = [](kvss_decoder& d) { d.peek(); };
    const auto skip = [](kvss_decoder& d) { d.skip(); };
    // Some rows miss a limit narrowly: 98 80 00 and so on stands for -1 - 2^63, one below the
    // int64 minimum. 8F 09 is refused for its count, before the lack of payload bytes is noticed.
    const damage_case cases[] = {
        {"positive beyond int64", "88 FF FF FF FF FF FF FF FF", int64, "Positive integer out of range."},
        {"negative beyond int64", "98 80 00 00 00 00 00 00 00", int64, "Negative integer out of range."},
        {"nine payload bytes", "89 01 02 03 04 05 06 07 08 09", int64, "Integer out of range."},
        {"counted nine bytes", "8F 09 01", uint64, "Integer out of range."},
        {"negative unsigned", "90", uint64, "Negative integer in unsigned context."},
        {"integer from a string tag", "C5", int64, "Not an integer."},
        {"integer cut short", "83 01", int64, "Attempt to read past end of stream."},
        {"string reference beyond the table", "A1 61 A1 62 A1 63 E0 05",
         [](kvss_decoder& d) {
             // Three strings fill indices 0 to 2, so index 5 in the fourth read has no entry.
             d.read_string();
             d.read_string();
             d.read_string();
             d.read_string();
         },
         "Invalid string reference."},
        {"string from an integer", "05", string, "Not a string."},
        {"string longer than the data", "A5 61 62", string, "Attempt to read past end of stream."},
        {"huge string length", "AF 88 7F FF FF FF FF FF FF FF 61", string, "Attempt to read past end of stream."},
        {"boolean", "00", [](kvss_decoder& d) { d.read_bool(); }, "Not a boolean."},
        {"object", "F3", [](kvss_decoder& d) { d.begin_object(); }, "Not an object."},
        {"array", "F4", [](kvss_decoder& d) { d.begin_array(); }, "Not an array."},
        {"end marker", "00", [](kvss_decoder& d) { d.end_array(); }, "Not an end marker."},
        {"undefined first byte B0", "B0", peek, "Invalid kvss element"},
        {"undefined first byte E1", "E1", peek, "Invalid kvss element"},
        {"undefined first byte F5", "F5", peek, "Invalid kvss element"},
        {"skip of F5", "F5", skip, "Invalid byte in stream."},
        {"skip of an unclosed array", "F3 01", skip, "Attempt to read past end of stream."},
        {"read at the end", "", int64, "Attempt to read past end of stream."},
    };
    for (const damage_case& c : cases) {
        kvss_decoder d = decoder_over(c.data);
        EXPECT_EQ(parse_failure([&] { c.read(d); }).description, c.message) << c.label;
    }
}

TEST(KvssValue, TheSignatureIsCheckedByteByByte)
{
    const std::string signature = bytes(signature_hex);
    EXPECT_EQ(parse_failure([&] { kvss_decoder(signature.substr(0, 5)); }).description,
              "Attempt to read past end of stream.");
    std::string damaged = signature;
    damaged[4] = 0x01;
    // The braces matter: with parentheses this statement would declare a new variable named
    // damaged instead of decoding the string.
    const auto failure = parse_failure([&] { kvss_decoder{damaged}; });
    EXPECT_EQ(failure.description, "Failed to find kvss signature");
    // The position includes the byte that failed: index 4 is the fifth byte taken.
    EXPECT_EQ(failure.stream_pos, 5);
    EXPECT_EQ(kvss_decoder(signature).peek(), element_end);
}

TEST(KvssValue, ErrorsCarryThePositionAndTheItemsConsumed)
{
    // An array of 1 and "a", then 05 where a string is read.
    kvss_decoder d = decoder_over("F3 01 A1 61 FF 05");
    d.begin_array();
    d.read_int64();
    d.skip();
    d.end_array();
    auto failure = parse_failure([&] { d.read_string(); });
    EXPECT_EQ(failure.description, "Not a string.");
    EXPECT_EQ(failure.stream_pos, 12 + 6); // just past the byte taken
    // The array's opening, the 1, the "a" and the end marker make four; the item that failed is
    // not counted.
    EXPECT_EQ(failure.line, 4);

    // A skipped container counts its opening, its contents and its end.
    kvss_decoder e = decoder_over("F3 01 02 FF F1");
    e.skip();
    failure = parse_failure([&] { e.read_string(); });
    EXPECT_EQ(failure.line, 4);
    EXPECT_EQ(failure.stream_pos, 12 + 5);
}

TEST(KvssValue, AStringPassedOverKeepsItsPlaceInTheTable)
{
    writer w(kvss_format);
    w.begin_document(qstring("doc"), 1);
    w << "skipped"
      << "x";
    w.end_document();
    w << "skipped";
    // doc is index 0, skipped is 1 and x is 2, so the last write shrinks to E0 01.
    EXPECT_EQ(hex(w.result().substr(12)), "F3 A3 64 6F 63 01 A7 73 6B 69 70 70 65 64 A1 78 FF E0 01");

    reader r(w.result());
    r.begin_document(qstring("doc"));
    // This passes over both unread strings. They must still enter the table, or the E0 01 after
    // the document would have nothing to refer to.
    r.end_document();
    std::string s;
    r >> s;
    EXPECT_EQ(s, "skipped");
}

TEST(KvssValue, DeepNestingIsRefusedNotRecursedInto)
{
    const auto nested = [](const std::string& item, int count) {
        std::string out = bytes(signature_hex);
        for (int i = 0; i < count; ++i)
            out += bytes(item);
        return out;
    };
    // None of these arrays is closed, so the depth limit has to stop the walk before the end of
    // the data does.
    const std::string arrays = nested("F3", 100000);
    EXPECT_EQ(parse_failure([&] { kvss_decoder(arrays).skip(); }).description, "Nesting deeper than 256 levels.");
    EXPECT_EQ(parse_failure([&] {
                  value v;
                  reader(arrays) >> v;
              }).description,
              "Nesting deeper than 256 levels.");
    EXPECT_EQ(parse_failure([&] { transcode(arrays, json_format); }).description, "Nesting deeper than 256 levels.");
    // The index after E0 is itself an element, so a run of E0 goes one level deeper per byte
    // without any container.
    EXPECT_EQ(parse_failure([&] { kvss_decoder(nested("E0", 100000)).skip(); }).description,
              "Nesting deeper than 256 levels.");
    // Likewise the count after 8F is an integer, which may start with 8F again.
    EXPECT_EQ(parse_failure([&] { kvss_decoder(nested("8F", 100000)).read_int64(); }).description,
              "Nesting deeper than 256 levels.");

    // 256 levels are fine.
    std::string deep = nested("F3", 256);
    for (int i = 0; i < 256; ++i)
        deep += bytes("FF");
    value v;
    reader(deep) >> v;
    EXPECT_TRUE(v.is_array());
}

TEST(KvssValue, AHugeDeclaredLengthFailsWithoutAllocating)
{
    // Milliseconds of work; allocating (and clearing) the declared length each time
    // would take far longer than the bound, which leaves room for any machine.
    const auto start = test::thread_cpu_time();
    for (int i = 0; i < 1000; ++i) {
        // AF 88 announces an eight-byte length, here 2^56 - 1, with no string bytes behind it.
        kvss_decoder d = decoder_over("AF 88 00 FF FF FF FF FF FF FF");
        EXPECT_EQ(parse_failure([&] { d.skip(); }).description, "Attempt to read past end of stream.");
    }
    // The bound averages 10 ms a pass. Measuring CPU time keeps other load on the machine out of
    // the result.
    EXPECT_LT(test::thread_cpu_time() - start, std::chrono::seconds(10));
}

} // namespace
} // namespace corvane::sser
