/*
 * Tests qstring, a handle to a reference-counted node that qstring_table keeps per distinct text,
 * so equal texts alive at the same time share one node and one id. The table is shared by the
 * whole process, so tests that watch it read next_id() or size() first and compare against that,
 * not against fixed totals. Well-known texts have fixed ids below static_string_count; a new text
 * takes the next free id, and its node goes when its last handle does. Other tests cover hashing,
 * ordering, quoting and use from several threads.
 */
#include "util/qstring.hpp"

#include <boost/format.hpp>
#include <boost/unordered_map.hpp>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corvane {
namespace {

TEST(QString, AllFormsOfTheEmptyStringShareStaticNodeZero)
{
    const qstring by_default;
    const qstring from_literal("");
    const qstring from_null(static_cast<const char*>(nullptr));
    const qstring from_std(std::string{});
    const qstring by_id = static_qstring(ss_empty_text);
    for (const qstring* s : {&from_literal, &from_null, &from_std, &by_id}) {
        EXPECT_EQ(s->node(), by_default.node());
        EXPECT_TRUE(*s == by_default);
    }
    EXPECT_EQ(by_default.id(), 0);
    EXPECT_EQ(by_default.size(), 0u);
    EXPECT_EQ(by_default.hash(), 0u);
    EXPECT_TRUE(by_default.empty());
    EXPECT_FALSE(qstring("a").empty());
}

TEST(QString, WellKnownTextsInternToTheirFixedIdsWithoutCreatingNodes)
{
    qstring_table& table = qstring_table::instance();
    // Both numbers must be read before the first handle is made: that neither has changed at the
    // end shows the texts were found in the table, not added to it.
    const std::int32_t next = table.next_id();
    const std::size_t live = table.size();
    EXPECT_EQ(qstring("x").id(), 4);
    EXPECT_EQ(qstring(std::string("y")).id(), 35);
    EXPECT_EQ(qstring("state").id(), 131);
    EXPECT_EQ(qstring("x").node(), static_qstring(ss_x).node());
    EXPECT_EQ(table.next_id(), next);
    EXPECT_EQ(table.size(), live);
}

TEST(QString, NewTextsTakeConsecutiveIdsAndAReleasedTextComesBackWithAHigherId)
{
    qstring_table& table = qstring_table::instance();
    // Earlier tests may already have used up ids, so the expected ids are counted from here.
    const std::int32_t next = table.next_id();
    EXPECT_GE(next, static_cast<std::int32_t>(static_string_count));
    std::int32_t first_id = 0;
    {
        const qstring first("qstring test: first new text");
        const qstring second("qstring test: second new text");
        const qstring again("qstring test: first new text");
        first_id = first.id();
        EXPECT_EQ(first_id, next);
        EXPECT_EQ(second.id(), next + 1);
        EXPECT_EQ(again.node(), first.node());
        EXPECT_EQ(first.node()->use_count(), 2);
        EXPECT_EQ(table.next_id(), next + 2);
    }
    // Must be read after the block, when the three handles are gone and the text has left the
    // table, so that interning it again adds exactly one entry. The id counter does not step back
    // on release: it stands at next + 2, above first_id, which was next.
    const std::size_t live = table.size();
    const qstring reborn("qstring test: first new text");
    EXPECT_GT(reborn.id(), first_id);
    EXPECT_EQ(table.size(), live + 1);
}

TEST(QString, EmbeddedNulIsKeptFromStdStringAndEndsACharPointer)
{
    // The explicit length keeps the bytes after the NUL; built from the bare literal, the string
    // would be just "ab".
    const std::string with_nul("ab\0cd", 5);
    const qstring whole(with_nul);
    EXPECT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole.str(), with_nul);
    EXPECT_NE(whole, qstring("ab"));
    EXPECT_EQ(qstring(with_nul.c_str()), qstring("ab"));
}

