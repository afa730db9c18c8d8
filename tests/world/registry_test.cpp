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
    // clang-format off
    const std::set<std::string> expected = {
        "beam",
        "boat",
        "bubble",
        "cloud",
        "corpse",
        "door",
        "dragon",
        "fire_attack",
        "frost_particle",
        "inventory_object",
        "lightning",
        "list_object",
        "missile",
        "monster",
        "overland_player",
        "particle",
        "player",
        "string_object",
        "transfer_point",
    };
    // clang-format on
    std::set<std::string> registered;
    for (const class_registry_entry* e = first_registered_class(); e; e = e->next)
        EXPECT_TRUE(registered.insert(e->class_id).second) << "registered twice: " << e->class_id;
    EXPECT_EQ(registered, expected);
    for (const std::string& id : expected)
        EXPECT_NE(find_class_by_id(id), nullptr) << id;
}

} // namespace
} // namespace corvane::quorvin
