/*
 * Checks how the program's arguments become a list of UTF-8 strings and then a table of options,
 * positional arguments and their sequence. Most conversion tests pass a hand-built argv straight
 * to arguments_from_argv, and the table cases give string lists to command_line_options. The
 * process-wide list and table are reached through set_main_arguments, which has to come before the
 * first read that should see the new argv. They keep state for the life of the process, so those
 * tests run in a child process and report through its exit code.
 */
#include "core/error.hpp"
#include "error_text.hpp"
#include "log_capture.hpp"
#include "runtime/command_line.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using strings = std::vector<std::string>;

// The result points into the strings of args, so args must outlive it. After any of its strings is
// assigned, the pointers have to be built again.
std::vector<char*> argv_of(strings& args)
{
    std::vector<char*> out;
    for (std::string& a : args)
        out.push_back(a.data());
    // A C argv ends with a null pointer after its last argument. The count passed beside it leaves
    // this entry out.
    out.push_back(nullptr);
    return out;
}

TEST(Arguments, Utf8ArgumentsAreKeptInOrder)
{
    strings args = {"/opt/game/tessarinvale", "--date=2019-12-25", "", "Überfall.tessarinvale_savegame", "a b"};
    auto argv = argv_of(args);
    EXPECT_EQ(arguments_from_argv(static_cast<int>(args.size()), argv.data()), args);
}

TEST(Arguments, EmptyArgvGivesAnEmptyList)
{
    char* empty[] = {nullptr};
    EXPECT_TRUE(arguments_from_argv(0, empty).empty());
    EXPECT_TRUE(arguments_from_argv(0, nullptr).empty());
    // A null array gives an empty list even when the count says 3.
    EXPECT_TRUE(arguments_from_argv(3, nullptr).empty());
}

TEST(Arguments, InvalidUtf8RejectsTheWholeList)
{
    // The four cases are a byte that UTF-8 never uses, a lead byte without its continuation, an
    // encoded surrogate (U+D800) and an overlong form of '/'. Each stands at index 2, after valid
    // arguments that must not be returned on their own.
    for (const char* bad : {"\xff", "ok\xc3", "\xed\xa0\x80", "\xc0\xaf"}) {
        strings args = {"prog", "fine", bad, "after"};
        auto argv = argv_of(args);
        EXPECT_THROW(arguments_from_argv(4, argv.data()), data_error) << bad;
    }
}

// The program's path comes from the folder the program lies in, which the player
// did not type: one that is no UTF-8 is kept readable, and the run goes on.
TEST(Arguments, AProgramPathThatIsNoUtf8IsKeptWithReplacementCharacters)
{
    // E9 would begin a three-byte sequence, but '/' does not continue it. Only that one byte is
    // replaced and the slash survives.
    strings args = {"/home/u/caf\xE9/tessarinvale", "--date=2019-12-25"};
    auto argv = argv_of(args);
    test::log_capture sink;
    // U+FFFD in UTF-8: EF BF BD.
    const std::string shown = "/home/u/caf\xEF\xBF\xBD/tessarinvale";
    EXPECT_EQ(arguments_from_argv(2, argv.data()), (strings{shown, "--date=2019-12-25"}));
    EXPECT_EQ(sink.tagged(),
              strings{"2 Program path '" + shown + "' is not valid UTF-8; its invalid bytes are replaced."});

    // The arguments after it stay all or nothing.
    args[1] = "bad\xff";
    // The assignment may have moved the string's characters, so the old pointers cannot be used.
    // The program path is still invalid here, yet the error names argument 1, counting the path as
    // 0.
    argv = argv_of(args);
    try {
        arguments_from_argv(2, argv.data());
        ADD_FAILURE() << "no error";
    } catch (const data_error& e) {
        EXPECT_EQ(test::description(e), "Invalid UTF-8 in command-line argument 1");
    }
}

// The list is process-wide and built once, so these run in a child process.
[[noreturn]] void list_is_built_from_the_kept_argv()
{
    strings args = {"prog", "--x=1"};
    auto argv = argv_of(args);
    set_main_arguments(2, argv.data());
    // Equal addresses show that both calls return the same list and not a fresh copy. Failures
    // recorded by test macros in a child would not reach the parent, so the result goes into the
    // exit code.
    const bool ok = command_line_arguments() == args && &command_line_arguments() == &command_line_arguments();
    std::exit(ok ? 0 : 1);
}

[[noreturn]] void invalid_argv_throws_every_time()
{
    strings args = {"prog", "\xff"};
    auto argv = argv_of(args);
    set_main_arguments(2, argv.data());
    // Both calls must throw, so a failed build is not remembered as done. The final comparison
    // also fails if either attempt left a partial list behind, such as an extra "prog".
    int failures = 0;
    for (int i = 0; i < 2; ++i) {
        try {
            command_line_arguments();
        } catch (const data_error&) {
            ++failures;
        }
    }
    args[1] = "fixed";
    argv = argv_of(args);
    set_main_arguments(2, argv.data());
    const bool ok = failures == 2 && command_line_arguments() == strings{"prog", "fixed"};
    std::exit(ok ? 0 : 1);
}

