// The limits of scripts from the game's data: what a loop costs, the guarded
// run with its one error line (for runs nested through built-ins, runs that
// wait for the player, and the runs of one tick sharing its budget), and the
// account of the memory that script strings and lists hold.

#include "core/error.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "log_capture.hpp"
#include "script_test_support.hpp"

#include <gtest/gtest.h>

#include <map>

namespace corvane::quorvin {
namespace {

using test::compile;
using test::elif_chain;

// Five loops over 100 items, nested.
const char* const runaway = "t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\n"
                            "l = []\n"
                            "for a in t: l.append(*t)\n"
                            "for a in l:\n"
                            "    for b in l:\n"
                            "        for c in l:\n"
                            "            for d in l:\n"
                            "                for e in l: n = 1\n";

// An object whose method uses up any budget: its error leaves the method wrapped.
class greedy : public object {
public:
    value call_method(const qstring&, const std::vector<value>&) override
    {
        charge_steps(std::int64_t{1} << 60);
        return value();
    }
    std::string to_string() const override { return "greedy"; }
};

// Built-ins: inner() runs the inner script guarded as event "inner"; wait()
// does so while the running runs wait (as for a story box); greedy() gives a
// greedy object; quit() asks the program to end, as a closed window does.
// Globals live in a map.
class guard_context : public ExecutionContext {
public:
    value set_builtin_variable(std::int32_t, const value& v) override { return v; }
    value call_builtin(std::int32_t id, const std::vector<value>&) override
    {
        if (id == 2)
            return value(new greedy());
        if (id == 3)
            throw corvane::quit_exception();
        guard_context context(globals);
        context.inner = inner;
        if (id == 1) {
            const guarded_runs_paused waiting;
            return call_guarded(*inner, context, {}, "inner");
        }
        return call_guarded(*inner, context, {}, "inner");
    }
    value get_global(const std::string& name) override { return (*globals)[name]; }
    value set_global(const std::string& name, const value& v) override { return (*globals)[name] = v.to_int(); }

    guard_context() = default;
    explicit guard_context(std::map<std::string, int>* g) : globals(g) {}

