// JSON of the value streams: the writer's layout, the reader's tolerance, and
// strings of every kind of character in both directions.

#include "log_capture.hpp"
#include "serialization/json_value.hpp"
#include "stream_support.hpp"

#include <gtest/gtest.h>
#include <utf8.h>

#include <functional>
#include <string>

namespace corvane::sser {
namespace {

using test::object_of;
using test::parse_failure;

// Each call gets a fresh encoder, so separators and indentation start anew for every case. The
// callback may write several top-level values, and the text is taken only after it returns.
std::string written(const std::function<void(json_encoder&)>& write)
{
    json_encoder e;
    write(e);
    return e.result();
}

// Takes the path through reader rather than json_decoder, building a whole value tree. A parse
// error leaves as an exception, so tests of bad input wrap this call in parse_failure.
value read(const std::string& text)
{
    value v;
    reader(text) >> v;
    return v;
}

TEST(JsonValue, LayoutOfTheWriter)
{
    struct layout_case {
        const char* label;
        std::function<void(json_encoder&)> write;
        const char* expected;
    };
    // Values at the top are parted by a comma and a line feed without indentation, while each
    // level of nesting adds two spaces.
    const layout_case cases[] = {
        {"one top-level value", [](json_encoder& e) { e.write_int64(5); }, "5"},
        {"two top-level values",
         [](json_encoder& e) {
             e.write_int64(1);
             e.write_int64(2);
         },
         "1,\n2"},
        {"empty object at the top",
         [](json_encoder& e) {
             e.begin_object(0);
             e.end_object();
         },
         "{}"},
        {"empty object in an array",
         [](json_encoder& e) {
             // Nested, an empty object still breaks the line before its closing brace, here with
             // two spaces for depth 1. At the top the same calls give plain "{}".
             e.begin_array(1);
             e.begin_object(0);
             e.end_object();
             e.end_array();
         },
         "[\n  {\n  }\n]"},
        {"nested members",
         [](json_encoder& e) {
             // The count is of members, not of written elements: two members here mean two keys,
             // each followed by its value. Keys go through write_string as well, so the encoder
             // has to tell from the position that ": " follows instead of a comma.
             e.begin_object(2);
             e.write_string(qstring("a"));
             e.begin_array(2);
             e.write_int64(1);
             e.write_string(qstring("x"));
             e.end_array();
             e.write_string(qstring("b"));
             e.begin_object(0);
             e.end_object();
             e.end_object();
         },
         "{\n  \"a\": [\n    1,\n    \"x\"\n  ],\n  \"b\": {\n  }\n}"},
        {"scalars",
         [](json_encoder& e) {
             // A count of -1 says nothing about the five elements that follow, yet the layout is
             // the same as for a counted array.
             e.begin_array(-1);
             e.write_null();
             e.write_bool(true);
             e.write_bool(false);
             e.write_int64(-42);
             // This is 2^64 - 1, which has no int64 form; passed through a signed type it would
             // come out as -1.
             e.write_uint64(18446744073709551615u);
             e.end_array();
         },
         "[\n  null,\n  true,\n  false,\n  -42,\n  18446744073709551615\n]"},
        {"reals with six digits",
         [](json_encoder& e) {
             // Six significant digits lose precision: 1234567 comes out as 1.23457e+06. A whole
             // real also loses its decimal point, so 3.0 is written like the integer 3.
             e.write_double(3.0);
             e.write_double(0.5);
             e.write_double(1234567.0);
             e.write_double(1e20);
         },
         "3,\n0.5,\n1.23457e+06,\n1e+20"},
    };
    for (const layout_case& c : cases)
        EXPECT_EQ(written(c.write), c.expected) << c.label;
}

TEST(JsonValue, StringsAreWrittenAsAscii)
{
    struct string_case {
        std::string text;
        const char* expected;
    };
    const string_case cases[] = {
        {"plain text", "\"plain text\""},
        {"tab\there", "\"tab\\u0009here\""},
        {"\xC3\xA9", "\"\\u00e9\""},
        {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\""},
        {"\xF4\x8F\xBF\xBF", "\"\\udbff\\udfff\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\x7F", "\"\\u007f\""},
        {"line\nfeed", "\"line\\nfeed\""},
        {"\xEF\xBF\xBF", "\"\\uffff\""},
    };
    // The expected text serves as the label because it is pure ASCII, unlike some of the inputs.
    for (const string_case& c : cases)
        EXPECT_EQ(written([&](json_encoder& e) { e.write_string(qstring(c.text)); }), c.expected) << c.expected;
}

TEST(JsonValue, InvalidUtf8IsRefusedWithUtfcppsError)
{
    json_encoder e;
    e.write_int64(1);
    // 0xC3 opens a two-byte sequence whose second byte is absent.
    EXPECT_THROW(e.write_string(qstring("ab\xC3")), utf8::exception);
    EXPECT_THROW(e.write_string(qstring("\xED\xA0\x80")), utf8::exception); // an encoded surrogate
    // Both failures hit the same encoder, and what was written before them must still stand. Only
    // the first character is compared, which leaves open what a refused string adds after it.
    EXPECT_EQ(e.result().substr(0, 1), "1");
}

TEST(JsonValue, EveryStringWrittenReadsBack)
{
    // Code points from every range, the surrogate neighbours and the last one.
    std::string text;
    // U+D7FF and U+E000 sit on either side of the surrogate range, whose own members utf8::append
    // would refuse with an exception.
    for (const char32_t c : {U'\x01',    U'\x1F',     U' ',     U'"',      U'\\',     U'\x7F',   U'\x80',   U'\xFF',
                             U'\x100',   U'\x7FF',    U'\x800', U'\xD7FF', U'\xE000', U'\xFFFD', U'\xFFFF', U'\x10000',
                             U'\x1F600', U'\x10FFFF', U'\n',    U'\t',     U'\r',     U'/',      U'\''})
        utf8::append(c, std::back_inserter(text));
    // The text is used as a value and as a key, so both places are covered. The key passes through
    // c_str(), so a U+0000 added to the list above would cut it short.
    const value original = value_array{value(text), object_of({{text.c_str(), 1}})};
    writer w(json_format);
    w << original;
    EXPECT_EQ(read(w.result()), original);
}

TEST(JsonValue, SurrogateEscapesPairOrFail)
{
    EXPECT_EQ(read("\"\\ud83d\\ude00\"").as_string().str(), "\xF0\x9F\x98\x80");
    // The trailing "!" shows that the pair takes exactly its two escapes and no more. Hex digits
    // may be of either case.
    EXPECT_EQ(read("\"\\uD83D\\uDE00!\"").as_string().str(), "\xF0\x9F\x98\x80!");
    struct bad_case {
        const char* text;
        const char* message;
    };
    const bad_case cases[] = {
        {"[\"\\ud800\"]", "Unpaired surrogate in string escape"},
        {"[\"\\udc00\"]", "Unpaired surrogate in string escape"},
        {"[\"\\ud800\\u0041\"]", "Unpaired surrogate in string escape"},
        {"[\"\\ud800x\"]", "Unpaired surrogate in string escape"},
        {"[\"\\U0000d800\"]", "Invalid code point in string escape"},
        {"[\"\\U00110000\"]", "Invalid code point in string escape"},
    };
    for (const bad_case& c : cases) {
        const auto failure = parse_failure([&] { read(c.text); });
        EXPECT_EQ(failure.description, c.message) << c.text;
        EXPECT_EQ(failure.file, "<string>") << c.text;
        EXPECT_EQ(failure.line, 1) << c.text;
        EXPECT_EQ(failure.column, 2) << c.text; // the string's opening quote
    }
}

TEST(JsonValue, TolerantInputReadsAsTheStandardForm)
{
    struct tolerant_case {
        const char* text;
        value expected;
    };
    // The suffixes are binary: 4k is 4 × 1024 = 4096 and 2M is 2 × 1048576 = 2097152. When a key
    // repeats, the later value replaces the earlier one, in small and larger objects alike. The
    // magnitude of the lowest int64 is one more than the highest int64, so the range check has to
    // take the sign into account.
    const tolerant_case cases[] = {
        {"[1 2]", value_array{1, 2}},
        {"[1, 2,]", value_array{1, 2}},
        {"[, 1]", value_array{1}},
        {"{\"a\", 1, \"b\" 2}", object_of({{"a", 1}, {"b", 2}})},
        {"{\"a\": 1,}", object_of({{"a", 1}})},
        {"[1, # a comment\n 2]", value_array{1, 2}},
        {"[1, // a comment\n 2]", value_array{1, 2}},
        {"[1, /* a\n comment */ 2]", value_array{1, 2}},
        {"[1, null, 2]", value_array{1, value(), 2}},
        {"[0x10, 4k, 0b101, 0o17, 2M]", value_array{16, 4096, 5, 15, 2097152}},
        {"[-5, +5, -0x10]", value_array{-5, 5, -16}},
        {"[\"\\x41\\X42\\u0043\", \"a\\/b\"]", value_array{"ABC", "a/b"}},
        {"{\"k\": 1, \"k\": 2}", object_of({{"k", 2}})},
        // A repeat in an object big enough for the member index.
        {"{\"a\": 1, \"b\": 2, \"c\": 3, \"d\": 4, \"e\": 5, \"f\": 6, \"g\": 7, \"h\": 8, \"i\": 9, \"a\": 10, \"i\": "
         "11}",
         object_of({{"a", 10}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}, {"h", 8}, {"i", 11}})},
        {"[[], {}]", value_array{value_array{}, value_object{}}},
        {"[9223372036854775807, -9223372036854775808]",
         value_array{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}},
    };
    // The streamed part is evaluated only on a mismatch, so the second read costs nothing when the
    // case passes.
    for (const tolerant_case& c : cases)
        EXPECT_EQ(read(c.text), c.expected) << c.text << " read as " << to_debug_string(read(c.text));
}

TEST(JsonValue, MalformedInputFailsAtItsPlace)
{
    struct malformed_case {
        const char* text;
        const char* message;
        int line;
        int column;
    };
    // Line and column count from 1 and point at the offending token, not at the start of the
    // enclosing array or object. Integers in a value tree must fit int64, so 2^63 is refused here
    // although read_uint64 takes numbers up to 2^64 - 1.
    const malformed_case cases[] = {
        {"[1, 2", "expected symbol ']'", 1, 5},        // at the end: the last token's place
        {"[1, 2}", "expected symbol ']'", 1, 6},       // "}" ends the array for peek only
        {"[1,\n  0.5]", "Invalid json element", 2, 3}, // reals are no element
        {"[1, 'single']", "Invalid json element", 1, 5},
        {"{\"a\": 1, \"b\": x}", "Invalid json element", 1, 15},
        {"[9223372036854775808]", "Invalid json element", 1, 2},  // out of range: no integer
        {"[18446744073709551616]", "Invalid json element", 1, 2}, // 2^64 does not wrap to 0
        {"[-18446744073709551617]", "Invalid json element", 1, 2},
        {"[0x10000000000000000]", "Invalid json element", 1, 2},
        {"[18014398509481984k]", "Invalid json element", 1, 2}, // 2^54 × 1024
        {"[12abc]", "Invalid json element", 1, 2},
    };
    for (const malformed_case& c : cases) {
        const auto failure = parse_failure([&] { read(c.text); });
        EXPECT_EQ(failure.description, c.message) << c.text;
        EXPECT_EQ(failure.line, c.line) << c.text;
        EXPECT_EQ(failure.column, c.column) << c.text;
        EXPECT_EQ(failure.file, "<string>") << c.text;
    }
}

TEST(JsonValue, SkipPassesOverOneWholeElement)
{
    json_decoder d("[1, null, 2, {\"a\": [3, 4]}, \"s\", true, 5]");
    d.begin_array();
    // These two calls pass over 1 and null; a null counts as an element like any other.
    d.skip();
    d.skip();
    EXPECT_EQ(d.read_int64(), 2);
    // The three calls pass over the object with its nested array, the string and true. Were the
    // object not skipped as a whole, the read below would not land on 5.
    d.skip();
    d.skip();
    d.skip();
    EXPECT_EQ(d.read_int64(), 5);
    EXPECT_EQ(d.peek(), element_end);
    // The refused skip must not consume the "]", since end_array still needs it. The peek after
    // that gives element_end again, this time for the end of the input.
    EXPECT_EQ(parse_failure([&] { d.skip(); }).description, "No element to skip.");
    d.end_array();
    EXPECT_EQ(d.peek(), element_end);
}

TEST(JsonValue, ReadsOfTheWrongKindFailThroughTheScanner)
{
    struct wrong_case {
        const char* text;
        std::function<void(json_decoder&)> read;
        const char* message;
    };
    // A negative number is refused as "expected number" by the unsigned read instead of wrapping
    // round. Empty input gives the same message as a token of the wrong kind.
    const wrong_case cases[] = {
        {"\"x\"", [](json_decoder& d) { d.read_int64(); }, "expected number"},
        {"5", [](json_decoder& d) { d.read_string(); }, "expected string"},
        {"5", [](json_decoder& d) { d.read_bool(); }, "expected keyword 'false'"},
        {"[", [](json_decoder& d) { d.begin_object(); }, "expected symbol '{'"},
        {"-5", [](json_decoder& d) { d.read_uint64(); }, "expected number"},
        {"", [](json_decoder& d) { d.read_int64(); }, "expected number"},
    };
    for (const wrong_case& c : cases) {
        json_decoder d(c.text);
        EXPECT_EQ(parse_failure([&] { c.read(d); }).description, c.message) << c.text;
    }
}

TEST(JsonValue, TypedReadsRefuseIntegersBeyond64Bits)
{
    struct range_case {
        const char* text;
        std::function<std::string(json_decoder&)> read;
        const char* outcome;
    };
    // Both readers return text, so signed and unsigned results and errors can share one expected
    // column.
    const auto u64 = [](json_decoder& d) { return std::to_string(d.read_uint64()); };
    const auto i64 = [](json_decoder& d) { return std::to_string(d.read_int64()); };
    // The largest accepted multiples lie just under the limit: 18014398509481983 is 2^54 - 1, and
    // times 1024 that is 2^64 - 1024. One more reaches 2^64 and fails. The last two cases would
    // pass for -1 and 1 if the digits wrapped at 64 bits.
    const range_case cases[] = {
        {"18446744073709551615", u64, "18446744073709551615"},
        {"0xFFFFFFFFFFFFFFFF", u64, "18446744073709551615"},
        {"18014398509481983k", u64, "18446744073709550592"},
        {"17592186044415M", u64, "18446744073708503040"},
        {"18446744073709551616", u64, "error Integer out of range."},
        {"99999999999999999999999", u64, "error Integer out of range."},
        {"0b10000000000000000000000000000000000000000000000000000000000000000", u64, "error Integer out of range."},
        {"18014398509481984k", u64, "error Integer out of range."},
        {"17592186044416M", u64, "error Integer out of range."},
        {"-9223372036854775808", i64, "-9223372036854775808"},
        {"-18446744073709551617", i64, "error Integer out of range."},
        {"18446744073709551617", i64, "error Integer out of range."},
    };
    for (const range_case& c : cases) {
        json_decoder d(c.text);
        std::string outcome;
        const auto failure = parse_failure([&] { outcome = c.read(d); });
        // When the read throws, outcome is never assigned, so the error text takes its place. An
        // empty description means that nothing was thrown.
        if (!failure.description.empty())
            outcome = "error " + failure.description;
        EXPECT_EQ(outcome, c.outcome) << c.text;
    }
}

TEST(JsonValue, CharactersTheLexerDoesNotKnowAreLoggedAndDropped)
{
    test::log_capture log;
    // The tab is the fourth character, hence column 4 in the log line. Dropping it does not
    // disturb the parse: both numbers still arrive.
    EXPECT_EQ(read("[1,\t2]"), (value_array{1, 2}));
    EXPECT_EQ(log.with(3),
              std::vector<std::string>{
                  "Lexer error in file \"<string>\" at line 1, column 4: Unrecognized character: \\t (0x09)"});
}

TEST(JsonValue, DeepNestingIsRefused)
{
    // None of the brackets is closed, so the depth limit has to trigger before the end of input
    // could be reported as a missing "]".
    const std::string deep(100000, '[');
    EXPECT_EQ(parse_failure([&] { read(deep); }).description, "Nesting deeper than 256 levels.");
    // Skipping builds no value, yet it must keep to the same limit as reading.
    EXPECT_EQ(parse_failure([&] { json_decoder(deep).skip(); }).description, "Nesting deeper than 256 levels.");
    // A thousand objects, each the value of the previous one's member, show that the limit holds
    // for objects as well as arrays.
    const std::string objects = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i)
            s += "{\"a\":";
        return s;
    }();
    EXPECT_EQ(parse_failure([&] { read(objects); }).description, "Nesting deeper than 256 levels.");
}

} // namespace
} // namespace corvane::sser
