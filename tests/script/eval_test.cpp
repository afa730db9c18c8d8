// Evaluation and calls: arithmetic, every operator with its operand order,
// conditions, loops with spread, built-ins and globals through a test context,
// attribute and method access, returns, and the limits on calls and work.

#include "engine/script/limits.hpp"
#include "log_capture.hpp"
#include "script_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace corvane::quorvin {
namespace {

using test::compile;
using test::make_symbols;
using test::test_context;

// Runs a script with no parameters and gives its result as text, or the error's text.
std::string run(const std::string& source, test_context& context, bool object_context = false)
{
    const SymbolTable symbols = make_symbols(object_context);
    const compiled_function f = compile(source + "\n", symbols);
    try {
        return call_function(f, context, {}).to_string();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

std::string run(const std::string& source)
{
    test_context context;
    return run(source, context);
}

// String literals written one after another are one string, held to one
// string's length as each literal is: whole characters are kept while they
// fit, the rest is left out with one error at the string. The game never
// makes a longer one (a savegame holding it would be refused by its load).
TEST(ScriptEval, JoinedLiteralsAreOneStringAtMost)
{
    const auto most = static_cast<std::size_t>(script_string_bytes);
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    const struct {
        const char* what;
        std::string source;
        std::string kept;
        int faults;
    } cases[] = {
        {"two of 40,000 bytes", quoted(std::string(40000, 'A')) + " " + quoted(std::string(40000, 'B')),
         std::string(40000, 'A') + std::string(most - 40000, 'B'), 1},
        {"one string's length exactly", quoted(std::string(most - 1, 'A')) + " " + quoted("B"),
         std::string(most - 1, 'A') + "B", 0},
        {"a character that does not fit whole", quoted(std::string(most - 1, 'A')) + " " + quoted("\xC3\xA9"),
         std::string(most - 1, 'A'), 1},
        {"a third left out whole",
         quoted(std::string(most / 2, 'A')) + " " + quoted(std::string(most / 2, 'B')) + " " + quoted("C"),
         std::string(most / 2, 'A') + std::string(most / 2, 'B'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        corvane::test::log_capture sink;
        EXPECT_EQ(run("return " + c.source), c.kept);
        EXPECT_EQ(sink.count("String too long"), c.faults);
    }
}

TEST(ScriptEval, DivisionAndModulo)
{
    const std::pair<std::string, std::string> cases[] = {
        {"return 7 / 2", "3"},
        {"return -7 / 2", "-4"},
        {"return 7 / -2", "-4"},
        {"return -7 / -2", "3"},
        {"return 7 % 3", "1"},
        {"return -7 % 3", "2"},
        {"return 7 % -3", "-2"},
        {"return -7 % -3", "-1"},
        {"return -7 % 2", "1"},
        {"return 6 / 3", "2"},
        {"return -6 % 3", "0"},
        {"return 0 / -5", "0"},
        {"return 5 / 0", "error: Scripting error"},
        {"return 5 % 0", "error: Scripting error"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(run(source), expected) << source;
    // The wrapped corner cases, computed without traps.
    EXPECT_EQ(floor_divide(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(floor_modulo(INT_MIN, -1), 0);
    EXPECT_EQ(floor_divide(INT_MIN, 2), INT_MIN / 2);
    EXPECT_EQ(floor_modulo(INT_MIN, 3), 1);
    EXPECT_EQ(floor_divide(INT_MAX, -1), -INT_MAX);
    EXPECT_EQ(run("x = 0 - 2147483647 - 1\nreturn x / -1"), "-2147483648");
    EXPECT_EQ(run("x = 0 - 2147483647 - 1\nreturn x % -1"), "0");
}

TEST(ScriptEval, WrapAroundArithmetic)
{
    const std::pair<std::string, std::string> cases[] = {
        {"return 2147483647 + 1", "-2147483648"},
        {"return 0 - 2147483647 - 2", "2147483647"},
        {"return 65536 * 65536", "0"},
        {"return 65537 * 65537", "131073"},
        {"x = 0 - 2147483647 - 1\nreturn -x", "-2147483648"},
        {"return 3 - 5 * 2", "-7"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(run(source), expected) << source;
}

TEST(ScriptEval, OperatorsOverEveryKind)
{
    const std::pair<std::string, std::string> cases[] = {
        // Comparisons give 1 or 0; objects compare only by equality.
        {"return 1 < 2", "1"},
        {"return 2 < 1", "0"},
        {"return 2 > 1", "1"},
        {"return 3 <= 3", "1"},
        {"return 3 >= 4", "0"},
        {"return \"a\" < \"b\"", "0"},
        {"return \"a\" > \"b\"", "0"},
        {"return \"ab\" <= \"ab\"", "1"},
        {"return \"ab\" >= \"ab\"", "1"},
        {"return 1 <= \"1\"", "0"},
        {"return \"1\" <= 1", "1"},
        {"return \"5\" == 5", "1"},
        {"return 5 == \"5\"", "0"},
        {"return 5 != \"5\"", "1"},
        {"return [1] == [1]", "0"},
        {"l = [1]\nreturn l == l", "1"},
        // Truth: every object is true.
        {"return not []", "0"},
        {"return not \"\"", "0"},
        {"return not 0", "1"},
        {"return 0 and 1", "0"},
        {"return 2 and 3", "3"},
        {"return 0 or 5", "5"},
        {"return [1] or 5", "[1]"},
        {"return \"\" and 7", "7"},
        // Addition: the left operand decides.
        {"return \"ab\" + \"cd\"", "abcd"},
        {"return \"ab\" + 1", "error: Addition between string and other not defined"},
        {"return 1 + \"ab\"", "error: Scripting error"},
        {"return [1] + [2]", "error: Addition not defined"},
        {"return \"a\" - 1", "error: Scripting error"},
        {"return \"a\" * 2", "error: Scripting error"},
        {"return 2 * [1]", "error: Scripting error"},
        {"return -\"a\"", "error: Scripting error"},
        // Indexing.
        {"return [10, 20][1]", "20"},
        {"return [10, 20][2]", "error: vector::at out of range"},
        {"return 5[0]", "error: Scripting error"},
        {"return \"ab\"[0]", "error: Not a sequence"},
        {"return [1][\"0\"]", "error: object not convertible to int"},
        // Conditionals and the conditional operator.
        {"return 1 ? 2 : 3", "2"},
        {"return 0 ? 2 : 0 ? 3 : 4", "4"},
        {"x = 0\nif x: x = 5\nreturn x", "0"},
        {"if 0: 1\nelif 2: return 7\nelse: return 8", "7"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(run(source), expected) << source;
}

TEST(ScriptEval, OperandOrder)
{
    // The right operand is evaluated first, also for indexing; an attribute
    // assignment evaluates its value before its target.
    test_context context;
    run("x = rand(1) + rand(2)", context);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"call#0(2)", "call#0(1)"}));
    context.calls.clear();
    run("x = items[rand(3) - 30]", context);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"call#0(3)", "call#4()"}));
    context.calls.clear();
    run("x = g(1) and g(0) and g(2)", context);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"call#3(1)", "call#3(0)"}));
    context.calls.clear();
    EXPECT_EQ(run("$o.a = rand(1)", context), "error: Cannot set attribute of number");
    EXPECT_EQ(context.calls, (std::vector<std::string>{"call#0(1)", "get$o"}));
}

TEST(ScriptEval, StatementValues)
{
    // A body's own value is dropped; an if without else gives 0 as its value.
    EXPECT_EQ(run("5"), "0");
    test_context context;
    EXPECT_EQ(run("$v = (if_false = 0)\n$w = 0 ? 1 : 2", context), "0");
    EXPECT_EQ(context.globals["w"].to_int(), 2);
}

TEST(ScriptEval, LoopsAndSpread)
{
    const std::pair<std::string, std::string> cases[] = {
        {"s = 0\nfor x in [1, 2, 3]: s = s + x\nreturn s", "6"},
        // The count is fixed: appended items are not visited.
        {"l = [1, 2, 3]\nn = 0\nfor x in l:\n  l.append(x)\n  n = n + 1\nreturn [n, l.length]", "[3, 6]"},
        // The loop variable keeps the last item; an empty loop leaves it alone.
        {"x = 9\nfor x in [4, 5]: 0\nreturn x", "5"},
        {"x = 9\nfor x in []: 0\nreturn x", "9"},
        {"for x in 5: 0", "error: Scripting error"},
        {"for x in \"ab\": 0", "error: ab.length: Cannot call method: length on ab"},
        {"s = 0\nfor a in [[1, 2], [3]]:\n  for b in a: s = s * 10 + b\nreturn s", "123"},
        {"return f(1, *[2, 3])", "3"},
        {"return f(*[])", "0"},
        {"return f(*5)", "error: Scripting error"},
        {"l = [1, 2]\nl.append(*l)\nreturn l", "[1, 2, 1, 2]"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(run(source), expected) << source;
    test_context context;
    run("f(1, *[2, 3])", context);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"call#2(1,2,3)"}));
}

TEST(ScriptEval, LoopsReadTheSequenceAsItIsNow)
{
    // A class derived from the list keeps its own get_item.
    class tens : public list_object {
    public:
        using list_object::list_object;
        value get_item(const value& index) override { return value(list_object::get_item(index).to_int() * 10); }
    };
    test_context context;
    context.items = value(new tens({value(1), value(2), value(3)}));
    EXPECT_EQ(run("s = 0\nfor x in items: s = s + x\nreturn s", context), "60");
    // A list emptied inside the loop ends it with get_item's error at the next item.
    class emptying_context : public test_context {
    public:
        value set_builtin_variable(std::int32_t id, const value& v) override
        {
            static_cast<list_object*>(items.object_ptr())->clear_references();
            return test_context::set_builtin_variable(id, v);
        }
    } emptying;
    emptying.items = value(new list_object({value(1), value(2)}));
    EXPECT_EQ(run("for x in items: arg = x", emptying), "error: vector::at out of range");
    EXPECT_EQ(emptying.calls, (std::vector<std::string>{"call#4()", "set#1=1"}));
}

TEST(ScriptEval, ReturnEndsTheWholeCall)
{
    EXPECT_EQ(run("for x in [1, 2, 3]:\n  if x == 2:\n    return x * 10\nreturn 0"), "20");
    EXPECT_EQ(run("a = 1; return a; a = 2"), "1");
}

TEST(ScriptEval, BuiltinsAndGlobalsThroughTheContext)
{
    test_context context;
    EXPECT_EQ(run("arg = 4\n$g = arg + 1\nreturn [rand($g), arg, $g]", context), "[50, 4, 5]");
    EXPECT_EQ(context.calls,
              (std::vector<std::string>{"set#1=4", "call#1()", "set$g=5", "get$g", "call#0(5)", "call#1()", "get$g"}));
    EXPECT_EQ(context.globals["g"].to_int(), 5);
}

TEST(ScriptEval, ArityIsCheckedAtCompileTimeOnly)
{
    corvane::test::log_capture sink;
    test_context context;
    // Too many and too few arguments are logged and still called.
    EXPECT_EQ(run("return [g(1, 2), rand()]", context), "[1, 0]");
    EXPECT_EQ(sink.texts_from(3), (std::vector<std::string>{"Invalid number of arguments for 'g'",
                                                            "Invalid number of arguments for 'rand'"}));
    EXPECT_EQ(context.calls, (std::vector<std::string>{"call#3(1,2)", "call#0()"}));
}

// An object with an attribute "hp" and methods "hp" (read) and "hurt" (n): hp - n.
class creature : public object {
public:
    value call_method(const qstring& name, const std::vector<value>& arguments) override
    {
        if (name.str() == "hp")
            return value(hp_);
        if (name.str() == "hurt") {
            hp_ -= arguments.at(0).to_int();
            return value(hp_);
        }
        return object::call_method(name, arguments);
    }
    void set_attribute(const qstring& name, const value& v) override
    {
        if (name.str() != "hp")
            object::set_attribute(name, v);
        hp_ = v.to_int();
    }
    std::string to_string() const override { return "creature"; }

private:
    std::int32_t hp_ = 10;
};

TEST(ScriptEval, AttributesAndMethods)
{
    test_context context;
    context.globals["c"] = value(new creature());
    EXPECT_EQ(run("c = $c\nc.hp = 7\nc.hurt(2)\nreturn c.hp", context), "5");
    EXPECT_EQ(run("return $c.fly(1)", context), "error: creature.fly: Cannot call method: fly on creature");
    EXPECT_EQ(run("$c.hurt([1])", context), "error: creature.hurt: object not convertible to int");
    // A std::out_of_range raised in a method passes unwrapped.
    EXPECT_EQ(run("$c.hurt()", context).substr(0, 7), "error: ");
    EXPECT_EQ(run("$c.mana = 1", context), "error: Cannot set attribute");

    // Methods of self are called directly, without the wrapping.
    SymbolTable symbols = make_symbols(true);
    symbols.add_method(qstring("hp"));
    test_context with_self(object_ref<object>(new creature()));
    const compiled_function f = compile("hp = hp - 1\n@hurt(2)\nself.hurt(3)\nreturn [hp, self]\n", symbols);
    EXPECT_EQ(call_function(f, with_self, {}).to_string(), "[4, creature]");
    const compiled_function bad = compile("@fly\n", symbols);
    try {
        call_function(bad, with_self, {});
        FAIL();
    } catch (const scripting_error& e) {
        EXPECT_STREQ(e.what(), "Cannot call method: fly on creature");
    }
    test_context without_self;
    EXPECT_THROW(call_function(f, without_self, {}), scripting_error);
}

TEST(ScriptEval, ParametersAndLocalsPerCall)
{
    corvane::test::log_capture sink;
    const SymbolTable symbols = make_symbols();
    const compiled_function f =
        compile("if z: return -1\nz = x + y\nreturn [x, y, z]\n", symbols, {qstring("x"), qstring("y")});
    test_context context;
    EXPECT_EQ(call_function(f, context, {value(1), value(2)}).to_string(), "[1, 2, 3]");
    // Missing parameters start at 0, and every call starts its locals afresh.
    EXPECT_EQ(call_function(f, context, {value(5)}).to_string(), "[5, 0, 5]");
    EXPECT_EQ(context.locals.size(), 3u);
    // Extra arguments are dropped: they never fill the body's own locals.
    EXPECT_EQ(call_function(f, context, {value(1), value(1), value(1), value(1)}).to_string(), "[1, 1, 2]");
    // After an error the locals keep what they held.
    const compiled_function g = compile("a = 7\nb = a / 0\n", symbols);
    EXPECT_THROW(call_function(g, context, {}), scripting_error);
    EXPECT_EQ(context.locals.at(0).to_int(), 7);
}

// A context whose built-in 0 runs a script again on a context of its own, or on
// itself with built-in 1, so that calls nest.
class nesting_context : public test_context {
public:
    value call_builtin(std::int32_t id, const std::vector<value>& arguments) override
    {
        ++*depth_seen;
        if (id == 0) {
            nesting_context inner;
            inner.function = function;
            inner.depth_seen = depth_seen;
            return call_function(*function, inner, {});
        }
        if (id == 1)
            return call_function(*function, *this, {value(arguments.empty() ? 0 : arguments[0].to_int() + 1)});
        return value();
    }
    const compiled_function* function = nullptr;
    int calls_made = 0;
    // The built-in calls made at every level.
    int* depth_seen = &calls_made;
};

TEST(ScriptEval, CallsNestAtMost64Deep)
{
    SymbolTable symbols(false);
    symbols.add_symbol("again", false, 0, 1);
    symbols.add_symbol("again_here", false, 0, 1);
    // An event that triggers itself through a built-in.
    const compiled_function f = compile("again\n", symbols);
    nesting_context context;
    context.function = &f;
    try {
        call_function(f, context, {});
        FAIL();
    } catch (const scripting_error& e) {
        EXPECT_STREQ(e.what(), "Script calls nested too deeply (more than 64)");
    }
    EXPECT_EQ(context.calls_made, 64);
    // Re-running on the same context keeps each level's locals apart.
    const compiled_function g = compile("n = x\nif x < 10: again_here(x)\nreturn n\n", symbols, {qstring("x")});
    nesting_context same;
    same.function = &g;
    EXPECT_EQ(call_function(g, same, {value(0)}).to_int(), 0);
    EXPECT_EQ(same.locals.size(), 2u);
}

TEST(ScriptEval, DeepTreesStayWithinTheStack)
{
    // The highest tree the compiler accepts, run 64 calls deep.
    std::string expression = "1";
    for (int i = 0; i < max_nesting - 10; ++i)
        expression = "(" + expression + " + 1)";
    SymbolTable symbols(false);
    symbols.add_symbol("again", false, 0, 1);
    const compiled_function f = compile("x = again + " + expression + "\n", symbols);
    nesting_context context;
    context.function = &f;
    EXPECT_THROW(call_function(f, context, {}), scripting_error);
}

// A run's error is told once per place, the line of the statement that
// raised it: an error in a one-line else suite is another place than the
// same error on the if's line, and is told too, once.
TEST(ScriptEval, AnErrorInAOneLineElseIsToldAtItsOwnPlace)
{
    const SymbolTable symbols = make_symbols();
    const compiled_function f =
        compile("if x == 0: y = [] - 1\nelif x == 1: y = 1\nelse: y = [] - 1\n", symbols, {qstring("x")});
    reset_guarded_scripts();
    corvane::test::log_capture log(3);
    test_context context;
    for (const int x : {0, 2, 0, 2})
        call_guarded(f, context, {value(x)}, "e");
    EXPECT_EQ(log.texts(), std::vector<std::string>(2, "Script error (t.txt line 1, event 'e'): Scripting error"));
    reset_guarded_scripts();
}

// Each condition of a long elif chain is tested once, in order, up to the
// first that holds; then its branch runs, or the else when none holds.
TEST(ScriptEval, ALongElifChainTestsItsConditionsInTurn)
{
    const SymbolTable symbols = make_symbols();
    for (const int n : {200, 1500}) {
        std::string source = "if g(0) == x: return 0\n";
        for (int i = 1; i <= n; ++i)
            source += "elif g(" + std::to_string(i) + ") == x: return " + std::to_string(i * 10) + "\n";
        source += "else: return -1\n";
        const compiled_function f = compile(source, symbols, {qstring("x")});
        for (const int x : {0, 1, n / 2, n, n + 1}) {
            SCOPED_TRACE(std::to_string(n) + " branches, x " + std::to_string(x));
            test_context context;
            EXPECT_EQ(call_function(f, context, {value(x)}).to_int(), x <= n ? x * 10 : -1);
            std::vector<std::string> tested;
            for (int i = 0; i <= std::min(x, n); ++i)
                tested.push_back("call#3(" + std::to_string(i) + ")");
            EXPECT_EQ(context.calls, tested);
        }
    }
}

// A chain far longer than a file can hold runs and is freed at one depth of
// the stack (a recursion per link would overflow it many times over), and a
// link that another tree shares outlives the chain's head.
TEST(ScriptEval, AChainOfAnyLengthRunsAndIsFreedWithoutARecursionPerLink)
{
    constexpr int links = 300000;
    const code_ptr no = std::make_shared<Literal>(value(0));
    const code_ptr yes = std::make_shared<Literal>(value(1));
    code_ptr chain = std::make_shared<IfStatement>(yes, std::make_shared<Literal>(value(7)), nullptr);
    code_ptr shared;
    for (int i = 1; i < links; ++i) {
        chain = std::make_shared<IfStatement>(no, yes, std::move(chain));
        if (i == links / 2)
            shared = chain;
    }
    EXPECT_EQ(chain->height(), 2);
    EXPECT_EQ(chain->size(), 3 * std::int64_t{links});
    test_context context;
    EXPECT_EQ(chain->evaluate(context).to_int(), 7);
    chain.reset();
    EXPECT_EQ(shared->evaluate(context).to_int(), 7);
    shared.reset();
}

TEST(ScriptEval, StepLimit)
{
    test_context context;
    step_limit limit(1000);
    EXPECT_EQ(run("l = [1]\nfor a in [1,2,3,4,5,6,7,8,9,10,11,12]: l.append(*l)\nreturn l.length", context),
              "error: Step limit exceeded");
    EXPECT_EQ(run("s = \"ab\"\ns = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s\n"
                  "s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s\n"
                  "s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s; s = s + s\n",
                  context),
              "error: Step limit exceeded");
}

} // namespace
} // namespace corvane::quorvin
