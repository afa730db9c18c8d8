// The game's built-in table: every name with its id and argument counts, each
// name compiling in use, wrong argument counts reported as the compiler
// reports them, the context's globals and variables, and the damage types.

#include "engine/game/game_builtins.hpp"

#include "log_capture.hpp"
#include "world_test_support.hpp"

#include "engine/script/function.hpp"
#include "engine/script/lexer.hpp"
#include "engine/script/string_object.hpp"
#include "engine/script/token_stream.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin::test {
namespace {

using builtin_table_test = world_test;

// One expected row. Its position in the array is the id the tests expect, so a row inserted or
// moved changes the id of the rows after it: "abs" stands third and must have id 2.
struct builtin {
    const char* name;
    int min_args; // -1: a variable
    // 1000 stands for an open upper end: the tests then try neither the maximum nor one argument
    // more.
    int max_args;
};

// In id order, from the game's table of built-ins.
const builtin builtins[] = {
    {"arg", -1, -1},
    {"rand", 1, 1},
    {"abs", 1, 1},
    {"player_has", 1, 1},
    {"set_flag", 1, 1},
    {"create_monster", 3, 4},
    {"story_box", 2, 4},
    {"player_receive", 1, 2},
    {"player_equip", 1, 1},
    {"enter_level", 2, 2},
    {"min", 2, 1000},
    {"max", 2, 1000},
    {"clear_level_flags", 0, 1},
    {"div_round", 2, 2},
    {"save_game_state", 0, 0},
    {"story_box_menu", 3, 1000},
    {"play_cutscene", 1, 1},
    {"end_game", 0, 0},
    {"mmp", -1, -1},
    {"mhp", -1, -1},
    {"create_corpse", 7, 7},
    {"create_monster_with_id", 4, 5},
    {"create_item", 4, 7},
    {"player", 0, 0},
    {"player_has_equipped", 1, 1},
    {"open_door", 1, 1},
    {"create_transfer_point", 5, 11},
    {"create_boat", 2, 2},
    {"create_dragon", 2, 2},
    {"pow", 2, 2},
    {"game_frame", 0, 0},
    {"is_current_level_overland", 0, 0},
    {"get_objects_in", 4, 4},
    {"get_objects", 0, 0},
    {"create_flying_transfer_point", 5, 11},
    {"set_overlay_text", 1, 2},
    {"set_room", 2, 2},
    {"buy_menu", 1, 1000},
    {"sell_menu", 0, 0},
    {"player_unequip", 1, 1},
    {"log", 1, 1000},
};

// Builds one assignment from a call whose arguments are all 1: "min" with a count of 3 gives "x =
// min(1, 1, 1)". A count of 0 or less gives empty parentheses.
std::string call_text(const builtin& b, int count)
{
    std::string text = std::string("x = ") + b.name + "(";
    for (int i = 0; i < count; ++i)
        text += i == 0 ? "1" : ", 1";
    return text + ")\n";
}

// Callers drop the result: a wrong argument count is logged, not thrown, so they read the log to
// learn how the compilation went.
compiled_function compile(const std::string& source, const SymbolTable& symbols)
{
    token_vector tokens;
    tokenize(source, "t.txt", tokens);
    // The end pointer leaves the last token out of the range, so the token vector must not be
    // empty here.
    return compile_function(symbols, tokens.data(), tokens.data() + tokens.size() - 1, {});
}

TEST_F(builtin_table_test, IdsAndArgumentCounts)
{
    // A table made for an object context must give the same names the same ids as one made
    // without.
    for (bool object_context : {false, true}) {
        const SymbolTable table = game_builtins(object_context);
        EXPECT_EQ(table.object_context(), object_context);
        // Asserted, not just expected, because the loop below asks the table for the name of each
        // of these ids.
        ASSERT_EQ(table.size(), std::size(builtins));
        for (int id = 0; id < int(std::size(builtins)); ++id) {
            const builtin& b = builtins[id];
            EXPECT_EQ(table.name_of(id), b.name);
            EXPECT_EQ(table.lookup(b.name, false, -1), id) << b.name;
            if (b.min_args < 0) {
                // With true as the second argument, only the variables are found; a function's
                // name throws parse_error.
                EXPECT_EQ(table.lookup(b.name, true, 0), id) << b.name;
            } else {
                EXPECT_THROW(table.lookup(b.name, true, 0), parse_error) << b.name;
            }
        }
    }
    EXPECT_EQ(game::script_symbols().size(), std::size(builtins));
    EXPECT_FALSE(game::script_symbols().object_context());
}

TEST_F(builtin_table_test, EachNameCompilesInUseAndWrongCountsAreReported)
{
    const SymbolTable table = game_builtins(false);
    for (const builtin& b : builtins) {
        // A new capture for each row keeps one name's messages out of the next name's
        // expectations.
        corvane::test::log_capture sink;
        if (b.min_args < 0) {
            compile(std::string("x = ") + b.name + "\n", table);
            compile(std::string(b.name) + " = 3\n", table);
            EXPECT_TRUE(sink.texts_from(3).empty()) << b.name;
            continue;
        }
        compile(call_text(b, b.min_args), table);
        if (b.max_args < 1000)
            compile(call_text(b, b.max_args), table);
        EXPECT_TRUE(sink.texts_from(3).empty()) << b.name;
        const std::string message = std::string("Invalid number of arguments for '") + b.name + "'";
        // With a minimum of 0 there is no smaller count to try: call_text would write the same
        // empty parentheses for -1, and that call is valid.
        if (b.min_args > 0) {
            compile(call_text(b, b.min_args - 1), table);
            EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{message}) << b.name;
            // The capture gathers messages until cleared. For create_monster (3 to 4), the report
            // for 2 arguments would otherwise still be there when 5 are tried.
            sink.clear();
        }
        if (b.max_args < 1000) {
            compile(call_text(b, b.max_args + 1), table);
            EXPECT_EQ(sink.texts_from(3), std::vector<std::string>{message}) << b.name;
        }
    }
}

