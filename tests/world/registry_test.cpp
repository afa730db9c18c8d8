// Every class a savegame can hold, by class id: the registry of a program that
// links the world library whole holds exactly these.

#include "engine/script/class_registry.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace corvane::quorvin {
namespace {

TEST(WorldRegistry, HoldsEveryClassId)
{
    const std::set<std::string> expected = {
        "boat",    "corpse",          "dragon",   "inventory_object", "list_object",
        "missile", "overland_player", "particle", "string_object",    "transfer_point",
    };
    std::set<std::string> registered;
    for (const class_registry_entry* e = first_registered_class(); e; e = e->next)
        EXPECT_TRUE(registered.insert(e->class_id).second) << "registered twice: " << e->class_id;
    EXPECT_EQ(registered, expected);
    for (const std::string& id : expected)
        EXPECT_NE(find_class_by_id(id), nullptr) << id;
}

} // namespace
} // namespace corvane::quorvin
