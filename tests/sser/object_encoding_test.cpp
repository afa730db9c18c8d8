// The two object encodings against their layouts: kvss bytes and text lines
// spelled out by hand, and what each decoder makes of them.

#include "serialization/kvss_object.hpp"
#include "serialization/text_object.hpp"
#include "stream_support.hpp"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace corvane::serialization_detail {
namespace {

using test::bytes;
using test::hex;
using test::parse_failure;
using test::signature_hex;

// The id takes index 0 of the string table, so the first new string in a test's items gets index
// 1.
const std::string kvss_header = signature_hex + " F3 A1 78 81 8A"; // id x, version 138

std::string kvss_written(const std::function<void(kvss_encoder&)>& write)
{
    // The constructor writes the header, so write starts inside the outer array and has to call
    // finish itself to close it.
    kvss_encoder e(qstring("x"), 138);
    write(e);
    return hex(e.result());
}

kvss_decoder kvss_over(const std::string& items_hex) { return kvss_decoder(bytes(kvss_header + " " + items_hex), "x"); }

std::string text_written(const std::function<void(text_encoder&)>& write)
{
    text_encoder e(qstring("x"), 138);
    write(e);
    return e.result();
}

const std::string text_header = "[\n  'x',\n  138,\n";

text_decoder text_over(const std::string& items) { return text_decoder(text_header + items, qstring("x")); }

// kvss

TEST(KvssObject, HeaderAndEmptyStream)
{
    EXPECT_EQ(kvss_written([](kvss_encoder& e) { e.finish(); }), kvss_header + " FF");
    kvss_decoder d(bytes(kvss_header + " FF"), qstring("x"));
    EXPECT_EQ(d.version(), 138);
    // at_end is true on an end marker, here the unread FF, which finish then takes.
    EXPECT_TRUE(d.at_end());
    d.finish();
    EXPECT_TRUE(d.at_end()); // the end of the data
}

TEST(KvssObject, ClassIdsNamesAndValuesShareOneTable)
{
    // Each kind of text has two tags, one for the full text and one for a reference: A and E0 for
    // values and class ids, B and E1 for names, C and E2 for strings. The index is shared by all
    // three kinds: x is 0, pt 1, v 2, n 3 and s 4.
    const std::string written = kvss_written([](kvss_encoder& e) {
        e.begin_inline_object(0, qstring("pt"));
        e.end_inline_object();
        // The object number leaves no trace in the bytes; both objects start with F6 and the class
        // id.
        e.begin_inline_object(1, qstring("pt"));
        e.write_qstring(qstring("v"));
        e.write_name(qstring("v"));
        e.write_string(qstring("v"));
        e.write_name(qstring("n"));
        e.write_string(qstring("s"));
        e.write_qstring(qstring("s"));
        e.end_inline_object();
        e.write_object_reference(3);
        e.write_null();
        e.write_bool(true);
        e.write_bool(false);
        e.begin_array();
        e.write_byte(0x7F);
        // write_byte uses the integer form, so 0x7F is a single byte while 0x80 needs 81 80.
        e.write_byte(0x80);
        e.end_array();
        e.finish();
    });
    EXPECT_EQ(written, kvss_header + " F6 A2 70 74 FF"       // class pt in full: index 1
                                     " F6 E0 01"             // and repeated
                                     " A1 76 E1 02 E2 02"    // v as a value, then as name and string
                                     " B1 6E C1 73 E0 04 FF" // n as a name, s as a string, then as a value
                                     " E3 03 F0 F2 F1 F3 7F 81 80 FF FF");
}

TEST(KvssObject, DecoderReadsEveryItemKind)
{
    // The table here becomes x 0, pt 1, n 2, s 3, so E0 01 reads as pt. The last three FF close
    // the array, the object and the stream, in that order.
    kvss_decoder d = kvss_over("F6 A2 70 74 B1 6E 05 C1 73 E0 01 E3 03 F0 F2 F1 F3 FF FF FF");
    EXPECT_TRUE(d.is_inline_object());
    EXPECT_EQ(d.begin_inline_object(7), qstring("pt")); // the number is not in the stream
    EXPECT_TRUE(d.is_name());
    EXPECT_EQ(d.peek_name(), qstring("n"));
    d.expect_name(qstring("n"));
    EXPECT_TRUE(d.is_integer());
    EXPECT_EQ(d.read_int64(), 5);
    EXPECT_TRUE(d.is_string());
    EXPECT_EQ(d.read_string(), qstring("s"));
    EXPECT_TRUE(d.is_qstring());
    EXPECT_EQ(d.read_qstring(), qstring("pt"));
    EXPECT_TRUE(d.is_object_reference());
    EXPECT_EQ(d.read_object_reference(), 3);
    EXPECT_TRUE(d.is_null());
    d.read_null();
    EXPECT_TRUE(d.is_bool());
    EXPECT_TRUE(d.read_bool());
    EXPECT_FALSE(d.read_bool());
    EXPECT_TRUE(d.is_array());
    d.begin_array();
    EXPECT_TRUE(d.at_end());
    d.end_array();
    d.end_inline_object();
    d.finish();
}

TEST(KvssObject, PeekNameGivesTheTableBack)
{
    kvss_decoder d = kvss_over("B1 61 E1 01");
    // Reading a full name adds it to the table, so a peek has to take its entry out again. Left
    // in, it would shift the index of each later string by one.
    EXPECT_EQ(d.peek_name(), qstring("a"));
    EXPECT_EQ(d.read_name(), qstring("a")); // added again at index 1
    EXPECT_EQ(d.read_name(), qstring("a"));
}

TEST(KvssObject, QueriesLookAtOneByte)
{
    // 9F lacks its count and payload here and E8 its number, yet the queries answer, because they
    // go by the first byte and leave the rest to the reads.
    EXPECT_TRUE(kvss_over("9F").is_integer());
    EXPECT_FALSE(kvss_over("A0").is_integer());
    EXPECT_TRUE(kvss_over("E8").is_double());
    EXPECT_TRUE(kvss_over("FB").is_double());
    EXPECT_FALSE(kvss_over("F6").is_double());
    // With no bytes left these queries answer false, where a read would throw.
    kvss_decoder empty = kvss_over("");
    EXPECT_TRUE(empty.at_end());
    EXPECT_FALSE(empty.is_null());
    EXPECT_FALSE(empty.is_integer());
    EXPECT_FALSE(empty.is_string());
}

TEST(KvssObject, WrongItemsFailWithTheirMessages)
{
    struct wrong_case {
        const char* data;
        std::function<void(kvss_decoder&)> read;
        const char* message;
    };
    // Several rows hold a sound item of the wrong kind. E0 00 refers to x, which exists, but E0
    // marks a value and not a name; A1 61 is a value where a C tag is wanted. E1 09 has the right
    // kind, but the table holds index 0 alone.
    const wrong_case cases[] = {
        {"E4", [](kvss_decoder& d) { d.read_object_reference(); }, "Not an object reference."},
        {"00", [](kvss_decoder& d) { d.read_null(); }, "Not null."},
        {"00", [](kvss_decoder& d) { d.read_double(); }, "Not a floating point value."},
        {"F3", [](kvss_decoder& d) { d.begin_inline_object(0); }, "Not an inline object."},
        {"B1 61", [](kvss_decoder& d) { d.expect_name(qstring("b")); }, "unexpected field name:b"},
        {"E0 00", [](kvss_decoder& d) { d.read_name(); }, "Not a string."},
        {"A1 61", [](kvss_decoder& d) { d.read_string(); }, "Not a string."},
        {"E1 09", [](kvss_decoder& d) { d.read_name(); }, "Invalid string reference."},
        {"E8 3F F0", [](kvss_decoder& d) { d.read_double(); }, "Attempt to read past end of stream."},
        {"00", [](kvss_decoder& d) { d.finish(); }, "Not an end marker."},
        {"", [](kvss_decoder& d) { d.read_bool(); }, "Attempt to read past end of stream."},
    };
    for (const wrong_case& c : cases) {
        kvss_decoder d = kvss_over(c.data);
        const auto failure = parse_failure([&] { c.read(d); });
        EXPECT_EQ(failure.description, c.message) << c.data;
        // Errors here carry a byte position and no line, unlike those of the decoder for plain
        // kvss values, which puts its count of items there.
        EXPECT_FALSE(failure.line.has_value()) << c.data;
        EXPECT_TRUE(failure.stream_pos.has_value()) << c.data;
    }
    EXPECT_EQ(parse_failure([] { kvss_decoder(bytes(signature_hex + " F4"), qstring("x")); }).description,
              "Not an array.");
    // The id is compared while the decoder is being built, so the header alone is enough to fail.
    EXPECT_EQ(parse_failure([] { kvss_decoder(bytes(kvss_header), qstring("y")); }).description,
              "serialization id mismatch");
}

TEST(KvssObject, BytesAfterTheEndAreNeverLookedAt)
{
    // F5 starts no kvss element. The test states no expectation because an exception from finish
    // would already fail it.
    kvss_decoder d(bytes(kvss_header + " FF 01 02 F5"), qstring("x"));
    d.finish();
}

// Text

TEST(TextObject, LayoutOfAStream)
{
    EXPECT_EQ(text_written([](text_encoder& e) { e.finish(); }), "[\n  'x',\n  138,\n],\n");
    // A name shares its line with the value that follows, and a comma and line break end each
    // value. Values in single quotes come from write_qstring; the class id is in double quotes.
    const std::string pt = text_written([](text_encoder& e) {
        e.begin_inline_object(0, qstring("pt"));
        e.write_name(qstring("a"));
        e.write_int64(1);
        e.write_name(qstring("b"));
        e.write_qstring(qstring("q"));
        e.end_inline_object();
        e.finish();
    });
    EXPECT_EQ(pt, "[\n  'x',\n  138,\n  &0 \"pt\"(\n    :a 1,\n    :b 'q',\n  ),\n],\n");
}

TEST(TextObject, LayoutOfItems)
{
    struct layout_case {
        const char* label;
        std::function<void(text_encoder&)> write;
        const char* expected; // after the header
    };
    const layout_case cases[] = {
        {"a name before the end of an object",
         [](text_encoder& e) {
             // A name leaves the line open for its value, so the closing parenthesis lands on that
             // same line without indentation.
             e.begin_inline_object(2, qstring("c"));
             e.write_name(qstring("a"));
             e.end_inline_object();
         },
         "  &2 \"c\"(\n    :a ),\n"},
        {"an array at depth 2",
         [](text_encoder& e) {
             // Indentation is two spaces per open container, the stream's own bracket included: 2
             // for the object, 4 for the array, 6 for null.
             e.begin_inline_object(0, qstring("c"));
             e.begin_array();
             e.write_null();
             e.end_array();
             e.end_inline_object();
         },
         "  &0 \"c\"(\n    [\n      null,\n    ],\n  ),\n"},
        {"scalars",
         [](text_encoder& e) {
             e.write_bool(true);
             e.write_bool(false);
             e.write_int64(-7);
             e.write_uint64(18446744073709551615u);
             e.write_byte(200);
             e.write_object_reference(3);
             e.write_string(qstring("static"));
         },
         "  true,\n  false,\n  -7,\n  18446744073709551615,\n  200,\n  *3,\n  \"static\",\n"},
        {"escaped bytes",
         [](text_encoder& e) {
             // The enclosing quote, the newline and the backslash get short escapes; the control
             // byte 07 becomes \X and two hex digits.
             e.write_qstring(qstring("it's\n\x07\\"));
             // Escaping goes byte by byte: the two UTF-8 bytes of one accented letter come out as
             // \Xc3 and \Xa9.
             e.write_string(qstring("say \"\xC3\xA9\""));
         },
         "  'it\\'s\\n\\X07\\\\',\n  \"say \\\"\\Xc3\\Xa9\\\"\",\n"},
        {"reals",
         [](text_encoder& e) {
             // 1.0 comes out as 1, so the text does not tell it from an integer. Up to 17
             // significant digits are written, enough to read a finite double back exactly, which
             // is why 0.1 ends in 01.
             e.write_double(1.0);
             e.write_double(0.5);
             e.write_double(-2.5);
             e.write_double(9.5);
             e.write_double(0.1);
             e.write_double(1e300);
             e.write_double(-std::numeric_limits<double>::quiet_NaN());
             e.write_double(std::numeric_limits<double>::infinity());
         },
         "  1,\n  0.5,\n  -2.5,\n  9.5,\n  0.10000000000000001,\n  1.0000000000000001e+300,\n  -nan,\n  inf,\n"},
    };
    for (const layout_case& c : cases)
        EXPECT_EQ(text_written(c.write), text_header + c.expected) << c.label;
}

TEST(TextObject, QuotingAndRealsAreThoseOfTheCoreHelpers)
{
    // The samples bring in both quote characters, control bytes and bytes above 0x7F. The last one
    // passes its length, 2, so that its leading zero byte does not end it.
    for (const std::string& s : {std::string("plain"), std::string("it's \"q\"\n"), std::string("\x01\x7F\x80\xFF\\"),
                                 std::string("\0x", 2)}) {
        for (const char quote_char : {'\'', '"'}) {
            std::string ours;
            append_byte_quoted(ours, s, quote_char);
            EXPECT_EQ(ours, quote(qstring(s), quote_char, true).str()) << s;
        }
    }
    // 5e-324 is the smallest positive double, and -0.0 differs from 0 in its sign alone, so lost
    // precision or a dropped sign would show.
    for (const double d : {1.0, 0.1, -2.5, 1e300, 5e-324, 123456789.125, -0.0, std::numeric_limits<double>::max()}) {
        const std::string written = text_written([&](text_encoder& e) { e.write_double(d); });
        EXPECT_EQ(written, text_header + "  " + boost::lexical_cast<std::string>(d) + ",\n");
    }
}

TEST(TextObject, DecoderReadsEveryItemKind)
{
    // Spacing and line breaks differ from the encoder's output on purpose of the input: between
    // tokens they carry no meaning.
    text_decoder d = text_over("&0 \"pt\"(\n :n 5, :s \"st\", 'q', *3, null, true, false, -2.5, nan, [ ], ), ],");
    EXPECT_EQ(d.version(), 138);
    EXPECT_TRUE(d.is_inline_object());
    EXPECT_EQ(d.begin_inline_object(0), qstring("pt"));
    EXPECT_TRUE(d.is_name());
    EXPECT_EQ(d.peek_name(), qstring("n"));
    d.expect_name(qstring("n"));
    // 5 counts as both kinds, since a whole double is written without a point. The -2.5 further on
    // is no integer.
    EXPECT_TRUE(d.is_integer());
    EXPECT_TRUE(d.is_double());
    EXPECT_EQ(d.read_uint64(), 5u);
    EXPECT_EQ(d.read_name(), qstring("s"));
    EXPECT_TRUE(d.is_string());
    EXPECT_EQ(d.read_string(), qstring("st"));
    EXPECT_TRUE(d.is_qstring());
    EXPECT_EQ(d.read_qstring(), qstring("q"));
    EXPECT_TRUE(d.is_object_reference());
    EXPECT_EQ(d.read_object_reference(), 3);
    EXPECT_TRUE(d.is_null());
    d.read_null();
    EXPECT_TRUE(d.is_bool());
    EXPECT_TRUE(d.read_bool());
    EXPECT_FALSE(d.read_bool());
    EXPECT_FALSE(d.is_integer());
    EXPECT_EQ(d.read_double(), -2.5);
    // NaN compares unequal even to itself, so equality could not check it.
    EXPECT_TRUE(std::isnan(d.read_double()));
    EXPECT_TRUE(d.is_array());
    d.begin_array();
    EXPECT_TRUE(d.at_end());
    // With a closing bracket next there is no name, and peek_name gives an empty qstring instead
    // of failing.
    EXPECT_EQ(d.peek_name(), qstring());
    d.end_array();
    EXPECT_TRUE(d.at_end());
    d.end_inline_object();
    d.finish();
    EXPECT_TRUE(d.at_end());
    EXPECT_FALSE(d.is_null());
    // Past the last token the queries differ: is_null has just answered false, while is_string
    // throws.
    EXPECT_EQ(parse_failure([&] { d.is_string(); }).description, "Access past end of line");
}

TEST(TextObject, ItemsReadWithoutTheirCommasToo)
{
    // A comma after an item is taken if present and not missed otherwise, for references and
    // strings alike.
    text_decoder d = text_over("*3 *4, 'a' 'b'");
    EXPECT_EQ(d.read_object_reference(), 3);
    EXPECT_EQ(d.read_object_reference(), 4);
    EXPECT_EQ(d.read_qstring(), qstring("a"));
    EXPECT_EQ(d.read_qstring(), qstring("b"));
}

TEST(TextObject, EscapedBytesReadBack)
{
    // Holding both quote characters, the text meets its own enclosing quote in either style.
    const std::string s = "it's\n\x07\\ \"quoted\" \xFF";
    const std::string text = text_written([&](text_encoder& e) {
        e.write_qstring(qstring(s));
        e.write_string(qstring(s));
    });
    text_decoder d(text, qstring("x"));
    EXPECT_EQ(d.read_qstring().str(), s);
    EXPECT_EQ(d.read_string().str(), s);
}

TEST(TextObject, MismatchesFailAtTheirToken)
{
    struct wrong_case {
        const char* text;
        std::function<void(text_decoder&)> read;
        const char* message;
        int line;
        int column;
    };
    // The position is that of the next unread token. In the first row the number 5 is consumed
    // before it is compared, so the error points at column 4, where "c" starts; in the second the
    // name a is consumed and column 4 is the 1. The remaining rows fail on their first token and
    // give column 1.
    const wrong_case cases[] = {
        {"&5 \"c\"(", [](text_decoder& d) { d.begin_inline_object(4); }, "Invalid object number", 4, 4},
        {":a 1,", [](text_decoder& d) { d.expect_name(qstring("b")); }, "unexpected field name: b", 4, 4},
        {"5", [](text_decoder& d) { d.read_qstring(); }, "expected single quote string", 4, 1},
        {"5", [](text_decoder& d) { d.read_null(); }, "expected keyword 'null'", 4, 1},
        {"5", [](text_decoder& d) { d.read_bool(); }, "expected keyword 'false'", 4, 1},
        {"x", [](text_decoder& d) { d.read_double(); }, "expected floating-point number", 4, 1},
        {"1", [](text_decoder& d) { d.end_inline_object(); }, "expected symbol ')'", 4, 1},
    };
    for (const wrong_case& c : cases) {
        text_decoder d = text_over(c.text);
        const auto failure = parse_failure([&] { c.read(d); });
        EXPECT_EQ(failure.description, c.message) << c.text;
        EXPECT_EQ(failure.file, "<string>") << c.text;
        EXPECT_EQ(failure.line, c.line) << c.text;
        EXPECT_EQ(failure.column, c.column) << c.text;
    }
    EXPECT_EQ(parse_failure([] { text_decoder("['y', 138,", qstring("x")); }).description, "serialization id mismatch");
    EXPECT_EQ(parse_failure([] { text_decoder("[5", qstring("x")); }).description, "expected single quote string");
}

TEST(TextObject, PeekNameConsumesNothing)
{
    text_decoder d = text_over(":a 1, )");
    EXPECT_EQ(d.peek_name(), qstring("a"));
    EXPECT_EQ(d.peek_name(), qstring("a"));
    EXPECT_EQ(d.read_name(), qstring("a"));
    EXPECT_EQ(d.read_int64(), 1);
    EXPECT_EQ(d.peek_name(), qstring());
    // No object was opened on this decoder; the call just takes the closing parenthesis.
    d.end_inline_object();
}

} // namespace
} // namespace corvane::serialization_detail