TEST_F(builtin_table_test, GlobalsAreGameFlags)
{
    GenericExecutionContext context({}, value(4));
    EXPECT_EQ(context.get_global("fresh").to_int(), 0);
    // Reading a global that was never set gives 0 and also enters it in game_flags.
    EXPECT_EQ(game::state().game_flags.count("fresh"), 1u);
    EXPECT_EQ(context.set_global("gold", value(12)).to_int(), 12);
    EXPECT_EQ(game::game_flag("gold"), 12);
    try {
        context.set_global("gold", value("text"));
        FAIL() << "an object became a flag";
    } catch (const scripting_error& e) {
        EXPECT_STREQ(e.what(), "object not convertible to int");
    }
    // The refused object must leave the earlier number in place.
    EXPECT_EQ(game::game_flag("gold"), 12);
}

TEST_F(builtin_table_test, BuiltInVariablesAndInvalidIds)
{
    corvane::test::log_capture sink;
    GenericExecutionContext context({}, value(4));
    EXPECT_EQ(context.arg.to_int(), 4);
    const value text("hello");
    // Comparing pointers shows that "arg" holds the very same string object, since it can take
    // objects where a flag cannot.
    EXPECT_EQ(context.set_builtin_variable(builtin_arg, text).object_ptr(), text.object_ptr());
    EXPECT_EQ(context.set_builtin_variable(builtin_mhp, value(30)).to_int(), 30);
    EXPECT_EQ(context.set_builtin_variable(builtin_mmp, value(9)).to_int(), 9);
    EXPECT_EQ(game::state().max_life, 30);
    EXPECT_EQ(game::state().max_mana, 9);
    EXPECT_TRUE(sink.texts_from(3).empty());

    // rand has a valid id but is a function, so assigning to it is logged and gives 0.
    EXPECT_EQ(context.set_builtin_variable(builtin_rand, value(1)).to_int(), 0);
    // The table's 41 rows have ids 0 to 40, so 41 is the first id past the end and -1 the last
    // before the start.
    EXPECT_EQ(context.call_builtin(41, {}).to_int(), 0);
    EXPECT_EQ(context.call_builtin(-1, {}).to_int(), 0);
    EXPECT_EQ(sink.texts_from(3), (std::vector<std::string>{"Invalid variable id.", "Invalid id.", "Invalid id."}));
}

TEST_F(builtin_table_test, DamageTypeNames)
{
    corvane::test::log_capture sink;
    const char* const names[] = {"cold", "electrical", "light", "physical", "drowning", "acid", "fire", "dark", "gas"};
    // A damage type's number is its place in this list: "cold" is 0 and "gas" is 8.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(game::damage_type_from_name(names[i]), i) << names[i];
    EXPECT_TRUE(sink.texts().empty());
    // Names match by exact case, and an unknown one gives -1 with an error logged.
    EXPECT_EQ(game::damage_type_from_name("Fire"), -1);
    EXPECT_EQ(game::damage_type_from_name(""), -1);
    EXPECT_EQ(sink.texts_from(3), (std::vector<std::string>{"Illegal damage type: 'Fire'", "Illegal damage type: ''"}));
}

} // namespace
} // namespace corvane::quorvin::test