    const compiled_function* inner = nullptr;
    std::map<std::string, int> own;
    std::map<std::string, int>* globals = &own;
};

SymbolTable guard_symbols()
{
    SymbolTable table(false);
    table.add_symbol("inner", false, 0, 0);
    table.add_symbol("wait", false, 0, 0);
    table.add_symbol("greedy", false, 0, 0);
    table.add_symbol("quit", false, 0, 0);
    return table;
}

TEST(ScriptLimits, LoopsCostTheNodesOfTheirBody)
{
    // The same 100 rounds: a short body fits in the budget, a long one does not.
    test::test_context context;
    const SymbolTable symbols = test::make_symbols();
    const std::string rounds = "t = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]\nl = []\nfor a in t: l.append(*t)\n";
    std::string sum = "n";
    for (int i = 0; i < 60; ++i)
        sum += " + 1";
    const compiled_function short_body = compile(rounds + "for a in l: n = n + 1\n", symbols);
    const compiled_function long_body = compile(rounds + "for a in l: n = " + sum + "\n", symbols);
    step_limit limit(5000);
    EXPECT_NO_THROW(call_function(short_body, context, {}));
    step_limit again(5000);
    EXPECT_THROW(call_function(long_body, context, {}), scripting_error);
}

// A chain in a loop's body costs each round all of its nodes, every
// condition it may test among them, whichever branch runs.
TEST(ScriptLimits, AnElifChainCostsItsEveryBranch)
{
    test::test_context context;
    const SymbolTable symbols = test::make_symbols();
    const std::string rounds = "for a in [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]:\n";
    const auto in_loop = [](const std::string& chain) {
        std::string indented;
        for (std::size_t at = 0; at < chain.size();) {
            const std::size_t end = chain.find('\n', at) + 1;
            indented += "    " + chain.substr(at, end - at);
            at = end;
        }
        return indented;
    };
    const compiled_function short_chain = compile("x = 0\n" + rounds + in_loop(elif_chain(200)), symbols);
    const compiled_function long_chain = compile("x = 0\n" + rounds + in_loop(elif_chain(1500)), symbols);
    // 20 rounds of a chain of 200 fit in 100,000 steps, 20 of a chain of 1,500
    // (six nodes a branch) do not.
    step_limit limit(100000);
    EXPECT_NO_THROW(call_function(short_chain, context, {}));
    step_limit again(100000);
    EXPECT_THROW(call_function(long_chain, context, {}), scripting_error);
}

TEST(ScriptLimits, AGuardedRunThatMeetsALimitOrFailsEndsWithOneLine)
{
    const SymbolTable symbols = guard_symbols();
    const struct {
        const char* what;
        std::string outer;
        std::string inner;
        std::string result;
        std::vector<std::string> lines;
        // The global "after" the outer script sets after its call, if it got there.
        int after;
    } cases[] = {
        {"within the budget", "$after = 1\nreturn 5", "", "5", {}, 1},
        {"five loops nested",
         runaway,
         "",
         "0",
         {"Script stopped (t.txt line 1, event 'outer'): Step limit exceeded"},
         0},
        {"a run-time error ends the run with one line",
         "n = 1 / 0\n$after = 1",
         "",
         "0",
         {"Script error (t.txt line 1, event 'outer'): Scripting error"},
         0},
        {"a run-time error in a run by a built-in ends that run only",
         "inner()\n$after = 1",
         "return 1 / 0",
         "0",
         {"Script error (t.txt line 1, event 'inner', run by t.txt line 1, event 'outer'): Scripting error"},
         1},
        {"a limit met inside a method, whose error comes out wrapped",
         "greedy().eat()\n$after = 1",
         "",
         "0",
         {"Script stopped (t.txt line 1, event 'outer'): Step limit exceeded"},
         0},
        {"a run by a built-in stops the runs around it",
         "inner()\n$after = 1",
         runaway,
         "0",
         {"Script stopped (t.txt line 1, event 'inner', run by t.txt line 1, event 'outer'): Step limit exceeded"},
         0},
        {"a run by a built-in that keeps within the budget", "$after = inner()", "return 7", "0", {}, 7},
        {"a run made while the runs wait for the player has its own budget",
         "wait()\n$after = 1",
         runaway,
         "0",
         {"Script stopped (t.txt line 1, event 'inner'): Step limit exceeded"},
         1},
        {"calls nested too deeply",
         "inner()",
         "inner()",
         "0",
         {"Script stopped (t.txt line 1, event 'inner', run by t.txt line 1, event 'outer'): Script calls nested "
          "too deeply (more than 64)"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_guarded_scripts();
        const compiled_function outer = compile(c.outer + "\n", symbols);
        const compiled_function inner = compile(c.inner + "\n", symbols);
        guard_context context;
        context.inner = &inner;
        corvane::test::log_capture log(3);
        std::string result;
        try {
            result = call_guarded(outer, context, {}, "outer").to_string();
        } catch (const std::exception& e) {
            result = std::string("error: ") + e.what();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log.texts(), c.lines);
        EXPECT_EQ(context.own["after"], c.after);
        EXPECT_FALSE(in_guarded_run());
        // Stopped or failing again: not logged again.
        log.clear();
        try {
            call_guarded(outer, context, {}, "outer");
        } catch (const std::exception&) {
        }
        EXPECT_TRUE(log.texts().empty());
    }
    reset_guarded_scripts();
}

// The program's quit request is no fault of the script: it leaves every run,
// and nothing is logged.
TEST(ScriptLimits, TheQuitRequestPassesThroughGuardedRuns)
{
    const SymbolTable symbols = guard_symbols();
    const compiled_function quits = compile("quit()\n$after = 1\n", symbols);
    const compiled_function calls = compile("inner()\n$after = 1\n", symbols);
    reset_guarded_scripts();
    corvane::test::log_capture log(3);
    for (const compiled_function* outer : {&quits, &calls}) {
        guard_context context;
        context.inner = &quits;
        EXPECT_THROW(call_guarded(*outer, context, {}, "outer"), corvane::quit_exception);
        EXPECT_EQ(context.own["after"], 0);
        EXPECT_FALSE(in_guarded_run());
    }
    EXPECT_TRUE(log.texts().empty());
}

TEST(ScriptLimits, TheRunsOfATickShareItsBudget)
{
    const SymbolTable symbols = guard_symbols();
    const compiled_function wild = compile(std::string(runaway) + "\n", symbols);
    const compiled_function small = compile("return 1\n", symbols);
    reset_guarded_scripts();
    corvane::test::log_capture log(3);
    guard_context context;
    const auto run = [&](const compiled_function& f, const char* event) {
        return call_guarded(f, context, {}, event).to_int();
    };
    {
        const step_pool tick(script_run_steps + script_run_steps / 4);
        EXPECT_EQ(run(wild, "a"), 0);
        EXPECT_EQ(run(small, "b"), 1);
        EXPECT_EQ(run(wild, "c"), 0);
        EXPECT_EQ(run(small, "d"), 0) << "nothing left of the tick";
    }
    EXPECT_EQ(run(small, "e"), 1) << "the next tick";
    {
        // A step budget in force bounds the runs as well, and pays for them.
        const step_limit outer(script_run_steps / 4);
        EXPECT_EQ(run(wild, "f"), 0);
        EXPECT_EQ(run(small, "g"), 0);
    }
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "Script stopped (t.txt line 1, event 'a'): Step limit exceeded",
                               "Script stopped (t.txt line 1, event 'c'): Step limit of the tick exceeded",
                               "Script stopped (t.txt line 1, event 'd'): Step limit of the tick exceeded",
                               "Script stopped (t.txt line 1, event 'f'): Step limit exceeded",
                               "Script stopped (t.txt line 1, event 'g'): Step limit exceeded",
                           }));
    reset_guarded_scripts();
}

// A run-time error is told once per place and text: the line of the
// statement that failed and the error's text, in each script and event. A
// line that fails with texts made up anew tells 16 of them; the game's end
// (reset_guarded_scripts) tells them all again.
TEST(ScriptLimits, AnErrorIsToldOncePerFailingLineAndText)
{
    const SymbolTable symbols = guard_symbols();
    // $which chooses the failing line; $n makes the text of the last one.
    const compiled_function f = compile("if $which == 1:\n"
                                        "    n = 1 / 0\n"
                                        "if $which == 2:\n"
                                        "    n = 2 / 0\n"
                                        "[$n].nope()\n",
                                        symbols);
    const auto told = [](int n) {
        const std::string list = "[" + std::to_string(n) + "]";
        return "Script error (t.txt line 1, event 'outer'): " + list + ".nope: Cannot call method: nope on " + list;
    };
    const std::string division = "Script error (t.txt line 1, event 'outer'): Scripting error";
    const struct {
        int which;
        int n;
        // The line told, or none.
        std::string line;
    } runs[] = {
        {1, 0, division}, {1, 0, ""},      {2, 0, division}, {2, 0, ""},
        {0, 1, told(1)},  {0, 2, told(2)}, {0, 1, ""},       {1, 0, ""},
    };
    reset_guarded_scripts();
    corvane::test::log_capture log(3);
    guard_context context;
    for (const auto& r : runs) {
        SCOPED_TRACE("which " + std::to_string(r.which) + ", n " + std::to_string(r.n));
        log.clear();
        context.own["which"] = r.which;
        context.own["n"] = r.n;
        EXPECT_EQ(call_guarded(f, context, {}, "outer").to_string(), "0");
        EXPECT_EQ(log.texts(), r.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.line});
    }
    // Texts made up anew at one line: 16 told in all, then none.
    log.clear();
    context.own["which"] = 0;
    for (int n = 3; n <= 1000; ++n) {
        context.own["n"] = n;
        call_guarded(f, context, {}, "outer");
    }
    std::vector<std::string> expected;
    for (int n = 3; n <= 16; ++n)
        expected.push_back(told(n));
    EXPECT_EQ(log.texts(), expected);
    // The same script in another event is another place.
    log.clear();
    call_guarded(f, context, {}, "other");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Script error (t.txt line 1, event 'other'): [1000].nope: Cannot "
                                                    "call method: nope on [1000]"});
    // The game's end forgets what was told.
    reset_guarded_scripts();
    log.clear();
    call_guarded(f, context, {}, "outer");
    EXPECT_EQ(log.texts(), std::vector<std::string>{told(1000)});
    reset_guarded_scripts();
}