TEST(QString, HashFollowsTheCombiningFormulaOverSignedBytes)
{
    struct hash_case {
        std::string text;
        std::uint64_t hash;
    };
    // The values are what h ^= c + 0x9e3779b9 + (h << 6) + (h >> 2) gives per byte, from h = 0.
    // For "a" that is 0x9e3779b9 + 0x61 = 0x9e377a1a. Byte 0x80 counts as -128 and gives
    // 0x9e377939; taken as unsigned it would give 0x9e377a39. "abc" needs more than 32 bits, so
    // the arithmetic must be 64 bits wide.
    const std::array<hash_case, 4> cases{{
        {"", 0},
        {"a", 0x9e377a1a},
        {"abc", 0xa16fb515711},
        {"\x80", 0x9e377939},
    }};
    for (const hash_case& c : cases) {
        EXPECT_EQ(qstring_hash(c.text), c.hash) << c.text;
        EXPECT_EQ(qstring(c.text).hash(), c.hash) << c.text;
        EXPECT_EQ(hash_value(qstring(c.text)), c.hash) << c.text;
    }
}

TEST(QString, OrdersBytewiseAndAgreesWithEquality)
{
    EXPECT_LT(qstring("B"), qstring("a"));
    EXPECT_LT(qstring("ab"), qstring("abc"));
    EXPECT_LT(qstring(), qstring("a"));
    // Ordering compares bytes as unsigned, unlike the hash: 0xc3 is above 'z' (0x7a), but as a
    // signed char it would be negative and sort first.
    EXPECT_LT(qstring("z"), qstring("\xc3\xa9"));
    const qstring s("ab");
    EXPECT_FALSE(s < s);
    EXPECT_FALSE(qstring() < qstring());
    EXPECT_TRUE(qstring("b") > qstring("a"));
    EXPECT_TRUE(qstring("a") <= qstring("a"));
    EXPECT_TRUE(qstring("a") != qstring("b"));
}

TEST(QString, ConcatenationReusesNodesOfEmptyOperands)
{
    const qstring ab("ab");
    EXPECT_EQ((qstring() + ab).node(), ab.node());
    EXPECT_EQ((ab + qstring()).node(), ab.node());
    EXPECT_TRUE((qstring() + qstring()).empty());
    // Both temporaries live until the end of the full expression, so the two handles coexist and
    // must share one node.
    EXPECT_EQ((ab + qstring("c")).node(), qstring("abc").node());
    EXPECT_EQ(join_with_underscore(qstring("a"), qstring("b")), qstring("a_b"));
}

TEST(QString, CopiesMovesAndSelfAssignmentKeepCountsRight)
{
    qstring s("qstring test: counted");
    const qstring_node* node = s.node();
    EXPECT_EQ(node->use_count(), 1);
    {
        qstring copy = s;
        EXPECT_EQ(node->use_count(), 2);
        // A move hands the reference over, so the count stays at 2; the copy assignment below then
        // adds a third.
        qstring moved = std::move(copy);
        EXPECT_EQ(node->use_count(), 2);
        copy = moved; // a moved-from qstring may be assigned to
        EXPECT_EQ(node->use_count(), 3);
    }
    EXPECT_EQ(node->use_count(), 1);
    const qstring& alias = s;
    // s is the sole handle here, so an assignment that released the old node before taking the new
    // one would destroy the text it is meant to keep.
    s = alias;
    EXPECT_EQ(s.str(), "qstring test: counted");
    EXPECT_EQ(node->use_count(), 1);
}

TEST(QString, AccessorsAndCodePointIteration)
{
    const qstring s("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // Size and operator[] work in bytes (1 + 2 + 3 + 4 = 10), while the iterators decode UTF-8 and
    // yield four code points.
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(&s.str(), &s.text());
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[1], '\xc3');
    const std::vector<std::uint32_t> points(s.begin(), s.end());
    EXPECT_EQ(points, (std::vector<std::uint32_t>{0x61, 0xe9, 0x20ac, 0x1f600}));
    EXPECT_EQ(qstring().begin(), qstring().end());
}

TEST(QString, PrintsItsBytesUnchangedAlsoThroughBoostFormat)
{
    std::ostringstream out;
    out << qstring("say \"hi\"\n\\");
    EXPECT_EQ(out.str(), "say \"hi\"\n\\");
    EXPECT_EQ((boost::format("<%s>") % qstring("abc")).str(), "<abc>");
}