TEST(ArgumentsDeathTest, ListIsBuiltFromTheKeptArgv)
{
    EXPECT_EXIT(list_is_built_from_the_kept_argv(), ::testing::ExitedWithCode(0), "");
}

TEST(ArgumentsDeathTest, InvalidArgvThrowsEveryTimeAndLeavesTheListEmpty)
{
    EXPECT_EXIT(invalid_argv_throws_every_time(), ::testing::ExitedWithCode(0), "");
}

TEST(ArgumentsDeathTest, WithoutArgvTheListIsEmpty)
{
    // The expression is evaluated in the child only, so the parent's own list stays unbuilt.
    EXPECT_EXIT(std::exit(command_line_arguments().empty() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Expected table contents, written as texts: an option value "~" means no value.
struct options_case {
    // Leaves out the program path, which the test puts in front.
    strings arguments;
    std::vector<std::pair<std::string, strings>> options;
    strings positional;
    // Name and value in command-line order. Positional arguments have an empty name, and an option
    // without a value has an empty value, so only the options list tells "--a" from "--a=".
    std::vector<std::pair<std::string, std::string>> sequence;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing case. The
// brackets keep empty arguments and blanks visible.
void PrintTo(const options_case& c, std::ostream* os)
{
    for (const auto& a : c.arguments)
        *os << "[" << a << "]";
}

class OptionTable : public ::testing::TestWithParam<options_case> {};

TEST_P(OptionTable, ParsesOptionsPositionalArgumentsAndSequence)
{
    const options_case& c = GetParam();
    // The first entry looks like an option on purpose: the parser must skip it because of its
    // position, whatever its text.
    strings arguments = {"--program-path=never-an-option"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const command_line_options table(arguments);

    EXPECT_TRUE(table.option_values(qstring("program-path")).empty());
    for (const auto& [name, expected] : c.options) {
        strings got;
        for (const auto& value : table.option_values(qstring(name)))
            got.push_back(value ? value->str() : "~");
        EXPECT_EQ(got, expected) << "option " << name;
    }
    strings positional;
    for (const qstring& p : table.positional_arguments())
        positional.push_back(p.str());
    EXPECT_EQ(positional, c.positional);
    std::vector<std::pair<std::string, std::string>> sequence;
    for (const auto& [name, value] : table.sequence())
        sequence.emplace_back(name.str(), value.str());
    EXPECT_EQ(sequence, c.sequence);
}

// An option is split at its first '=', so "--a=b=c" gives a the value "b=c". The first lone "-"
// ends the options and is dropped: in x, -, --y, z the "--y" becomes positional, and a second "-"
// is kept as an argument. "-v" with one dash is positional, while "--" is an option with an empty
// name.
INSTANTIATE_TEST_SUITE_P(
    Examples, OptionTable,
    ::testing::Values(
        options_case{{"--a=b=c"}, {{"a", {"b=c"}}}, {}, {{"a", "b=c"}}},
        options_case{{"--a", "--a=1", "--a="}, {{"a", {"~", "1", ""}}}, {}, {{"a", ""}, {"a", "1"}, {"a", ""}}},
        options_case{{"--"}, {{"", {"~"}}}, {}, {{"", ""}}}, options_case{{"--=x"}, {{"", {"x"}}}, {}, {{"", "x"}}},
        options_case{{"x", "-", "--y", "z"}, {{"y", {}}}, {"x", "--y", "z"}, {{"", "x"}, {"", "--y"}, {"", "z"}}},
        options_case{{"-v", "", "-", "-"}, {{"v", {}}}, {"-v", "", "-"}, {{"", "-v"}, {"", ""}, {"", "-"}}},
        options_case{{"--name=two words", "--b", "pos", "--b=x"},
                     {{"name", {"two words"}}, {"b", {"~", "x"}}},
                     {"pos"},
                     {{"name", "two words"}, {"b", ""}, {"", "pos"}, {"b", "x"}}},
        options_case{{"-"}, {}, {}, {}}, options_case{{}, {{"date", {}}}, {}, {}}));

[[noreturn]] void process_table_comes_from_the_kept_argv()
{
    strings args = {"prog", "--date=2019-12-25", "play", "intro"};
    auto argv = argv_of(args);
    set_main_arguments(4, argv.data());
    const auto& values = command_line_option_values(qstring("date"));
    // One option and two positional arguments make a sequence of three, so "prog" is not counted.
    // Asking for an unknown name gives an empty list.
    const bool ok = values.size() == 1 && values[0] && values[0]->str() == "2019-12-25" &&
                    command_line_positional_arguments().size() == 2 && command_line_sequence().size() == 3 &&
                    command_line_option_values(qstring("missing")).empty();
    std::exit(ok ? 0 : 1);
}

TEST(OptionTableDeathTest, ProcessTableComesFromTheKeptArgv)
{
    EXPECT_EXIT(process_table_comes_from_the_kept_argv(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace corvane