// However many places fail, what is remembered of them stays bounded: past
// 4,096 places told, one line says so and nothing more is told in the game.
TEST(ScriptLimits, ThePlacesToldAreBounded)
{
    const SymbolTable symbols = guard_symbols();
    std::string lines;
    for (int which = 1; which <= 300; ++which)
        lines += "if $which == " + std::to_string(which) + ":\n    [$n].nope()\n";
    const compiled_function f = compile(lines, symbols);
    reset_guarded_scripts();
    corvane::test::log_capture log(3);
    guard_context context;
    for (int which = 1; which <= 300; ++which)
        for (int n = 1; n <= 16; ++n) {
            context.own["which"] = which;
            context.own["n"] = n;
            call_guarded(f, context, {}, "outer");
        }
    const std::vector<std::string> told = log.texts();
    ASSERT_EQ(told.size(), 4097u);
    EXPECT_EQ(told.back(), "Script faults at 4096 places told: no more are told in this game");
    // The game's end forgets them.
    reset_guarded_scripts();
    log.clear();
    call_guarded(f, context, {}, "outer");
    EXPECT_EQ(log.texts().size(), 1u);
    reset_guarded_scripts();
}

// A failure costs the tick what it makes the engine do, beside its steps: a
// loop of runs that fail at once ends when the tick's pool is spent, as one
// of runs that work does, and the runs left over do not begin.
TEST(ScriptLimits, AFailingRunIsChargedToTheTicksPool)
{
    const SymbolTable symbols = guard_symbols();
    const compiled_function fails = compile("$ran = $ran + 1\nn = 1 / 0\n", symbols);
    const compiled_function works = compile("$ran = $ran + 1\nn = 1 / 1\n", symbols);
    constexpr std::int64_t pool = 100'000;
    constexpr int runs = 10'000;
    reset_guarded_scripts();
    corvane::test::log_capture log(3);
    for (const compiled_function* f : {&works, &fails}) {
        SCOPED_TRACE(f == &fails ? "failing" : "working");
        log.clear();
        guard_context context;
        {
            const step_pool tick(pool);
            for (int run = 0; run < runs; ++run)
                call_guarded(*f, context, {}, "update");
        }
        const int ran = context.own["ran"];
        if (f == &works) {
            EXPECT_EQ(ran, runs);
            EXPECT_TRUE(log.texts().empty());
        } else {
            // The one error line told costs its writing too.
            EXPECT_GE(ran, (pool - logged_line_steps - 100) / (script_error_steps + f->body->size()));
            EXPECT_LE(ran, pool / script_error_steps + 1);
            EXPECT_EQ(log.texts(),
                      (std::vector<std::string>{
                          "Script error (t.txt line 1, event 'update'): Scripting error",
                          "Script stopped (t.txt line 1, event 'update'): Step limit of the tick exceeded"}));
        }
    }
    reset_guarded_scripts();
}

