/*
 * Compares the indented text with a table of expected results: an empty text still gets its n
 * spaces, but nothing follows a final line feed.
 */
#include "util/indent.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Indent, EveryLineButAfterAFinalLineFeed)
{
    struct row {
        const char* text;
        int n;
        const char* expected;
    };
    const row rows[] = {
        {"a\nb\n", 2, "  a\n  b\n"}, {"", 3, "   "}, {"a\nb\n", 0, "a\nb\n"}, {"one", 1, " one"},
        {"\n\nx", 2, "  \n  \n  x"},
    };
    for (const row& r : rows)
        EXPECT_EQ(corvane::indent(r.text, r.n), r.expected) << r.text;
}

} // namespace
