// Evaluating translatable strings: directives, plural choices, ordinals, errors,
// and the bounds that keep hostile catalogues and argument trees in check.

#include "util/istring.hpp"

#include "core/error.hpp"
#include "cpu_time.hpp"
#include "files.hpp"
#include "mo_builder.hpp"
#include "util/string_table.hpp"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <chrono>
#include <sstream>
#include <stdexcept>

namespace {

using corvane::istring;
using corvane::qstring;
using corvane::string_table;

string_table table_of(const char* language, std::vector<std::pair<std::string, std::string>> pairs = {})
{
    const std::string bytes = corvane::test::mo_builder{std::move(pairs)}.bytes();
    std::istringstream in(bytes);
    return string_table(qstring(language), corvane::bin_istream(in));
}

istring with_args(const char* key, std::initializer_list<const char*> args)
{
    istring s(key);
    for (const char* a : args)
        s.arg(istring(a));
    return s;
}

std::string eval(const char* key, std::initializer_list<const char*> args, const char* language = "en")
{
    return with_args(key, args)(table_of(language)).str();
}

TEST(IString, WithoutArgumentsTheTemplateStandsUnexpanded)
{
    const string_table en = table_of("en", {{"100%%", "hundert %s"}});
    istring literal("100%% %s");
    literal.translate = false;
    EXPECT_EQ(literal(en), qstring("100%% %s"));
    EXPECT_EQ(istring("100%%")(en), qstring("hundert %s"));
    EXPECT_EQ(istring("50%%")(en), qstring("50%%"));
    EXPECT_EQ(istring(static_cast<const char*>(nullptr)).key, qstring());
}

TEST(IString, SequentialAndNumberedArguments)
{
    struct row {
        const char* templ;
        std::initializer_list<const char*> args;
        const char* result;
    };
    const row rows[] = {
        {"100%% %s", {"a"}, "100% a"},  {"%s-%s", {"x", "y"}, "x-y"},
        {"%2%-%1%", {"x", "y"}, "y-x"}, {"%1 and %2", {"x", "y"}, "xand y"},
        {"%1%%2", {"x", "y"}, "xy"}, // a number at the very end of the template
        {"end %", {"x"}, "end "},       {"%q%s", {"x"}, "x"},
        {"%s%1%", {"x"}, "xx"},
    };
    for (const row& r : rows)
        EXPECT_EQ(eval(r.templ, r.args), r.result) << r.templ;
}

TEST(IString, PluralChoices)
{
    struct row {
        const char* language;
        const char* templ;
        std::initializer_list<const char*> args;
        const char* result;
    };
    const row rows[] = {
        {"en", "%&1[one%|many%]", {"1"}, "one"},
        {"en", "%&1[one%|many%]", {"2"}, "many"},
        {"en", "%&1[one%|many%]", {"0"}, "many"},
        {"en", "%&1[one%|many%]", {"+1"}, "one"},
        {"en", "%&1[one%|many%]", {"-1"}, "many"},
        {"en", "%1% %&1[file%|files%]", {"3"}, "3 files"},
        {"ru", "%&1[a%|b%|c%]", {"22"}, "b"},
        {"ru", "%&1[a%|b%|c%]", {"11"}, "c"},
        {"sl", "%&1[a%|b%|c%|d%]", {"102"}, "b"},
        {"ar", "%&1[z%|o%|t%|f%|m%|h%]", {"100"}, "h"},
        {"ar", "%&1[z%|o%|t%|f%|m%|h%]", {"99"}, "m"},
        {"gl", "%&1[a%|b%]", {"5"}, "a"},
        {"xx", "%&1[a%|b%]", {"5"}, "a"},
        // An index without an alternative writes nothing of the choice.
        {"ar", "[%&1[a%|b%]]", {"5"}, "[]"},
        // Only a %s in the written alternative moves the sequential counter.
        {"en", "%&1[%s%|%s%s%]-%s", {"1", "a", "b"}, "1-a"},
        {"en", "%&1[%s%|%s%s%]-%s", {"2", "a", "b"}, "2a-b"},
        // Nested: the inner choice counts only inside the selected outer alternative.
        {"en", "%&1[a%&2[b%|c%]%|d%]", {"1", "1"}, "ab"},
        {"en", "%&1[a%&2[b%|c%]%|d%]", {"1", "2"}, "ac"},
        {"en", "%&1[a%&2[b%|c%]%|d%]", {"2", "1"}, "d"},
        // Unmatched closers and separators are ignored; open choices are dropped.
        {"en", "x%]%|y", {"1"}, "xy"},
        {"en", "%&1[a%|b", {"1"}, "a"},
        {"en", "%&1[a%|b", {"2"}, "b"},
        // Suppressed directives name no argument that must exist.
        {"en", "%&1[a%|%3%%s%9#%]", {"1"}, "a"},
    };
    for (const row& r : rows)
        EXPECT_EQ(eval(r.templ, r.args, r.language), r.result) << r.language << " " << r.templ;
}

TEST(IString, Ordinals)
{
    EXPECT_EQ(eval("the %1#% place", {"21"}), "the 21st place");
    EXPECT_EQ(eval("%1#f%", {"1"}, "fr"), "1re");
    EXPECT_EQ(eval("%1#%", {"1"}, "fr"), "1er");
    EXPECT_EQ(eval("%1#f", {"1"}, "fr"), "1re"); // the word ends the template
    EXPECT_EQ(eval("%1#f!", {"2"}, "es"), "\xC2\xAA");
    EXPECT_EQ(eval("%1#%", {"-1"}), "18446744073709551615th");
    EXPECT_EQ(eval("%1#%", {"3"}, "de"), "3.");
}

TEST(IString, Errors)
{
    EXPECT_THROW(eval("%&1x", {"1"}), corvane::parse_error);
    EXPECT_THROW(eval("%&1", {"1"}), corvane::parse_error);
    EXPECT_THROW(eval("%&1[", {"2a"}), boost::bad_lexical_cast);
    EXPECT_THROW(eval("%&1[", {" 2"}), boost::bad_lexical_cast);
    EXPECT_THROW(eval("%&1[", {""}), boost::bad_lexical_cast);
    EXPECT_THROW(eval("%&1[", {"2147483648"}), boost::bad_lexical_cast);
    EXPECT_THROW(eval("%1#%", {"first"}), boost::bad_lexical_cast);
    // The inner choice's argument is still converted when its alternative is not written.
    EXPECT_THROW(eval("%&1[a%&2[b%|c%]%|d%]", {"2", "x"}), boost::bad_lexical_cast);
    EXPECT_THROW(eval("%3", {"a", "b"}), std::out_of_range);
    EXPECT_THROW(eval("%0%", {"a"}), std::out_of_range);
    EXPECT_THROW(eval("%s%s", {"a"}), std::out_of_range);
    EXPECT_THROW(eval("%99999999999999999999999%", {"a"}), std::out_of_range);
    EXPECT_THROW(eval("%&[", {"1"}), std::out_of_range);
    // A plural choice's argument is checked even where nothing is written.
    EXPECT_THROW(eval("%&1[a%|%&5[x%]%]", {"1"}), std::out_of_range);
    try {
        eval("%3", {"a", "b"});
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "vector::at out of range");
    }
}

