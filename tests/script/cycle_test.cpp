// Lists that hold each other, with the process's cycle collector running (the
// game's start-up starts it; here the fixture does): the groups that nothing
// else holds are freed and their memory comes back to the account, however
// long the game makes them; what is still held stays whole; only lists that
// hold an object that can hold others (here: a list) are the collector's to
// look at; and what is held costs the
// game's once-a-tick collection now and then, however the account moves.

#include "engine/script/cycle_collection.hpp"
#include "engine/script/deserializer.hpp"
#include "engine/script/limits.hpp"
#include "engine/script/serializer.hpp"
#include "log_capture.hpp"
#include "script_test_support.hpp"

#include "core/auto_init.hpp"
#include "serialization/garbage_collector.hpp"

#include <gtest/gtest.h>

namespace corvane::quorvin {
namespace {

using test::compile;

class ScriptCycles : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto_init::init_all();
        reset_guarded_scripts();
        baseline = script_memory_used();
    }
    void TearDown() override
    {
        reset_guarded_scripts();
        auto_init::shutdown_all();
    }

    static bool tracked(const value& v) { return v.object_ptr()->is_tracked(); }
    // Full collections run so far.
    static std::uint64_t collections() { return garbage_collector::instance()->totals().collections[3]; }
    // A list that holds itself and a new string of `bytes`, held by nothing else.
    static void make_cycle(std::int64_t bytes)
    {
        value l(new list_object(value_vector{value(std::string(std::size_t(bytes), 'x'))}));
        static_cast<list_object*>(l.object_ptr())->append(&l, &l + 1);
    }

    std::int64_t baseline = 0;
};

// A new string of 32 KiB at each run, which a cycle then holds.
const std::string fresh_string = "s = \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n"
                                 "for a in [1, 2, 3, 4, 5, 6, 7, 8, 9]:\n"
                                 "    s = s + s\n";

TEST_F(ScriptCycles, RunsThatLeaveCyclesBehindNeverFillTheAccount)
{
    // 2,500 runs each leave 32 KiB that no script reaches: 80 MiB in all,
    // more than the whole account.
    const struct {
        const char* what;
        std::string cycle;
    } cases[] = {
        {"a list that holds itself", "l = [s]\nl.append(l)\n"},
        {"two lists that hold each other", "a = [s]\nb = [a]\na.append(b)\n"},
        {"a ring of three lists made in a loop",
         "first = [s]\nl = first\nfor i in [1, 2]:\n    l = [l, 0]\nfirst.append(l)\n"},
        {"a list that holds itself twice and a list of it", "l = [s, 1]\nl.append(l, [l])\n"},
    };
    const SymbolTable symbols = test::make_symbols();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const compiled_function f = compile(fresh_string + c.cycle, symbols);
        // With the function's own strings.
        const std::int64_t start = script_memory_used();
        corvane::test::log_capture log{int(log_level::warning)};
        std::int64_t most = 0;
        for (int run = 0; run < 2500; ++run) {
            // A context for each run, as the game makes one for each event.
            test::test_context context;
            call_guarded(f, context, {}, "update");
            most = std::max(most, script_memory_used() - start);
        }
        EXPECT_EQ(log.texts(), std::vector<std::string>{}) << "no run was stopped";
        EXPECT_LT(most, script_memory_bytes / 2);
        EXPECT_TRUE(collect_script_cycles());
        EXPECT_EQ(script_memory_used(), start);
        reset_guarded_scripts();
    }
}