TEST(ScriptLimits, TheMemoryAccountComesBackWhenScriptDataDies)
{
    const std::int64_t before = script_memory_used();
    {
        test::test_context context;
        const SymbolTable symbols = test::make_symbols();
        const compiled_function f = compile("s = \"abc\"\nfor a in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]: s = s + s\n"
                                            "l = [s, [s, [1, 2, 3]], \"x\"]\nl.append(s + \"y\", [], [[]])\nreturn l\n",
                                            symbols);
        value kept = call_function(f, context, {});
        EXPECT_GT(script_memory_used(), before + 2 * 3072);

        // A copy through the savegame encoding counts too, and so does a list
        // that gives up its items.
        std::string bytes;
        {
            serializer out(bytes, "t");
            out.write_value(kept);
        }
        const std::int64_t one = script_memory_used() - before;
        value copy;
        {
            deserializer in(bytes, "t");
            copy = in.read_value();
        }
        EXPECT_GT(script_memory_used() - before, one + 2 * 3072);
        static_cast<list_object*>(copy.object_ptr())->clear_references();

        // A chain of lists too deep to free one inside the other.
        value chain = value(new list_object());
        for (int i = 0; i < 2000; ++i)
            chain = value(new list_object(std::vector<value>{chain, value("link")}));
    }
    EXPECT_EQ(script_memory_used(), before);

    // Under a limit, what does not fit is refused and nothing is counted.
    {
        const script_memory_limit limit(before + 4096);
        EXPECT_THROW(value(new list_object(std::vector<value>(1000))), scripting_error);
        value list(new list_object());
        std::vector<value> many(1000, value(1));
        EXPECT_THROW(list.call_method(qstring("append"), many), scripting_error);
        EXPECT_EQ(list.call_method(qstring("length"), {}).to_int(), 0);
        EXPECT_THROW(value(std::string(5000, 'x')), scripting_error);
    }
    EXPECT_EQ(script_memory_used(), before);
}

TEST(ScriptLimits, AListsTextFormCostsWhatAStringOfItsSizeCosts)
{
    const std::int64_t before = script_memory_used();
    {
        const value s(std::string(40000, 'x'));
        const value once(new list_object(value_vector{s}));
        const value twice(new list_object(value_vector{once, once}));
        const std::int64_t held = script_memory_used();
        // Without the limits any length; under them, no more than one string.
        EXPECT_EQ(twice.to_string().size(), 80008u);
        const auto stopped = [](const value& v) {
            clear_limit_met();
            try {
                v.to_string();
            } catch (const scripting_error& e) {
                return std::string(e.what());
            }
            return std::string();
        };
        {
            const script_memory_limit limit(script_memory_bytes);
            EXPECT_EQ(once.to_string().size(), 40002u);
            EXPECT_EQ(stopped(twice), "String too long");
            EXPECT_EQ(limit_met(), script_limit_kind::string_size);
        }
        // Its bytes are in the account while it is made...
        {
            const script_memory_limit limit(held + 20000);
            EXPECT_EQ(stopped(once), "Memory limit exceeded");
        }
        // ... and it costs a step per 64 bytes.
        {
            const step_limit steps(500);
            EXPECT_EQ(stopped(once), "Step limit exceeded");
        }
        EXPECT_EQ(script_memory_used(), held);
    }
    clear_limit_met();
    EXPECT_EQ(script_memory_used(), before);
}

} // namespace
} // namespace corvane::quorvin