TEST(IString, ArgumentsAreTranslatedAndExpandedThemselves)
{
    const string_table de = table_of("de", {{"Hello, %s!", "Hallo, %s!"},
                                            {"world", "Welt"},
                                            {"%1% of %2%", "%2%: %1%"},
                                            {"%s files", "%&1[eine Datei%|%1% Dateien%]"}});
    istring greeting("Hello, %s!");
    greeting.arg("world");
    EXPECT_EQ(greeting(de), qstring("Hallo, Welt!"));
    istring literal_world("world");
    literal_world.translate = false;
    EXPECT_EQ(istring("Hello, %s!").arg(literal_world)(de), qstring("Hallo, world!"));
    istring files("%s files");
    files.arg("3");
    istring nested("%1% of %2%");
    nested.arg(files).arg("world");
    EXPECT_EQ(nested(de), qstring("Welt: 3 Dateien"));
    // Results are interned: equal texts are the same string.
    EXPECT_EQ(nested(de).node(), nested(de).node());
}

TEST(IString, MsgfmtCatalogueEndToEnd)
{
    const std::string bytes = corvane::test::read_file(std::string(CORVANE_I18N_FIXTURES) + "/de_big.mo");
    ASSERT_FALSE(bytes.empty());
    std::istringstream stream(bytes);
    const string_table de(qstring("de"), corvane::bin_istream(stream));
    EXPECT_EQ(with_args("You have %&1[one file%|%1% files%].", {"1"})(de), qstring("Sie haben eine Datei."));
    EXPECT_EQ(with_args("You have %&1[one file%|%1% files%].", {"7"})(de), qstring("Sie haben 7 Dateien."));
    EXPECT_EQ(with_args("%s and %s", {"A", "B"})(de), qstring("B und A"));
    EXPECT_EQ(with_args("the %1#% place", {"3"})(de), qstring("der 3.Platz"));
}