TEST_F(ScriptCycles, WhatIsStillHeldStaysWhole)
{
    const SymbolTable symbols = test::make_symbols();
    // A list that holds itself, a string and a list of two numbers, held by the caller.
    value kept = [&] {
        test::test_context context;
        return call_function(compile(fresh_string + "l = [s, [1, 2]]\nl.append(l)\nreturn l\n", symbols), context, {});
    }();
    ASSERT_TRUE(tracked(kept));
    const std::int64_t held = script_memory_used();
    collect_script_cycles();
    EXPECT_EQ(script_memory_used(), held);
    EXPECT_EQ(kept.call_method(qstring("length"), {}).to_int(), 3);
    EXPECT_EQ(kept.object_ptr()->get_item(value(0)).to_string().size(), 32768u);
    EXPECT_EQ(kept.object_ptr()->get_item(value(1)).to_string(), "[1, 2]");
    EXPECT_EQ(kept.object_ptr()->get_item(value(2)).object_ptr(), kept.object_ptr());

    // Held through an object of a class that shows the collector nothing of
    // what it holds: the collector counts that hold as one from outside.
    class holder : public object {
    public:
        value held;
    };
    // The holder is in the account too, at its size.
    object_ref<holder> h(new holder());
    const auto holder_bytes = static_cast<std::int64_t>(sizeof(holder));
    EXPECT_EQ(script_memory_used(), held + holder_bytes);
    h->held = kept;
    kept = value();
    collect_script_cycles();
    EXPECT_EQ(script_memory_used(), held + holder_bytes);
    EXPECT_EQ(h->held.call_method(qstring("length"), {}).to_int(), 3);

    // Let go of: freed at the next collection, every byte.
    h->held = value();
    EXPECT_EQ(script_memory_used(), held + holder_bytes) << "a cycle is not freed by counting";
    EXPECT_TRUE(collect_script_cycles());
    EXPECT_EQ(script_memory_used(), baseline + holder_bytes);
    h.reset();
    EXPECT_EQ(script_memory_used(), baseline);
}

TEST_F(ScriptCycles, ALongRingIsFreedWithoutADeepRecursion)
{
    value first(new list_object());
    value last = first;
    for (int i = 0; i < 200000; ++i)
        last = value(new list_object(value_vector{last}));
    static_cast<list_object*>(first.object_ptr())->append(&last, &last + 1);
    first = value();
    last = value();
    EXPECT_GT(script_memory_used(), baseline + 200000 * std::int64_t(sizeof(list_object)));
    EXPECT_TRUE(collect_script_cycles());
    EXPECT_EQ(script_memory_used(), baseline);
}

TEST_F(ScriptCycles, ListsReadFromASavegameAreCollectedToo)
{
    // A list that holds itself, written and read back many times over.
    std::string bytes;
    {
        value l(new list_object(value_vector{value(std::string(30000, 'x'))}));
        static_cast<list_object*>(l.object_ptr())->append(&l, &l + 1);
        serializer out(bytes, "t");
        out.write_value(l);
        static_cast<list_object*>(l.object_ptr())->clear_references();
    }
    for (int i = 0; i < 2500; ++i) {
        deserializer in(bytes, "t");
        const value read = in.read_value();
        ASSERT_TRUE(tracked(read));
    }
    collect_script_cycles();
    EXPECT_EQ(script_memory_used(), baseline);
}

TEST_F(ScriptCycles, OnlyListsThatHoldAListAreTracked)
{
    const SymbolTable symbols = test::make_symbols();
    test::test_context context;
    const auto run = [&](const std::string& source) { return call_function(compile(source, symbols), context, {}); };
    EXPECT_FALSE(tracked(run("return [1, \"a\", [1][0]]\n")));
    EXPECT_TRUE(tracked(run("return [1, []]\n")));
    EXPECT_FALSE(tracked(run("return [[]][0]\n"))) << "the inner list holds none";
    EXPECT_FALSE(tracked(run("l = [1]\nl.append(2, \"b\")\nreturn l\n")));
    EXPECT_TRUE(tracked(run("l = [1]\nl.append(2, [])\nreturn l\n")));
    context.items = run("return [1]\n");
    EXPECT_TRUE(tracked(run("return [items]\n")));

    // Without a collector nothing is tracked, and a cycle stays until it is broken by hand.
    auto_init::shutdown_all();
    const value alone = run("l = []\nl.append(l)\nreturn l\n");
    EXPECT_FALSE(tracked(alone));
    EXPECT_FALSE(collect_script_cycles());
    static_cast<list_object*>(alone.object_ptr())->clear_references();
    auto_init::init_all();
}

