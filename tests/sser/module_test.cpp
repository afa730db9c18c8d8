#include "core/auto_init.hpp"
#include "core/serialization/garbage_collector.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using strings = std::vector<std::string>;

TEST(SerializationModules, BothRegisterThemselvesBeforeMainByPriority)
{
    std::vector<std::pair<std::string, int>> entries;
    for (const auto_init* e : auto_init::pending_entries())
        entries.emplace_back(e->name() ? e->name() : "", e->priority());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"garbage collector", 1}, {"serializer", 2}}));
}

TEST(SerializationModules, StartAndStopAroundTheProgram)
{
    test::log_lines log;
    EXPECT_EQ(garbage_collector::instance(), nullptr);
    auto_init::init_all();
    ASSERT_NE(garbage_collector::instance(), nullptr);
    EXPECT_FALSE(collect_garbage());
    auto_init::shutdown_all();
    EXPECT_EQ(garbage_collector::instance(), nullptr);
    EXPECT_EQ(log.with(1), (strings{"Initializing garbage collector...", "Initializing serializer...",
                                    "All systems initialized.\n", "Collecting garbage, generation 3, 0 objects.",
                                    "Uninitializing serializer...", "Uninitializing garbage collector...",
                                    "Collecting garbage, generation 3, 0 objects.", "All systems shut down.\n"}));
}

} // namespace
} // namespace corvane