TEST(IString, CopiesAreDeep)
{
    istring a("%s");
    a.arg("x");
    istring b = a;
    b.args[0].key = qstring("y");
    b.arg("z");
    EXPECT_EQ(a.args.size(), 1u);
    EXPECT_EQ(a(table_of("en")), qstring("x"));
    EXPECT_EQ(b(table_of("en")), qstring("y"));
}

TEST(IString, DebugFormIgnoresArgumentsAndFlag)
{
    istring s("hello");
    s.arg("x");
    s.translate = false;
    std::ostringstream out;
    out << s << ' ' << istring("say \"hi\"");
    EXPECT_EQ(out.str(), "_(\"hello\") _(\"say \"hi\"\")");
}

// A hostile catalogue can make every template repeat its argument; each argument
// is still evaluated once per expansion, and the text is capped.
TEST(IString, HostileCataloguesAreBounded)
{
    // 40 levels, each translated to name its argument twice: 2^40 evaluations
    // without memoising, an empty text in the end.
    std::vector<std::pair<std::string, std::string>> pairs;
    istring chain("leaf");
    chain.translate = false;
    for (int level = 0; level < 40; ++level) {
        const std::string key = "level" + std::to_string(level);
        pairs.emplace_back(key, "%1%%1%");
        istring parent(key.c_str());
        parent.arg(chain);
        chain = parent;
    }
    pairs.emplace_back("leaf", "");
    const string_table doubling = table_of("en", pairs);
    istring empty_leaf = chain;
    // Replace the untranslated leaf by a translated, empty one.
    istring* node = &empty_leaf;
    while (!node->args.empty())
        node = &node->args[0];
    node->translate = true;
    // Doubling 40 times over would take hours; the bound leaves room for any machine.
    const auto start = corvane::test::thread_cpu_time();
    EXPECT_EQ(empty_leaf(doubling), qstring());
    EXPECT_LT(corvane::test::thread_cpu_time() - start, std::chrono::seconds(10));

    // With a non-empty leaf the text would reach 2^40 bytes: it stops at 1 MiB.
    EXPECT_THROW(chain(doubling), corvane::data_error);

    // Arguments nested deeper than the bound.
    istring deep("%s");
    for (int level = 0; level < istring::max_depth + 5; ++level) {
        istring parent("%s");
        parent.arg(deep);
        deep = parent;
    }
    EXPECT_THROW(deep(table_of("en")), corvane::data_error);
}

} // namespace