TEST_F(ScriptCycles, OnceATickTheGameCollectsWhileTheAccountIsMoreThanHalfFull)
{
    reset_script_reclaiming();
    // Half the account held by a list that holds itself, and nothing else.
    make_cycle(script_memory_bytes / 2);
    EXPECT_GT(script_memory_used(), script_memory_bytes / 2);
    reclaim_script_memory();
    EXPECT_EQ(script_memory_used(), baseline);

    // What is held costs a collection now and then, never each tick: after
    // each collection that leaves the account full the next waits twice as
    // long, up to reclaim_wait_limit ticks.
    value big(new list_object(value_vector{value(std::string(script_memory_bytes / 2, 'x'))}));
    static_cast<list_object*>(big.object_ptr())->append(&big, &big + 1);
    std::vector<std::size_t> ticks_of_collections;
    for (std::size_t tick = 0; tick < 40; ++tick) {
        const std::uint64_t before = collections();
        reclaim_script_memory();
        if (collections() != before)
            ticks_of_collections.push_back(tick);
    }
    EXPECT_EQ(ticks_of_collections, (std::vector<std::size_t>{0, 2, 5, 10, 19, 36}));
    // Garbage made meanwhile comes back at the latest after the longest wait.
    make_cycle(script_memory_bytes / 2);
    std::size_t waited = 0;
    while (script_memory_used() > script_memory_bytes && waited <= std::size_t(reclaim_wait_limit)) {
        reclaim_script_memory();
        ++waited;
    }
    EXPECT_LE(waited, std::size_t(reclaim_wait_limit) + 1);
    static_cast<list_object*>(big.object_ptr())->clear_references();
    big = value();
    reclaim_script_memory();
    EXPECT_EQ(script_memory_used(), baseline);
}

TEST_F(ScriptCycles, HeldMemoryCostsACollectionNowAndThenHoweverOftenTheAccountDips)
{
    reset_script_reclaiming();
    // 28 MiB held by a list that holds itself, and 5 MiB more held on every
    // other tick: the account is more than half full on one tick and less on
    // the next, 2,960 ticks long. Collections free nothing of it.
    value held(new list_object(value_vector{value(std::string(28 << 20, 'x'))}));
    static_cast<list_object*>(held.object_ptr())->append(&held, &held + 1);
    const std::int64_t passing = 5 << 20;
    const std::uint64_t before = collections();
    for (int tick = 0; tick < 2960; ++tick) {
        if (tick % 2 == 0)
            charge_memory(passing);
        reclaim_script_memory();
        if (tick % 2 == 0)
            release_memory(passing);
    }
    // The waits double from 1 to 2,048 ticks: 12 collections.
    EXPECT_LE(collections() - before, 13u);
    EXPECT_GE(collections() - before, 10u);

    // Garbage made meanwhile comes back when the wait is over, and a
    // collection that frees much starts the waiting over: the next garbage
    // comes back at once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        make_cycle(reclaim_enough_bytes);
        charge_memory(passing);
        int waited = 0;
        while (script_memory_used() - passing > baseline + (28 << 20) + 4096 && waited <= reclaim_wait_limit) {
            reclaim_script_memory();
            ++waited;
        }
        release_memory(passing);
        EXPECT_LE(waited, round == 0 ? reclaim_wait_limit + 1 : 1);
    }
    static_cast<list_object*>(held.object_ptr())->clear_references();
    held = value();
    EXPECT_EQ(script_memory_used(), baseline);
}

} // namespace
} // namespace corvane::quorvin
