/*
 * Checks that statically registered modules start by ascending priority, stop in reverse and can
 * be started again. The entries are shared by the whole process: init_all moves them from the
 * pending list to the started one, shutdown_all moves them back. Modules write to a trace and
 * auto_init to the log, so a run is seen from both sides. Every test expects all modules pending
 * at its start, which the fixture's shutdown provides.
 */
#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "log_capture.hpp"
#include "modules/test_modules.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using strings = std::vector<std::string>;

// An entry may have a null name, from which no std::string can be built; "(null)" takes its place.
strings names(const std::vector<const auto_init*>& entries)
{
    strings out;
    for (const auto_init* e : entries)
        out.push_back(e->name() ? e->name() : "(null)");
    return out;
}

class AutoInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::module_trace().clear();
        test::failing_module_throws = false;
    }
    // Runs after a failed assertion too; without it the next test would find modules already
    // started and start_order would not hold.
    void TearDown() override { auto_init::shutdown_all(); }
};

const strings start_order = {"negative", "one", "two", "three", "(null)", "equal b", "equal a", "failing", "owner"};

TEST_F(AutoInit, EveryStaticallyRegisteredModuleIsPendingInPriorityOrder)
{
    EXPECT_EQ(names(auto_init::pending_entries()), start_order);
    EXPECT_TRUE(auto_init::started_entries().empty());
}

TEST_F(AutoInit, StartsByAscendingPriorityAndStopsInReverse)
{
    test::log_capture log;
    auto_init::init_all();
    // The owner is started last but writes nothing to the trace; only the log shows it.
    EXPECT_EQ(test::module_trace(), (strings{"init negative", "init one", "init two", "init three", "init unnamed",
                                             "init equal b", "init equal a", "init failing"}));
    test::module_trace().clear();
    auto_init::shutdown_all();
    EXPECT_EQ(test::module_trace(),
              (strings{"shutdown failing", "shutdown equal a", "shutdown equal b", "shutdown unnamed", "shutdown three",
                       "shutdown two", "shutdown one", "shutdown negative"}));

    // The unnamed module writes no line; the final lines end with an empty line.
    EXPECT_EQ(log.texts(),
              (strings{"Initializing negative...", "Initializing one...", "Initializing two...",
                       "Initializing three...", "Initializing equal b...", "Initializing equal a...",
                       "Initializing failing...", "Initializing owner...", "All systems initialized.\n",
                       "Uninitializing owner...", "Uninitializing failing...", "Uninitializing equal a...",
                       "Uninitializing equal b...", "Uninitializing three...", "Uninitializing two...",
                       "Uninitializing one...", "Uninitializing negative...", "All systems shut down.\n"}));
    for (const auto& [level, line] : log.lines())
        EXPECT_EQ(level, 1) << line;
}

TEST_F(AutoInit, RestartingRunsTheSameOrderAgain)
{
    auto_init::init_all();
    auto_init::shutdown_all();
    // Stopped modules go back by priority, not in the order of stopping: "negative" stops last and
    // is first again.
    EXPECT_EQ(names(auto_init::pending_entries()), start_order);
    test::module_trace().clear();
    auto_init::init_all();
    EXPECT_EQ(test::module_trace().front(), "init negative");
    EXPECT_EQ(test::module_trace().back(), "init failing");
}

TEST_F(AutoInit, SecondInitAllWithoutShutdownStartsNothing)
{
    auto_init::init_all();
    test::module_trace().clear();
    test::log_capture log;
    auto_init::init_all();
    EXPECT_TRUE(test::module_trace().empty());
    EXPECT_EQ(log.texts(), strings{"All systems initialized.\n"});
}

TEST_F(AutoInit, ShutdownAllWithNothingStartedWritesOnlyTheFinalLine)
{
    test::log_capture log;
    auto_init::shutdown_all();
    EXPECT_EQ(log.texts(), strings{"All systems shut down.\n"});
}

TEST_F(AutoInit, FailingStartLeavesEarlierModulesRunningAndTheFailedOneFirstPending)
{
    test::failing_module_throws = true;
    test::log_capture log;
    EXPECT_THROW(auto_init::init_all(), error);
    // The module that threw stays pending, and the one behind it was not tried.
    EXPECT_EQ(names(auto_init::pending_entries()), (strings{"failing", "owner"}));
    // Started entries are listed latest first, the order in which they are stopped.
    EXPECT_EQ(names(auto_init::started_entries()),
              (strings{"equal a", "equal b", "(null)", "three", "two", "one", "negative"}));
    // The line is written before the module runs, so after a failure the last line names the
    // module at fault.
    EXPECT_EQ(log.texts().back(), "Initializing failing...");
    EXPECT_EQ(test::owned_module_object(), nullptr);

    // Once the fault is gone, the rest can still be started.
    test::failing_module_throws = false;
    auto_init::init_all();
    EXPECT_TRUE(auto_init::pending_entries().empty());
}

TEST_F(AutoInit, PointerModuleOwnsItsObjectOnlyWhileStarted)
{
    EXPECT_EQ(test::owned_module_object(), nullptr);
    auto_init::init_all();
    ASSERT_NE(test::owned_module_object(), nullptr);
    EXPECT_EQ(*test::owned_module_object(), 42);
    EXPECT_EQ(test::owned_objects, 1);
    auto_init::shutdown_all();
    EXPECT_EQ(test::owned_module_object(), nullptr);
    // The null pointer alone would not show that the object was destroyed; the count does.
    EXPECT_EQ(test::owned_objects, 0);
}

TEST_F(AutoInit, DestroyedEntryLeavesTheList)
{
    {
        auto_init local("local", 3);
        strings expected = start_order;
        // Priority 3 lands at index 3, between "two" and "three".
        expected.insert(expected.begin() + 3, "local");
        EXPECT_EQ(names(auto_init::pending_entries()), expected);
    }
    EXPECT_EQ(names(auto_init::pending_entries()), start_order);
}

} // namespace
} // namespace corvane