TEST(QString, ServesAsKeyOfHashedContainers)
{
    // The Boost map hashes through hash_value(), the standard one through std::hash, so both hooks
    // are exercised. Lookups use freshly made keys, not the handles that were inserted.
    boost::unordered_map<qstring, int> boost_map;
    std::unordered_map<qstring, int> std_map;
    boost_map[qstring("k1")] = 1;
    std_map[qstring("k1")] = 1;
    boost_map[qstring("k2")] = 2;
    EXPECT_EQ(boost_map.at(qstring(std::string("k1"))), 1);
    EXPECT_EQ(std_map.at(qstring("k1")), 1);
    EXPECT_EQ(boost_map.count(qstring("k3")), 0u);
}

struct quote_case {
    const char* name;
    std::string text;
    char quote;
    std::string quoted;
};

TEST(QString, QuoteInByteMode)
{
    // With true as last argument, each byte outside printable ASCII becomes \X and two hex digits,
    // so a two-byte character gives two escapes. Newline has its own form, \n, but tab and
    // carriage return do not. A quote character is escaped just when it is the delimiter.
    const std::vector<quote_case> cases{
        {"quotes", "say \"hi\"", '"', "\"say \\\"hi\\\"\""},
        {"newline", "\n", '"', "\"\\n\""},
        {"tab", "\t", '"', "\"\\X09\""},
        {"utf8 bytes", "\xc3\xa9", '"', "\"\\Xc3\\Xa9\""},
        {"backslash doubled", "a\\b", '"', "\"a\\\\b\""},
        {"delete", "\x7f", '"', "\"\\X7f\""},
        {"nul", std::string("\0", 1), '"', "\"\\X00\""},
        {"single quote", "it's \"x\"", '\'', "'it\\'s \"x\"'"},
        {"empty", "", '"', "\"\""},
        {"carriage return", "\r", '"', "\"\\X0d\""},
    };
    for (const quote_case& c : cases)
        EXPECT_EQ(quote(qstring(c.text), c.quote, true).str(), c.quoted) << c.name;
}

TEST(QString, QuoteInCodePointMode)
{
    const std::vector<quote_case> cases{
        {"latin", "\xc3\xa9", '"', "\"\\xe9\""},
        {"euro", "\xe2\x82\xac", '"', "\"\\u20ac\""},
        {"emoji", "\xf0\x9f\x98\x80", '"', "\"\\U0001f600\""},
        {"tab", "\t", '"', "\"\\x09\""},
        {"quote and backslash", "\"\\", '"', "\"\\\"\\\\\""},
        {"newline", "a\nb", '\'', "'a\\nb'"},
    };
    for (const quote_case& c : cases)
        EXPECT_EQ(quote(qstring(c.text), c.quote, false).str(), c.quoted) << c.name;
}

TEST(QString, QuoteInCodePointModeRejectsInvalidUtf8AndInternsNothing)
{
    const qstring bad("\xc3(");
    // Read after bad is interned, so that bad itself is not counted in the difference.
    const std::int32_t next = qstring_table::instance().next_id();
    EXPECT_THROW(quote(bad, '"', false), utf8::invalid_utf8);
    EXPECT_THROW(quote(qstring("\xc3"), '"', false), utf8::not_enough_room);
    EXPECT_EQ(qstring_table::instance().next_id(), next + 1); // only the "\xc3" operand
    // Byte mode decodes nothing, so the same text that was refused above is quoted byte by byte.
    EXPECT_EQ(quote(bad, '"', true).str(), "\"\\Xc3(\"");
}

TEST(QString, ConcurrentInterningAndReleaseKeepOneNodePerText)
{
    // Several threads intern and drop the same few texts; every handle seen at the same
    // time for one text must share a node, and no node may outlive its last handle.
    constexpr int thread_count = 4;
    constexpr int rounds = 4000;
    // The first two texts can be created and destroyed over and over during the run, while "x" is
    // a well-known text whose node stays.
    const std::array<std::string, 3> texts{"concurrent one", "concurrent two", "x"};
    const std::size_t live_before = qstring_table::instance().size();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // The offset t spreads the threads over the texts; with four threads and three
                // texts, threads 0 and 3 follow the same sequence and compete for the same nodes.
                const std::string& text = texts[static_cast<std::size_t>(i + t) % texts.size()];
                const qstring a(text);
                const qstring b = a;
                const qstring c(text);
                if (a.node() != c.node() || b.str() != text)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Meaningful once all threads are joined: by then each handle has been destroyed, so a larger
    // size would mean a leaked node.
    EXPECT_EQ(qstring_table::instance().size(), live_before);
}

} // namespace
} // namespace corvane
