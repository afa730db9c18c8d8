// Reading string tables from .mo streams: msgfmt's output in both byte orders, a
// catalogue spelled out byte by byte, and damaged or hostile streams.

#include "util/string_table.hpp"

#include "files.hpp"
#include "log_capture.hpp"
#include "mo_builder.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

namespace {

using corvane::qstring;
using corvane::string_table;
using corvane::test::log_capture;
using corvane::test::mo_builder;
using corvane::test::poke;

// The fixtures' folder comes from a macro set outside the code here, so the tests don't depend on
// the working directory.
std::string read_fixture(const std::string& name)
{
    return corvane::test::read_file(std::string(CORVANE_I18N_FIXTURES) + "/" + name);
}

// Builds a table from bytes held in memory. The stream is a local, so the table must have taken in
// all it needs by the time this returns; the lookups the tests make afterwards run without any
// stream.
string_table table_of(const std::string& bytes, const char* language = "de")
{
    std::istringstream in(bytes);
    return string_table(qstring(language), corvane::bin_istream(in));
}

TEST(StringTable, MsgfmtCataloguesInBothByteOrdersGiveTheSameTable)
{
    const std::string little = read_fixture("de_little.mo");
    const std::string big = read_fixture("de_big.mo");
    // The four magic bytes are mirrored between the fixtures. Without this check two files in the
    // same byte order would still compare equal below, and the test would prove nothing about byte
    // order.
    ASSERT_EQ(little.substr(0, 4), std::string("\xDE\x12\x04\x95"));
    ASSERT_EQ(big.substr(0, 4), std::string("\x95\x04\x12\xDE"));
    // Declared before the tables, because messages are logged while a table is being constructed.
    log_capture sink;
    const string_table le = table_of(little);
    const string_table be = table_of(big);
    EXPECT_TRUE(sink.lines().empty());
    EXPECT_EQ(le.entries(), be.entries());
    // The header, six messages, a context and a plural entry.
    EXPECT_EQ(le.entries().size(), 8u);
    EXPECT_EQ(le.language(), qstring("de"));
    EXPECT_EQ(le.translate(qstring("Hello")), qstring("Hallo"));
    EXPECT_EQ(be.translate(std::string("Cancel")), "Abbrechen");
    // Contexts and plural sources are matched as the bytes msgfmt stores.
    EXPECT_EQ(le.translate(std::string("menu\x04Open")), "\xC3\x96\x66\x66nen");
    // The same word without its "menu" context has no entry of its own, so the source comes back
    // unchanged.
    EXPECT_EQ(le.translate(std::string("Open")), "Open");
    // The length 12 counts "apple" (5), the zero byte (1) and "apples" (6). Without it the string
    // would end at the first zero and look up "apple" alone.
    EXPECT_EQ(le.translate(std::string("apple\0apples", 12)), std::string("Apfel\0\xC3\x84pfel", 12));
    // The header is stored under the empty key but never returned.
    EXPECT_EQ(le.entries().count(qstring()), 1u);
    EXPECT_EQ(le.translate(qstring()), qstring());
    // A source with no entry is returned as it is, also when a second argument is passed.
    EXPECT_EQ(le.translate(qstring("missing"), 3), qstring("missing"));
}

TEST(StringTable, ACatalogueSpelledOutByteByByte)
{
    // One pair "ab" -> "xyz": header, the two descriptors, then the strings.
    const std::string bytes("\xDE\x12\x04\x95"
                            "\0\0\0\0"
                            "\x01\0\0\0"
                            "\x1C\0\0\0"
                            "\x24\0\0\0"
                            "\0\0\0\0\0\0\0\0"
                            "\x02\0\0\0\x2C\0\0\0"
                            "\x03\0\0\0\x2F\0\0\0"
                            "ab\0xyz\0",
                            51);
    // The offsets follow from the sizes. The source descriptor is at 28 (0x1C) and takes 8 bytes,
    // the translation descriptor is at 36 (0x24), so the strings begin at 44 (0x2C). "ab" and its
    // zero fill three bytes, which puts "xyz" at 47 (0x2F), and its zero ends the file at 51. That
    // length is spelled out because the literal is full of zero bytes.
    const string_table t = table_of(bytes);
    ASSERT_EQ(t.entries().size(), 1u);
    EXPECT_EQ(t.translate(qstring("ab")), qstring("xyz"));
    // The builder agrees with the hand-made layout.
    EXPECT_EQ((mo_builder{{{"ab", "xyz"}}}.bytes()), bytes);
}

TEST(StringTable, ARepeatedSourceKeepsItsLaterTranslation)
{
    // Runs once per byte order, as the second field of the builder selects which one is written.
    for (bool big : {false, true}) {
        mo_builder b{{{"key", "first"}, {"other", "x"}, {"key", "second"}}, big};
        const string_table t = table_of(b.bytes());
        EXPECT_EQ(t.translate(qstring("key")), qstring("second"));
        // Three pairs went in and two entries remain: the later "key" replaces the earlier one
        // instead of standing beside it.
        EXPECT_EQ(t.entries().size(), 2u);
    }
}

TEST(StringTable, EmbeddedZeroBytesArePartOfTheText)
{
    const std::string key("a\0b", 3);
    const string_table t = table_of(mo_builder{{{key, std::string("c\0d", 3)}}}.bytes());
    EXPECT_EQ(t.translate(key), std::string("c\0d", 3));
    // Had the reader cut strings at the first zero, the entry would sit under "a" and this lookup
    // would find it.
    EXPECT_EQ(t.translate(std::string("a")), "a");
}

// The plural rules come from the language code alone; the catalogue's header,
// however hostile its Plural-Forms line, is only a stored string.
TEST(StringTable, HostilePluralFormsHeadersAreNeverEvaluated)
{
    // Nesting this deep would exhaust the stack of a simple recursive parser, and the n/0 in the
    // middle would divide by zero if it were worked out.
    const std::string deep = std::string(100000, '(') + "n/0" + std::string(100000, ')');
    for (const std::string& header : {std::string("Plural-Forms: nplurals=0; plural=n/0;\n"),
                                      std::string("Plural-Forms: nplurals=3; plural=n%0?1:n%(n-n);\n"),
                                      "Plural-Forms: nplurals=2; plural=" + deep + ";\n"}) {
        log_capture sink;
        const string_table t = table_of(mo_builder{{{"", header}, {"x", "y"}}}.bytes(), "ru");
        // Checked for each header separately, since the sink is created anew in each pass.
        EXPECT_TRUE(sink.lines().empty());
        EXPECT_EQ(t.translate(qstring("x")), qstring("y"));
        EXPECT_EQ(t.translate(qstring()), qstring());
    }
}

// A stream buffer that cannot seek, as a pipe would be.
class unseekable : public std::streambuf {
public:
    // No seek function is overridden, so the base class's versions apply, and those report failure
    // for any position.
    explicit unseekable(std::string bytes) : bytes_(std::move(bytes))
    {
        // The get area points into the member, not the parameter, which has already been moved
        // from. It is set once and covers all the bytes; when they run out, the base class reports
        // the end of the stream.
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

private:
    // Must stay unchanged while the stream is read, because the get area points into it.
    std::string bytes_;
};

TEST(StringTable, DamagedStreamsAreLoggedAndLeaveTheTableEmpty)
{
    const std::string good = mo_builder{{{"one", "eins"}, {"two", "zwei"}}}.bytes();
    // good: sources at 28, translations at 44, strings from 60 on; 78 bytes.
    ASSERT_EQ(good.size(), 78u);
    struct damage {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Overwrites one 32-bit field in a fresh copy, so each case carries a single fault and good
    // stays intact.
    auto with = [&](std::size_t offset, std::uint32_t value) {
        std::string b = good;
        poke(b, offset, value);
        return b;
    };
    // Every descriptor pointing at one long translation: each string fits, together
    // they are five times the stream.
    std::string overlapping = mo_builder{{{"k1", std::string(100, 'L')}, {"k2", "v"}}}.bytes();
    // The descriptor at 44 says length 100, offset 66: the strings start at 60 and "k1" and "k2"
    // with their zeros take six bytes. Copied over the other three, it makes each string end at
    // 166, inside the stream, while the lengths add up to 4 × 100 = 400.
    for (std::size_t at : {28, 36, 52})
        overlapping.replace(at, 8, overlapping.substr(44, 8));
    ASSERT_EQ(overlapping.size(), 169u);
    // Messages carry the computed figure, which shows that sums are not cut to 32 bits: 0xFFFFFFF8
    // plus 16 bytes of descriptors is reported as 4294967304, where a wrapped sum would be 8 and
    // pass as valid. The count 5 is refused because five pairs need 80 bytes for their descriptors
    // alone, more than the 78 there are.
    const std::vector<damage> cases = {
        {"empty stream", "", "String table missing magic number."},
        {"three bytes", "\xDE\x12\x04", "String table missing magic number."},
        {"other magic", with(0, 0x12345678), "String table missing magic number."},
        {"revision 1", with(4, 1), "Unsupported string table version number: 1"},
        {"revision 2^32-1", with(4, 0xFFFFFFFF), "Unsupported string table version number: 4294967295"},
        {"header cut after the revision", good.substr(0, 10), "String table stream ends early."},
        {"count 2^32-1", with(8, 0xFFFFFFFF),
         "Invalid string table: the string count 4294967295 exceeds the stream's 78 bytes."},
        {"count too large for the stream", with(8, 5),
         "Invalid string table: the string count 5 exceeds the stream's 78 bytes."},
        {"source table beyond the end", with(12, 80),
         "Invalid string table: the end of the source descriptors 96 exceeds the stream's 78 bytes."},
        {"source table offset near 2^32", with(12, 0xFFFFFFF8),
         "Invalid string table: the end of the source descriptors 4294967304 exceeds the stream's 78 bytes."},
        {"translation table beyond the end", with(16, 70),
         "Invalid string table: the end of the translation descriptors 86 exceeds the stream's 78 bytes."},
        {"string offset beyond the end", with(32, 81),
         "Invalid string table: the end of source string 0 84 exceeds the stream's 78 bytes."},
        {"string length beyond the end", with(28, 30),
         "Invalid string table: the end of source string 0 90 exceeds the stream's 78 bytes."},
        {"offset plus length past 2^32", with(56, 0xFFFFFFFE),
         "Invalid string table: the end of translation string 1 4294967298 exceeds the stream's 78 bytes."},
        {"overlapping strings longer than the stream", overlapping,
         "Invalid string table: the total length of the strings 400 exceeds the stream's 169 bytes."},
    };
    for (const damage& d : cases) {
        log_capture sink;
        // Damage does not throw from the constructor. It shows only in the log and in the table
        // being empty, so lookups hand back their source.
        const string_table t = table_of(d.bytes);
        EXPECT_TRUE(t.entries().empty()) << d.what;
        EXPECT_EQ(t.translate(qstring("one")), qstring("one")) << d.what;
        EXPECT_EQ(sink.with(3), std::vector<std::string>{d.message}) << d.what;
        // The total is checked too, because with(3) selects only some lines and would overlook a
        // further message of another kind.
        EXPECT_EQ(sink.lines().size(), 1u) << d.what;
    }

    log_capture sink;
    // The bytes are the undamaged catalogue, so the missing ability to seek is the only reason for
    // the failure.
    unseekable pipe(good);
    std::istream in(&pipe);
    const string_table t(qstring("de"), corvane::bin_istream(in));
    EXPECT_TRUE(t.entries().empty());
    EXPECT_EQ(sink.with(3), std::vector<std::string>{"String table stream cannot be measured."});
}

TEST(StringTable, ADefaultTableTranslatesNothing)
{
    // A table that never read a stream behaves like one whose stream was refused: lookups return
    // the source text.
    const string_table t;
    EXPECT_TRUE(t.language().empty());
    EXPECT_EQ(t.translate(std::string("Hello")), "Hello");
}

} // namespace
