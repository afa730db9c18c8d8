/*
 * Runs the garbage collector and the serializer as start-up modules through auto_init: their
 * registration, one full start and stop, and the state without class records. The first test reads
 * the pending entries ahead of the file's first init_all call. The later tests pair init_all with
 * shutdown_all, so the modules are down again when each one ends.
 */
#include "core/auto_init.hpp"
#include "core/error.hpp"
#include "serialization/garbage_collector.hpp"
#include "serialization/serializable_class.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using strings = std::vector<std::string>;

TEST(SerializationModules, BothRegisterThemselvesBeforeMainByPriority)
{
    std::vector<std::pair<std::string, int>> entries;
    // Building a std::string from a null name would be undefined behaviour, so an empty string
    // stands in.
    for (const auto_init* e : auto_init::pending_entries())
        entries.emplace_back(e->name() ? e->name() : "", e->priority());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"garbage collector", 1}, {"serializer", 2}}));
}

TEST(SerializationModules, StartAndStopAroundTheProgram)
{
    test::log_capture log;
    EXPECT_EQ(garbage_collector::instance(), nullptr);
    auto_init::init_all();
    ASSERT_NE(garbage_collector::instance(), nullptr);
    EXPECT_FALSE(collect_garbage());
    auto_init::shutdown_all();
    EXPECT_EQ(garbage_collector::instance(), nullptr);
    // Modules stop in the reverse of their starting order. The first collection is the explicit
    // collect_garbage call; the second comes while the collector itself is stopping.
    EXPECT_EQ(log.with(1), (strings{"Initializing garbage collector...", "Initializing serializer...",
                                    "All systems initialized.\n", "Collecting garbage, generation 3, 0 objects.",
                                    "Uninitializing serializer...", "Uninitializing garbage collector...",
                                    "Collecting garbage, generation 3, 0 objects.", "All systems shut down.\n"}));
}

TEST(SerializationModules, WithoutRecordsTheRegistryIsEmptyAndRejectsEveryObject)
{
    auto_init::init_all();
    ASSERT_TRUE(class_registry_exists());
    EXPECT_EQ(serializable_class::head(), nullptr);
    EXPECT_EQ(registered_class_count(), 0u);
    managed_ptr<serializable> object(new serializable);
    // The pointer holds its own reference, so this drops just the creator's and the object lives
    // on for the lookup.
    object->release();
    EXPECT_THROW(get_class_id(object.get()), serialization_error);
    auto_init::shutdown_all();
}

} // namespace
} // namespace corvane
