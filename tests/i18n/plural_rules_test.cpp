// Plural indexes and ordinal forms by language, against the published rules.

#include "util/plural_rules.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using corvane::plural_index;
using corvane::qstring;

// Counts that must all give the same plural index in one language.
struct plural_row {
    const char* language;
    std::vector<std::uint64_t> counts;
    unsigned index;
};

TEST(PluralIndex, ByLanguage)
{
    // The counts sit where the rules change: in Russian 21 goes with 1 by its last digit, while 11
    // to 14 are exceptions and go with 5. Polish gives index 0 to 1 alone, so 21 falls under index
    // 2 there.
    const plural_row rows[] = {
        {"en", {1}, 0},
        {"en", {0, 2, 11, 21}, 1},
        {"de", {1}, 0},
        {"fr", {0, 1}, 0},
        {"fr", {2, 100}, 1},
        {"ga", {1}, 0},
        {"ga", {2}, 1},
        {"ga", {0, 3, 11}, 2},
        {"lv", {1, 21, 101}, 0},
        {"lv", {2, 11, 111}, 1},
        {"lv", {0}, 2},
        {"ro", {1}, 0},
        {"ro", {0, 2, 19, 101, 119}, 1},
        {"ro", {20, 100, 120}, 2},
        {"lt", {1, 21}, 0},
        {"lt", {2, 9, 22}, 1},
        {"lt", {0, 10, 11, 12, 19, 20}, 2},
        {"ru", {1, 21}, 0},
        {"ru", {2, 3, 4, 22}, 1},
        {"ru", {5, 11, 12, 14, 111, 0}, 2},
        {"uk", {101}, 0},
        {"cs", {1}, 0},
        {"cs", {2, 3, 4}, 1},
        {"cs", {0, 5, 22}, 2},
        {"pl", {1}, 0},
        {"pl", {2, 4, 22, 104}, 1},
        {"pl", {0, 5, 12, 21, 112}, 2},
        {"sl", {1, 101}, 0},
        {"sl", {2, 102}, 1},
        {"sl", {3, 4, 103}, 2},
        {"sl", {5, 11, 0, 100}, 3},
        {"ar", {0}, 0},
        {"ar", {1}, 1},
        {"ar", {2}, 2},
        {"ar", {3, 10, 110}, 3},
        {"ar", {11, 99, 111}, 4},
        {"ar", {100, 101, 102}, 5},
        // Unlisted codes, regional variants and "gl" have one form.
        {"gl", {0, 1, 2, 5}, 0},
        {"xx", {1, 2}, 0},
        {"en_GB", {2}, 0},
        {"", {2}, 0},
    };
    for (const plural_row& r : rows)
        for (std::uint64_t n : r.counts)
            EXPECT_EQ(plural_index(n, qstring(r.language)), r.index) << r.language << " " << n;
    // Counts beyond 32 bits keep their remainders.
    EXPECT_EQ(plural_index(18446744073709551615u, qstring("ru")), 2u); // ...615: mod 10 = 5
    // The remainders by 10 and 100 are both 1, hence index 0. Cut to 32 bits the count would be
    // 1410065409, which ends in 09 and would give index 2.
    EXPECT_EQ(plural_index(10000000001u, qstring("ru")), 0u);
}

// Formats through the stream operator, the way an ordinal is written into text. Without a gender
// argument the gender is the empty string.
std::string ordinal_text(std::uint64_t n, const char* language, const char* gender = "")
{
    std::ostringstream out;
    out << corvane::ordinal{n, qstring(language), qstring(gender)};
    return out.str();
}

TEST(Ordinal, ByLanguageAndGender)
{
    // The last digit picks the suffix, except that 11, 12 and 13 take "th", also after a hundred:
    // 101 gives "101st" but 111 gives "111th".
    const std::pair<std::uint64_t, const char*> english[] = {
        {1, "1st"},     {2, "2nd"},
        {3, "3rd"},     {4, "4th"},
        {11, "11th"},   {12, "12th"},
        {13, "13th"},   {21, "21st"},
        {22, "22nd"},   {111, "111th"},
        {112, "112th"}, {0, "0th"},
        {101, "101st"}, {18446744073709551615u, "18446744073709551615th"},
    };
    for (const auto& [n, text] : english)
        EXPECT_EQ(ordinal_text(n, "en"), text);
    // In French the gender matters for 1, where an empty gender gives the same form as "m"; 2
    // gives "2e" even with "f".
    EXPECT_EQ(ordinal_text(1, "fr", "f"), "1re");
    EXPECT_EQ(ordinal_text(1, "fr"), "1er");
    EXPECT_EQ(ordinal_text(1, "fr", "m"), "1er");
    EXPECT_EQ(ordinal_text(2, "fr", "f"), "2e");
    EXPECT_EQ(ordinal_text(3, "de"), "3.");
    EXPECT_EQ(ordinal_text(3, "xx"), "3.");
    // From here on the expected text is the suffix alone, without the number, so a template has to
    // write the number itself.
    EXPECT_EQ(ordinal_text(7, "nl"), "e");
    // The escapes are the UTF-8 bytes of the feminine (C2 AA) and masculine (C2 BA) ordinal signs;
    // an empty gender gives the masculine one in Italian.
    EXPECT_EQ(ordinal_text(2, "es", "f"), "\xC2\xAA");
    EXPECT_EQ(ordinal_text(2, "es", "m"), "\xC2\xBA");
    EXPECT_EQ(ordinal_text(2, "it"), "\xC2\xBA");
    EXPECT_EQ(ordinal_text(2, "pt", "f"), "\xC2\xAA");
    EXPECT_EQ(ordinal_text(2, "gl", "f"), "\xC2\xAA");
    // A plain u followed by a combining acute accent, two code points; the single precomposed
    // letter would not compare equal.
    EXPECT_EQ(ordinal_text(5, "ga"), "u\xCC\x81");
    EXPECT_EQ(ordinal_text(5, "sv"), ":e");
}

} // namespace
