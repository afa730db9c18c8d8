// The value streams: the value model, reader and writer over both encodings,
// documents and transcoding.

#include "serialization/json_value.hpp"
#include "serialization/kvss_value.hpp"
#include "serialization/value_stream.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace corvane::sser {
namespace {

using test::hex;
using test::object_of;
using test::parse_failure;

// A tree with every alternative, nesting, repeated keys across objects and edge integers.
value sample()
{
    // The integers include both ends of the 64-bit range, and the text has characters of two and
    // four UTF-8 bytes. "name" and "count" occur both at the top and inside the items.
    return object_of({
        {"name", "sample"},
        {"count", 3},
        {"big", std::numeric_limits<std::int64_t>::max()},
        {"small", std::numeric_limits<std::int64_t>::min()},
        {"flags", value_array{true, false, value()}},
        {"items", value_array{object_of({{"name", "a"}, {"count", -1}}), object_of({{"name", "b"}, {"count", 128}}),
                              value_array{}, value_object{}}},
        {"empty", ""},
        {"unicode", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    });
}

// Reads the first value only; whatever follows it in the data is not looked at.
value read_all(const std::string& data)
{
    value v;
    reader(data) >> v;
    return v;
}

TEST(ValueStream, ValuesCopyAndCompareAsWholeTrees)
{
    value a = sample();
    value b = a;
    EXPECT_EQ(a, b);
    // The change is made three levels down. A copy that shared its arrays or objects with the
    // original would change a as well, and its count would no longer be -1.
    b.as_object()[qstring("items")].as_array()[0].as_object()[qstring("count")] = 7;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.as_object().at(qstring("items")).as_array()[0].as_object().at(qstring("count")).as_integer(), -1);
    // The index follows the order null, bool, integer, string, array, object. Code that switches
    // on it depends on this order.
    EXPECT_EQ(value().index(), 0u);
    EXPECT_EQ(value(true).index(), 1u);
    EXPECT_EQ(value(1).index(), 2u);
    EXPECT_EQ(value("s").index(), 3u);
    EXPECT_EQ(value(value_array{}).index(), 4u);
    EXPECT_EQ(value(value_object{}).index(), 5u);
    EXPECT_NE(value(1), value(true));
    EXPECT_NE(value(value_array{}), value(value_object{}));
}

TEST(ValueStream, ObjectMembersAreFoundByKeyInMapsOfAnySize)
{
    for (const int count : {0, 1, 8, 9, 17, 100, 1000}) {
        value_object map;
        for (int i = 0; i < count; ++i)
            map[qstring("key" + std::to_string(i))] = i;
        EXPECT_EQ(map.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const qstring key("key" + std::to_string(i));
            ASSERT_TRUE(map.contains(key)) << count << " " << i;
            EXPECT_EQ(map.at(key).as_integer(), i);
        }
        EXPECT_FALSE(map.contains(qstring("missing")));
        EXPECT_THROW(map.at(qstring("missing")), std::out_of_range);
        // A key added again keeps its one place; assignment replaces the value.
        if (count > 0) {
            // try_emplace on a key already there reports false and leaves the old value alone,
            // while operator[] followed by an assignment replaces it. Neither may add a second
            // entry.
            EXPECT_FALSE(map.try_emplace(qstring("key0"), value(-1)).second);
            map[qstring("key0")] = "replaced";
            EXPECT_EQ(map.size(), static_cast<std::size_t>(count));
            EXPECT_EQ(map.at(qstring("key0")), value("replaced"));
        }
        // Copies are whole and independent; equality ignores the order.
        value_object copy;
        copy = map;
        value_object reversed;
        // Walks from the back, stepping before each access because end() itself refers to no
        // member. With an empty map the body never runs.
        for (auto it = map.end(); it != map.begin();) {
            --it;
            reversed[it->first] = it->second;
        }
        EXPECT_EQ(copy, map);
        EXPECT_EQ(reversed, map);
        if (count > 0) {
            // First a difference in one value at equal size, then one extra key: equality must
            // notice both.
            copy[qstring("key0")] = 5;
            EXPECT_NE(copy, map);
            copy = map;
            copy[qstring("extra")] = 1;
            EXPECT_NE(copy, map);
        }
    }
}

TEST(ValueStream, ValuesRoundTripThroughBothEncodings)
{
    // 2 is neither named format; the next test shows that such a number gives kvss.
    for (const int format : {kvss_format, json_format, 2}) {
        writer w(format);
        w << sample() << value(5);
        reader r(w.result());
        value first;
        value second;
        r >> first >> second;
        EXPECT_EQ(first, sample()) << format << ": " << to_debug_string(first);
        EXPECT_EQ(second, value(5));
        // Nothing may be left after the two values, so a reader that stopped short inside the
        // second would fail here.
        EXPECT_EQ(r.get_decoder().peek(), element_end);
    }
}

TEST(ValueStream, TheFormatChoosesTheEncoding)
{
    // JSON has no header and starts empty, whereas a kvss writer has put down its signature before
    // any value is written.
    EXPECT_EQ(writer(json_format).result(), "");
    EXPECT_EQ(hex(writer(0).result()), test::signature_hex);
    EXPECT_EQ(hex(writer(2).result()), test::signature_hex);
    EXPECT_EQ(hex(writer(-1).result()), test::signature_hex);
    // Data not starting with 'k' is JSON, even if it is nothing like it.
    EXPECT_EQ(read_all(" 5"), value(5));
    // The first letter alone decides, so "kv" is taken for kvss and fails because it is shorter
    // than the 12-byte signature, not because it is bad JSON.
    EXPECT_EQ(parse_failure([] { read_all("kv"); }).description, "Attempt to read past end of stream.");
}

TEST(ValueStream, InsertionsOfPlainTypes)
{
    writer w(json_format);
    // The null pointer at the end is written as an empty string, not as null. Values at the top
    // are parted by a comma and a line break.
    w << null_value{} << true << qstring("q") << std::string("s") << "c" << static_cast<const char*>(nullptr);
    EXPECT_EQ(w.result(), "null,\ntrue,\n\"q\",\n\"s\",\n\"c\",\n\"\"");
    reader r(w.result());
    null_value n;
    bool b = false;
    qstring q;
    std::string s;
    r >> n >> b >> q >> s;
    EXPECT_TRUE(b);
    EXPECT_EQ(q, qstring("q"));
    EXPECT_EQ(s, "s");
}

TEST(ValueStream, NullIsReadOnlyFromANull)
{
    for (const int format : {kvss_format, json_format}) {
        writer w(format);
        w << value(3);
        reader r(w.result());
        null_value n;
        // A 3 must not be quietly passed over as if it were null.
        EXPECT_EQ(parse_failure([&] { r >> n; }).description, "Expected null.") << format;
    }
}

TEST(ValueStream, AFailedReadLeavesTheTargetAsItWas)
{
    // Both texts fail only after some elements have been read: the first at 0.5, as a value has no
    // alternative for real numbers, the second at the brace inside the open array. The target may
    // therefore be assigned only once the whole tree is read.
    for (const std::string& data : {std::string("[1, 2, 0.5]"), std::string("{\"a\": [1, }")}) {
        value target = value("before");
        EXPECT_FALSE(parse_failure([&] { reader(data) >> target; }).description.empty()) << data;
        EXPECT_EQ(target, value("before")) << data;
    }
    value target = value(1);
    EXPECT_EQ(parse_failure([&] { reader("]") >> target; }).description, "Expected value.");
    EXPECT_EQ(target, value(1));
}

TEST(ValueStream, EmptyDataReadsAsTheEnd)
{
    // With no first letter to look at, empty data is not kvss, so no signature is asked for and
    // the end comes at once.
    reader r("");
    EXPECT_EQ(r.get_decoder().peek(), element_end);
    value v;
    EXPECT_EQ(parse_failure([&] { r >> v; }).description, "Expected value.");
    EXPECT_EQ(transcode("", json_format), "");
    // Even without a single value the kvss result is a complete stream: its signature alone.
    EXPECT_EQ(hex(transcode("", kvss_format)), test::signature_hex);
}

TEST(ValueStream, DocumentsCarryTypeAndVersion)
{
    for (const int format : {kvss_format, json_format}) {
        writer w(format);
        w.begin_document(qstring("settings"), 7);
        w << value(1) << value(2);
        w.end_document();
        // Written after end_document, this value lies outside the document and shows whether the
        // reader finds its way back to the top level.
        w << value("after");

        reader r(w.result());
        r.begin_document(qstring("settings"));
        EXPECT_EQ(r.type(), qstring("settings"));
        EXPECT_EQ(r.version(), 7);
        value v;
        r >> v;
        EXPECT_EQ(v, value(1));
        r.end_document(); // the 2 is passed over
        r >> v;
        EXPECT_EQ(v, value("after")) << format;

        reader any(w.result());
        // A default qstring asks for no particular type; type() then tells which one was found.
        any.begin_document(qstring());
        EXPECT_EQ(any.type(), qstring("settings"));
        reader wrong(w.result());
        EXPECT_EQ(parse_failure([&] { wrong.begin_document(qstring("save")); }).description, "Invalid document type.");
    }
}

TEST(ValueStream, DocumentVersionsMustFitInt32)
{
    // A document is an array that begins with its type and version. 2147483648 is one more than an
    // int32 holds and must be refused rather than wrapped to a negative version; the lowest int32
    // below still fits.
    EXPECT_EQ(parse_failure([] { reader("[\"t\", 2147483648]").begin_document(qstring()); }).description,
              "Number out of range");
    reader low("[\"t\", -2147483648]");
    low.begin_document(qstring());
    EXPECT_EQ(low.version(), -2147483648);
}

TEST(ValueStream, TranscodingKeepsValuesAndKinds)
{
    writer w(json_format);
    // The empty object inside the array stands next to an empty array, so an encoding that
    // confused the two kinds would be caught.
    w << sample() << value(value_array{value_object{}, value_array{}}) << value("last");
    const std::string json = w.result();
    const std::string kvss = transcode(json, kvss_format);
    EXPECT_EQ(kvss.substr(0, 4), "kvss");
    const std::string back = transcode(kvss, json_format);

    // Both directions are judged by the values read back, not by comparing text, so the layout of
    // the JSON is free to differ.
    for (const std::string& data : {kvss, back}) {
        reader r(data);
        value a, b, c;
        r >> a >> b >> c;
        EXPECT_EQ(a, sample());
        EXPECT_EQ(b, value(value_array{value_object{}, value_array{}}));
        EXPECT_EQ(c, value("last"));
        EXPECT_EQ(r.get_decoder().peek(), element_end);
    }
}

TEST(ValueStream, TranscodingStopsAtAnEndElementAtTheTop)
{
    // The bracket after 2 closes nothing. It ends the copying without an error: [1] and 2 are
    // kept, 3 and 4 are dropped.
    EXPECT_EQ(transcode("[1], 2 ] 3 4", json_format), "[\n  1\n],\n2");
    writer w(kvss_format);
    w << value(1);
    // The same in kvss: FF at the top level ends the copying, and the byte after it adds nothing
    // to the result.
    const std::string stopped = transcode(w.result() + "\xFF\x05", json_format);
    EXPECT_EQ(stopped, "1");
}

} // namespace
} // namespace corvane::sser
